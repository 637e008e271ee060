// test-label: threads
// The moving map end to end: riduzeru runs headless on a unit root prepared from the sample
// (simulated AHRS, co-processor and GPS flying one aircraft) with an input script that accepts the
// power-up Status page, shows the flight display's keys, presses MAP, engages RNG on knob 1, turns
// it one step up and waits until the map hands the knob back and the keys are gone, each step once
// the screen shows the one before it. The snapshot then shows the map page: the render thread's
// background colour over the map window, under the black selected-heading box at the bottom left
// and the course box at the bottom right; without a nav.db the red "NO NAV DATABASE" banner and
// no airport. With the nav.db that navdb-build makes
// from the sample's extract, the settled map at 35 nm shows airports with their labels, navaids
// and the rose with its range box, and the runways once RNG steps the range down to 10. Each run
// ends with exit code 0 and no FAULT.LOG record. With the nav.db, knob 2 engages SELECT and steps
// the cursor (the marker and the panel), DETAILS opens the details page, and NEAR and AIRPORT on the
// cursor keys the NEAREST AIRPORTS list. On the scripted flight's climb-out the map at 10 nm shows
// navdb-build's invented airspaces with their labels and the invented towers. On an airport's
// details page FREQ and SET COM show the SET COMM FREQUENCY page, and a knob push tunes the
// simulated SL30 (the sentences it read are in host/sl30-received.log). With the map databases
// mapdb-build writes (its invented ones, also where the packages with real ones are installed),
// the north-up map shows the invented lake, roads and places.
#include "host/png.h"
#include "setup_pages/map_database_items.h"

#include "support/sample_unit_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace map_end_to_end_test {

namespace fs = std::filesystem;

constexpr std::uint32_t kMapE2eBackground = 0x666633;  // the map background brush, (102, 102, 51)
constexpr std::uint32_t kMapE2eWhite = 0xFFFFFF;
constexpr std::uint32_t kMapE2eAirport = 0xE08040;  // the airport symbol brush
constexpr std::uint32_t kMapE2eBlue = 0x0000FF;     // navaid symbols and runway outlines
constexpr std::uint32_t kMapE2eRed = 0xFF0000;      // the "NO NAV DATABASE" banner; terrain's red band
constexpr std::uint32_t kMapE2eTerrainYellow = 0xFFFF00;
constexpr std::uint32_t kMapE2eTerrainGreen = 0x006600;

// The start every script here shares: the flight display's keys shown, each key once the screen
// offers it, so that a loaded machine only runs the script later.
#define MAP_E2E_TO_KEYS RZ_E2E_SERVO_UNIT_TO_KEYS

// Then MAP; the map page's own keys (FIX on the fourth over the navigation background) are up
// before anything after it.
#define MAP_E2E_TO_MAP MAP_E2E_TO_KEYS \
    "at 4500 tap F2\n" \
    "at 4500 wait F4 FIX\n"

// Knob 1 on the map page, each step once the screen shows the one before it: the first push
// engages RNG (framed in the knob's column) before the knob is turned. After its last turn the
// map hands the knob back by itself (6 s on), by when the keys have timed out: the script waits
// until knob 1 frames no function and the fifth key shows nothing, so that nothing covers the
// heading and course boxes. (Pushing on through DIM would race DIM's own hand-back after 3 s on
// a machine loaded enough to delay the push.)
#define MAP_E2E_RNG_ENGAGED(at) "at " at " tap knob1\n" \
    "at " at " wait knob1 RNG\n"
#define MAP_E2E_KNOB1_HANDED_BACK(at) "at " at " wait knob1 -\n" \
    "at " at " wait F5 -\n"

// On the map page RNG one step up on knob 1, and a snapshot once the knob is handed back.
const char* const kMapE2eScript = MAP_E2E_TO_MAP MAP_E2E_RNG_ENGAGED("5200")
                                  "at 5800 turn knob1 +1\n"
                                  MAP_E2E_KNOB1_HANDED_BACK("5800")
                                  "at 6000 snapshot\n"
                                  "at 6100 close\n";

