// test-label: threads
// The sample unit end to end with its simulated engine monitor on the co-processor's channel 4
// (serial port 6, input code 2) and a roll servo that reports a hardware fault 2 s after the
// co-processor's line opens. riduzeru runs headless; the Status page leaves by itself for the
// flight display once the simulated aircraft moves. The simulated co-processor logs the discrete
// outputs it receives (host/coprocessor-outputs.log): while the Status page shows the alarm output
// (bit 6 of the first byte) is left as it was; on the flight display the pending servo alert makes
// it toggle at every 500 ms refresh. The run ends
// with exit code 0 and no FAULT.LOG; the sample's own flight raises no alarm. A further test sets the remaining fuel through the engine
// page's FUEL knob and finds it in State.dat and in the fuel list after a restart.
#include "engine/engine_e2e_outputs.h"
#include "host/png.h"

#include "support/sample_unit_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace engine_end_to_end_test {

namespace fs = std::filesystem;

// The host tick the run starts at (the layer's default tick start) and the servo fault's earliest
// time after it.
constexpr std::uint32_t kEngineE2eTickStart = 60000;
constexpr std::uint32_t kEngineE2eFaultMs = 2000;

using EngineE2eOutput = engine_e2e::AlarmOutput;
constexpr auto readEngineE2eOutputs = engine_e2e::readAlarmOutputs;
constexpr auto replaceEngineE2eLine = engine_e2e::replaceLine;

class EngineEndToEndTest : public testsupport::SampleUnitTest {};

