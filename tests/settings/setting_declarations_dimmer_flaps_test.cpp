// The declaration tables of the pages that own their item lists: "Flaps and Trim Calibration"
// and "External Dimmer Tables", checked against the tree a fresh unit builds (no Settings.dat).
#include "support/setting_declarations.h"
#include "support/unit_root_fixture.h"

#include "settings/dimmer_table_settings.h"
#include "settings/flap_trim_settings.h"
#include "settings/setup_tree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds an Integer row; fields not set here keep the values SettingRow starts with. `bound` is
// the atomic the item is expected to be tied to.
SettingRow integerRow(SettingKey key, const wchar_t* label, int min, int max, int step, int defaultValue,
                      const std::atomic<int>* bound)
{
    SettingRow row;
    row.key = key;
    row.label = label;
    row.kind = SettingKind::Integer;
    row.min = min;
    row.max = max;
    row.step = step;
    row.defaultValue = defaultValue;
    row.bound = bound;
    return row;
}

std::vector<SettingRow> flapsTrimRows()
{
    // Calibration voltages: 0 to 300000 in steps of 100, default 0.
    const auto volts = [](SettingKey key, const wchar_t* label, const std::atomic<int>* bound) {
        return integerRow(key, label, 0, 300000, 100, 0, bound);
    };
    // Marks: -100 to 100 in steps of 1, default 0.
    const auto mark = [](SettingKey key, const wchar_t* label, const std::atomic<int>* bound) {
        return integerRow(key, label, -100, 100, 1, 0, bound);
    };
    // The rows come in the seven groups whose first keys, 473, 475, 477, 483, 485, 871 and 873,
    // are also the first keys of the page's seven lists.
    return {
        volts(473, L"Flaps Up Volts", &gFlapsUpVolts),
        volts(474, L"Flaps Down Volts", &gFlapsDownVolts),
        volts(475, L"Aileron Left Volts", &gAileronLeftVolts),
        volts(962, L"Aileron Midpoint Volts", &gAileronMidVolts),
        volts(476, L"Aileron Right Volts", &gAileronRightVolts),
        volts(477, L"Elevator Up Volts", &gElevatorUpVolts),
        volts(963, L"Elevator Midpoint Volts", &gElevatorMidVolts),
        volts(478, L"Elevator Down Volts", &gElevatorDownVolts),
        mark(483, L"Aileron Left Mark", &gAileronLeftMark),
        mark(484, L"Aileron Right Mark", &gAileronRightMark),
        mark(485, L"Elevator Up Mark", &gElevatorUpMark),
        mark(486, L"Elevator Down Mark", &gElevatorDownMark),
        volts(871, L"Rudder Left Volts", &gRudderLeftVolts),
        volts(964, L"Rudder Midpoint Volts", &gRudderMidVolts),
        volts(872, L"Rudder Right Volts", &gRudderRightVolts),
        mark(873, L"Rudder Left Mark", &gRudderLeftMark),
        mark(874, L"Rudder Right Mark", &gRudderRightMark),
    };
}

// A fresh unit holds the two start points: 0.00 V at 0 % and 12.00 V at 100 %; the other eight
// points are empty (-1) at 100 %.
std::vector<SettingRow> dimmerRows()
{
    // Minimum Input Voltage comes first, then the voltage points from key 748 and the brightness
    // points from key 758.
    std::vector<SettingRow> rows = {integerRow(1215, L"Minimum Input Voltage", 0, 3000, 1, 0, &gDimmerMinVolts)};
    // The voltage range starts at -1 so that an empty point fits. For example i = 0 gives key 748
    // with default 0, i = 1 gives 749 with 1200, and i = 2 gives 750 with -1.
    for (int i = 0; i < kDimmerPointCount; ++i)
        rows.push_back(integerRow(748 + static_cast<SettingKey>(i), nullptr, -1, 3000, 1, i == 0 ? 0 : i == 1 ? 1200 : -1,
                                  &gDimmerVolts[i]));
    // Brightness key 758 + i defaults to 0 for the first point and to 100 for every other point.
    for (int i = 0; i < kDimmerPointCount; ++i)
        rows.push_back(integerRow(758 + static_cast<SettingKey>(i), nullptr, 0, 100, 1, i == 0 ? 0 : 100,
                                  &gDimmerBrightness[i]));
    return rows;
}

// SetUp asserts that initSetup returns false, meaning no Settings.dat was loaded, so every item
// checked holds its default.
class OwnListDeclarations : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        ASSERT_FALSE(initSetup(0, 0, 399, 239)) << "a fresh unit: no Settings.dat";
    }
    void TearDown() override
    {
        shutdownSetup();
        UnitRootFixture::TearDown();
    }
};

}  // namespace

// Each table runs under its own SCOPED_TRACE, so a failure names its page.
TEST_F(OwnListDeclarations, EveryRowMatchesItsItemAndHoldsItsDefault)
{
    {
        SCOPED_TRACE("Flaps and Trim Calibration");
        checkSettingRows(flapsTrimRows());
    }
    {
        SCOPED_TRACE("External Dimmer Tables");
        checkSettingRows(dimmerRows());
    }
}
