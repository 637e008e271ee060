/*
 * Tests the terrain overlay by publishing a terrain database built from writer-made quarters
 * around a fixed map centre, setting an aircraft altitude, and calling drawTerrainOverlay until
 * its build state leaves 0 and comes back to it, then reading colours from the overlay's 800 by
 * 800 picture. A call-trace hook sees each drawTerrainBlock call: it counts them, can advance a
 * manual clock to test the time slice, or can throw to test fault capture. The overlay, map view,
 * GPS fix and terrain flags are process-wide globals, so the fixture sets them in SetUp and
 * restores them in TearDown. The threat flag, the rotation helper, status lines and the file size
 * are checked as well.
 */
#include "map/terrain_overlay.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "base/raster/dib8.h"
#include "base/raster/dib8_rotate.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "host/draw_context.h"
#include "host/file.h"
#include "host/time.h"
#include "map/map_page.h"
#include "map/map_view.h"
#include "menus/status_window.h"
#include "navdb/database_manager.h"
#include "navdb/terrain_database.h"
#include "plan/map_view_state.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"
#include "support/terrain_files.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace terrain_overlay_test {

// The map centre: inside quarter row 270, column 173 (45.0-45.5 N, 93.5-93.0 W), near its north edge.
constexpr float kOverlayTestLat = 45.49f;
constexpr float kOverlayTestLon = -93.25f;

// The fixture's clock, kept global because the hook is a plain function that cannot capture it; it
// is null outside a test.
host::ManualClock* gOverlayTestClock = nullptr;
// Milliseconds the hook adds per terrain block; 0 leaves the clock still.
std::uint32_t gOverlayTestBlockMs = 0;
// Running count of terrain blocks; tests compare it before and after calls to prove that no block
// was drawn.
int gOverlayTestBlocks = 0;
// When set, the hook throws from inside block drawing, and the overlay has to turn that into a
// fault.
bool gOverlayTestThrow = false;

// Ignores every traced name but drawTerrainBlock. It counts before it throws, so a faulting block
// is counted too, and it advances the clock only when a test has set a time per block.
void overlayTestTrace(std::string_view name)
{
    if (name != "drawTerrainBlock") return;
    ++gOverlayTestBlocks;
    if (gOverlayTestThrow) throw std::runtime_error("test fault");
    if (gOverlayTestClock && gOverlayTestBlockMs) gOverlayTestClock->advance(gOverlayTestBlockMs);
}

