#pragma once
// The status lines of the aviation-format GPS, the SL30/SL40 radios and the ARINC 429 module on
// the "Display Unit Maintenance" lists: each shows, field by field, what the device reports, with
// a white label while the value is current and a grey one while it is stale or absent. They read
// the drivers through their getters and change nothing, except the ARINC loop test.

#include "setup_pages/maintenance_status_items.h"

#include "setup_pages/setup_worker.h"

#include <atomic>
#include <string>

// A line whose value is one text built when drawn.
class DeviceStatusItem : public ReadOnlyItem {
public:
    explicit DeviceStatusItem(const wchar_t* label) : ReadOnlyItem(label) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override { drawValueText(dc, valueRect, valueTextNow()); }
    virtual std::wstring valueTextNow() = 0;
};

// ---- GPS1 in the aviation format: white while GPS1 reads the aviation format and the record of
// the value arrived less than 5 s ago. ----
class AviationStatusItem : public DeviceStatusItem {
public:
    using DeviceStatusItem::DeviceStatusItem;
    bool isEnabled() override;

protected:
    // The tick of the record the line shows (the annunciators by default).
    virtual bool recordFresh(host::Tick now);
};
#define RZ_AVIATION_LINE(Name)                                   \
    class Name final : public AviationStatusItem {               \
    public:                                                      \
        using AviationStatusItem::AviationStatusItem;            \
        std::wstring valueTextNow() override;                    \
    }
RZ_AVIATION_LINE(AviationApproachItem);
RZ_AVIATION_LINE(AviationMessageItem);
RZ_AVIATION_LINE(AviationParallelTrackItem);
RZ_AVIATION_LINE(AviationHoldItem);
RZ_AVIATION_LINE(AviationFromToItem);
#undef RZ_AVIATION_LINE
class AviationCdiItem final : public AviationStatusItem {
public:
    using AviationStatusItem::AviationStatusItem;
    std::wstring valueTextNow() override;

protected:
    bool recordFresh(host::Tick now) override;
};
class AviationVdiItem final : public AviationStatusItem {
public:
    using AviationStatusItem::AviationStatusItem;
    std::wstring valueTextNow() override;

protected:
    bool recordFresh(host::Tick now) override;
};

// ---- The SL30/SL40 radios by index into gRadioLinks (0 SL30-1, 1 SL30-2, 2 SL40). ----
class RadioStatusItem : public DeviceStatusItem {
public:
    RadioStatusItem(const wchar_t* label, int radio) : DeviceStatusItem(label), radio_(radio) {}
    int index() const { return radio_; }
    // White while the radio's reader is bound (the lines with a rule of their own replace it).
    bool isEnabled() override;

protected:
    class RadioLink* link() const;

private:
    int radio_;
};
#define RZ_RADIO_LINE(Name)                                       \
    class Name final : public RadioStatusItem {                   \
    public:                                                       \
        using RadioStatusItem::RadioStatusItem;                   \
        std::wstring valueTextNow() override;                     \
    }
#define RZ_RADIO_LINE_ENABLED(Name)                               \
    class Name final : public RadioStatusItem {                   \
    public:                                                       \
        using RadioStatusItem::RadioStatusItem;                   \
        std::wstring valueTextNow() override;                     \
        bool isEnabled() override;                                \
    }
