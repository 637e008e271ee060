#pragma once
// The device status pages of "Display Unit Maintenance": aviation GPS data, the SL30 radios, the
// ARINC module, the weather receiver, the WX-500, the ADS-B receiver, the carbon-monoxide detector
// and the serial checksum counters. Least forms: read-only lines with their label, key 0, no value
// and no action yet; the index or counter each is built with is kept for what it will show.

#include "setup_pages/maintenance_status_items.h"
#include "setup_pages/weather_status_items.h"
#include "setup_pages/adsb_co_status_items.h"
#include "setup_pages/wx500_status_items.h"

#include "host/format.h"

// "Aviation Status Data".
class AviationApproachItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class AviationMessageItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class AviationParallelTrackItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class AviationHoldItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class AviationFromToItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class AviationCdiItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class AviationVdiItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };

// "SL30-1 Status" and "SL30-2 Status": the radio 0 or 1.
class Sl30ReadyItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30CommErrorsItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30CdiItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30VdiItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30BackCourseItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30LocalizerDetectItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30FromToItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30GsiValidItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30NavValidItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30ObsItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30ActiveVorRadialItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30DecodedNavIdItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30NavReceiverStatusItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30NavAudioStatusItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30McVersionItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30DspVersionItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30CommTransceiverStatusItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class Sl30CommVersionItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };

// "ARINC Status": ArincCounterItem and ArincDataItem channel 0 or 1.
class ArincVersionItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class ArincDateItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class VorIlsFrequencyItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class ArincLocalizerItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class ArincGlideslopeItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class VorOmnibearingItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class DmeFrequencyItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class DmeDistanceItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class NavModeItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class GpsvItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class GnavItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class TimeAndDateItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class ArincLoopTestItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class ArincCounterItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class ArincDataItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };

// "WX-500 Status": Wx500StatusLineItem field 0 software version, 1 current heading, 2 heading
// source, 3 heading status; Wx500ConfigItem 0 mode select, 1 heading stabilization, 2 antenna
// mount. "ADS-B Status": AdsbStatusItem field 0 to 10. "CO Guardian Status": the detector's and
// the pulse-oximeter's fields by index.

// "Serial Checksum Status": CounterItem over a reader's counter, shown as a number (null: none
// yet, nothing shown), RadioChecksumCounterItem radio 0 SL30-1, 1 SL30-2, 2 SL40,
// ArincChecksumCounterItem channel 0 or 1.
class CounterItem final : public CountedStatusLineItem {
public:
    using CountedStatusLineItem::CountedStatusLineItem;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override
    {
        if (const std::atomic<std::uint32_t>* c = count())
            drawValueText(dc, valueRect, host::format(L"%u", c->load(std::memory_order_relaxed)));
    }
};
class RadioChecksumCounterItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class ArincChecksumCounterItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
