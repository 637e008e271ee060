// The data boxes' cells: every field kind's text from its sources (one table), the label kinds, the
// 78 options of the data-box settings, and the temperature texts.

#include "pfd/data_fields.h"

#include "base/frame_flags.h"
#include "base/geo/own_position.h"
#include "engine/engine_monitor_reader.h"
#include "io/analog_input_board.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/analog_input_settings.h"
#include "settings/data_source_options.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_state_values.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/navigation_settings.h"
#include "settings/option_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace data_fields_test {

// The setting words the fields read, with their values before a test.
std::vector<std::atomic<int>*> settingWords()
{
    // Built afresh on each call in the same order, so SetUp's saved values line up index by index
    // with TearDown's restore.
    std::vector<std::atomic<int>*> words = {&gTemperatureUnit, &gDistanceUnit, &gVolumeUnit, &gTachometerUnit,
                                            &gPercentRpmReference, &gPressureUnits, &gNumberCylinders,
                                            &gOutsideAirTemperatureSource};
    for (auto& w : gAuxFunction) words.push_back(&w);
    for (auto& w : gAuxIntegerDecimal) words.push_back(&w);
    for (auto& w : gAnalogFunction) words.push_back(&w);
    for (auto& w : gAnalogAuxFunction) words.push_back(&w);
    for (auto& w : gAnalogIntegerDecimal) words.push_back(&w);
    return words;
}

// "Not present" for setDestination.
constexpr float kAbsent = -1e38f;

// Publishes a valid destination under gGpsDestinationMutex. Range, closing speed and bearing are
// each marked present unless passed as kAbsent, so a row can drop one of them and keep the others.
void setDestination(const char* ident, float range, float closingSpeed, float bearing)
{
    GpsWaypoint w;
    w.valid = true;
    w.destination.assign(ident);
    w.rangePresent = range != kAbsent ? 1 : 0;
    w.range = range;
    w.closingSpeedPresent = closingSpeed != kAbsent ? 1 : 0;
    w.closingSpeed = closingSpeed;
    w.bearingPresent = bearing != kAbsent ? 1 : 0;
    w.bearing = bearing;
    std::lock_guard lock(gGpsDestinationMutex);
    gGpsDestination = w;
}

// Publishes AHRS data with attitude and altitude valid and the given vertical speed and OAT. The
// OAT is an int8, so rows stay within -128 to 127. Whether the record is current is stored
// separately in gAhrsCurrent.
void setAhrs(bool current, std::int16_t verticalSpeed, std::int8_t oat, bool airspeedValid = true)
{
    AhrsData data;
    data.attitudeValid = true;
    data.altitudeValid = true;
    data.airspeedValid = airspeedValid;
    data.verticalSpeed = verticalSpeed;
    data.outsideAirTemp = oat;
    gAhrsData.publish(data);
    gAhrsCurrent.store(current ? 1 : 0);
}

// Takes a snapshot, lets the edit change it and publishes it whole. Several calls in one setup
// step therefore add up rather than replace each other.
template <class Edit>
void editDataFieldsEngine(Edit edit)
{
    EngineData engine = gEngineData.snapshot();
    edit(engine);
    gEngineData.publish(engine);
}

// Publishes a value-initialised record, which the rows then build on field by field.
void clearEngineData() { gEngineData.publish(EngineData{}); }

// Every source current and neutral; the unit settings nautical and Fahrenheit; no aux input in use.
void resetSources()
{
    gDestinationValid.store(1);
    gEngineDataValid.store(1);
    gAnalogDataValid.store(1);
    gPositionValid.store(1);
    // These are the defaults rows read unchanged: AHRS current with VS 0 and OAT 59, and KSFO at 5
    // nmi, closing at 120 kt, bearing 45. From them ETE is 5/120 h = 150 s, shown as " 2m30s".
    // With a variation of -10, the bearing shows "035°".
    setAhrs(true, 0, 59);
    setDestination("KSFO", 5.0f, 120.0f, 45.0f);
    clearEngineData();
    gTemperatureUnit.store(0);
    gDistanceUnit.store(0);
    gVolumeUnit.store(0);
    gTachometerUnit.store(0);
    // The percent-RPM reference: 2700 rpm against 3000 shows 90, and 1500 shows 50.
    gPercentRpmReference.store(3000);
    gPressureUnits.store(0);
    gNumberCylinders.store(4);
    gOutsideAirTemperatureSource.store(0);
    for (int i = 0; i < kAuxInputCount; ++i) {
        gAuxFunction[i].store(0);
        gAuxIntegerDecimal[i].store(0);
    }
    for (int i = 0; i < kAnalogInputCount; ++i) {
        gAnalogFunction[i].store(0);
        gAnalogAuxFunction[i].store(0);
        gAnalogIntegerDecimal[i].store(0);
        gAnalogAuxValue[i].store(0);
    }
    for (auto& w : gBusVoltage) w.store(0);
    gMagneticVariationDeg.store(0.0f);
    gGroundSpeed.store(0.0f);
    gTrueAirspeed.store(0.0f);
    gDensityAltitude.store(0);
    gFuelRemaining.store(0.0f);
}

