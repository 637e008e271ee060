/*
 * Checks the live values that checklist text can show: formatLiveValue(n, out, size) writes
 * variable n as text from published globals (engine data, AHRS data, unit settings, the GPS
 * destination), and expandChecklistText replaces %n% placeholders in a text with those values. The
 * fixture's reset() runs before and after every test and returns each global it touches to empty
 * or zero, so a test sees only the data it publishes itself. Engine values count only once
 * gEngineDataValid is set, which publishEngine() does after publishing. The helpers value() and
 * expand() turn the C-style outputs into strings for comparison.
 */
#include "engine/live_values.h"

#include "base/frame_flags.h"
#include "host/time.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/engine_data.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/navigation_settings.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

class LiveValues : public ::testing::Test {
protected:
    host::ManualClock clock{500000};
    EngineData engine;

    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    void reset()
    {
        gEngineDataValid.store(0);
        gAhrsCurrent.store(0);
        gHeadingValid.store(0);
        gEngineData.publish(EngineData{});
        gAhrsData.publish(AhrsData{});
        gTemperatureUnit.store(0);
        gPressureUnits.store(0);
        gOutsideAirTemperatureSource.store(0);
        gVerticalSpeed.store(0.0f);
        gDistanceUnit.store(0);
        gBarosetUnits.store(0);
        gNavSource.store(0);
        // gGpsDestination is shared under this mutex; every test that writes it locks the mutex
        // too.
        std::lock_guard lock(gGpsDestinationMutex);
        gGpsDestination = GpsWaypoint{};
    }
    void publishEngine()
    {
        // The data is published before the valid flag is raised, so a reader that sees the flag
        // also finds the new data.
        gEngineData.publish(engine);
        gEngineDataValid.store(1);
    }
    static std::string value(int n)
    {
        char out[64];
        // r is the number of characters written; the test treats a negative r as failure and
        // returns an empty string then.
        const int r = formatLiveValue(n, out, sizeof out);
        EXPECT_GE(r, 0);
        return r >= 0 ? std::string(out, static_cast<std::size_t>(r)) : std::string();
    }
    static std::string expand(const char* text, std::size_t size = 128)
    {
        // Filling the buffer with 'x' and then cutting at the first NUL shows where the terminator
        // landed: a missing one would leave x's up to size.
        std::string out(size, 'x');
        expandChecklistText(text, out.data(), size);
        return out.substr(0, std::strlen(out.c_str()));
    }
};

TEST_F(LiveValues, EngineValuesNeedValidEngineData)
{
    engine.rpm = 2430;
    engine.oilTemp = 190;
    engine.oilPressure = 100;
    gEngineData.publish(engine);
    EXPECT_EQ(value(0), "---");
    EXPECT_EQ(value(24), "---");
    publishEngine();
    EXPECT_EQ(value(0), "2430");
    // Oil temperature: the stored degrees F as an integer, or Celsius with one decimal.
    EXPECT_EQ(value(24), "190");
    gTemperatureUnit.store(1);
    // 190 F is (190 - 32) × 5 / 9 = 87.78 C, shown as 87.8.
    EXPECT_EQ(value(24), "87.8");
    // Oil pressure in psi, or whole kilograms per square centimetre.
    EXPECT_EQ(value(25), "100");
    gPressureUnits.store(1);
    // 100 psi × 0.0703 is about 7.03 kg/cm², shown as 7.
    EXPECT_EQ(value(25), "7");
}

