#pragma once
// What the unit runs and what its co-processor and ARINC module say about themselves: read-only
// lines of "Display Unit Maintenance", "PIC Calibration Data", "UART Test" and "ARINC Status".
// A line whose device has not answered yet shows "Unknown".

#include "settings/read_only_item.h"

#include <string>

// A read-only line whose value is one text, drawn left-aligned on one line.
class IdentificationItem : public ReadOnlyItem {
public:
    using ReadOnlyItem::ReadOnlyItem;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // The value text as drawn.
    virtual std::wstring text() const = 0;
};

#define RZ_IDENTIFICATION_ITEM(Name)                             \
    class Name final : public IdentificationItem {               \
    public:                                                      \
        using IdentificationItem::IdentificationItem;            \
        std::wstring text() const override;                      \
    }

// "EFIS software integrity check": "PASS", "FAIL" or "(running)".
RZ_IDENTIFICATION_ITEM(EfisSoftwareIntegrityCheckItem);
RZ_IDENTIFICATION_ITEM(EfisSoftwareVersionItem);
RZ_IDENTIFICATION_ITEM(EfisSoftwareDateItem);
RZ_IDENTIFICATION_ITEM(PicVersionItem);
RZ_IDENTIFICATION_ITEM(PicDateItem);
RZ_IDENTIFICATION_ITEM(VoltReferenceItem);
RZ_IDENTIFICATION_ITEM(AnalogScaleFactorItem);
RZ_IDENTIFICATION_ITEM(LocZeroItem);
RZ_IDENTIFICATION_ITEM(LocScaleFactorItem);
RZ_IDENTIFICATION_ITEM(GlsZeroItem);
RZ_IDENTIFICATION_ITEM(GlsScaleFactorItem);
RZ_IDENTIFICATION_ITEM(PwrMonScaleFactorItem);
RZ_IDENTIFICATION_ITEM(SerialNumberItem);
RZ_IDENTIFICATION_ITEM(CalibrationDateItem);
RZ_IDENTIFICATION_ITEM(PicBootLoaderVersionItem);
// "PIC Uart Version": the reply word as a signed number and its four bytes; " ERROR" for 0.
RZ_IDENTIFICATION_ITEM(PicUartVersionItem);

#undef RZ_IDENTIFICATION_ITEM

// "ARINC Version" and "ARINC Date": grey while no ARINC module is configured.
class ArincVersionItem final : public IdentificationItem {
public:
    using IdentificationItem::IdentificationItem;
    std::wstring text() const override;
    bool isEnabled() override;
};
class ArincDateItem final : public IdentificationItem {
public:
    using IdentificationItem::IdentificationItem;
    std::wstring text() const override;
    bool isEnabled() override;
};
