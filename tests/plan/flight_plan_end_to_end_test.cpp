// test-label: threads
// The flight-plan page end to end: riduzeru runs headless on a unit root prepared from the sample
// (its WP.dat holds the user waypoints HOME, CLIMB, TURN and WEST5; its active plan runs
// CLIMB, LEVEL, TURN, DESC with LEVEL the active waypoint). An input script opens FLIGHT PLAN from
// the map page's keys, presses "Insert Before" with the legs cursor on LEVEL, types WEST5 on the
// character-group keys and confirms it with ENTER on the second knob. The run ends with exit code
// 0 and no FAULT.LOG; the newest Plan.dat copy holds WEST5 in the active plan, before LEVEL, and
// the snapshot of the legs table shows five rows where the sample has four. A second run imports a
// GPX route of two points from the root's "Hard Disk" through the page's Import knob function:
// its points replace the active plan in the newest Plan.dat copy and in the legs table.
#include "host/png.h"

#include "support/sample_unit_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace flight_plan_end_to_end_test {

namespace fs = std::filesystem;

std::string readPlanE2eFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The UPDATE counter of a checked store file (0 when missing or without one).
unsigned long planE2eUpdate(const std::string& text)
{
    const std::size_t at = text.find("\nUPDATE=");
    return at == std::string::npos ? 0 : std::strtoul(text.c_str() + at + 8, nullptr, 10);
}

// To the legs page as the map end-to-end scripts start (Exit from the level-mode menu the
// simulated servos bring up about 3 s in, the keys shown, MAP the second key). On the map page
// the keys stay shown: Next (F5) to the second page, FLIGHT PLAN is its fourth key. The legs page
// opens with the cursor on the active waypoint, LEVEL; F1 is "Insert Before". Each key waits until
// the screen offers it: a key that came early on a loaded machine pressed another page's key (a
// letter key pressed on the legs page is Set Leg, and sets another active leg).
#define PLAN_E2E_TO_LEGS RZ_E2E_SERVO_UNIT_TO_KEYS \
    "at 4500 tap F2\n" \
    "at 4500 wait F5 Next\n" \
    "at 5500 tap F5\n" \
    "at 5500 wait F4 FLIGHT PLAN\n" \
    "at 6200 tap F4\n"

//
// WEST5 on the keys: W is the first of F4's group, E the fifth of F1's, S the fourth of F3's; T
// is on F3 too, so knob 2's push (NEXT, highlighted once the first letter is typed) moves the
// cursor on before its five presses; 5 is the third of F5's group. Knob 2 turned one detent
// (to ENTER, below NEXT) and pushed inserts the user waypoint before the cursor.
const char* const kPlanE2eInsertScript = PLAN_E2E_TO_LEGS
                                         "at 8500 wait F1 Insert Before\n"
                                         "at 8500 tap F1\n"
                                         "at 8500 wait F4 WXYZ012\n"
                                         "at 10000 tap F4\n"
                                         "at 10500 tap F1\n"
                                         "at 10800 tap F1\n"
                                         "at 11100 tap F1\n"
                                         "at 11400 tap F1\n"
                                         "at 11700 tap F1\n"
                                         "at 12000 tap F3\n"
                                         "at 12300 tap F3\n"
                                         "at 12600 tap F3\n"
                                         "at 12900 tap F3\n"
                                         "at 13300 tap knob2\n"
                                         "at 13700 tap F3\n"
                                         "at 14000 tap F3\n"
                                         "at 14300 tap F3\n"
                                         "at 14600 tap F3\n"
                                         "at 14900 tap F3\n"
                                         "at 15300 tap F5\n"
                                         "at 15600 tap F5\n"
                                         "at 15900 tap F5\n"
                                         "at 16500 turn knob2 -1\n"
                                         "at 17500 tap knob2\n"
                                         "at 20000 snapshot\n"
                                         "at 26000 close\n";

// The same way to the legs page; knob 2's first push highlights its first function (Details),
// turned on past the last it stops at Import, and a push opens the import page on "Hard Disk" with
// the cursor on its only file; Load (F3) imports it.
const char* const kPlanE2eImportScript = PLAN_E2E_TO_LEGS
                                         "at 8500 wait F1 Insert Before\n"
                                         "at 8500 tap knob2\n"
                                         "at 9000 turn knob2 -12\n"
                                         "at 10000 tap knob2\n"
                                         "at 12000 tap F3\n"
                                         "at 14500 snapshot\n"
                                         "at 20000 close\n";

// A GPX 1.1 route of two points near the sample's flight.
const char* const kPlanE2eGpx = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="riduzeru tests" xmlns="http://www.topografix.com/GPX/1/1">
  <rte>
    <name>Trip</name>
    <rtept lat="47.4800" lon="-122.3500"><name>GPXA</name></rtept>
    <rtept lat="47.5500" lon="-122.4000"><name>GPXB</name></rtept>
  </rte>
</gpx>
)";

// The legs table on the 400 x 240 screen: identifiers in white from x 96, rows 15 pixels apart
// with the first row's text from y 38, 9 pixels high.
constexpr int kPlanE2eIdentLeft = 96;
constexpr int kPlanE2eIdentRight = 150;
constexpr int kPlanE2eRowTop = 38;
constexpr int kPlanE2eRowPitch = 15;
constexpr int kPlanE2eTextHeight = 9;

// Whether the row's identifier column holds white text.
bool planE2eRowHasText(const host::Image& image, int row)
{
    const int top = kPlanE2eRowTop + kPlanE2eRowPitch * row;
    int white = 0;
    for (int y = top; y < top + kPlanE2eTextHeight; ++y)
        for (int x = kPlanE2eIdentLeft; x < kPlanE2eIdentRight; ++x)
            if ((image.at(x, y) & 0xFFFFFF) == 0xFFFFFF) ++white;
    return white >= 20;
}

