// test-label: threads
// The engine monitor on a COM port end to end: the sample unit with an engine monitor on COM3
// ("Serial Port 2", input code 2) whose oil overheats 2 s after the port opened (260 F two
// frames on) and which falls silent at 5 s, against the sample's own "Max Oil Temperature" of
// 245 F, with the sample's monitor behind the co-processor unbound. riduzeru runs headless; its script opens the engine page (snapshot: the simulated
// engine's values), then the flight display,
// where the "OilT" banner comes up while the simulated co-processor logs the alarm output
// toggling; once the monitor is silent, STATUS lists "NO OKU DATA FROM SERIAL 2".
#include "engine/engine_e2e_outputs.h"
#include "host/font.h"
#include "host/png.h"

#include "support/sample_unit_test.h"
#include "support/text_in_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace engine_alarm_end_to_end_test {

namespace fs = std::filesystem;

// The alarm banner and the STATUS window write in the stock font, the checklist page in the heavy
// "Tahoma" -16.
using testsupport::imageShowsText;

using AlarmE2eOutput = engine_e2e::AlarmOutput;
constexpr auto readAlarmE2eOutputs = engine_e2e::readAlarmOutputs;
constexpr auto replaceAlarmE2eLine = engine_e2e::replaceLine;

host::Image alarmE2eImage(const fs::path& path)
{
    host::Image image;
    std::string error;
    EXPECT_TRUE(host::readPng(path.string(), image, error)) << path << ": " << error;
    return image;
}

class EngineAlarmEndToEndTest : public testsupport::SampleUnitTest {
protected:
    // COM3 carries the engine monitor; the unit's settings bind it as "Serial Port 2 Input"
    // (key 4) with no output (key 162) and unbind serial port 6 (key 12, the sample's monitor
    // behind the co-processor); the engine limits stay the sample's. The keys go in as a [com3]
    // group of the sample's simulator settings, which scripts/prepare-unit writes into the unit's
    // Settings.dat with a fresh trailer.
    void bindEngineMonitorOnCom3()
    {
        replaceAlarmE2eLine(unit() / "host" / "host.ini", "com3 =", "com3 = sim:engine-monitor-oil-hot");
        std::ofstream(base / "sample" / "sim-settings.ini", std::ios::app) << "\n[com3]\n4 = 2\n162 = 0\n12 = 0\n";
        prepareUnit();
    }
};

// Keys stand 600 to 800 ms apart, so that a frame slowed by a loaded machine has answered one key
// before the next arrives. To the engine page as the fuel test goes there, each key once the screen
// offers it (Exit from the level-mode menu the simulated servos bring up about 3 s in, the keys
// shown, ENG), a snapshot; three first keys back to the flight display, whatever the first
// finds (the keys hidden, shown, or a list the engine page's keys left open: each first key then
// shows the keys, picks the list's first entry or chooses PFD), which shows the oil alarm's banner
// by then (three snapshots over 3 s: a slow machine may bring it a little
// later); three pages of its keys on and STATUS, left open while the monitor is silent and the list
// is rebuilt every 5 s; a last snapshot. The run ends with the last snapshot.
const char* const kAlarmE2eScript = RZ_E2E_SERVO_UNIT_TO_ENGINE
    "at 6200 snapshot\n"
    "at 6800 tap F1\n"
    "at 7500 tap F1\n"
    "at 8200 tap F1\n"
    "at 8800 snapshot\n"
    "at 9800 snapshot\n"
    "at 10800 snapshot\n"
    "at 11000 tap F1\n"
    "at 11600 tap F5\n"
    "at 12200 tap F5\n"
    "at 12800 tap F5\n"
    "at 13400 tap F1\n"
    "at 20000 snapshot\n";

TEST_F(EngineAlarmEndToEndTest, OilTemperatureAlarmOnTheFlightDisplayThenDataLossInStatus)
{
    bindEngineMonitorOnCom3();
    std::ofstream(unit() / "host" / "input.txt", std::ios::trunc) << kAlarmE2eScript;
    ASSERT_EQ(runRiduzeru("--host-run-ms=40000", [&] { return snapshots().size() >= 5; }), 0);
    EXPECT_FALSE(fs::exists(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG"));

    const std::vector<fs::path> shots = snapshots();
    ASSERT_EQ(shots.size(), 5u);
    // The engine page: the simulated engine's fuel flow and RPM dial.
    const host::Image engine = alarmE2eImage(shots[0]);
    EXPECT_TRUE(imageShowsText(engine, L"Flow"));
    EXPECT_FALSE(imageShowsText(engine, L"NAV DATA"));
    // The flight display with the oil alarm's banner.
    bool oilBanner = false;
    for (std::size_t i = 1; i <= 3 && !oilBanner; ++i) oilBanner = imageShowsText(alarmE2eImage(shots[i]), L"OilT");
    EXPECT_TRUE(oilBanner);
    // STATUS once the monitor is silent and the list was rebuilt (every 5 s): its data loss, and
    // no oil alarm on engine data no longer valid.
    const host::Image status = alarmE2eImage(shots[4]);
    EXPECT_TRUE(imageShowsText(status, L"STATUS"));
    EXPECT_TRUE(imageShowsText(status, L"NO OKU DATA FROM SERIAL 2"));
    EXPECT_FALSE(imageShowsText(status, L"OIL TEMP TOO HIGH"));

    // The alarm output: steady while the power-up Status page and the engine page show, then it
    // toggles at every 500 ms refresh of the flight display.
    const std::vector<AlarmE2eOutput> outputs = readAlarmE2eOutputs(unit() / "host" / "coprocessor-outputs.log");
    ASSERT_GE(outputs.size(), 10u);
    std::size_t firstChange = outputs.size();
    for (std::size_t i = 1; i < outputs.size() && firstChange == outputs.size(); ++i)
        if (outputs[i].alarm != outputs[i - 1].alarm) firstChange = i;
    ASSERT_LT(firstChange, outputs.size()) << "the alarm output never toggled";
    // A refresh drawn late makes the next gap short, so the pace is judged over all the toggles.
    int toggles = 0;
    std::size_t last = firstChange;
    for (std::size_t i = firstChange; i < outputs.size() && outputs[i].alarm != outputs[i - 1].alarm; ++i) {
        last = i;
        ++toggles;
    }
    EXPECT_GE(toggles, 3);
    if (toggles >= 2) {
        EXPECT_GE((outputs[last].tick - outputs[firstChange].tick) / static_cast<std::uint32_t>(toggles - 1), 400u);
    }
}

}  // namespace engine_alarm_end_to_end_test