// The same way to the map at 35 nm, a snapshot once the layers settled (over 6 s after the range
// step, with room for a loaded machine), then RNG three steps down (20, 15, 10) and a snapshot
// once the runways settled.
const char* const kMapE2eNavDbScript = MAP_E2E_TO_MAP MAP_E2E_RNG_ENGAGED("5200")
                                       "at 5800 turn knob1 +1\n"
                                       MAP_E2E_KNOB1_HANDED_BACK("5800")
                                       "at 6500 snapshot\n"
                                       MAP_E2E_RNG_ENGAGED("7000")
                                       "at 7500 turn knob1 -1\n"
                                       "at 7800 turn knob1 -1\n"
                                       "at 8100 turn knob1 -1\n"
                                       MAP_E2E_KNOB1_HANDED_BACK("8100")
                                       "at 8800 snapshot\n"
                                       "at 8900 close\n";

// To the map page and a snapshot once the overlay had time to build over the settled map. The
// unit with this saved state keeps its power-up Status page until ACCEPT (the first key), and
// over the TERRAIN background the map's fourth key is SHOW.
const char* const kMapE2eTerrainScript = "at 1000 wait F1 ACCEPT\n"
                                         "at 1000 tap F1\n" MAP_E2E_TO_KEYS
                                         "at 4500 tap F2\n"
                                         "at 4500 wait F4 SHOW\n"
                                         "at 12000 snapshot\n"
                                         "at 12100 close\n";

// The map at 35 nm with the sample's nav.db; knob 2's first push engages SELECT (the cursor keys
// come up), a turn steps the cursor one object on, a snapshot shows the marker and the panel. The
// next push engages DETAILS (the details page), a snapshot; the third returns to the map, a
// fourth engages SELECT again, whose keys hold NEAR (F3), then AIRPORT (F1) opens the list, and
// a snapshot once the loader has run.
const char* const kMapE2eCursorScript = MAP_E2E_TO_MAP
                                        "at 9000 tap knob2\n"
                                        "at 9000 wait F3 NEAR\n"
                                        "at 9600 turn knob2 +1\n"
                                        "at 10400 snapshot\n"
                                        "at 10600 tap knob2\n"
                                        "at 10600 wait F1 FREQ\n"
                                        "at 11400 snapshot\n"
                                        "at 11600 tap knob2\n"
                                        "at 12200 tap knob2\n"
                                        "at 12200 wait F3 NEAR\n"
                                        "at 12800 tap F3\n"
                                        "at 12800 wait F1 AIRPORT\n"
                                        "at 13400 tap F1\n"
                                        "at 13400 wait F1 SL30-1\n"
                                        "at 15400 snapshot\n"
                                        "at 15600 close\n";

// The map at 35 nm with the sample's nav.db and userdb.xml; knob 2 engages SELECT and steps the
// cursor two objects on, past the invented class C airspace to the first airport (a snapshot), its push engages DETAILS, FREQ (F1) brings up the
// frequency keys and SET COM (F2) the SET COMM FREQUENCY page (a snapshot); a push of knob 2 tunes
// the cursor row's frequency into the one usable radio, the simulated SL30, and returns to the
// details page (a snapshot).
const char* const kMapE2eSetComScript = MAP_E2E_TO_MAP
                                        "at 9000 tap knob2\n"
                                        "at 9000 wait F3 NEAR\n"
                                        "at 9600 turn knob2 +1\n"
                                        "at 9900 turn knob2 +1\n"
                                        "at 10400 snapshot\n"
                                        "at 10600 tap knob2\n"
                                        "at 10600 wait F1 FREQ\n"
                                        "at 11400 tap F1\n"
                                        "at 11400 wait F2 SET COM\n"
                                        "at 12000 tap F2\n"
                                        "at 12000 wait F1 SL30-1\n"
                                        "at 12800 snapshot\n"
                                        "at 13000 tap knob2\n"
                                        "at 13000 wait F2 SET COM\n"
                                        "at 13800 snapshot\n"
                                        "at 14000 close\n";

// The scripted flight from 88 s: climbing out on 340 degrees through about 700 ft when the
// snapshot is taken, the invented towers ahead. To the map page, RNG two steps down (15, 10) and a
// snapshot once the knob is handed back and the layers settled.
const char* const kMapE2eHazardsScript = MAP_E2E_TO_MAP MAP_E2E_RNG_ENGAGED("5200")
                                         "at 5800 turn knob1 -1\n"
                                         "at 6100 turn knob1 -1\n"
                                         MAP_E2E_KNOB1_HANDED_BACK("6100")
                                         "at 6500 snapshot\n"
                                         "at 6600 close\n";