TEST_F(EngineEndToEndTest, AServoFaultTogglesTheAlarmOutputOnTheFlightDisplayOnly)
{
    replaceEngineE2eLine(unit() / "host" / "host.ini", "com2 =", "com2 = sim:model-coprocessor-devices-servo-fault");
    std::ofstream(unit() / "host" / "input.txt", std::ios::trunc) << "";

    ASSERT_EQ(runRiduzeru("--host-run-ms=15000"), 0);
    EXPECT_FALSE(fs::exists(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG"));

    const std::vector<EngineE2eOutput> outputs = readEngineE2eOutputs(unit() / "host" / "coprocessor-outputs.log");
    ASSERT_GE(outputs.size(), 10u) << "the co-processor gets its outputs twice a second";

    // Until the servo fault (2 s after the line opens) nothing raises the alarm output.
    std::size_t firstChange = outputs.size();
    for (std::size_t i = 1; i < outputs.size(); ++i) {
        if (outputs[i].alarm != outputs[i - 1].alarm) {
            firstChange = i;
            break;
        }
    }
    ASSERT_LT(firstChange, outputs.size()) << "the alarm output never toggled";
    EXPECT_GE(outputs[firstChange].tick - kEngineE2eTickStart, kEngineE2eFaultMs)
        << "the alarm output changed before the servo fault";

    // From then on it changes at every refresh, every 500 ms. The ticks are those at which the
    // simulated co-processor logged each output, which a loaded machine can delay: one logged late
    // is followed by one logged on time, sooner, so the pace is checked over two refreshes (a change
    // at every frame would be 33 ms apart).
    int toggles = 0;
    for (std::size_t i = firstChange; i < outputs.size(); ++i) {
        EXPECT_NE(outputs[i].alarm, outputs[i - 1].alarm) << "output " << i << " at tick " << outputs[i].tick;
        EXPECT_GE(outputs[i].tick - outputs[i - 1].tick, 100u) << "output " << i;
        if (i >= 2) {
            EXPECT_GE(outputs[i].tick - outputs[i - 2].tick, 800u) << "outputs " << i - 1 << " and " << i;
        }
        ++toggles;
    }
    EXPECT_GE(toggles, 4);
}

// The sample's own flight with its own input script: the simulated engine in cruise stays within
// every engine limit of the sample, so nothing raises the alarm output over 15 s, on the Status
// page nor on the flight display (which would toggle it at every refresh). The same flight with
// "Max RPM" (key 123) set below the cruise's 2200 RPM (a [com3] group of the simulator settings,
// COM3 being a simulator) toggles it: the flight display was up to show an alarm.
TEST_F(EngineEndToEndTest, TheSampleFlightRaisesNoEngineAlarmAndOneAtALimitBelowCruise)
{
    struct Case {
        const char* name;
        const char* extraSettings;
        bool alarm;
    } const cases[] = {{"the sample's limits", "", false}, {"Max RPM 2100", "\n[com3]\n123 = 2100\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.extraSettings[0] != '\0') {
            std::ofstream(base / "sample" / "sim-settings.ini", std::ios::app) << c.extraSettings;
            prepareUnit();
        }
        fs::remove(unit() / "host" / "coprocessor-outputs.log");
        ASSERT_EQ(runRiduzeru("--host-run-ms=15000"), 0);
        EXPECT_FALSE(fs::exists(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG"));
        const std::vector<EngineE2eOutput> outputs =
            readEngineE2eOutputs(unit() / "host" / "coprocessor-outputs.log");
        ASSERT_GE(outputs.size(), 10u) << "the co-processor gets its outputs twice a second";
        int toggles = 0;
        for (std::size_t i = 1; i < outputs.size(); ++i) toggles += outputs[i].alarm != outputs[i - 1].alarm;
        if (c.alarm) {
            EXPECT_GE(toggles, 3);
        } else {
            EXPECT_EQ(toggles, 0);
        }
    }
}

// ---- Fuel entry across a restart

// To the engine page: Exit from the level-mode menu the simulated servos bring up about 3 s in,
// the keys shown (F1), then ENG, the third key. The first push of the left knob engages FUEL,
// which opens the fuel list on its first row. Each key waits until the screen offers it (the
// engine page's keys hold LEAN on the fourth), so that a loaded machine only runs the script later.
#define ENGINE_E2E_TO_FUEL_LIST RZ_E2E_SERVO_UNIT_TO_ENGINE \
    "at 6000 tap knob1\n"

// One step down the list (the previous quantity framed) and a snapshot; two more to ADJ, a push,
// three detents up 300 ms apart (slow steps: a tenth each) and a push that commits, with "Prompt
// for Fuel Added" off (its default) closing the entry. The knob reaches the unit through the
// simulated co-processor, late on a loaded machine: each snapshot stands a second after the turn
// it pictures.
const char* const kFuelE2eDialScript = ENGINE_E2E_TO_FUEL_LIST
    "at 6600 turn knob1 +1\n"
    "at 7600 snapshot\n"
    "at 7800 turn knob1 +1\n"
    "at 8100 turn knob1 +1\n"
    "at 8400 tap knob1\n"
    "at 8800 turn knob1 +1\n"
    "at 9100 turn knob1 +1\n"
    "at 9400 turn knob1 +1\n"
    "at 10400 snapshot\n"
    "at 10600 tap knob1\n"
    "at 11200 close\n";

// After the restart the unit comes back on the engine page it was left on, and the script takes
// the first run's way there from the flight display: Exit on the offer, the keys shown, PFD (the
// first key) once they show the engine page's LEAN, then, once the flight display's keys are up,
// ENG and the knob push that reopens the fuel list.
const char* const kFuelE2eReopenScript =
    "at 3000 wait F1 HDG ALT\n"
    "at 3000 tap F5\n"
    "at 3700 tap F1\n"
    "at 3700 wait F4 LEAN\n"
    "at 4300 tap F1\n"
    "at 4300 wait F4 NAV MODE\n"
    "at 4500 tap F3\n"
    "at 4500 wait F4 LEAN\n"
    "at 6000 tap knob1\n"
    "at 7000 snapshot\n"
    "at 7200 close\n";

// The list of the left knob on the 400 x 240 screen: four rows 16 pixels apart from y 176 ("OK",
// the previous quantity, the full quantity, "ADJ") in a box from x 42 to 84, the framed row
// outlined in white; the value being dialled stands in a box from x 84 to 126 at the row of "ADJ".
// Text starts 2 pixels inside a box's left edge.
constexpr int kFuelE2eListLeft = 42;
constexpr int kFuelE2eListRight = 84;
constexpr int kFuelE2eRowTop = 176;
constexpr int kFuelE2eRowPitch = 16;
constexpr int kFuelE2eRowHeight = 15;
constexpr int kFuelE2eValueLeft = 84;
constexpr std::uint32_t kFuelE2eWhite = 0xFFFFFF;
constexpr std::uint32_t kFuelE2eListBlue = 0x000080;

std::vector<fs::path> fuelE2eSnapshots(const fs::path& unit)
{
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(unit / "host" / "snapshots")) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

host::Image fuelE2eImage(const fs::path& path)
{
    host::Image image;
    std::string error;
    EXPECT_TRUE(host::readPng(path.string(), image, error)) << error;
    EXPECT_EQ(image.width, 400);
    EXPECT_EQ(image.height, 240);
    return image;
}

// Whether the row's outline is drawn: white along its top and bottom lines across the box.
bool fuelE2eRowFramed(const host::Image& image, int row)
{
    const int top = kFuelE2eRowTop + kFuelE2eRowPitch * row;
    for (int x = kFuelE2eListLeft; x < kFuelE2eListRight; ++x)
        for (const int y : {top, top + kFuelE2eRowHeight - 1})
            if ((image.at(x, y) & 0xFFFFFF) != kFuelE2eWhite) return false;
    return true;
}

// The white pixels of a row's text, inside its outline, from the text's left edge: one string per
// pixel row.
std::vector<std::string> fuelE2eText(const host::Image& image, int textLeft, int rowTop)
{
    std::vector<std::string> text;
    for (int y = rowTop + 1; y < rowTop + kFuelE2eRowHeight - 1; ++y) {
        std::string line;
        for (int x = textLeft; x < textLeft + 38; ++x) line += (image.at(x, y) & 0xFFFFFF) == kFuelE2eWhite ? 'W' : '.';
        text.push_back(line);
    }
    return text;
}

// The run's output (out.txt): it names a wait of the script that the screen never met.
std::string fuelE2eOutput(const fs::path& base)
{
    std::ifstream in(base / "out.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The "key=value" lines of the newer State.dat / State.bak (by their UPDATE counters).
std::string fuelE2eStateValue(const fs::path& flash, const std::string& key)
{
    std::string best;
    long bestUpdate = -1;
    for (const char* name : {"State.dat", "State.bak"}) {
        std::ifstream in(flash / name, std::ios::binary);
        std::string line, value;
        long update = -1;
        while (std::getline(in, line)) {
            if (line.rfind("UPDATE=", 0) == 0) update = std::stol(line.substr(7));
            if (line.rfind(key + "=", 0) == 0) value = line.substr(key.size() + 1);
        }
        if (update > bestUpdate) bestUpdate = update, best = value;
    }
    return best;
}

TEST_F(EngineEndToEndTest, FuelDialledOnTheEnginePageIsSavedAtOnceAndListedAfterARestart)
{
    const fs::path flash = unit() / "fs" / "FlashFX Disk";
    const fs::path input = base / "fuel-input.txt";
    std::ofstream(input) << kFuelE2eDialScript;
    ASSERT_EQ(runRiduzeru("--host-run-ms=120000 --host-store-free=0 --host-input='" + input.string() + "'"), 0);
    EXPECT_FALSE(fs::exists(flash / "FAULT.LOG"));

    // The run ends about a second after the push, long before the periodic save: the commit's
    // own save wrote the sample's 40 gallons on board plus three tenths and the same as the
    // previous quantity, in tenths. The engine page burns the simulated engine's fuel flow from
    // the commit on, so what is saved last may be a little less than 40.3 of remaining fuel.
    const double remaining = std::stod(std::string("0").append(fuelE2eStateValue(flash, "11")));
    EXPECT_LE(remaining, 40.3 + 1e-4);
    EXPECT_GT(remaining, 40.25);
    EXPECT_EQ(fuelE2eStateValue(flash, "34"), "403");

    std::vector<fs::path> shots = fuelE2eSnapshots(unit());
    ASSERT_EQ(shots.size(), 2u) << fuelE2eOutput(base);
    const host::Image list = fuelE2eImage(shots[0]);
    // The list over the soft-key bar, its second row framed and no other.
    EXPECT_EQ(list.at(60, kFuelE2eRowTop + 5) & 0xFFFFFF, kFuelE2eListBlue);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(fuelE2eRowFramed(list, row), row == 1) << "row " << row;
    // Dialling: "ADJ" framed and the value box beside it showing 0.3.
    const host::Image dialling = fuelE2eImage(shots[1]);
    EXPECT_TRUE(fuelE2eRowFramed(dialling, 3));
    const int adjTop = kFuelE2eRowTop + 3 * kFuelE2eRowPitch;
    const std::vector<std::string> dialled = fuelE2eText(dialling, kFuelE2eValueLeft + 2, adjTop);
    ASSERT_NE(std::count(dialled.begin(), dialled.end(), std::string(38, '.')), static_cast<long>(dialled.size()));
    // "20.0" (the previous quantity before any state) in the second row differs from it.
    EXPECT_NE(fuelE2eText(dialling, kFuelE2eListLeft + 2, kFuelE2eRowTop + kFuelE2eRowPitch), dialled);

    // Started again on the same unit root: the list's second row shows the saved quantity, the
    // same text as the value dialled.
    fs::remove_all(unit() / "host" / "snapshots");
    std::ofstream(input, std::ios::trunc) << kFuelE2eReopenScript;
    ASSERT_EQ(runRiduzeru("--host-run-ms=120000 --host-store-free=0 --host-input='" + input.string() + "'"), 0);
    EXPECT_FALSE(fs::exists(flash / "FAULT.LOG"));
    EXPECT_LE(std::stod(std::string("0").append(fuelE2eStateValue(flash, "11"))), remaining + 1e-4);
    EXPECT_EQ(fuelE2eStateValue(flash, "34"), "403");
    shots = fuelE2eSnapshots(unit());
    ASSERT_EQ(shots.size(), 1u) << fuelE2eOutput(base);
    const host::Image reopened = fuelE2eImage(shots[0]);
    EXPECT_TRUE(fuelE2eRowFramed(reopened, 0));
    EXPECT_FALSE(fuelE2eRowFramed(reopened, 1));
    EXPECT_EQ(fuelE2eText(reopened, kFuelE2eListLeft + 2, kFuelE2eRowTop + kFuelE2eRowPitch), dialled);
}

}  // namespace engine_end_to_end_test
