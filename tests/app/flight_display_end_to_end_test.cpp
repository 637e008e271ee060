// test-label: threads
// The flight display end to end: riduzeru runs headless on a unit root prepared from the sample
// (simulated AHRS, co-processor and GPS flying one aircraft) for the 10 s of a default run with
// the sample's own input script: a snapshot shows the engine page it visits, and the snapshot at
// the end shows page Pfd again with the heading tape's scale and its readout, the altitude tape's
// green column and its white readout digits; the run ends with exit code 0 and no FAULT.LOG. Its
// snapshots, ten a second, show the autopilot's texts README names in their order: "A/P-R HDG
// HLD" with "4500" and "ALT HOLD" once the roll servo engages, then "A/P-RP HDG HLD" with "----"
// and "PIT HLD" once the pitch servo does. A second run chooses the lateral modes through the soft
// keys and turns the HDG knob: the state saver's periodic save carries HDG mode and the moved bug. A third,
// with the nav.db navdb-build makes with its invented obstacles, flies the scripted climb-out
// towards the invented tall mast: the attitude display shows its line in red.
#include "base/back_buffer.h"
#include "base/gdi_resources.h"
#include "host/png.h"

#include "support/sample_unit_test.h"
#include "support/text_in_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace flight_display_end_to_end_test {

namespace fs = std::filesystem;

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kTapeGreen = 0x00FF00;
constexpr std::uint32_t kBugPink = 0xEA007A;      // the selected-altitude bug's fill
constexpr std::uint32_t kBugPinkEdge = 0xEA1383;  // and its outline

class FlightDisplayEndToEndTest : public testsupport::SampleUnitTest {
protected:
    // The sample's own host.ini (simulated devices, its input script), headless, as long as a
    // default headless run.
    int run() { return runRiduzeru("--host-run-ms=10000 --host-snapshot-every=3 --host-snapshot-exit"); }
};

constexpr std::uint32_t kSky = 0x000080;
constexpr std::uint32_t kEngineArcGreen = 0x008000;

// What a snapshot shows between the tapes (x 60 to 340, y 30 to 170, every second pixel): the
// flight display's sky, or the engine page (black, no sky, the green arcs of its dials).
enum class Shown { Other, FlightDisplay, EnginePage };
Shown shownIn(const host::Image& image)
{
    int sky = 0, black = 0, green = 0, all = 0;
    for (int y = 30; y < 170; y += 2) {
        for (int x = 60; x < 340; x += 2) {
            const std::uint32_t c = image.pixels[static_cast<std::size_t>(y) * 400 + static_cast<std::size_t>(x)] & 0xFFFFFF;
            ++all;
            if (c == kSky) ++sky;
            if (c == 0) ++black;
            if (c == kEngineArcGreen) ++green;
        }
    }
    if (sky * 5 > all) return Shown::FlightDisplay;
    if (sky == 0 && black * 2 > all && green > 50) return Shown::EnginePage;
    return Shown::Other;
}

// A part of a snapshot.
host::Image cropped(const host::Image& image, int left, int top, int right, int bottom)
{
    host::Image part(right - left, bottom - top);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) part.at(x - left, y - top) = image.at(x, y);
    return part;
}

// The autopilot's texts a snapshot shows: the annunciator column's first box (font 8, at the top
// left of the attitude area) and the box above the altitude tape (the selected altitude in font
// 0, the vertical mode in font 10), each also in the smaller fonts a text that does not fit takes.
struct AutopilotTexts {
    bool rollOnly = false;   // "A/P-R HDG HLD"
    bool rollPitch = false;  // "A/P-RP HDG HLD"
    bool altitude4500 = false, noAltitude = false;  // "4500", "----"
    bool altHold = false, pitchHold = false;        // "ALT HOLD", "PIT HLD"
};
AutopilotTexts autopilotTexts(const host::Image& image)
{
    auto shows = [](const host::Image& part, std::wstring_view text, std::initializer_list<int> fonts) {
        for (int f : fonts)
            if (testsupport::imageShowsText(part, text, gGdi.fonts[static_cast<std::size_t>(f)])) return true;
        return false;
    };
    const host::Image column = cropped(image, 0, 20, 200, 110);
    const host::Image box = cropped(image, 340, 0, 400, 30);
    AutopilotTexts t;
    t.rollOnly = shows(column, L"A/P-R HDG HLD", {8, 2, 9, 10});
    t.rollPitch = shows(column, L"A/P-RP HDG HLD", {8, 2, 9, 10});
    t.altitude4500 = shows(box, L"4500", {0, 2, 9, 10});
    t.noAltitude = shows(box, L"----", {0, 2, 9, 10});
    t.altHold = shows(box, L"ALT HOLD", {10, 9, 2});
    t.pitchHold = shows(box, L"PIT HLD", {10, 9, 2});
    return t;
}