std::string mapE2eRead(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MapEndToEndTest : public testsupport::SampleUnitTest {
protected:
    // The sample's simulated devices, headless, with this test's script in place of the sample's.
    int run(const char* script = kMapE2eScript)
    {
        return runScript(script, "--host-run-ms=120000 --host-store-free=0");
    }
};

// Counts of the colours in a rectangle (right and bottom exclusive).
struct MapE2eCounts {
    int background = 0, black = 0, white = 0, airport = 0, blue = 0, red = 0, yellow = 0, navy = 0;
};

MapE2eCounts mapE2eCount(const host::Image& image, int left, int top, int right, int bottom)
{
    MapE2eCounts c;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const std::uint32_t p = image.at(x, y) & 0xFFFFFF;
            if (p == kMapE2eBackground) ++c.background;
            if (p == 0) ++c.black;
            if (p == kMapE2eWhite) ++c.white;
            if (p == kMapE2eAirport) ++c.airport;
            if (p == kMapE2eBlue) ++c.blue;
            if (p == kMapE2eRed) ++c.red;
            if (p == 0xFFFF00) ++c.yellow;
            if (p == 0x000080) ++c.navy;
        }
    }
    return c;
}

TEST_F(MapEndToEndTest, MapPageShowsTheBackgroundUnderTheBoxes)
{
    ASSERT_EQ(run(), 0) << mapE2eRead(base / "out.txt");
    EXPECT_FALSE(fs::exists(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG"))
        << mapE2eRead(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG");

    const std::vector<fs::path> shots = snapshots();
    ASSERT_EQ(shots.size(), 1u) << mapE2eRead(base / "out.txt");
    for (const fs::path& shot : shots) {
        host::Image image;
        std::string error;
        ASSERT_TRUE(host::readPng(shot.string(), image, error)) << error;
        ASSERT_EQ(image.width, 400);
        ASSERT_EQ(image.height, 240);
        // The map window is the background colour well away from the boxes.
        const MapE2eCounts middle = mapE2eCount(image, 100, 60, 300, 180);
        EXPECT_GT(middle.background, 200 * 120 / 2) << shot;
        // The selected-heading box at the bottom left and the course box at the bottom right:
        // black boxes with white text, standing on the background.
        for (const int left : {0, 340}) {
            const MapE2eCounts box = mapE2eCount(image, left, 212, left + 60, 240);
            EXPECT_GT(box.black, 300) << shot << " box at " << left;
            EXPECT_GT(box.white, 40) << shot << " box at " << left;
            const MapE2eCounts above = mapE2eCount(image, left, 150, left + 60, 200);
            EXPECT_GT(above.background, 60 * 50 / 2) << shot << " above the box at " << left;
        }
        // No nav.db in the sample unit root: the banner, black text on red below the aircraft, and
        // no airports.
        const MapE2eCounts banner = mapE2eCount(image, 130, 190, 270, 215);
        EXPECT_GT(banner.red, 1000) << shot;
        EXPECT_GT(banner.black, 250) << shot;
        EXPECT_EQ(mapE2eCount(image, 0, 0, 400, 240).airport, 0) << shot;
    }
}

// Writes a checked store file as the settings store writes it: the lines, then CHECKTYPE, the byte
// count before the CHECKSIZE line and the byte sum before the CHECKSUM line.
void mapE2eWriteChecked(const fs::path& path, const std::vector<std::string>& lines, const std::string& type)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    text += "CHECKTYPE=" + type + "\n";
    text += std::string("CHECKSIZE=").append(std::to_string(text.size())) + "\n";
    unsigned sum = 0;
    for (const char c : text) sum += static_cast<unsigned char>(c);
    text += std::string("CHECKSUM=").append(std::to_string(sum)) + "\n";
    std::ofstream(path, std::ios::binary) << text;
}

// The lines of a settings file before its trailer.
std::vector<std::string> mapE2eBodyLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("CHECK", 0) == 0) break;
        lines.push_back(line);
    }
    return lines;
}