RZ_RADIO_LINE(Sl30ReadyItem);
RZ_RADIO_LINE(Sl30CommErrorsItem);
RZ_RADIO_LINE_ENABLED(Sl30CdiItem);
RZ_RADIO_LINE_ENABLED(Sl30VdiItem);
RZ_RADIO_LINE_ENABLED(Sl30BackCourseItem);
RZ_RADIO_LINE_ENABLED(Sl30LocalizerDetectItem);
RZ_RADIO_LINE_ENABLED(Sl30FromToItem);
RZ_RADIO_LINE_ENABLED(Sl30GsiValidItem);
RZ_RADIO_LINE_ENABLED(Sl30NavValidItem);
RZ_RADIO_LINE_ENABLED(Sl30ObsItem);
RZ_RADIO_LINE_ENABLED(Sl30ActiveVorRadialItem);
RZ_RADIO_LINE_ENABLED(Sl30DecodedNavIdItem);
RZ_RADIO_LINE_ENABLED(Sl30NavReceiverStatusItem);
RZ_RADIO_LINE_ENABLED(Sl30NavAudioStatusItem);
RZ_RADIO_LINE_ENABLED(Sl30McVersionItem);
RZ_RADIO_LINE_ENABLED(Sl30DspVersionItem);
RZ_RADIO_LINE_ENABLED(Sl30CommTransceiverStatusItem);
RZ_RADIO_LINE_ENABLED(Sl30CommVersionItem);
// "SL30-1 Bad Checksums", "SL30-2 Bad Checksums", "SL40 Bad Checksums".
RZ_RADIO_LINE(RadioChecksumCounterItem);
#undef RZ_RADIO_LINE
#undef RZ_RADIO_LINE_ENABLED

// ---- The ARINC 429 module: white while gArincModulePort is set. "OLD " before a value whose
// fresh flag is clear. ----
class ArincStatusItem : public DeviceStatusItem {
public:
    using DeviceStatusItem::DeviceStatusItem;
    bool isEnabled() override;
};
class ArincChannelStatusItem : public ArincStatusItem {
public:
    ArincChannelStatusItem(const wchar_t* label, int channel) : ArincStatusItem(label), channel_(channel) {}
    int index() const { return channel_; }

protected:
    int channel_;
};
#define RZ_ARINC_LINE(Name, Base)                                \
    class Name final : public Base {                             \
    public:                                                      \
        using Base::Base;                                        \
        std::wstring valueTextNow() override;                    \
    }
RZ_ARINC_LINE(ArincCounterItem, ArincChannelStatusItem);
RZ_ARINC_LINE(ArincDataItem, ArincChannelStatusItem);
RZ_ARINC_LINE(VorIlsFrequencyItem, ArincStatusItem);
RZ_ARINC_LINE(ArincLocalizerItem, ArincStatusItem);
RZ_ARINC_LINE(ArincGlideslopeItem, ArincStatusItem);
RZ_ARINC_LINE(VorOmnibearingItem, ArincStatusItem);
RZ_ARINC_LINE(DmeFrequencyItem, ArincStatusItem);
RZ_ARINC_LINE(DmeDistanceItem, ArincStatusItem);
RZ_ARINC_LINE(NavModeItem, ArincStatusItem);
RZ_ARINC_LINE(GpsvItem, ArincStatusItem);
RZ_ARINC_LINE(GnavItem, ArincStatusItem);
RZ_ARINC_LINE(TimeAndDateItem, ArincStatusItem);
#undef RZ_ARINC_LINE

// "ARINC Ch1 Bad Checksums", "ARINC Ch2 Bad Checksums": hidden while no module is configured.
class ArincChecksumCounterItem final : public ArincChannelStatusItem {
public:
    using ArincChannelStatusItem::ArincChannelStatusItem;
    std::wstring valueTextNow() override;
    bool isHidden() override;
};

// "Loop Test": asks first; YES or knob up starts the module's walking-bit output test on a thread
// of its own when none runs and a module is configured. Shows the words sent and received back.
class ArincLoopTestItem final : public ArincStatusItem {
public:
    using ArincStatusItem::ArincStatusItem;
    int select() override;
    void execute() override { start(); }
    void increment() override { start(); }
    std::wstring valueTextNow() override;
    // False when a test runs or no module is configured.
    bool start();
    bool running() const { return worker_.running(); }
    // Waits for a running test to end (tests).
    void join() { worker_.join(); }

private:
    // Last: ends (joined) before the rest of the item goes.
    SetupWorker worker_;
};