TEST_F(FlightDisplayEndToEndTest, TheSampleScriptVisitsTheEnginePageAndEndsOnPagePfdWithItsTapes)
{
    ASSERT_EQ(run(), 0);
    EXPECT_FALSE(fs::exists(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG"));
    const std::vector<fs::path> shots = snapshots();
    ASSERT_FALSE(shots.empty());
    host::Image image;
    std::string error;
    bool engine = false;
    for (const fs::path& shot : shots) {
        ASSERT_TRUE(host::readPng(shot.string(), image, error)) << error;
        if (shownIn(image) == Shown::EnginePage) engine = true;
    }
    EXPECT_TRUE(engine) << "no snapshot of the engine page";

    // The autopilot as README tells it: the roll servo engages first ("A/P-R HDG HLD", the box
    // above the tape "4500" and "ALT HOLD"), the pitch servo 2.5 s later ("A/P-RP HDG HLD", "----"
    // and "PIT HLD"), which the flight display at the end still shows. (A frame in which the one
    // engages may show the column's new text beside the box's old one: only whole states count.)
    ASSERT_TRUE(createBackBuffer(nullptr, 400, 240));
    createGdiResources(*gBackBuffer.dc);
    std::size_t firstRoll = shots.size(), firstRollPitch = shots.size();
    AutopilotTexts last;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        ASSERT_TRUE(host::readPng(shots[i].string(), image, error)) << error;
        last = autopilotTexts(image);
        if (last.rollOnly && last.altitude4500 && last.altHold && firstRoll == shots.size()) firstRoll = i;
        if (last.rollPitch && last.noAltitude && last.pitchHold && firstRollPitch == shots.size()) firstRollPitch = i;
    }
    deleteGdiResources();
    destroyBackBuffer();
    EXPECT_LT(firstRoll, shots.size()) << "no snapshot shows \"A/P-R HDG HLD\", \"4500\" and \"ALT HOLD\"";
    EXPECT_LT(firstRollPitch, shots.size()) << "no snapshot shows \"A/P-RP HDG HLD\", \"----\" and \"PIT HLD\"";
    EXPECT_LT(firstRoll, firstRollPitch);
    EXPECT_TRUE(last.rollPitch && last.noAltitude && last.pitchHold) << shots.back();

    const fs::path snapshot = shots.back();
    ASSERT_TRUE(host::readPng(snapshot.string(), image, error)) << error;
    ASSERT_EQ(image.width, 400);
    ASSERT_EQ(image.height, 240);
    EXPECT_EQ(shownIn(image), Shown::FlightDisplay) << snapshot;
    auto at = [&](int x, int y) { return image.pixels[static_cast<std::size_t>(y) * 400 + static_cast<std::size_t>(x)] & 0xFFFFFF; };

    // The heading tape: white ticks every 20 pixels along rows 0 to 7 between x 62 and 338.
    int tickColumns = 0;
    for (int x = 62; x < 338; ++x)
        if (at(x, 4) == kWhite) ++tickColumns;
    EXPECT_GE(tickColumns, 13);
    // The readout: a black box (180, 21) to (221, 39) with white digits in it.
    int white = 0, black = 0;
    for (int y = 21; y < 39; ++y) {
        for (int x = 180; x < 221; ++x) {
            if (at(x, y) == kWhite) ++white;
            if (at(x, y) == 0) ++black;
        }
    }
    EXPECT_GT(white, 20);
    EXPECT_GT(black, 200);
    // The altitude tape (365, 20) to (400, 220) at the simulated 4500 ft: green between its ticks
    // (x 365 to 372) and its labels (from x 377), nothing but the selected-altitude bug across it.
    // The sample selects the 4500 ft it cruises at, so the bug's two pink triangles stand at the
    // current-altitude row 100.
    int green = 0, bugAtReadout = 0;
    for (int y = 20; y < 220; ++y) {
        const bool bug = at(375, y) == kBugPink || at(375, y) == kBugPinkEdge;
        if (at(375, y) == kTapeGreen || bug) ++green;
        if (bug && y >= 86 && y < 113) ++bugAtReadout;
    }
    EXPECT_GE(green, 170);
    EXPECT_GE(bugAtReadout, 12);
    // Its readout: a black box (306, 86) to (349, 113) left of the tape, around the current-altitude
    // row 100, with the white digits "4500" in it.
    white = 0;
    black = 0;
    for (int y = 86; y < 113; ++y) {
        for (int x = 306; x < 349; ++x) {
            if (at(x, y) == kWhite) ++white;
            if (at(x, y) == 0) ++black;
        }
    }
    EXPECT_GT(white, 60);
    EXPECT_GT(black, 400);
    // The attitude area below the tape is sky or ground, not black (the page is Pfd).
    EXPECT_NE(at(100, 120), 0u);
}

// The value of a "key=value" line of a state file ("" when absent).
std::string stateValue(const fs::path& file, const std::string& key)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

// The sample engages its autopilot in the air and offers the level modes: HDG ALT. Then the keys
// are shown and paged on (NAV MODE fills the first page: LAT A/P is the first key of the second);
// LAT A/P goes HDG -> ENAV, applied when the keys time out; then ENAV -> OFF -> HDG the same way;
// ten HDG detents a quarter second apart move the bug from 360 to 010. Each key waits until the
// screen offers it, so a slow start only moves the script later. The periodic state mark (every
// 60 s) lets the saver write both by 68 s.
TEST_F(FlightDisplayEndToEndTest, LateralModeAndHeadingBugReachTheSavedState)
{
    std::string script = "at 6000 wait F1 HDG ALT\nat 6000 tap F1\n"
                         "at 15000 tap F1\nat 15000 wait F5 Next\nat 15700 tap F5\nat 15700 wait F1 LAT A/P\n"
                         "at 16400 tap F1\nat 23000 snapshot\n"
                         "at 24000 tap F1\nat 24000 wait F5 Next\nat 24700 tap F5\nat 24700 wait F1 LAT A/P\n"
                         "at 25400 tap F1\nat 26100 tap F1\n";
    for (int i = 0; i < 10; ++i) script += std::string("at ").append(std::to_string(33000 + 250 * i)) + " turn knob1 +1\n";
    script += "at 68000 close\n";
    const fs::path input = unit() / "host" / "ap-input.txt";
    std::ofstream(input) << script;
    const fs::path flash = unit() / "fs" / "FlashFX Disk";
    // The newer of the pair.
    auto newerState = [&] {
        fs::path state;
        std::error_code ec;
        for (const char* name : {"State.dat", "State.bak"}) {
            const fs::path p = flash / name;
            if (fs::exists(p, ec) && (state.empty() || fs::last_write_time(p, ec) > fs::last_write_time(state, ec)))
                state = p;
        }
        return state;
    };
    auto savedHdgAndBug = [&](const fs::path& state) {
        const std::string bug = stateValue(state, "3");
        return stateValue(state, "25") == "1" && !bug.empty() && std::abs(std::stod("0" + bug) - 0.174533) < 1e-4;
    };
    // The run ends once the saver has written both (the script's close at 68 s ends it otherwise).
    ASSERT_EQ(runRiduzeru("--host-run-ms=90000 --host-snapshot-exit --host-input='" + input.string() + "'",
                          [&] {
                              const fs::path state = newerState();
                              return !state.empty() && savedHdgAndBug(state);
                          }),
              0);
    EXPECT_FALSE(fs::exists(flash / "FAULT.LOG"));
    const fs::path state = newerState();
    ASSERT_FALSE(state.empty());
    EXPECT_EQ(stateValue(state, "25"), "1");
    EXPECT_NEAR(std::stod(std::string("0") + stateValue(state, "3")), 0.174533, 1e-4);

    // The last snapshot shows the yellow HDG annunciator at the upper left of the attitude area.
    fs::path snapshot;
    for (const auto& entry : fs::directory_iterator(unit() / "host" / "snapshots"))
        if (snapshot.empty() || entry.path() > snapshot) snapshot = entry.path();
    ASSERT_FALSE(snapshot.empty());
    host::Image image;
    std::string error;
    ASSERT_TRUE(host::readPng(snapshot.string(), image, error)) << error;
    int yellow = 0;
    for (int y = 60; y < 76; ++y)
        for (int x = 32; x < 130; ++x)
            if ((image.pixels[static_cast<std::size_t>(y) * 400 + static_cast<std::size_t>(x)] & 0xFFFFFF) == 0xFFFF00) ++yellow;
    EXPECT_GT(yellow, 300);
}

// Columns of a rectangle holding a vertical run of at least `run` pixels of one colour.
int flightDisplayE2eColumnsWithRun(const host::Image& image, std::uint32_t rgb, int run, int left, int top, int right,
                                   int bottom)
{
    int columns = 0;
    for (int x = left; x < right; ++x) {
        int length = 0, longest = 0;
        for (int y = top; y < bottom; ++y) {
            length = (image.pixels[static_cast<std::size_t>(y) * 400 + static_cast<std::size_t>(x)] & 0xFFFFFF) == rgb
                         ? length + 1
                         : 0;
            longest = std::max(longest, length);
        }
        columns += longest >= run;
    }
    return columns;
}

// The scripted flight from 88 s, about 10 s of it by the snapshot: climbing out on 340 degrees
// through some 700 ft with navdb-build's invented tall mast (top 1549 ft) 1.6 nm dead ahead, so
// that the climb reaches its band (ground - 100 ft to top + 250 ft) on the way there: a threat,
// drawn as a 3-pixel red line from its foot to its top in the attitude area.
TEST_F(FlightDisplayEndToEndTest, ClimbOutShowsTheInventedMastAsAThreatLine)
{
    // The ThreadSanitizer stage builds no tools.
    if (!fs::exists(fs::path(RZ_BINARY_DIR) / "tools" / "navdb-build")) GTEST_SKIP() << "navdb-build not built here";
    const std::string build = "bash '" + std::string(RZ_SOURCE_DIR) + "/scripts/prepare-navdb' '" + RZ_BINARY_DIR +
                              "/tools/navdb-build' '" + (base / "sample" / "ourairports").string() + "' '" +
                              unit().string() + "' > '" + (base / "navdb.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0);
    std::ofstream(unit() / "host" / "host.ini", std::ios::app) << "com1 = sim:ahrs\n"
                                                                  "com2 = sim:coprocessor-devices\n"
                                                                  "com3 = sim:ublox\n"
                                                                  "sim-start = 88\n";
    ASSERT_EQ(run(), 0);
    EXPECT_FALSE(fs::exists(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG"));
    fs::path snapshot;
    for (const auto& entry : fs::directory_iterator(unit() / "host" / "snapshots"))
        if (snapshot.empty() || entry.path() > snapshot) snapshot = entry.path();
    ASSERT_FALSE(snapshot.empty());
    host::Image image;
    std::string error;
    ASSERT_TRUE(host::readPng(snapshot.string(), image, error)) << error;
    ASSERT_EQ(image.width, 400);
    // The attitude area inside the tapes, below the heading tape and above the soft keys.
    EXPECT_GE(flightDisplayE2eColumnsWithRun(image, 0xFF0000, 10, 60, 20, 340, 200), 2) << snapshot;
}

}  // namespace flight_display_end_to_end_test