host::Image mapE2eLoad(const fs::path& shot)
{
    host::Image image;
    std::string error;
    EXPECT_TRUE(host::readPng(shot.string(), image, error)) << error;
    return image;
}

TEST_F(MapEndToEndTest, MapPageShowsTheNavDatabaseBuiltFromTheSampleExtract)
{
    // The ThreadSanitizer stage builds no tools; the other stage runs this test whole.
    if (!fs::exists(fs::path(RZ_BINARY_DIR) / "tools" / "navdb-build")) GTEST_SKIP() << "navdb-build not built here";
    const std::string build = "bash '" + std::string(RZ_SOURCE_DIR) + "/scripts/prepare-navdb' '" + RZ_BINARY_DIR +
                              "/tools/navdb-build' '" + (base / "sample" / "ourairports").string() + "' '" +
                              unit().string() + "' > '" + (base / "navdb.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << mapE2eRead(base / "navdb.txt");
    ASSERT_TRUE(fs::exists(unit() / "fs" / "FlashFX Disk" / "nav.db"));
    ASSERT_EQ(run(kMapE2eNavDbScript), 0) << mapE2eRead(base / "out.txt");
    EXPECT_FALSE(fs::exists(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG"))
        << mapE2eRead(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG");
    const std::vector<fs::path> shots = snapshots();
    ASSERT_EQ(shots.size(), 2u) << mapE2eRead(base / "out.txt");
    const host::Image wide = mapE2eLoad(shots[0]);
    const host::Image close = mapE2eLoad(shots[1]);
    ASSERT_EQ(wide.width, 400);
    ASSERT_EQ(close.width, 400);

    // At 35 nm: airport symbols, their labels (white inside the rose, away from the aircraft and
    // the lubber line down the middle), no banner. The navaids near the sample's flight lie under
    // the aircraft symbol and the heading box now that its autopilot turns it north; their drawing
    // is checked pixel for pixel in map_point_layers_test and in the map goldens.
    const MapE2eCounts all = mapE2eCount(wide, 0, 0, 400, 240);
    EXPECT_GT(all.airport, 200) << shots[0];
    EXPECT_EQ(mapE2eCount(wide, 130, 190, 270, 215).red, 0) << shots[0];
    const MapE2eCounts labelsLeft = mapE2eCount(wide, 70, 60, 185, 190);
    const MapE2eCounts labelsRight = mapE2eCount(wide, 215, 60, 330, 190);
    EXPECT_GT(labelsLeft.white + labelsRight.white, 100) << shots[0];
    // The rose's range box at the bottom left: white text in a black box with a white frame.
    const MapE2eCounts rangeBox = mapE2eCount(wide, 0, 188, 80, 207);
    EXPECT_GT(rangeBox.white, 60) << shots[0];
    EXPECT_GT(rangeBox.black, 200) << shots[0];

    // At 10 nm the runways of the airports near the aircraft: far more blue than the navaids alone.
    EXPECT_GT(mapE2eCount(close, 0, 0, 400, 240).blue, 100) << shots[1];
}

// To the map page, then MAP twice more past the centre view and the HSI to the north-up map,
// and a snapshot once the layers settled and their rebuild stages loaded them.
const char* const kMapE2eNorthUpScript = MAP_E2E_TO_MAP
                                         "at 5200 tap F2\n"
                                         "at 5700 tap F2\n"
                                         "at 6200 tap F2\n"
                                         "at 12000 snapshot\n"
                                         "at 12200 close\n";

TEST_F(MapEndToEndTest, NorthUpMapShowsTheSampleMapDatabases)
{
    // The ThreadSanitizer stage builds no tools; the other stage runs this test whole. The invented
    // states keep the tool quick under the sanitizers (the map at this range shows none).
    if (!fs::exists(fs::path(RZ_BINARY_DIR) / "tools" / "mapdb-build")) GTEST_SKIP() << "mapdb-build not built here";
    const std::string build = "bash '" + std::string(RZ_SOURCE_DIR) + "/scripts/prepare-mapdb' '" + RZ_BINARY_DIR +
                              "/tools/mapdb-build' '" + unit().string() + "' --synthetic-states --invented-water --invented-places > '" +
                              (base / "mapdb.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << mapE2eRead(base / "mapdb.txt");
    for (const char* name : {"water.db", "roads.db", "railroad.db", "popplace.db", "states.db"})
        ASSERT_TRUE(fs::exists(unit() / "fs" / "FlashFX Disk" / name)) << name;
    ASSERT_EQ(run(kMapE2eNorthUpScript), 0) << mapE2eRead(base / "out.txt");
    EXPECT_FALSE(fs::exists(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG"))
        << mapE2eRead(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG");
    const std::vector<fs::path> shots = snapshots();
    ASSERT_EQ(shots.size(), 1u) << mapE2eRead(base / "out.txt");
    const host::Image image = mapE2eLoad(shots[0]);
    ASSERT_EQ(image.width, 400);
    int lake = 0, road = 0, place = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 400; ++x) {
            const std::uint32_t p = image.at(x, y) & 0xFFFFFF;
            if (p == 0x003366) ++lake;   // the lake's fill (brush 17) and the stream (pen 43)
            if (p == 0x333300) ++road;   // roads over the background colour (pen 46)
            if (p == 0xFFFF00) ++place;  // the places' squares (brush 8)
        }
    }
    EXPECT_GT(lake, 100) << shots[0];
    EXPECT_GT(road, 40) << shots[0];
    EXPECT_GE(place, 9 * 3) << shots[0];
}

TEST_F(MapEndToEndTest, CursorSelectsAnObjectOpensItsDetailsAndTheNearestAirports)
{
    // The ThreadSanitizer stage builds no tools; the other stage runs this test whole.
    if (!fs::exists(fs::path(RZ_BINARY_DIR) / "tools" / "navdb-build")) GTEST_SKIP() << "navdb-build not built here";
    const std::string build = "bash '" + std::string(RZ_SOURCE_DIR) + "/scripts/prepare-navdb' '" + RZ_BINARY_DIR +
                              "/tools/navdb-build' '" + (base / "sample" / "ourairports").string() + "' '" +
                              unit().string() + "' > '" + (base / "navdb.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << mapE2eRead(base / "navdb.txt");
    ASSERT_EQ(run(kMapE2eCursorScript), 0) << mapE2eRead(base / "out.txt");
    EXPECT_FALSE(fs::exists(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG"))
        << mapE2eRead(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG");
    const std::vector<fs::path> shots = snapshots();
    ASSERT_EQ(shots.size(), 3u) << mapE2eRead(base / "out.txt");
    const host::Image cursor = mapE2eLoad(shots[0]);
    const host::Image details = mapE2eLoad(shots[1]);
    const host::Image nearest = mapE2eLoad(shots[2]);
    ASSERT_EQ(cursor.width, 400);
    ASSERT_EQ(details.width, 400);
    ASSERT_EQ(nearest.width, 400);

    // The marker: a yellow line from the aircraft, a yellow ring and the yellow name in its label
    // box, inside the map below the annunciators; the panel at the lower left, a black box with
    // white text above the soft keys; the map background all round.
    const MapE2eCounts map = mapE2eCount(cursor, 0, 60, 400, 200);
    EXPECT_GT(map.yellow, 150) << shots[0];
    EXPECT_GT(map.background, 20000) << shots[0];
    const MapE2eCounts panel = mapE2eCount(cursor, 0, 170, 70, 208);
    EXPECT_GT(panel.black, 300) << shots[0];
    EXPECT_GT(panel.white, 60) << shots[0];

    // The pages: a navy title bar with white text across the top and white rows below, no map.
    for (const auto& [image, shot] : {std::pair{&details, shots[1]}, std::pair{&nearest, shots[2]}}) {
        const MapE2eCounts title = mapE2eCount(*image, 0, 0, 400, 12);
        EXPECT_GT(title.navy, 2500) << shot;
        EXPECT_GT(title.white, 40) << shot;
        EXPECT_GT(mapE2eCount(*image, 0, 14, 400, 200).white, 600) << shot;
        EXPECT_EQ(mapE2eCount(*image, 0, 0, 400, 240).background, 0) << shot;
    }
    // The list's title ("NEAREST AIRPORTS") is more than twice as long as "DETAILS". (Which object
    // the cursor meets first, an airport or the invented class C airspace around it, depends on
    // the sample's data: the details page of either has its title and white rows.)
    EXPECT_GT(mapE2eCount(nearest, 0, 0, 400, 12).white, 2 * mapE2eCount(details, 0, 0, 400, 12).white) << shots[2];
}

TEST_F(MapEndToEndTest, SetComOnAnAirportsFrequenciesTunesTheSimulatedSl30)
{
    // The ThreadSanitizer stage builds no tools; the other stage runs this test whole.
    if (!fs::exists(fs::path(RZ_BINARY_DIR) / "tools" / "navdb-build")) GTEST_SKIP() << "navdb-build not built here";
    const std::string build = "bash '" + std::string(RZ_SOURCE_DIR) + "/scripts/prepare-navdb' '" + RZ_BINARY_DIR +
                              "/tools/navdb-build' '" + (base / "sample" / "ourairports").string() + "' '" +
                              unit().string() + "' > '" + (base / "navdb.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << mapE2eRead(base / "navdb.txt");
    ASSERT_EQ(run(kMapE2eSetComScript), 0) << mapE2eRead(base / "out.txt");
    EXPECT_FALSE(fs::exists(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG"))
        << mapE2eRead(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG");
    const std::vector<fs::path> shots = snapshots();
    ASSERT_EQ(shots.size(), 3u) << mapE2eRead(base / "out.txt");
    const host::Image cursor = mapE2eLoad(shots[0]);
    const host::Image setCom = mapE2eLoad(shots[1]);
    const host::Image details = mapE2eLoad(shots[2]);
    ASSERT_EQ(setCom.width, 400);
    ASSERT_EQ(details.width, 400);
    // The cursor's yellow marker on the map.
    EXPECT_GT(mapE2eCount(cursor, 0, 60, 400, 200).yellow, 150) << shots[0];

    // The SET COMM FREQUENCY page: the navy title bar with white text, white rows below, no map.
    EXPECT_GT(mapE2eCount(setCom, 0, 0, 400, 12).navy, 2500) << shots[1];
    EXPECT_GT(mapE2eCount(setCom, 0, 14, 400, 200).white, 300) << shots[1];
    EXPECT_EQ(mapE2eCount(setCom, 0, 0, 400, 240).background, 0) << shots[1];

    // The push returned to the airport's details page: its title bar and white rows.
    EXPECT_GT(mapE2eCount(details, 0, 0, 400, 12).navy, 2500) << shots[2];
    EXPECT_GT(mapE2eCount(details, 0, 14, 400, 200).white, 300) << shots[2];

    // The SL30 read a COM frequency request, active ("V42") or standby ("V29") as the unit's
    // settings choose, with a good checksum: MHz - 48 and kHz / 25 + 48, in the air band.
    std::ifstream log(unit() / "host" / "sl30-received.log");
    int tunedKhz = 0;
    for (std::string line; std::getline(log, line);) {
        if ((line.rfind("V42 ", 0) != 0 && line.rfind("V29 ", 0) != 0) || line.size() < 7 || line.substr(line.size() - 3) != " ok") continue;
        tunedKhz = (static_cast<unsigned char>(line[4]) + 48) * 1000 + (line[5] - 48) * 25;
    }
    EXPECT_GE(tunedKhz, 118000) << mapE2eRead(unit() / "host" / "sl30-received.log");
    EXPECT_LT(tunedKhz, 137000) << mapE2eRead(unit() / "host" / "sl30-received.log");
}

TEST_F(MapEndToEndTest, MapPageShowsTheTerrainBandsAroundTheInventedHill)
{
    // The ThreadSanitizer stage builds no tools.
    const fs::path tool = fs::path(RZ_BINARY_DIR) / "tools" / "terrain-build";
    if (!fs::exists(tool)) GTEST_SKIP() << "terrain-build not built here";
    const std::string build = "bash '" + std::string(RZ_SOURCE_DIR) + "/scripts/prepare-terrain' '" + tool.string() +
                              "' '" + unit().string() + "' --invented > '" + (base / "terrain.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << mapE2eRead(base / "terrain.txt");
    ASSERT_TRUE(fs::exists(unit() / "fs" / "Storage Card" / "Terrain.dat"));
    // Padded to the size the unit titles "Sample: invented relief", and drawn as before.
    EXPECT_EQ(fs::file_size(unit() / "fs" / "Storage Card" / "Terrain.dat"), kSampleTerrainFileSize);
    // A sample unit's relief never becomes the built-in grid MORA.
    const fs::path mora = fs::path(RZ_BINARY_DIR) / "tools" / "mora-build";
    const std::string refuse = "'" + mora.string() + "' '--terrain=" +
                               (unit() / "fs" / "Storage Card" / "Terrain.dat").string() + "' '" +
                               (base / "mora.cpp").string() + "' > '" + (base / "mora.txt").string() + "' 2>&1";
    EXPECT_NE(std::system(refuse.c_str()), 0) << mapE2eRead(base / "mora.txt");
    EXPECT_FALSE(fs::exists(base / "mora.cpp"));
    // The scripted flight from 175 s: climbing out on 340 degrees through about 1700 ft, the
    // invented 2500 ft hill a mile or two ahead when the snapshot is taken.
    std::ofstream(unit() / "host" / "host.ini", std::ios::app) << "com1 = sim:ahrs\n"
                                                                  "com2 = sim:coprocessor-devices\n"
                                                                  "com3 = sim:ublox\n"
                                                                  "sim-start = 175\n";
    // "Terrain" On (key 546) in both settings files, the TERRAIN background (2) in the saved state.
    const fs::path flash = unit() / "fs" / "FlashFX Disk";
    for (const char* name : {"Settings.dat", "Settings.bak"}) {
        if (!fs::exists(flash / name)) continue;
        std::vector<std::string> lines = mapE2eBodyLines(flash / name);
        lines.push_back("546=1");
        mapE2eWriteChecked(flash / name, lines, "SETTINGS");
    }
    mapE2eWriteChecked(flash / "State.dat", {"3", "UPDATE=1", "33=2"}, "STATE");

    ASSERT_EQ(run(kMapE2eTerrainScript), 0) << mapE2eRead(base / "out.txt");
    EXPECT_FALSE(fs::exists(flash / "FAULT.LOG")) << mapE2eRead(flash / "FAULT.LOG");
    const std::vector<fs::path> shots = snapshots();
    ASSERT_EQ(shots.size(), 1u) << mapE2eRead(base / "out.txt");
    const host::Image image = mapE2eLoad(shots[0]);
    ASSERT_EQ(image.width, 400);
    // Around the aircraft symbol (bottom middle, above the banner, which is red too): the hill
    // ahead in red inside yellow; the 0 ft land within 2000 ft below is dark green everywhere.
    int red = 0, yellow = 0, green = 0;
    for (int y = 100; y < 188; ++y) {
        for (int x = 130; x < 270; ++x) {
            const std::uint32_t p = image.at(x, y) & 0xFFFFFF;
            red += p == kMapE2eRed;
            yellow += p == kMapE2eTerrainYellow;
            green += p == kMapE2eTerrainGreen;
        }
    }
    EXPECT_GT(red, 300) << shots[0];
    EXPECT_GT(yellow, 100) << shots[0];
    EXPECT_GT(green, 2000) << shots[0];
}

// Obstacle symbols: 7 by 7 black squares with a red or yellow tower in them. Each is counted once
// (the squares found are not searched again).
struct MapE2eTowers {
    int red = 0, yellow = 0;
};

MapE2eTowers mapE2eTowers(const host::Image& image, int left, int top, int right, int bottom)
{
    MapE2eTowers towers;
    std::vector<std::pair<int, int>> found;
    const auto black = [&](int x, int y) { return (image.at(x, y) & 0xFFFFFF) == 0; };
    for (int y = top; y + 7 <= bottom; ++y) {
        for (int x = left; x + 7 <= right; ++x) {
            bool frame = true;
            for (int i = 0; i < 7 && frame; ++i) frame = black(x + i, y) && black(x, y + i);
            if (!frame) continue;
            int red = 0, yellow = 0;
            for (int v = y + 1; v < y + 6; ++v) {
                for (int u = x + 1; u < x + 6; ++u) {
                    const std::uint32_t p = image.at(u, v) & 0xFFFFFF;
                    red += p == kMapE2eRed;
                    yellow += p == kMapE2eTerrainYellow;
                }
            }
            if (red + yellow < 3) continue;
            bool seen = false;
            for (const auto& [fx, fy] : found) seen = seen || (std::abs(fx - x) < 7 && std::abs(fy - y) < 7);
            if (seen) continue;
            found.emplace_back(x, y);
            (red >= yellow ? towers.red : towers.yellow) += 1;
        }
    }
    return towers;
}

// Airspace labels: a short white rule with white text above it (the ceiling) and below it (the
// floor). Each rule is counted once.
int mapE2eAirspaceLabels(const host::Image& image, int left, int top, int right, int bottom)
{
    const auto white = [&](int x, int y) { return (image.at(x, y) & 0xFFFFFF) == kMapE2eWhite; };
    int labels = 0;
    std::vector<std::pair<int, int>> found;
    for (int y = top + 9; y + 9 < bottom; ++y) {
        for (int x = left; x < right;) {
            int end = x;
            while (end < right && white(end, y)) ++end;
            const int length = end - x;
            if (length >= 6 && length <= 40) {
                int above = 0, below = 0;
                for (int u = x; u < end; ++u) {
                    for (int v = 2; v <= 9; ++v) {
                        above += white(u, y - v);
                        below += white(u, y + v);
                    }
                }
                bool seen = false;
                for (const auto& [fx, fy] : found) seen = seen || (std::abs(fx - x) < 10 && std::abs(fy - y) < 10);
                if (above >= 6 && below >= 6 && !seen) {
                    found.emplace_back(x, y);
                    ++labels;
                }
            }
            x = std::max(end, x + 1);
        }
    }
    return labels;
}

TEST_F(MapEndToEndTest, MapPageShowsTheInventedAirspacesAndTowersOnTheClimbOut)
{
    // The ThreadSanitizer stage builds no tools; the other stage runs this test whole.
    if (!fs::exists(fs::path(RZ_BINARY_DIR) / "tools" / "navdb-build")) GTEST_SKIP() << "navdb-build not built here";
    const std::string build = "bash '" + std::string(RZ_SOURCE_DIR) + "/scripts/prepare-navdb' '" + RZ_BINARY_DIR +
                              "/tools/navdb-build' '" + (base / "sample" / "ourairports").string() + "' '" +
                              unit().string() + "' > '" + (base / "navdb.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << mapE2eRead(base / "navdb.txt");
    std::ofstream(unit() / "host" / "host.ini", std::ios::app) << "com1 = sim:ahrs\n"
                                                                  "com2 = sim:coprocessor-devices\n"
                                                                  "com3 = sim:ublox\n"
                                                                  "sim-start = 88\n";
    ASSERT_EQ(run(kMapE2eHazardsScript), 0) << mapE2eRead(base / "out.txt");
    EXPECT_FALSE(fs::exists(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG"))
        << mapE2eRead(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG");
    const std::vector<fs::path> shots = snapshots();
    ASSERT_EQ(shots.size(), 1u) << mapE2eRead(base / "out.txt");
    const host::Image image = mapE2eLoad(shots[0]);
    ASSERT_EQ(image.width, 400);

    // The class C ring in its purple pen to the upper right; the restricted area ahead, which the
    // track line crosses at an altitude inside its limits (surface to 3000 ft), drawn again in
    // yellow in the second pass with its label ("30" over "SFC"). The ring's label stands right of
    // its centre, off the picture at this range.
    int purple = 0, yellow = 0;
    for (int y = 20; y < 188; ++y) {
        for (int x = 0; x < 400; ++x) {
            const std::uint32_t p = image.at(x, y) & 0xFFFFFF;
            purple += p == 0x660099;
            yellow += p == kMapE2eTerrainYellow;
        }
    }
    EXPECT_GT(purple, 100) << shots[0];
    EXPECT_GT(yellow, 100) << shots[0];
    EXPECT_GE(mapE2eAirspaceLabels(image, 0, 20, 400, 188), 1) << shots[0];
    // The towers along the climb-out (yellow, or red for one that threatens the climb; which ones
    // threaten at the snapshot depends on how long the start took, so the colour is not asked).
    const MapE2eTowers towers = mapE2eTowers(image, 0, 20, 400, 200);
    EXPECT_GE(towers.red + towers.yellow, 2) << shots[0];
}

}  // namespace map_end_to_end_test