TEST_F(LiveValues, ExpansionRules)
{
    engine.rpm = 2500;
    engine.oilTemp = 185;
    publishEngine();
    struct Case {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"Oil %24% F", "Oil 185 F"},
        {"100%% power", "100% power"},
        {"RPM %abc%", "RPM 2500"},           // no digits: variable 0
        {"%99%", "???"},                     // above 87
        {"%88%|%1000000000000%", "???|???"},
        {"Set mixture %12", "Set mixture %12"},  // ends inside a placeholder
        {"%", "%"},
        {"a%24%b%0%c", "a185b2500c"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(expand(c.text), c.expanded) << c.text;
}

TEST_F(LiveValues, AValueThatDoesNotFitFillsTheRoomAndStaysTerminated)
{
    engine.rpm = 2500;
    publishEngine();
    // Room for 5 characters: "RPM " and the first digit of 2500.
    EXPECT_EQ(expand("RPM %0% ok", 6), "RPM 2");
    // Exactly fitting.
    EXPECT_EQ(expand("RPM %0%", 9), "RPM 2500");
    // The '!' is dropped because 9 bytes hold only "RPM 2500" and its terminator.
    EXPECT_EQ(expand("RPM %0%!", 9), "RPM 2500");
    // A buffer of one byte holds only the terminator.
    EXPECT_EQ(expand("abc", 1), "");
    char untouched = 'x';
    // With size 0 nothing is written, not even a terminator.
    expandChecklistText("abc", &untouched, 0);
    EXPECT_EQ(untouched, 'x');
}

TEST_F(LiveValues, EveryVariableStaysWithinItsBuffer)
{
    // Without data: the data-bound values say "---", the words still show.
    for (int n = 0; n < 100; ++n) {
        const std::string text = value(n);
        EXPECT_FALSE(text.empty()) << n;
        if (n >= kLiveValueCount) {
            EXPECT_EQ(text, "???") << n;
        }
        if (n <= 45 || (n >= 47 && n <= 52) || (n >= 54 && n <= 69) || n == 71 || n == 72 || n >= 82)
            if (n < kLiveValueCount) {
                EXPECT_EQ(text, "---") << n;
            }
    }
    // With data, into buffers of every small size (the sanitizer sees any write past them).
    engine.rpm = 2430;
    publishEngine();
    gAhrsCurrent.store(1);
    gAnalogDataValid.store(1);
    for (int n = 0; n < kLiveValueCount; ++n) {
        const std::string full = value(n);
        // Sizes run from 1 to one past the full length, so the last pass is the first size in
        // which the text fits.
        for (std::size_t size = 1; size <= full.size() + 1; ++size) {
            std::vector<char> buffer(size);
            const int r = formatLiveValue(n, buffer.data(), size);
            // Only when the buffer is longer than the text does the call return the full length.
            if (size > full.size()) {
                EXPECT_EQ(r, static_cast<int>(full.size())) << n;
            } else {
                // A buffer that is too short gets the first size characters, with no room left for
                // a terminator.
                EXPECT_EQ(std::string(buffer.data(), size), full.substr(0, size)) << n;
            }
        }
    }
    // reset() does not clear this flag, so the test clears it itself.
    gAnalogDataValid.store(0);
}

TEST_F(LiveValues, VerticalSpeedRoundsToTens)
{
    // Vertical speed is shown only while the AHRS data is current, as the last check shows.
    gAhrsCurrent.store(1);
    const std::pair<float, const char*> cases[] = {
        {15.0f, "+20"}, {14.0f, "+10"}, {-6.0f, "-10"}, {-5.0f, " 0"}, {0.0f, " 0"}, {4.0f, " 0"}, {-1234.0f, "-1230"},
    };
    // The cases fit rounding halves upward: 15 gives +20 while -5 gives 0, and -1234 gives -1230.
    // Zero is shown with a space in place of its sign.
    for (const auto& [fpm, text] : cases) {
        gVerticalSpeed.store(fpm);
        EXPECT_EQ(value(49), text) << fpm;
    }
    gAhrsCurrent.store(0);
    EXPECT_EQ(value(49), "---");
}

TEST_F(LiveValues, TimeToTheActiveWaypoint)
{
    EXPECT_EQ(value(70), "--:--");
    auto at = [&](float nm, float knots) {
        std::lock_guard lock(gGpsDestinationMutex);
        gGpsDestination.valid = true;
        gGpsDestination.rangePresent = 1;
        gGpsDestination.range = nm;
        gGpsDestination.closingSpeedPresent = 1;
        gGpsDestination.closingSpeed = knots;
        return value(70);
    };
    // 307.5 nmi at 3600 kt takes 307.5 seconds, shown as 5m07s. The next cases show hours and
    // minutes: 150 nmi at 100 kt is 1.5 h, shown as 1:30.
    EXPECT_EQ(at(307.5f, 3600.0f), " 5m07s");
    EXPECT_EQ(at(150.0f, 100.0f), " 1:30");
    // 120 hours and a closing speed of zero both show the cap of 99:59.
    EXPECT_EQ(at(12000.0f, 100.0f), "99:59");
    EXPECT_EQ(at(10.0f, 0.0f), "99:59");
    EXPECT_EQ(at(50.0f, 100.0f), " 0:30");
}

TEST_F(LiveValues, ActiveWaypointValues)
{
    EXPECT_EQ(value(69), "---");
    {
        std::lock_guard lock(gGpsDestinationMutex);
        gGpsDestination.valid = true;
        gGpsDestination.destination.assign("KOSHKOSH1");
        gGpsDestination.rangePresent = 1;
        gGpsDestination.range = 9.94f;
    }
    EXPECT_EQ(value(69), "KOSHKOSH");  // at most 8 characters
    // 9.94 nmi is shown with one decimal as 9.9.
    EXPECT_EQ(value(71), "9.9 nmi");
    gDistanceUnit.store(2);
    // Distance unit 2 gives 9.94 × 1.852 = 18.4 km, shown as 18.
    EXPECT_EQ(value(71), "18 km");
    EXPECT_EQ(value(72), "---");  // no bearing
}

TEST_F(LiveValues, OutsideAirTemperatureBySource)
{
    AhrsData ahrs;
    ahrs.outsideAirTemp = -45;
    gAhrsData.publish(ahrs);
    gAhrsCurrent.store(1);
    engine.oat = 20;
    // In source 0 an AHRS reading below -40 is not used, and without engine data nothing is left
    // to show.
    EXPECT_EQ(value(46), "---");  // "Auto": the AHRS is below -40 and there is no engine data
    publishEngine();
    EXPECT_EQ(value(46), "20");   // falls back to the engine monitor
    ahrs.outsideAirTemp = 50;
    gAhrsData.publish(ahrs);
    EXPECT_EQ(value(46), "50");
    // Source 2 takes the engine monitor even though the AHRS value is usable; source 1 takes the
    // AHRS value, and 50 F is 10.0 C.
    gOutsideAirTemperatureSource.store(2);
    EXPECT_EQ(value(46), "20");
    gOutsideAirTemperatureSource.store(1);
    gTemperatureUnit.store(1);
    EXPECT_EQ(value(46), "10.0");
    gOutsideAirTemperatureSource.store(3);
    EXPECT_EQ(value(46), "???");
}

TEST_F(LiveValues, WordsAndAngles)
{
    const std::pair<int, const char*> navSources[] = {{0, "GPS1"}, {2, "NAV1"}, {3, "NAV2"}, {4, "GPS2"}, {1, "???"}};
    for (const auto& [source, text] : navSources) {
        gNavSource.store(source);
        EXPECT_EQ(value(76), text);
    }
    gAltimeterSetting.store(29.92f);
    EXPECT_EQ(value(53), "29.92");
    gBarosetUnits.store(1);
    // 29.92 inHg × 33.864 is 1013.2 hPa, shown as 1013.
    EXPECT_EQ(value(53), "1013");

    AhrsData ahrs;
    ahrs.roll = -0.2f;
    ahrs.pitch = 0.005f;
    ahrs.attitudeValid = true;
    gAhrsData.publish(ahrs);
    gAhrsCurrent.store(1);
    // Roll is in radians: -0.2 rad is -11.46 degrees, a left bank shown as 11.5. Pitch 0.005 rad
    // is 0.29 degrees, shown as 0.3 Level.
    EXPECT_EQ(value(58), "11.5\xb0 Left");
    EXPECT_EQ(value(59), "0.3\xb0 Level");
    EXPECT_EQ(value(55), "OK");
    EXPECT_EQ(value(56), "NO HDG/TRK");
    EXPECT_EQ(value(54), "COMPLETE");
    ahrs.airspeedValid = true;  // the one flag that means good
    gAhrsData.publish(ahrs);
    EXPECT_EQ(value(55), "OK");
    ahrs.magnetometerFailed = true;
    ahrs.aligning = true;
    ahrs.softwareMinor = 40;
    ahrs.alignDurationSec = 90;
    // The expected 1:15 is 90 s less 15 s, so here 15000 ticks count as 15 seconds of alignment.
    ahrs.alignStartTick = host::tick() - 15000;
    gAhrsData.publish(ahrs);
    EXPECT_EQ(value(55), "FAIL");
    EXPECT_EQ(value(54), "1:15");
    // The same aligning state with softwareMinor 50 shows the word ALIGNING, not a countdown.
    ahrs.softwareMinor = 50;
    gAhrsData.publish(ahrs);
    EXPECT_EQ(value(54), "ALIGNING");
}

}  // namespace