// Sets up a 400 by 240 RGB32 screen with a full-circle north-up map view over all of it, centred
// on the test point, with terrain and its alarm on, the terrain background, and a GPS altitude of
// 5000 ft.
class TerrainOverlayTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        gFaultCount = 0;  // each test is a run of its own: its fault records start afresh
        gOverlayTestClock = &clock_;
        gOverlayTestBlockMs = 0;
        gOverlayTestBlocks = 0;
        gOverlayTestThrow = false;
        // The hook must be in place before any draw, so that every block is counted.
        setCallTraceHook(&overlayTestTrace);
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        // Boot is not a map page, so the overlay is not shown. Tests that stay on it still build
        // because the alarm is on; tests that look at drawing switch to a map page.
        setCurrentPage(PageId::Boot);
        initMapView(*dc_, 0, 0, 399, 239);
        setMapLayout(*dc_, 0, 0, 399, 239, kMapLayoutFullCircle | kMapLayoutNorthUp);
        setCentre(kOverlayTestLat, kOverlayTestLon);
        gTerrainEnabled = 1;
        gTerrainAlarm = 1;
        // Status 6 adds no status line, as StatusLinesAndFileSize checks.
        gTerrainStatus = 6;
        gTerrainThreat = 0;
        gMapBackground = kMapBackgroundTerrain;
        gMapGridMode = 0;
        gMapZoomMode = 1;
        // 5000 ft puts flat terrain at 4500 ft 500 ft below the aircraft, in the red band.
        setGpsAltitude(5000.0f, 'F');
    }

    void TearDown() override
    {
        // Overlay buffers are freed first. The database pointer is cleared before db_ is
        // destroyed, so no global refers to a freed database, and the file is closed only after
        // the database that reads it.
        freeTerrainOverlayBuffers();
        gTerrainDatabase.store(nullptr);
        db_.reset();
        file_.close();
        setCallTraceHook(nullptr);
        gOverlayTestClock = nullptr;
        freeMapView();
        deleteGdiResources();
        gTerrainEnabled = 0;
        gTerrainAlarm = 1;
        gTerrainStatus = 0;
        gTerrainThreat = 0;
        gMapBackground = kMapBackgroundNone;
        gMapGridMode = 0;
        gMapZoomMode = 1;
        gGroundSpeed = 0.0f;
        gAhrsCurrent = 0;
        gBaroAltitude = 0;
        gAhrsData.publish(AhrsData{});
        gGpsFixValid = 0;
        {
            // The fix is reset under its mutex, the same way setGpsAltitude writes it.
            std::lock_guard<std::mutex> lock(gGpsFixMutex);
            gGpsFix = GpsFixRecord{};
        }
        setCentre(0.0f, 0.0f);
        setCurrentPage(PageId::Boot);
        UnitRootFixture::TearDown();
    }

    // Writes the centre straight into gMapView and keeps degrees, radians and cosine in step.
    // 0.017453292 is pi/180, so 45.49 gives about 0.79395 rad and a cosine of about 0.7010.
    static void setCentre(float lat, float lon)
    {
        gMapView.centreLatDeg = lat;
        gMapView.centreLonDeg = lon;
        gMapView.centreLatRad = lat * 0.017453292f;
        gMapView.centreLonRad = lon * 0.017453292f;
        gMapView.cosCentreLat = std::cos(lat * 0.017453292f);
    }

    // Fills the fix record with altitude and unit under the mutex, and marks the fix valid only
    // after those fields are written. 'F' is feet and 'M' is metres, as the later use of 1524 M
    // for 5000 ft shows.
    static void setGpsAltitude(float value, char unit)
    {
        {
            std::lock_guard<std::mutex> lock(gGpsFixMutex);
            gGpsFix.fixQuality = 1;
            gGpsFix.antennaAltitudePresent = 1;
            gGpsFix.antennaAltitude = value;
            gGpsFix.altitudeUnit = unit;
        }
        gGpsFixValid = 1;
    }

    // Publishes a database of the writer's quarters.
    void openTerrain(const TerrainDatWriter& w)
    {
        // The file is written under the unit root and opened through its device path; file_ stays
        // open in the fixture for as long as db_ reads it.
        put("Terrain.dat", w.build());
        file_ = host::File::open(L"\\FlashFX Disk\\Terrain.dat", host::Access::read, host::Share::read,
                                 host::Disposition::openExisting);
        db_ = std::make_unique<TerrainDatabase>(file_);
        // A failed ASSERT returns only from this helper, so the database is not published and the
        // calling test goes on to its own checks.
        ASSERT_TRUE(db_->valid());
        gTerrainDatabase.store(db_.get());
    }

    // The centre quarter and its neighbours, terrain at `feet` (a multiple of 100, base 25500).
    void openFlatTerrain(int feet)
    {
        TerrainDatWriter w;
        for (int row : {269, 270, 271})
            for (int column : {172, 173, 174})
                w.setQuarter(row, column, terrainTestQuarter(row, column, 25500, static_cast<std::uint8_t>(feet / 100)));
        openTerrain(w);
    }

    // Calls until a build has run through (state back to 0 after leaving it).
    void build()
    {
        bool started = false;
        for (int i = 0; i < 200; ++i) {
            drawTerrainOverlay(*dc_);
            if (gTerrainOverlay.state != 0) started = true;
            if (started && gTerrainOverlay.state == 0) return;
        }
        ADD_FAILURE() << "no build completed";
    }

    // Reads the overlay's own picture, not the screen; the aircraft sits at its centre, (400,
    // 400).
    std::uint8_t pixel(int x, int y) const { return gTerrainOverlay.picture->getPixel(x, y); }
    // Counts red over the whole 800 by 800 picture, 640000 pixels.
    int redPixels() const
    {
        int n = 0;
        for (int y = 0; y < 800; ++y)
            for (int x = 0; x < 800; ++x) n += pixel(x, y) == gTerrainOverlay.colourRed;
        return n;
    }

    // The manual clock starts at 100000 and moves only when the hook advances it.
    host::ManualClock clock_{100000};
    std::unique_ptr<host::DrawContext> dc_;
    host::File file_;
    std::unique_ptr<TerrainDatabase> db_;
};