// SetUp saves every setting word before resetSources overwrites it, and TearDown writes them back.
// TearDown then marks each source invalid, makes the AHRS not current, and clears the destination
// and the engine record.
class DataFieldsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto* w : settingWords()) saved_.push_back(w->load());
        resetSources();
    }
    void TearDown() override
    {
        const auto words = settingWords();
        for (std::size_t i = 0; i < words.size(); ++i) words[i]->store(saved_[i]);
        gDestinationValid.store(0);
        gEngineDataValid.store(0);
        gAnalogDataValid.store(0);
        gPositionValid.store(0);
        setAhrs(false, 0, 0);
        {
            std::lock_guard lock(gGpsDestinationMutex);
            gGpsDestination = GpsWaypoint{};
        }
        clearEngineData();
    }

private:
    // Holds the setting words' values in settingWords() order.
    std::vector<int> saved_;
};

// Fills the buffer with '#' and terminates its last slot before formatting. A kind that writes
// nothing comes back as kDataFieldTextSize - 1 '#' characters, while a kind that writes shows only
// its text up to its terminator.
std::wstring field(int kind)
{
    wchar_t buffer[kDataFieldTextSize];
    std::wmemset(buffer, L'#', kDataFieldTextSize);
    buffer[kDataFieldTextSize - 1] = L'\0';
    formatDataField(buffer, kind);
    return buffer;
}

