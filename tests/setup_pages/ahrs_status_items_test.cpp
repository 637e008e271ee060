// The status lines of the "AHRS Maintenance" page from a fixed AhrsData.
#include "setup_pages/ahrs_status_items.h"

#include "base/frame_flags.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"
#include "settings/general_settings.h"

#include <gtest/gtest.h>

namespace {

// Each test fills data and then publishes it to the shared gAhrsData with publish(); the items
// read the published copy, so a change to data shows only after the next publish().
class AhrsStatusLines : public ::testing::Test {
protected:
    AhrsData data;
    void SetUp() override
    {
        // Version 0.49 is the starting point: at this version the supply voltage and magnetometer
        // bias lines show, and the AOA pressure and YAU lines are hidden.
        data.softwareMajor = 0;
        data.softwareMinor = 49;
        // A gAhrsCurrent of 1 keeps the version line enabled; the first test sets it to 0 to see
        // the line disabled.
        gAhrsCurrent = 1;
    }
    void TearDown() override
    {
        // These globals outlive the test, so each is put back to zero and an empty AhrsData is
        // published for the next test.
        gAhrsData.publish(AhrsData{});
        gAhrsCurrent = 0;
        gAhrsSource = 0;
        gAhrsSelectedUnit = 0;
        gAhrsCombined = 0;
    }
    void publish() { gAhrsData.publish(data); }
};

TEST_F(AhrsStatusLines, VersionTextAndTheLinesItGates)
{
    AhrsSoftwareVersionItem version(L"AHRS Software Version");
    AhrsSupplyVoltageItem voltage(L"Supply Voltage 1", 0);
    MagnetometerBiasDataItem bias(L"Magnetometer X Bias Data", 0);
    AoaPressureItem aoa(L"AOA Pressure");
    AhrsYauItem yau(L"YAU");

    publish();
    // With major 0, only the minor number shows: 0.49 reads "49", while 1.2 reads "1.2".
    EXPECT_EQ(version.valueTextNow(), L"49");
    EXPECT_FALSE(voltage.isHidden());
    EXPECT_FALSE(bias.isHidden());
    EXPECT_TRUE(aoa.isHidden());
    EXPECT_TRUE(yau.isHidden());

    data.softwareMajor = 1;
    data.softwareMinor = 2;
    publish();
    EXPECT_EQ(version.valueTextNow(), L"1.2");
    EXPECT_TRUE(voltage.isHidden());
    EXPECT_TRUE(bias.isHidden());
    EXPECT_FALSE(aoa.isHidden());
    EXPECT_FALSE(yau.isHidden());

    EXPECT_TRUE(version.isEnabled());
    gAhrsCurrent = 0;
    EXPECT_FALSE(version.isEnabled());
}

TEST_F(AhrsStatusLines, HeadingNormalisedWithSuffixesFromVersion045)
{
    GyroHeadingItem heading(L"Gyro Heading");
    // This is -0.1 degrees converted to radians (times pi/180). The line wraps it to 359.9 and,
    // below minor 45, adds no suffix for the status.
    data.heading = -0.1f * 0.017453292f;
    data.headingStatus = 1 | 4;
    data.softwareMinor = 44;
    publish();
    EXPECT_EQ(heading.valueTextNow(), L"359.9\u00B0");
    struct Case { std::uint8_t status; const wchar_t* text; };
    const Case cases[] = {
        {1 | 4, L"359.9\u00B0 HDG EMAG"}, {2 | 8, L"359.9\u00B0 TRK IMAG"}, {3 | 12, L"359.9\u00B0 HDG EMAG"}, {0, L"359.9\u00B0"},
    };
    // From minor 45 on, the cases show that value 1 gives HDG, 2 gives TRK, 4 gives EMAG and 8
    // gives IMAG. With both values of a pair set, HDG and EMAG are shown, and status 0 adds
    // nothing.
    data.softwareMinor = 45;
    for (const Case& c : cases) {
        data.headingStatus = c.status;
        publish();
        EXPECT_EQ(heading.valueTextNow(), c.text) << int(c.status);
    }
}

TEST_F(AhrsStatusLines, AnglesModeAndValues)
{
    data.roll = 12.3f * 0.017453292f;
    data.pitch = -2.0f * 0.017453292f;
    data.aligning = true;
    data.airAlign = true;
    data.pressureAltitude = 1200;
    data.airspeed = 120.5f;
    data.normalAcceleration = 1.0f;
    data.supplyVoltage[2] = 13.8f;
    publish();
    // The sign becomes a word: positive roll reads Right, and a pitch of -2.0 reads "2.0° Down". A
    // roll of exactly 0 reads Level.
    EXPECT_EQ(GyroRollItem(L"Gyro Roll").valueTextNow(), L"12.3\u00B0 Right");
    EXPECT_EQ(GyroPitchItem(L"Gyro Pitch").valueTextNow(), L"2.0\u00B0 Down");
    // While aligning, airAlign set reads Air Align; clearing airAlign below gives Ground Align.
    EXPECT_EQ(AhrsModeItem(L"AHRS Mode").valueTextNow(), L"Air Align");
    EXPECT_EQ(AltitudeItem(L"Altitude").valueTextNow(), L"1200 ft");
    EXPECT_EQ(AirspeedItem(L"Airspeed").valueTextNow(), L"120.5 ft/sec");
    EXPECT_EQ(NormalAccelerationItem(L"Normal Acceleration").valueTextNow(), L"1.000");
    // The second argument picks the supplyVoltage entry, here index 2.
    EXPECT_EQ(AhrsSupplyVoltageItem(L"Supply Voltage 3", 2).valueTextNow(), L"13.80");
    data.roll = 0.0f;
    data.airAlign = false;
    publish();
    EXPECT_EQ(GyroRollItem(L"Gyro Roll").valueTextNow(), L"0.0\u00B0 Level");
    EXPECT_EQ(AhrsModeItem(L"AHRS Mode").valueTextNow(), L"Ground Align");
}

TEST_F(AhrsStatusLines, AhrsStatusCountsOnlyTheFailureFlags)
{
    AhrsStatusLineItem status(L"AHRS Status");
    publish();
    EXPECT_EQ(status.valueTextNow(), L"OK");
    // Rate, alignment-movement and calibration flags do not count.
    data.pitchGyroOverRate = data.rollGyroOverRate = data.yawGyroOverRate = true;
    data.movementDuringAlignment = data.invalidCoarseMagCal = data.invalidFineMagCal = data.fineMagCalFailed = true;
    publish();
    EXPECT_EQ(status.valueTextNow(), L"OK");
    // Each listed flag alone, set on top of the uncounted flags above, must turn the line to FAIL.
    // The copy d leaves data unchanged between rounds.
    bool AhrsData::*const counted[] = {
        &AhrsData::magnetometerFailed, &AhrsData::builtInTestVoltageFailed, &AhrsData::magnetometerXFailed,
        &AhrsData::magnetometerYFailed, &AhrsData::magnetometerZFailed, &AhrsData::gyroXNotAligned,
        &AhrsData::gyroYNotAligned, &AhrsData::gyroZNotAligned, &AhrsData::accelerometerXFailed,
        &AhrsData::accelerometerYFailed, &AhrsData::accelerometerZFailed, &AhrsData::altimeterSensorFailed,
        &AhrsData::internalTemperatureSensorFailed, &AhrsData::badOrientationData,
    };
    for (bool AhrsData::*flag : counted) {
        AhrsData d = data;
        d.*flag = true;
        gAhrsData.publish(d);
        EXPECT_EQ(status.valueTextNow(), L"FAIL");
    }
}

TEST_F(AhrsStatusLines, SelectedAhrsTextsStepsAndHiding)
{
    SelectedAhrsItem selected(L"Selected AHRS");
    gAhrsSelectedUnit = 1;
    // With no source chosen, the text reads Dual plus the unit in parentheses. A gAhrsSelectedUnit
    // of 1 shows "2", and setting gAhrsCombined shows "Dual".
    EXPECT_EQ(selected.valueTextNow(), L"Dual (2)");
    gAhrsCombined = 1;
    EXPECT_EQ(selected.valueTextNow(), L"Dual (Dual)");
    // Stepping moves gAhrsSource within 0 to 2 and stops at both ends. One step from 0 gives 1
    // (shown as "2"), two more stop at 2, and three back stop at 0.
    selected.increment();
    EXPECT_EQ(gAhrsSource.load(), 1);
    EXPECT_EQ(selected.valueTextNow(), L"2");
    selected.increment();
    selected.increment();
    EXPECT_EQ(gAhrsSource.load(), 2);
    selected.decrement();
    selected.decrement();
    selected.decrement();
    EXPECT_EQ(gAhrsSource.load(), 0);
    // Without an input port on AHRS-2 (no units bound here) the line is hidden.
    EXPECT_TRUE(selected.isHidden());
}

TEST_F(AhrsStatusLines, InternalTemperatureInThePilotsUnit)
{
    InternalTemperatureItem temperature(L"Internal Temperature");
    data.internalTemperature = 77;
    publish();
    // gTemperatureUnit is global, so its value is saved here and put back at the end.
    const int unit = gTemperatureUnit.load();
    gTemperatureUnit = 0;
    EXPECT_EQ(temperature.valueTextNow(), L"77\u00B0F");
    gTemperatureUnit = 1;
    // 77 °F converts as (77 - 32) × 5 / 9 = 25.0 °C; Celsius shows one decimal while Fahrenheit
    // shows none.
    EXPECT_EQ(temperature.valueTextNow(), L"25.0\u00B0C");
    gTemperatureUnit = unit;
}

}  // namespace