// One edge case of the altitude bands: a test name, a GPS altitude in feet, and the name of the
// expected colour for overlayTestColour.
struct BandCase {
    const char* name;
    int altitude;  // over terrain at 4500 ft
    const char* colour;
};

class TerrainOverlayBandTest : public TerrainOverlayTest, public ::testing::WithParamInterface<BandCase> {};

// Maps a band name to the overlay's colour index; any other name, such as "black", gives
// colourBlack.
std::uint8_t overlayTestColour(const std::string& name)
{
    const TerrainOverlay& o = gTerrainOverlay;
    if (name == "red") return o.colourRed;
    if (name == "yellow") return o.colourYellow;
    if (name == "green") return o.colourGreen;
    if (name == "blue") return o.colourBlue;
    return o.colourBlack;
}

TEST_P(TerrainOverlayBandTest, CentreCellTakesTheBandOfItsHeightBelowTheAircraft)
{
    openFlatTerrain(4500);
    setGpsAltitude(static_cast<float>(GetParam().altitude), 'F');
    build();  // only for the alarm: one pixel a cell
    EXPECT_EQ(pixel(400, 400), overlayTestColour(GetParam().colour));
}

// Over terrain at 4500 ft the edges read: clearance of up to 500 ft, or terrain above the
// aircraft, is red (4000 and 5000), 501 to 1000 ft is yellow, 1001 to 2000 ft is green, and 2001
// ft or more is black.
INSTANTIATE_TEST_SUITE_P(Edges, TerrainOverlayBandTest,
                         ::testing::Values(BandCase{"Above", 4000, "red"}, BandCase{"Exactly500Below", 5000, "red"},
                                           BandCase{"501Below", 5001, "yellow"}, BandCase{"Exactly1000Below", 5500, "yellow"},
                                           BandCase{"1001Below", 5501, "green"}, BandCase{"Exactly2000Below", 6500, "green"},
                                           BandCase{"2001Below", 6501, "black"}),
                         [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

TEST_F(TerrainOverlayTest, NoDataOutranksOnlyDeepTerrainWhereCellsMerge)
{
    // Columns alternate: no data with deep terrain west of the centre column, no data with green
    // terrain in the centre column; at range 300 several cells fall on each pixel.
    TerrainDatWriter w;
    // Fills a row-270 quarter with one sample, then zeroes every even column of each of its 60
    // rows, so samples of 0, no data here, alternate with terrain.
    auto quarter = [&](int column, std::uint8_t sample) {
        TerrainDatWriter::Quarter q = terrainTestQuarter(270, column, 25500, sample);
        for (int r = 0; r < 60; ++r)
            for (int c = 0; c < 60; c += 2) q.samples[static_cast<std::size_t>(r * 60 + c)] = 0;
        w.setQuarter(270, column, q);
    };
    quarter(172, 1);   // 100 ft: deep under 5000 ft
    quarter(173, 35);  // 3500 ft: green
    openTerrain(w);
    setCurrentPage(PageId::MapNorthUp);
    // At range 300 one pixel covers several cells, so the merge rule decides each pixel.
    setMapScale(300);
    build();
    // The picture was built for the current scale.
    EXPECT_EQ(gTerrainOverlay.builtScale, gMapView.pixelsPerUnit.load());
    // In the centre column, no data merging with green terrain gives green.
    EXPECT_EQ(pixel(400, 402), gTerrainOverlay.colourGreen);
    // The west quarter: every pixel merges a no-data cell with deep terrain.
    const int westPixel = 400 - static_cast<int>(30.0f * 0.7f * gMapView.pixelsPerUnit.load());
    EXPECT_EQ(pixel(westPixel, 402), gTerrainOverlay.colourBlue);
}

TEST_F(TerrainOverlayTest, ZoomedOutGridTakesTheHighestOfFourCells)
{
    TerrainDatWriter w;
    // 100 ft everywhere, deep under 5000 ft, except one cell in each 2 by 2 group, at odd row and
    // odd column, which is raised to 5000 ft.
    TerrainDatWriter::Quarter q = terrainTestQuarter(270, 173, 25500, 1);
    for (int r = 1; r < 60; r += 2)
        for (int c = 1; c < 60; c += 2) q.samples[static_cast<std::size_t>(r * 60 + c)] = 50;  // 5000 ft: red
    w.setQuarter(270, 173, q);
    openTerrain(w);
    setCurrentPage(PageId::MapNorthUp);
    gMapGridMode = 1;
    // Grid mode 1 with zoom mode 2 makes each pixel take the highest of four cells, so every pixel
    // gets that group's one red cell.
    gMapZoomMode = 2;
    build();
    for (int x = 390; x < 410; ++x) EXPECT_EQ(pixel(x, 401), gTerrainOverlay.colourRed) << x;
}

TEST_F(TerrainOverlayTest, AltitudeFromAhrsElseGpsMetresElseNone)
{
    openFlatTerrain(4500);
    setGpsAltitude(1524.0f, 'M');  // 5000 ft: 500 ft above the terrain
    build();
    // 5000 ft over 4500 ft terrain leaves 500 ft of clearance, which is red.
    EXPECT_EQ(pixel(400, 400), gTerrainOverlay.colourRed);
    AhrsData ahrs;
    ahrs.altitudeValid = true;
    gAhrsData.publish(ahrs);
    gAhrsCurrent = 1;
    // With AHRS current and its altitude valid, the barometric 5501 ft outranks the GPS 5000 ft:
    // 1001 ft of clearance, which is green.
    gBaroAltitude = 5501;
    build();
    EXPECT_EQ(pixel(400, 400), gTerrainOverlay.colourGreen);
    // With neither source left, four calls clear the threat and draw no block.
    gAhrsCurrent = 0;
    gGpsFixValid = 0;
    gTerrainThreat = 1;
    const int blocks = gOverlayTestBlocks;
    for (int i = 0; i < 4; ++i) drawTerrainOverlay(*dc_);
    EXPECT_EQ(gTerrainThreat.load(), 0);
    EXPECT_EQ(gOverlayTestBlocks, blocks);
}

TEST_F(TerrainOverlayTest, ThreatOnlyWithRedTerrainWithinTwoMinutes)
{
    // Red terrain starts at 45.5 N, 1 nm north of the centre; deep terrain around the centre.
    TerrainDatWriter w;
    for (int column : {172, 173, 174}) {
        w.setQuarter(270, column, terrainTestQuarter(270, column, 25500, 1));
        w.setQuarter(271, column, terrainTestQuarter(271, column, 25500, 50));
    }
    openTerrain(w);
    // A ground speed of 60 reaches the red terrain north of the centre within two minutes and
    // raises the threat; at 0 nothing is reached and the threat is cleared.
    gGroundSpeed = 60.0f;
    build();
    EXPECT_EQ(gTerrainThreat.load(), 1);
    gGroundSpeed = 0.0f;
    build();
    EXPECT_EQ(gTerrainThreat.load(), 0);
}

TEST_F(TerrainOverlayTest, OffNoDatabaseOrNoAlarmAndNotShown)
{
    // Terrain at 5000 ft under an aircraft at 5000 ft is red everywhere, so a moving aircraft has
    // a threat.
    openFlatTerrain(5000);
    gGroundSpeed = 60.0f;
    build();
    ASSERT_EQ(gTerrainThreat.load(), 1);
    // Switching terrain off clears the threat on the next call.
    gTerrainEnabled = 0;
    drawTerrainOverlay(*dc_);
    EXPECT_EQ(gTerrainThreat.load(), 0);
    gTerrainEnabled = 1;
    gTerrainThreat = 1;
    // A missing database clears it the same way.
    gTerrainDatabase.store(nullptr);
    drawTerrainOverlay(*dc_);
    EXPECT_EQ(gTerrainThreat.load(), 0);
    gTerrainDatabase.store(db_.get());
    // Alarm off and not shown: nothing changes.
    gTerrainAlarm = 0;
    gTerrainThreat = 1;
    const int blocks = gOverlayTestBlocks;
    for (int i = 0; i < 4; ++i) drawTerrainOverlay(*dc_);
    EXPECT_EQ(gTerrainThreat.load(), 1);
    EXPECT_EQ(gOverlayTestBlocks, blocks);
    EXPECT_EQ(gTerrainOverlay.state, 0);
}

TEST_F(TerrainOverlayTest, SliceEndsAfterTheFirstBlockPast1000Ms)
{
    openFlatTerrain(4500);
    setCurrentPage(PageId::MapNorthUp);
    setMapScale(100);
    drawTerrainOverlay(*dc_);  // state 0: the region
    ASSERT_EQ(gTerrainOverlay.state, 1);
    ASSERT_GE(gTerrainOverlay.region->count(), 4);
    // At 600 ms per block the first block ends at 600, under 1000, so a second one runs and ends
    // the slice at 1200; block is then 2.
    gOverlayTestBlockMs = 600;
    drawTerrainOverlay(*dc_);
    EXPECT_EQ(gTerrainOverlay.block, 2);
    // A 1500 ms block passes 1000 on its own, so this slice draws a single block and block becomes
    // 3.
    gOverlayTestBlockMs = 1500;
    drawTerrainOverlay(*dc_);
    EXPECT_EQ(gTerrainOverlay.block, 3);
}

TEST_F(TerrainOverlayTest, RangeChangeMidBuildHatchesAndStartsAgain)
{
    openFlatTerrain(4500);
    setCurrentPage(PageId::MapNorthUp);
    setMapScale(100);
    // At 1500 ms per block the first call sets up the region and the second draws one block, which
    // leaves red pixels.
    gOverlayTestBlockMs = 1500;
    drawTerrainOverlay(*dc_);
    drawTerrainOverlay(*dc_);
    ASSERT_EQ(gTerrainOverlay.state, 1);
    ASSERT_EQ(gTerrainOverlay.block, 1);
    ASSERT_GT(redPixels(), 0);
    // A new scale in the middle of a build drops the half-built picture: it is hatched with no red
    // left and the state returns to 0, and the next call starts a region for the new scale.
    setMapScale(50);
    drawTerrainOverlay(*dc_);
    EXPECT_EQ(gTerrainOverlay.state, 0);
    EXPECT_EQ(redPixels(), 0);  // the hatch
    // The four centre pixels OR'd together give the hatch colour.
    EXPECT_EQ(pixel(400, 400) | pixel(401, 400) | pixel(400, 401) | pixel(401, 401), gTerrainOverlay.colourHatch);
    drawTerrainOverlay(*dc_);
    EXPECT_EQ(gTerrainOverlay.state, 1);
    EXPECT_EQ(gTerrainOverlay.builtScale, gMapView.pixelsPerUnit.load());
}

TEST_F(TerrainOverlayTest, RangeOneBlockFarLargerThanThePicture)
{
    openFlatTerrain(4500);
    setCurrentPage(PageId::Map);
    // Layout flags 0 leave north-up off, and scale 1 makes one block far larger than the picture.
    setMapLayout(*dc_, 0, 0, 399, 239, 0);
    setMapScale(1);
    build();
    // The block spans thousands of pixels; only the picture's part is drawn.
    EXPECT_EQ(pixel(400, 400), gTerrainOverlay.colourRed);
    // More than 100000 of the 640000 pixels are red, so the clipped block still fills a large part
    // of the picture.
    EXPECT_GT(redPixels(), 100000);
}

TEST_F(TerrainOverlayTest, NorthUpDrawsThePictureAndHeadingUpTheRotatedCopy)
{
    openFlatTerrain(4500);
    Dib8* raster = gMapRasterA.load();
    ASSERT_NE(raster, nullptr);
    setCurrentPage(PageId::MapNorthUp);
    // Marks raster A so the test can see whether a draw writes to it.
    raster->setPixel(5, 5, 77);
    build();
    // North-up draws the overlay picture itself: raster A keeps its mark and the screen centre,
    // (200, 120), is red.
    EXPECT_EQ(raster->getPixel(5, 5), 77);
    EXPECT_EQ(host::fromPixel32(dc_->picture()->view().at(200, 120)), host::rgb(255, 0, 0));
    setCurrentPage(PageId::Map);
    setMapLayout(*dc_, 0, 0, 399, 239, 0);
    drawTerrainOverlay(*dc_);
    // Heading-up writes the rotated copy into raster A, over the mark.
    EXPECT_NE(raster->getPixel(5, 5), 77);
    // Without the raster picture nothing rotated is drawn, and the build goes on.
    gMapRasterA.store(nullptr);
    build();
    // Raster A is put back for teardown.
    gMapRasterA.store(raster);
}

TEST(TerrainRotateTest, ZeroCopiesAndAQuarterTurnTurnsClockwise)
{
    Dib8 source(800, 800), destination(800, 800);
    source.setPixel(10, 20, 7);
    source.setPixel(400, 400, 9);
    rotateDib8(destination, source, 0.0f, 0, 0, 800, 800, 0, 0, 800, 800);
    EXPECT_EQ(destination.getPixel(10, 20), 7);
    EXPECT_EQ(destination.getPixel(400, 400), 9);
    // 1.5707964 is pi/2. A quarter turn clockwise sends (x, y) to (800 - y, x), so (10, 20) lands
    // at (780, 10), the centre (400, 400) stays put, and (0, 0) is left at 0.
    rotateDib8(destination, source, 1.5707964f, 0, 0, 800, 800, 0, 0, 800, 800);
    EXPECT_EQ(destination.getPixel(780, 10), 7);  // the top-left corner goes to the top right
    EXPECT_EQ(destination.getPixel(400, 400), 9);
    EXPECT_EQ(destination.getPixel(0, 0), 0);
}

TEST_F(TerrainOverlayTest, StatusLinesAndFileSize)
{
    // Statuses 3, 4, 7, 8 and 9 each add one line; 6 and 0 add none.
    const std::pair<int, const wchar_t*> cases[] = {{3, L"Terrain: Waiting for USB database..."},
                                                    {4, L"Terrain: No database found."},
                                                    {7, L"Terrain: Low memory"},
                                                    {8, L"Terrain: Bad database."},
                                                    {9, L"Terrain: Internal error."},
                                                    {6, nullptr},
                                                    {0, nullptr}};
    for (const auto& [status, text] : cases) {
        clearStatusMessages();
        gTerrainStatus = status;
        addTerrainStatusMessage();
        const auto lines = statusMessages();
        if (text) {
            ASSERT_EQ(lines.size(), 1u) << status;
            EXPECT_EQ(lines[0], text);
        } else {
            EXPECT_TRUE(lines.empty()) << status;
        }
    }
    clearStatusMessages();
    // With no database the size reads 0xFFFFFFFF; once one is open, it is the file's length in
    // bytes.
    EXPECT_EQ(getTerrainFileSize(), 0xFFFFFFFFu);
    openFlatTerrain(100);
    EXPECT_EQ(getTerrainFileSize(), static_cast<std::uint32_t>(std::filesystem::file_size(flash("Terrain.dat"))));
}

TEST_F(TerrainOverlayTest, FaultInsideTheOverlayIsStatus9WithOneRecord)
{
    openFlatTerrain(4500);
    drawTerrainOverlay(*dc_);
    ASSERT_EQ(gTerrainOverlay.state, 1);
    // The block drawn during this call throws.
    gOverlayTestThrow = true;
    drawTerrainOverlay(*dc_);
    gOverlayTestThrow = false;
    // The fault sets status 9, frees the region, returns the state to 0 and leaves the terrain
    // mutex unlocked, as the successful tryLock shows.
    EXPECT_EQ(gTerrainStatus.load(), 9);
    EXPECT_EQ(gTerrainOverlay.region, nullptr);
    EXPECT_EQ(gTerrainOverlay.state, 0);
    ASSERT_TRUE(gTerrainMutex.tryLock());
    gTerrainMutex.release();
    const int blocks = gOverlayTestBlocks;
    drawTerrainOverlay(*dc_);  // does nothing from now on
    EXPECT_EQ(gOverlayTestBlocks, blocks);
    std::ifstream log(flash("FAULT.LOG"), std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    const std::string s = text.str();
    EXPECT_NE(s.find("range 8462-9117"), std::string::npos);
    // The first and the last "<fault>" are at the same place, so with the range line found above
    // the log holds exactly one record; the reset of gFaultCount in SetUp keeps earlier tests out
    // of it.
    EXPECT_EQ(s.find("<fault>"), s.rfind("<fault>"));
}

}  // namespace terrain_overlay_test