class FlightPlanEndToEndTest : public testsupport::SampleUnitTest {
protected:
    // The single snapshot of the run.
    host::Image snapshot() const
    {
        std::vector<fs::path> snapshots;
        for (const auto& entry : fs::directory_iterator(unit() / "host" / "snapshots")) snapshots.push_back(entry.path());
        host::Image image;
        EXPECT_EQ(snapshots.size(), 1u);
        if (snapshots.empty()) return image;
        std::string error;
        EXPECT_TRUE(host::readPng(snapshots[0].string(), image, error)) << error;
        EXPECT_EQ(image.width, 400);
        EXPECT_EQ(image.height, 240);
        return image;
    }
    std::string flash(const char* name) const { return readPlanE2eFile(unit() / "fs" / "FlashFX Disk" / name); }
    // The newer of the pair by its update counter.
    std::string newestPlan() const
    {
        const std::string dat = flash("Plan.dat"), bak = flash("Plan.bak");
        return planE2eUpdate(dat) >= planE2eUpdate(bak) ? dat : bak;
    }
};

TEST_F(FlightPlanEndToEndTest, UserWaypointTypedOnTheKeysIsInsertedAndSaved)
{
    const std::string before = flash("Plan.dat");
    ASSERT_NE(before.find("\nACTIVE\nLEVEL\t"), std::string::npos) << "the sample's active waypoint is LEVEL";
    ASSERT_EQ(before.find("WEST5"), std::string::npos) << "WEST5 is in no plan of the sample";
    ASSERT_NE(flash("WP.dat").find("\nWEST5\t"), std::string::npos);

    std::ofstream(unit() / "host" / "input.txt", std::ios::trunc) << kPlanE2eInsertScript;
    // The run ends once its snapshot is taken and the plan saved with WEST5 (else at the close).
    ASSERT_EQ(runRiduzeru("--host-run-ms=30000",
                          [&] { return snapshots().size() == 1 && newestPlan().find("\nWEST5\t") != std::string::npos; }),
              0)
        << readPlanE2eFile(base / "out.txt");
    EXPECT_FALSE(fs::exists(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG"));

    const std::string plan = newestPlan();
    EXPECT_GT(planE2eUpdate(plan), planE2eUpdate(before)) << "the plan was saved\n" << readPlanE2eFile(base / "out.txt");
    // The active plan (the second list) gains WEST5 at its position from WP.dat, before LEVEL.
    const std::size_t activeList = plan.find("\n.\n");
    ASSERT_NE(activeList, std::string::npos) << plan;
    const std::size_t west5 = plan.find("\nWEST5\t-1\t47.4", activeList);
    ASSERT_NE(west5, std::string::npos) << plan;
    EXPECT_LT(west5, plan.find("\n.\n", activeList + 1)) << plan;
    EXPECT_EQ(plan.find("\nLEVEL\t", activeList), plan.find('\n', west5 + 1)) << "WEST5 right before LEVEL\n" << plan;

    // The legs table after ENTER: five rows (CLIMB, WEST5, LEVEL, TURN, DESC), none below.
    const host::Image image = snapshot();
    ASSERT_EQ(image.width, 400);
    ASSERT_EQ(image.height, 240);
    for (int row = 0; row < 5; ++row) EXPECT_TRUE(planE2eRowHasText(image, row)) << "row " << row;
    EXPECT_FALSE(planE2eRowHasText(image, 5));
}

TEST_F(FlightPlanEndToEndTest, GpxRouteImportedFromTheHardDiskReplacesTheActivePlan)
{
    const std::string before = flash("Plan.dat");
    std::ofstream(unit() / "fs" / "Hard Disk" / "trip.gpx") << kPlanE2eGpx;
    std::ofstream(unit() / "host" / "input.txt", std::ios::trunc) << kPlanE2eImportScript;
    // The run ends once its snapshot is taken and the route saved (else at the close).
    ASSERT_EQ(runRiduzeru("--host-run-ms=24000",
                          [&] { return snapshots().size() == 1 && newestPlan().find("\nGPXB\t") != std::string::npos; }),
              0)
        << readPlanE2eFile(base / "out.txt");
    EXPECT_FALSE(fs::exists(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG"));

    const std::string plan = newestPlan();
    EXPECT_GT(planE2eUpdate(plan), planE2eUpdate(before)) << "the plan was saved\n" << readPlanE2eFile(base / "out.txt");
    // The active plan (the second list) is the route's two points and nothing of the sample's.
    const std::size_t activeList = plan.find("\n.\n");
    ASSERT_NE(activeList, std::string::npos) << plan;
    const std::size_t end = plan.find("\n.\n", activeList + 1);
    ASSERT_NE(end, std::string::npos) << plan;
    const std::string active = plan.substr(activeList + 3, end - activeList - 3);
    EXPECT_NE(active.find("GPXA\t-1\t47.480000\t-122.3"), std::string::npos) << active;
    EXPECT_NE(active.find("GPXB\t-1\t47.5"), std::string::npos) << active;
    EXPECT_LT(active.find("GPXA"), active.find("GPXB")) << active;
    for (const char* old : {"CLIMB", "LEVEL", "TURN", "DESC"}) EXPECT_EQ(active.find(old), std::string::npos) << old << "\n" << active;

    // The legs table: two rows.
    const host::Image image = snapshot();
    ASSERT_EQ(image.width, 400);
    ASSERT_EQ(image.height, 240);
    EXPECT_TRUE(planE2eRowHasText(image, 0));
    EXPECT_TRUE(planE2eRowHasText(image, 1));
    EXPECT_FALSE(planE2eRowHasText(image, 2));
}

}  // namespace flight_plan_end_to_end_test