// One row of the field table: a setup step run after resetSources, the field kind, and the exact
// text expected.
struct FieldCase {
    const char* name;
    void (*arrange)();
    int kind;
    const wchar_t* text;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

// Setup step for rows that read resetSources' defaults unchanged.
void nothing() {}

const FieldCase kFieldCases[] = {
    // Destination identifier, ETE, range, bearing.
    {"IdentWidened", [] { setDestination("W\xe9ST1", 5.0f, 1.0f, 1.0f); }, kFieldDestinationId, L"W\u00e9ST1"},
    {"IdentLongest", [] { setDestination("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", 5.0f, 1.0f, 1.0f); }, kFieldDestinationId,
     L"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
    {"IdentEmpty", [] { setDestination("", 5.0f, 1.0f, 1.0f); }, kFieldDestinationId, L"---"},
    {"IdentDestinationInvalid", [] { gDestinationValid.store(0); }, kFieldDestinationId, L"---"},
    {"Ete5nmAt120kt", nothing, kFieldDestinationEte, L" 2m30s"},
    {"Ete30nmAt120kt", [] { setDestination("A", 30.0f, 120.0f, 1.0f); }, kFieldDestinationEte, L" 0:15"},
    {"Ete9m59s", [] { setDestination("A", 19.99f, 120.0f, 1.0f); }, kFieldDestinationEte, L" 9m59s"},
    {"Ete99h", [] { setDestination("A", 99.5f, 1.0f, 1.0f); }, kFieldDestinationEte, L"99:30"},
    {"Ete500nmAt4kt", [] { setDestination("A", 500.0f, 4.0f, 1.0f); }, kFieldDestinationEte, L"99:59"},
    {"EteSpeedZero", [] { setDestination("A", 500.0f, 0.0f, 1.0f); }, kFieldDestinationEte, L"99:59"},
    {"EteSpeedJustAboveLimit", [] { setDestination("A", 500.0f, 0.0002f, 1.0f); }, kFieldDestinationEte, L"99:59"},
    {"EteNegativeDistance", [] { setDestination("A", -1.0f, 120.0f, 1.0f); }, kFieldDestinationEte, L"99:59"},
    {"EteNanDistance", [] { setDestination("A", std::nanf(""), 120.0f, 1.0f); }, kFieldDestinationEte, L"99:59"},
    {"EteSpeedInvalid", [] { setDestination("A", 5.0f, kAbsent, 1.0f); }, kFieldDestinationEte, L"--:--"},
    {"EteDistanceInvalid", [] { setDestination("A", kAbsent, 120.0f, 1.0f); }, kFieldDestinationEte, L"--:--"},
    {"EteDestinationInvalid", [] { gDestinationValid.store(0); }, kFieldDestinationEte, L"--:--"},
    {"Range9_96", [] { setDestination("A", 9.96f, 1.0f, 1.0f); }, kFieldDestinationRange, L"10.0 nmi"},
    {"Range10", [] { setDestination("A", 10.0f, 1.0f, 1.0f); }, kFieldDestinationRange, L"10 nmi"},
    {"RangeMiles", [] { gDistanceUnit.store(1); }, kFieldDestinationRange, L"5.8 mi"},
    {"RangeKilometres", [] { gDistanceUnit.store(2); setDestination("A", 10.0f, 1.0f, 1.0f); },
     kFieldDestinationRange, L"19 km"},
    {"RangeInvalid", [] { setDestination("A", kAbsent, 1.0f, 1.0f); }, kFieldDestinationRange, L"---"},
    {"RangeDestinationInvalid", [] { gDestinationValid.store(0); }, kFieldDestinationRange, L"---"},
    {"Bearing359_6", [] { setDestination("A", 1.0f, 1.0f, 359.6f); }, kFieldDestinationBearing, L"360\u00b0"},
    {"Bearing0_2", [] { setDestination("A", 1.0f, 1.0f, 0.2f); }, kFieldDestinationBearing, L"360\u00b0"},
    {"BearingMagnetic", [] { gMagneticVariationDeg.store(-10.0f); }, kFieldDestinationBearing, L"035\u00b0"},
    {"BearingInvalid", [] { setDestination("A", 1.0f, 1.0f, kAbsent); }, kFieldDestinationBearing, L"---"},
    {"BearingNotFinite", [] { setDestination("A", 1.0f, 1.0f, INFINITY); }, kFieldDestinationBearing, L"---"},
    // Tachometers and turbine speeds.
    {"Rpm", [] { editDataFieldsEngine([&](EngineData& e) { e.rpm = 2400; }); }, kFieldRpm, L"2400"},
    {"RpmPercent", [] { editDataFieldsEngine([&](EngineData& e) { e.rpm = 2700; }); gTachometerUnit.store(1); }, kFieldRpm, L"90"},
    {"Rpm2Percent", [] { editDataFieldsEngine([&](EngineData& e) { e.rpm2 = 2700; }); gTachometerUnit.store(1); gPercentRpmReference.store(2700); },
     kFieldRpm2, L"100"},
    {"Rpm2PercentWithoutReference",
     [] { editDataFieldsEngine([&](EngineData& e) { e.rpm2 = 2700; }); gTachometerUnit.store(1); gPercentRpmReference.store(0); }, kFieldRpm2,
     L"2700"},
    {"Rpm3Percent", [] { editDataFieldsEngine([&](EngineData& e) { e.rpm3 = 1500; }); gTachometerUnit.store(1); }, kFieldRpm3, L"50"},
    {"Rpm3", [] { editDataFieldsEngine([&](EngineData& e) { e.rpm3 = -12; }); }, kFieldRpm3, L"-12"},
    {"N1", [] { editDataFieldsEngine([&](EngineData& e) { e.turbineN1 = 97; }); }, kFieldN1, L"97"},
    {"N2", [] { editDataFieldsEngine([&](EngineData& e) { e.turbineN2 = 101; }); }, kFieldN2, L"101"},
    {"N3", [] { editDataFieldsEngine([&](EngineData& e) { e.turbineN3 = 33; }); }, kFieldN3, L"33"},
    // Temperatures and pressures.
    {"OilTemperatureF", [] { editDataFieldsEngine([&](EngineData& e) { e.oilTemp = 200; }); }, kFieldOilTemperature, L"200\u00b0F"},
    {"OilTemperatureC", [] { editDataFieldsEngine([&](EngineData& e) { e.oilTemp = 212; }); gTemperatureUnit.store(1); }, kFieldOilTemperature,
     L"100.0\u00b0C"},
    {"OilPressureAtm", [] { editDataFieldsEngine([&](EngineData& e) { e.oilPressure = 100; }); gPressureUnits.store(1); }, kFieldOilPressure, L"7"},
    {"OilPressurePsi", [] { editDataFieldsEngine([&](EngineData& e) { e.oilPressure = 100; }); }, kFieldOilPressure, L"100"},
    {"OilPressureFullByte", [] { editDataFieldsEngine([&](EngineData& e) { e.oilPressure = 255; }); }, kFieldOilPressure, L"255"},
    {"CoolantC", [] { editDataFieldsEngine([&](EngineData& e) { e.coolantTemp = 212; }); gTemperatureUnit.store(1); }, kFieldCoolantTemperature,
     L"100"},
    {"CarbC", [] { editDataFieldsEngine([&](EngineData& e) { e.carbTemp = -4; }); gTemperatureUnit.store(1); }, kFieldCarbTemperature, L"-20"},
    {"CarbF", [] { editDataFieldsEngine([&](EngineData& e) { e.carbTemp = -4; }); }, kFieldCarbTemperature, L"-4"},
    {"EgtFourCylinders",
     [] {
         // With four cylinders from resetSources, egt[0] to egt[2] hold 1200, 1210 and 1220,
         // egt[3] is raised to 1500 and egt[4] to 1700. The expected 1500 shows that cylinders
         // past the count are left out.
         for (int i = 0; i < kEngineEgtCount; ++i) editDataFieldsEngine([&](EngineData& e) { e.egt[i] = static_cast<std::int16_t>(1200 + 10 * i); });
         editDataFieldsEngine([&](EngineData& e) { e.egt[3] = 1500; });
         editDataFieldsEngine([&](EngineData& e) { e.egt[4] = 1700; });
     },
     kFieldHighestEgt, L"1500"},
    {"EgtNoCylindersTakesTheFirst",
     [] { gNumberCylinders.store(0); editDataFieldsEngine([&](EngineData& e) { e.egt[0] = 1300; }); editDataFieldsEngine([&](EngineData& e) { e.egt[1] = 1600; }); },
     kFieldHighestEgt, L"1300"},
    {"EgtCelsius", [] { gTemperatureUnit.store(1); editDataFieldsEngine([&](EngineData& e) { e.egt[0] = 1472; }); }, kFieldHighestEgt, L"800"},
    {"ChtSixCylinders",
     [] { gNumberCylinders.store(6); editDataFieldsEngine([&](EngineData& e) { e.cht[5] = 400; }); editDataFieldsEngine([&](EngineData& e) { e.cht[0] = 300; }); },
     kFieldHighestCht, L"400"},
    {"ChtEightCylindersTakeFour",
     [] {
         // With eight cylinders, the expected 380 shows that only cht[0] to cht[3] are compared
         // and cht[4]'s 450 is not. The twelve-cylinder row expects cht[0] alone, as does the EGT
         // row with zero cylinders.
         gNumberCylinders.store(8);
         editDataFieldsEngine([&](EngineData& e) { e.cht[3] = 380; });
         editDataFieldsEngine([&](EngineData& e) { e.cht[4] = 450; });
     },
     kFieldHighestCht, L"380"},
    {"ChtTwelveCylindersTakeTheFirst",
     [] { gNumberCylinders.store(12); editDataFieldsEngine([&](EngineData& e) { e.cht[0] = 310; }); editDataFieldsEngine([&](EngineData& e) { e.cht[1] = 450; }); },
     kFieldHighestCht, L"310"},
    {"TitWithoutChannel", nothing, kFieldHighestTit, L"---"},
    {"TitHighestOfTwoChannels",
     [] {
         // Aux functions 11 and 12 both mark TIT channels and function 1 does not. The highest of
         // channels 1 and 4 (1450, 1520) is therefore shown, and channel 5's 3000 is ignored.
         gAuxFunction[1].store(11);
         gAuxFunction[4].store(12);
         gAuxFunction[5].store(1);
         editDataFieldsEngine([&](EngineData& e) { e.aux[1] = 1450; });
         editDataFieldsEngine([&](EngineData& e) { e.aux[4] = 1520; });
         editDataFieldsEngine([&](EngineData& e) { e.aux[5] = 3000; });
     },
     kFieldHighestTit, L"1520"},
    {"TitNegative", [] { gAuxFunction[0].store(11); editDataFieldsEngine([&](EngineData& e) { e.aux[0] = -40; }); }, kFieldHighestTit, L"-40"},
    // The engine monitor's aux inputs.
    {"EngineAuxDecimal", [] { gAuxFunction[0].store(1); gAuxIntegerDecimal[0].store(1); editDataFieldsEngine([&](EngineData& e) { e.aux[0] = 295; }); },
     kFieldEngineAux1, L"29.5"},
    {"EngineAuxInteger", [] { gAuxFunction[5].store(3); editDataFieldsEngine([&](EngineData& e) { e.aux[5] = -12; }); }, kFieldEngineAux1 + 5,
     L"-12"},
    {"EngineAuxLeftTank", [] { gAuxFunction[2].store(6); }, kFieldEngineAux1 + 2, L"---"},
    {"EngineAuxRightTank", [] { gAuxFunction[2].store(7); }, kFieldEngineAux1 + 2, L"---"},
    {"EngineAuxCentreTank", [] { gAuxFunction[2].store(8); }, kFieldEngineAux1 + 2, L"---"},
    // The analog inputs as aux inputs.
    {"AnalogAuxNotAnAuxInput", [] { gAnalogFunction[0].store(5); gAnalogAuxValue[0].store(42); }, kFieldAnalogAux1,
     L"---"},
    {"AnalogAuxInteger", [] { gAnalogFunction[7].store(6); gAnalogAuxFunction[7].store(2); gAnalogAuxValue[7].store(42); },
     kFieldAnalogAux1 + 7, L"42"},
    {"AnalogAuxDecimal",
     [] {
         // Analog input 3 with function 6 and aux function 2 counts as an aux input. The
         // integer-decimal flag divides its value by ten, so -425 shows "-42.5".
         gAnalogFunction[3].store(6);
         gAnalogAuxFunction[3].store(2);
         gAnalogIntegerDecimal[3].store(1);
         gAnalogAuxValue[3].store(-425);
     },
     kFieldAnalogAux1 + 3, L"-42.5"},
    {"AnalogAuxTank", [] { gAnalogFunction[1].store(6); gAnalogAuxFunction[1].store(6); }, kFieldAnalogAux1 + 1,
     L"---"},
    {"AnalogAuxBoardSilent", [] { gAnalogFunction[0].store(6); gAnalogDataValid.store(0); }, kFieldAnalogAux1, L"---"},
    // Outside air temperature by its source.
    {"OatAutoFromAhrs", [] { editDataFieldsEngine([&](EngineData& e) { e.oat = 50; }); }, kFieldOutsideAirTemperature, L"59\u00b0F"},
    {"OatAutoAhrsAtMinus40", [] { setAhrs(true, 0, -40); editDataFieldsEngine([&](EngineData& e) { e.oat = 50; }); },
     kFieldOutsideAirTemperature, L"-40\u00b0F"},
    {"OatAutoAhrsBelowMinus40FallsBack", [] { setAhrs(true, 0, -41); editDataFieldsEngine([&](EngineData& e) { e.oat = 50; }); },
     kFieldOutsideAirTemperature, L"50\u00b0F"},
    {"OatAutoAhrsNotCurrentFallsBack", [] { setAhrs(false, 0, 20); editDataFieldsEngine([&](EngineData& e) { e.oat = 50; }); },
     kFieldOutsideAirTemperature, L"50\u00b0F"},
    {"OatAutoNoSource", [] { setAhrs(false, 0, 20); gEngineDataValid.store(0); }, kFieldOutsideAirTemperature, L"---"},
    {"OatAhrsBelowMinus40", [] { gOutsideAirTemperatureSource.store(1); setAhrs(true, 0, -41); },
     kFieldOutsideAirTemperature, L"-41\u00b0F"},
    {"OatAhrsNotCurrent", [] { gOutsideAirTemperatureSource.store(1); setAhrs(false, 0, 20); },
     kFieldOutsideAirTemperature, L"---"},
    {"OatEngineMonitorCelsius",
     [] { gOutsideAirTemperatureSource.store(2); gTemperatureUnit.store(1); editDataFieldsEngine([&](EngineData& e) { e.oat = 50; }); },
     kFieldOutsideAirTemperature, L"10.0\u00b0C"},
    {"OatEngineMonitorSilent", [] { gOutsideAirTemperatureSource.store(2); gEngineDataValid.store(0); },
     kFieldOutsideAirTemperature, L"---"},
    // Air data, speeds and power.
    {"DensityAltitude", [] { gDensityAltitude.store(-350); }, kFieldDensityAltitude, L"-350"},
    {"DensityAltitudeAhrsNotCurrent", [] { setAhrs(false, 0, 0); }, kFieldDensityAltitude, L"---"},
    {"EngineVolts", [] { editDataFieldsEngine([&](EngineData& e) { e.volts = 13.84f; }); }, kFieldEngineVolts, L"13.8V"},
    {"FuelFlowLitres", [] { gVolumeUnit.store(1); editDataFieldsEngine([&](EngineData& e) { e.fuelFlow = 10.0f; }); }, kFieldFuelFlow, L"37.9"},
    {"FuelRemaining", [] { gFuelRemaining.store(25.5f); }, kFieldFuelRemaining, L"25.5"},
    {"FuelRangeWithoutEndurance", [] { gGroundSpeed.store(120.0f); }, kFieldFuelRange, L"0 nmi"},
    {"FuelRangeKilometres", [] { gDistanceUnit.store(2); }, kFieldFuelRange, L"0 km"},
    {"FuelRangeMiles", [] { gDistanceUnit.store(1); }, kFieldFuelRange, L"0 mi"},
    {"FuelRangePositionInvalid", [] { gPositionValid.store(0); }, kFieldFuelRange, L"---"},
    {"GroundSpeed", [] { gGroundSpeed.store(120.4f); }, kFieldGroundSpeed, L"120"},
    {"GroundSpeedKmh", [] { gGroundSpeed.store(120.0f); gDistanceUnit.store(2); }, kFieldGroundSpeed, L"222"},
    {"GroundSpeedPositionInvalid", [] { gPositionValid.store(0); }, kFieldGroundSpeed, L"---"},
    {"TrueAirspeed", [] { gTrueAirspeed.store(151.6f); }, kFieldTrueAirspeed, L"152"},
    {"TrueAirspeedInvalid", [] { setAhrs(true, 0, 0, false); }, kFieldTrueAirspeed, L"---"},
    {"PercentPowerNotComputed", nothing, kFieldPercentPower, L"---"},
    {"PowerBus1", [] { gBusVoltage[0].store(138400); }, kFieldPowerBus1Voltage, L"13.8V"},
    {"PowerBus3", [] { gBusVoltage[2].store(275000); }, kFieldPowerBus1Voltage + 2, L"27.5V"},
    {"PowerBusBoardSilent", [] { gAnalogDataValid.store(0); }, kFieldPowerBus1Voltage + 1, L"---"},
    // Vertical speed rounded to tens.
    {"Vs4", [] { setAhrs(true, 4, 0); }, kFieldVerticalSpeed, L" 0"},
    {"Vs5", [] { setAhrs(true, 5, 0); }, kFieldVerticalSpeed, L"+10"},
    {"VsMinus5", [] { setAhrs(true, -5, 0); }, kFieldVerticalSpeed, L" 0"},
    {"VsMinus6", [] { setAhrs(true, -6, 0); }, kFieldVerticalSpeed, L"-10"},
    {"Vs15", [] { setAhrs(true, 15, 0); }, kFieldVerticalSpeed, L"+20"},
    {"VsMinus15", [] { setAhrs(true, -15, 0); }, kFieldVerticalSpeed, L"-10"},
    {"VsMinus16", [] { setAhrs(true, -16, 0); }, kFieldVerticalSpeed, L"-20"},
    {"Vs1234", [] { setAhrs(true, 1234, 0); }, kFieldVerticalSpeed, L"+1230"},
    {"VsAhrsNotCurrent", [] { setAhrs(false, 500, 0); }, kFieldVerticalSpeed, L"---"},
};

// Runs each table row as its own named test on a fresh DataFieldsTest.
class DataFieldCases : public DataFieldsTest, public ::testing::WithParamInterface<FieldCase> {};

// VS rounds to tens with halves going up: 5 gives "+10", -5 " 0", -15 "-10" and -16 "-20", with a
// sign on positives and a space on zero. Oil at 212 °F shows "100.0°C", coolant at 212 shows
// "100", and carb at -4 shows "-20". In auto mode, OAT uses the current AHRS value from -40 up and
// otherwise the engine monitor's. A fuel flow of 10 with volume unit 1 shows "37.9", and a bus
// word of 138400 shows "13.8V".
TEST_P(DataFieldCases, Text)
{
    // The row's setup runs after SetUp's resetSources, so it changes only what the row needs.
    GetParam().arrange();
    EXPECT_EQ(field(GetParam().kind), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DataFieldCases, ::testing::ValuesIn(kFieldCases),
                         [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// Every engine-monitor kind reads "---" while the record is not current.
TEST_F(DataFieldsTest, EngineKindsWithoutEngineData)
{
    gEngineDataValid.store(0);
    editDataFieldsEngine([&](EngineData& e) { e.rpm = 2400; });
    gAuxFunction[0].store(11);
    const int kinds[] = {kFieldRpm,       kFieldRpm2,           kFieldRpm3,          kFieldN1,           kFieldN2,
                         kFieldN3,        kFieldOilTemperature, kFieldOilPressure,   kFieldCoolantTemperature,
                         kFieldCarbTemperature, kFieldHighestEgt, kFieldHighestCht,  kFieldHighestTit,
                         kFieldEngineAux1, kFieldEngineAux1 + 5, kFieldEngineVolts, kFieldFuelFlow,
                         kFieldFuelRemaining, kFieldFuelRange};
    for (int kind : kinds) EXPECT_EQ(field(kind), L"---") << kind;
}

// The data-box options as the tables give them: option index, its kind, its label.
struct DataBoxOption {
    int kind;
    const wchar_t* label;
};
// Indexed by option position, not by kind. Data options come first, label options start at index
// 45, and kinds run 0 to 77 out of numeric order.
const DataBoxOption kDataBoxOptions[kDataFieldKindCount] = {
    {0, L"Off"},
    {1, L"Data: Dest Waypoint ID"}, {2, L"Data: Dest Wpt Est Time Enroute"}, {3, L"Data: Dest Waypoint Range"},
    {4, L"Data: Dest Waypoint Bearing"}, {5, L"Data: RPM"}, {55, L"Data: RPM2"}, {74, L"Data: RPM3"},
    {56, L"Data: N1"}, {57, L"Data: N2"}, {75, L"Data: N3"}, {6, L"Data: Oil Temperature"},
    {7, L"Data: Oil Pressure"}, {61, L"Data: Coolant Temperature"}, {63, L"Data: Carb Temperature"},
    {65, L"Data: Highest EGT"}, {67, L"Data: Highest CHT"}, {69, L"Data: Highest TIT"},
    {8, L"Data: Aux 1 (from OKU)"}, {9, L"Data: Aux 2 (from OKU)"}, {10, L"Data: Aux 3 (from OKU)"},
    {11, L"Data: Aux 4 (from OKU)"}, {12, L"Data: Aux 5 (from OKU)"}, {13, L"Data: Aux 6 (from OKU)"},
    {46, L"Data: Analog 1 Aux"}, {47, L"Data: Analog 2 Aux"}, {48, L"Data: Analog 3 Aux"},
    {49, L"Data: Analog 4 Aux"}, {50, L"Data: Analog 5 Aux"}, {51, L"Data: Analog 6 Aux"},
    {52, L"Data: Analog 7 Aux"}, {53, L"Data: Analog 8 Aux"}, {14, L"Data: Outside Air Temperature"},
    {15, L"Data: Density Altitude"}, {16, L"Data: Volts (from OKU)"}, {17, L"Data: Fuel Flow"},
    {18, L"Data: Fuel Remaining (from fuel flow)"}, {54, L"Data: Fuel Range (from fuel flow)"},
    {35, L"Data: Ground Speed"}, {37, L"Data: True Airspeed"}, {39, L"Data: Percent Power"},
    {41, L"Data: Power Bus 1 Voltage"}, {42, L"Data: Power Bus 2 Voltage"}, {43, L"Data: Power Bus 3 Voltage"},
    {71, L"Data: Vertical Speed"},
    {19, L"Label: ETE"}, {20, L"Label: RNG"}, {21, L"Label: BEAR"}, {22, L"Label: DEST"}, {23, L"Label: RPM"},
    {58, L"Label: RPM2"}, {76, L"Label: RPM3"}, {59, L"Label: N1"}, {60, L"Label: N2"}, {77, L"Label: N3"},
    {24, L"Label: OilT"}, {25, L"Label: OilP"}, {62, L"Label: Cool"}, {64, L"Label: Carb"},
    {66, L"Label: Hi EGT"}, {68, L"Label: Hi CHT"}, {70, L"Label: Hi TIT"}, {26, L"Label: MAP"},
    {27, L"Label: FPrs"}, {28, L"Label: L Fuel"}, {29, L"Label: R Fuel"}, {73, L"Label: Flow"},
    {30, L"Label: AMP"}, {45, L"Label: Volts"}, {31, L"Label: Volt1"}, {32, L"Label: Volt2"},
    {44, L"Label: Volt3"}, {33, L"Label: D Alt"}, {34, L"Label: OAT"}, {36, L"Label: GS"}, {38, L"Label: TAS"},
    {40, L"Label: Power"}, {72, L"Label: VS"},
};

// The option list of the eight data-box settings: every option's kind and label; the label
// options' texts are what their cells show; the value options show no fixed text.
TEST_F(DataFieldsTest, DataBoxChoicesAndLabelKinds)
{
    // The list is retained before use and released at the end. Each option's kind and label must
    // match the table, and no kind may appear twice. A label option's cell text is its label
    // without the "Label: " prefix, and a data option has no fixed text.
    OptionList* list = makeDataBoxChoices();
    list->retain();
    ASSERT_EQ(list->count(), kDataFieldKindCount);
    std::vector<bool> seen(kDataFieldKindCount, false);
    for (int option = 0; option < kDataFieldKindCount; ++option) {
        const DataBoxOption& expected = kDataBoxOptions[option];
        wchar_t buffer[kOptionLabelSize];
        EXPECT_EQ(list->valueAt(option), expected.kind) << option;
        const wchar_t* label = list->labelAt(option, buffer);
        ASSERT_NE(label, nullptr) << option;
        EXPECT_EQ(std::wstring(label), expected.label) << option;
        // seen is indexed by kind, which in this table stays within 0 to 77.
        EXPECT_FALSE(seen[expected.kind]) << "kind " << expected.kind << " twice";
        seen[expected.kind] = true;

        const std::wstring text = expected.label;
        const bool labelOption = text.rfind(L"Label: ", 0) == 0;
        EXPECT_EQ(labelOption, option >= 45) << option;
        const wchar_t* fixed = dataFieldLabelText(expected.kind);
        if (labelOption) {
            ASSERT_NE(fixed, nullptr) << option;
            EXPECT_EQ(L"Label: " + std::wstring(fixed), text);
            EXPECT_EQ(field(expected.kind), fixed);
        } else {
            EXPECT_EQ(fixed, nullptr) << option;
        }
    }
    list->release();
}

// A kind outside 1 ... 77 leaves the buffer as it was; every kind inside writes a terminated text.
TEST_F(DataFieldsTest, KindsOutsideTheRangeWriteNothing)
{
    for (int kind : {0, -1, 78, 1000}) EXPECT_EQ(field(kind), std::wstring(kDataFieldTextSize - 1, L'#')) << kind;
    for (int kind = 1; kind < kDataFieldKindCount; ++kind) {
        const std::wstring text = field(kind);
        EXPECT_FALSE(text.empty()) << kind;
        // The wstring stops at the first terminator, so a '#' here would mean the text ran into
        // unwritten fill.
        EXPECT_EQ(text.find(L'#'), std::wstring::npos) << kind;
    }
}

// The longest numbers fit the cell whole.
TEST_F(DataFieldsTest, LargestValuesFitTheCell)
{
    // 3.0e38 nmi times the statute-mile factor exceeds the float range and prints as "inf". In
    // nautical miles the number takes 39 characters, so with " nmi" the cell must hold 43
    // characters plus its terminator.
    setDestination("A", 3.0e38f, 1.0f, 1.0f);
    gDistanceUnit.store(1);  // the conversion overflows to infinity
    EXPECT_EQ(field(kFieldDestinationRange), L"inf mi");
    gDistanceUnit.store(0);
    const std::wstring text = field(kFieldDestinationRange);
    EXPECT_EQ(text.size(), 39u + 4u);
    EXPECT_EQ(text.substr(text.size() - 4), L" nmi");
}

// Both forms return the count of characters written. Unit 0 rounds Fahrenheit to a whole number
// (72.4 to "72"). Unit 1 converts to Celsius with one decimal (72.4 to "22.4", 32 to "0.0"), and
// unit 2 shows 212 as "212".
TEST_F(DataFieldsTest, TemperatureTexts)
{
    struct Case {
        int unit;
        float fahrenheit;
        const wchar_t* text;
    };
    const Case cases[] = {{0, 72.4f, L"72"}, {0, -40.0f, L"-40"}, {1, 72.4f, L"22.4"}, {1, 32.0f, L"0.0"},
                          {1, -40.0f, L"-40.0"}, {2, 212.0f, L"212"}};
    for (const Case& c : cases) {
        gTemperatureUnit.store(c.unit);
        wchar_t wide[16];
        EXPECT_EQ(formatTemperatureText(wide, 16, c.fahrenheit), static_cast<int>(std::wcslen(c.text)));
        EXPECT_EQ(std::wstring(wide), c.text);
        char narrow[16];
        EXPECT_EQ(formatTemperatureTextA(narrow, sizeof narrow, c.fahrenheit), static_cast<int>(std::wcslen(c.text)));
        EXPECT_EQ(std::wstring(narrow, narrow + std::strlen(narrow)), c.text);
    }
    // A wide text that does not fit is cut and terminated.
    gTemperatureUnit.store(1);
    // A three-slot wide buffer takes "22" from "22.4" plus a terminator, and the return counts
    // those two characters.
    wchar_t small[3] = {L'#', L'#', L'#'};
    EXPECT_EQ(formatTemperatureText(small, 3, 72.4f), 2);
    EXPECT_EQ(std::wstring(small), L"22");
}

// The 8-bit form keeps the bounded formatting's rule at its exact buffer size.
TEST_F(DataFieldsTest, TemperatureTextAAtItsBufferSize)
{
    gTemperatureUnit.store(1);  // "22.4"
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // Size 5 fits "22.4" and its terminator and returns 4.
    EXPECT_EQ(formatTemperatureTextA(buffer, 5, 72.4f), 4);
    EXPECT_EQ(std::string(buffer, 5), std::string("22.4\0", 5));
    std::memset(buffer, '#', sizeof buffer);
    // Size 4 holds the four characters with no terminator, returns 4 and leaves byte 4 untouched.
    EXPECT_EQ(formatTemperatureTextA(buffer, 4, 72.4f), 4);
    EXPECT_EQ(std::string(buffer, 5), "22.4#");
    std::memset(buffer, '#', sizeof buffer);
    // Size 3 cannot hold the text: it writes "22." without a terminator and returns -1.
    EXPECT_EQ(formatTemperatureTextA(buffer, 3, 72.4f), -1);
    EXPECT_EQ(std::string(buffer, 4), "22.#");
}

}  // namespace data_fields_test
