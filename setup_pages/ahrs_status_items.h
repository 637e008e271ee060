#pragma once
// The status lines of the "AHRS Maintenance" page: what the AHRS units report, from gAhrsData
// (AhrsStatusItem lines, enabled while gAhrsCurrent) or from the selected unit's magnetometer
// packets (AhrsSensorItem lines, enabled while that unit's sensor data are current), the source
// choice "Selected AHRS". The page is setup_pages/ahrs_maintenance_page.h.
//
// Version gates (gAhrsData's version): "AOA Pressure" hidden below 0.59, "YAU" below 0.64, the
// supply voltages and magnetometer bias lines hidden from 0.50 on; "Gyro Heading" carries its
// heading-source suffixes from 0.45 on.

#include "settings/read_only_item.h"

#include <string>

struct AhrsData;
struct MagnetometerData;

// "Selected AHRS": steps gAhrsSource (0 automatic, 1 AHRS-1, 2 AHRS-2); never saved. Hidden while
// AHRS-2 has no input port.
class SelectedAhrsItem final : public SetupItem {
public:
    explicit SelectedAhrsItem(const wchar_t* label) : SetupItem(0, label) {}
    void parseValue(const char*) override {}
    int formatValue(char*, std::size_t) override { return 0; }
    bool valueEquals(const char*) override { return true; }
    bool isHidden() override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void increment() override;
    void decrement() override;
    static std::wstring valueTextNow();
};

// "AHRS Communication Status".
class AhrsCommStatusItem final : public ReadOnlyItem {
public:
    using ReadOnlyItem::ReadOnlyItem;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    static std::wstring valueTextNow();
};

// A line showing a value of gAhrsData; enabled while gAhrsCurrent.
class AhrsStatusItem : public ReadOnlyItem {
public:
    using ReadOnlyItem::ReadOnlyItem;
    bool isEnabled() override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // The value text for a record.
    virtual std::wstring valueText(const AhrsData& data) const = 0;
    std::wstring valueTextNow() const;
};

// A line showing a value of the selected unit's magnetometer packets; enabled while they are current.
class AhrsSensorItem : public ReadOnlyItem {
public:
    AhrsSensorItem(const wchar_t* label, int axis = 0) : ReadOnlyItem(label), axis_(axis) {}
    bool isEnabled() override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    virtual std::wstring valueText(const MagnetometerData& data) const = 0;
    std::wstring valueTextNow() const;
    int axis() const { return axis_; }

private:
    int axis_;
};

// An AhrsStatusItem line with an index (the supply voltage number).
class IndexedAhrsStatusItem : public AhrsStatusItem {
public:
    IndexedAhrsStatusItem(const wchar_t* label, int index) : AhrsStatusItem(label), index_(index) {}
    int index() const { return index_; }

private:
    int index_;
};

#define RZ_AHRS_STATUS_LINE(Name)                                              \
    class Name final : public AhrsStatusItem {                                 \
    public:                                                                    \
        using AhrsStatusItem::AhrsStatusItem;                                  \
        std::wstring valueText(const AhrsData& data) const override;           \
    }

RZ_AHRS_STATUS_LINE(AhrsModeItem);             // "Air Align", "Ground Align", "Normal"
RZ_AHRS_STATUS_LINE(AhrsSoftwareVersionItem);  // "49" (major 0) or "1.2"
RZ_AHRS_STATUS_LINE(AhrsStatusLineItem);       // "AHRS Status": "FAIL" or "OK"
RZ_AHRS_STATUS_LINE(GyroRollItem);             // "12.3° Right"
RZ_AHRS_STATUS_LINE(GyroPitchItem);            // "2.0° Up"
RZ_AHRS_STATUS_LINE(GyroHeadingItem);          // "359.9° HDG EMAG"
RZ_AHRS_STATUS_LINE(NormalAccelerationItem);   // "1.000"
RZ_AHRS_STATUS_LINE(AltitudeItem);             // "1200 ft"
RZ_AHRS_STATUS_LINE(AirspeedItem);             // "120.5 ft/sec"
RZ_AHRS_STATUS_LINE(InternalTemperatureItem);  // "72°F"

#undef RZ_AHRS_STATUS_LINE

// "AOA Pressure": enabled while an AOA packet came within 2000 ms too; hidden below 0.59.
class AoaPressureItem final : public AhrsStatusItem {
public:
    using AhrsStatusItem::AhrsStatusItem;
    bool isEnabled() override;
    bool isHidden() override;
    std::wstring valueText(const AhrsData& data) const override;
};

// "YAU": hidden below 0.64.
class AhrsYauItem final : public AhrsStatusItem {
public:
    using AhrsStatusItem::AhrsStatusItem;
    bool isHidden() override;
    std::wstring valueText(const AhrsData& data) const override;
};

// "Supply Voltage 1" to "3" (index 0 to 2): hidden from 0.50 on.
class AhrsSupplyVoltageItem final : public IndexedAhrsStatusItem {
public:
    using IndexedAhrsStatusItem::IndexedAhrsStatusItem;
    bool isHidden() override;
    std::wstring valueText(const AhrsData& data) const override;
};

// "Magnetometer Heading": 0 to 360 degrees; its help tells of magnetic interference.
class MagnetometerHeadingItem final : public AhrsSensorItem {
public:
    explicit MagnetometerHeadingItem(const wchar_t* label) : AhrsSensorItem(label) {}
    std::wstring valueText(const MagnetometerData& data) const override;
    const char* helpText() override;
};

// "Magnetometer X/Y/Z Raw Data" (axis 0 to 2).
class MagnetometerRawDataItem final : public AhrsSensorItem {
public:
    using AhrsSensorItem::AhrsSensorItem;
    std::wstring valueText(const MagnetometerData& data) const override;
};

// "Magnetometer X/Y/Z Bias Data" (axis 0 to 2): hidden from 0.50 on.
class MagnetometerBiasDataItem final : public AhrsSensorItem {
public:
    using AhrsSensorItem::AhrsSensorItem;
    bool isHidden() override;
    std::wstring valueText(const MagnetometerData& data) const override;
};

// "X Accelerometer", "Y Accelerometer" (axis 0, 1).
class AccelerometerItem final : public AhrsSensorItem {
public:
    using AhrsSensorItem::AhrsSensorItem;
    std::wstring valueText(const MagnetometerData& data) const override;
};

// True when any failure flag that "AHRS Status" counts is set.
bool ahrsStatusFails(const AhrsData& data);
