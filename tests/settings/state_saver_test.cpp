// The state saver against its file vectors: the State.dat layout, version 2 files, an unknown
// version, the restoring rules of the page, the selected altitude and the coarse fuel value, and
// a failed write that must leave the state to be written again.
#include "support/unit_root_fixture.h"

#include "base/page_id.h"
#include "base/persist/damaged_files.h"
#include "host/files.h"
#include "menus/page_settings.h"
#include "pfd/navigation_source.h"
#include "plan/map_view_state.h"
#include "sensors/ahrs_data.h"
#include "settings/autopilot_state.h"
#include "settings/engine_state_values.h"
#include "settings/engine_statistics.h"
#include "settings/g_meter_values.h"
#include "settings/map_state_values.h"
#include "settings/persisted_value.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/state_saver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A State.dat: version line, UPDATE, body, trailer.
std::string stateFile(const std::string& version, unsigned update, const std::string& body,
                      const std::string& type = "STATE")
{
    std::string text = version + "\nUPDATE=" + std::to_string(update) + "\n" + body + "CHECKTYPE=" + type + "\n";
    text += std::string("CHECKSIZE=").append(std::to_string(text.size())) + "\n";
    std::uint32_t sum = 0;
    for (unsigned char c : text) sum += c;
    return text + "CHECKSUM=" + std::to_string(sum) + "\n";
}

class StateSaverTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        clearDamagedFileNotices();  // a kept copy of an earlier test is not this test's
        gNavSource = 0;
        gLateralApMode = 0;  // the nav source repair sets it
        gSelectedAltitude = 0;
        gAltitudeCaptureFlag = 0;
        gAltitudePresets[1] = kAltitudePresetUnset;
        gFuelRemaining = 0.0f;
        gHeadingBug = 0.0f;
        gDefaultPage = 1;
        gRestoredPage = 0;
        gExternalNavSelection = 1;
        gApproachMode = 0;
        setCurrentPage(PageId::Boot);
    }
    // The pair's content (a write goes to one of the two files).
    std::string written() const { return get("State.dat") + get("State.bak"); }
    std::unique_ptr<StateSaver> make()
    {
        return std::make_unique<StateSaver>(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
    }
};

TEST_F(StateSaverTest, WritesFiftyTwoLinesInTableOrderWithTheTrailer)
{
    auto saver = make();
    EXPECT_EQ(saver->bindingCount(), 52);
    gSelectedAltitude = 8500;
    gAltitudeCaptureFlag = 1;
    setCurrentPage(PageId::Pfd);
    saver->markDirty();
    saver->save(0, 0);
    const std::string file = written();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.rfind("3\nUPDATE=", 0), 0u);
    EXPECT_NE(file.find("\n1=1\n2=0\n25=0\n49=0\n24=1\n3=0.000000\n4=208500\n35=-2147483648\n"), std::string::npos);
    EXPECT_NE(file.find("\n94=0\nCHECKTYPE=STATE\nCHECKSIZE="), std::string::npos);
    // It reads back through the same check.
    gSelectedAltitude = 0;
    auto again = make();
    EXPECT_TRUE(again->load());
    EXPECT_EQ(gSelectedAltitude.load(), 8500);
    EXPECT_EQ(gAltitudeCaptureFlag.load(), 1);
}

TEST_F(StateSaverTest, RestoringRulesOfTheVectors)
{
    struct Case {
        std::string body;
        int page;
        int altitude;
        int capture;
    };
    const Case cases[] = {
        {"1=16\n4=8500\n", 3, 8500, 0},
        {"1=9\n4=208500\n", 1, 8500, 1},
        {"1=38\n4=-7000\n", 38, -5000, 0},
        {"1=51\n4=100000\n", 51, -5000, 1},
    };
    for (const Case& c : cases) {
        put("State.dat", stateFile("3", 1, c.body));
        auto saver = make();
        ASSERT_TRUE(saver->load()) << c.body;
        EXPECT_EQ(gRestoredPage.load(), c.page) << c.body;
        EXPECT_EQ(gSelectedAltitude.load(), c.altitude) << c.body;
        EXPECT_EQ(gAltitudeCaptureFlag.load(), c.capture) << c.body;
    }
}

TEST_F(StateSaverTest, MapKeysRestoreRangeRotationsAndTrafficSource)
{
    put("State.dat", stateFile("3", 1, "15=8\n16=1.5\n17=2.25\n56=1\n94=3\n"));
    auto saver = make();
    ASSERT_TRUE(saver->load());
    EXPECT_EQ(gMapRangeIndex.load(), 8);
    EXPECT_FLOAT_EQ(gMapView.headingRotation.load(), 1.5f);
    EXPECT_FLOAT_EQ(gMapView.trackRotation.load(), 2.25f);
    EXPECT_EQ(gWx500RangeIndex.load(), 1);
    EXPECT_EQ(gTrafficSourceFilter.load(), 3);
    gMapRangeIndex = 5;
    gWx500RangeIndex = 3;
    gTrafficSourceFilter = 0;
    gMapView.headingRotation = 0.0f;
    gMapView.trackRotation = 0.0f;
}

TEST_F(StateSaverTest, VersionTwoLoadsItsBareLinesInItsOrder)
{
    std::string body;
    const char* lines[23] = {"5", "3", "1.5", "4500", "1", "0 0 0", "2", "777", "1", "6", "12.5", "30.01",
                             "90", "80", "4", "0", "0", "200", "60", "2.25", "888", "-1.5", "3.5"};
    for (const char* line : lines) body += std::string(line) + "\n";
    // A version 2 file has no UPDATE line: the values follow the version line.
    std::string text = "2\n" + body + "CHECKTYPE=STATE\n";
    text += std::string("CHECKSIZE=").append(std::to_string(text.size())) + "\n";
    std::uint32_t sum = 0;
    for (unsigned char c : text) sum += c;
    put("State.dat", text + "CHECKSUM=" + std::to_string(sum) + "\n");
    auto saver = make();
    ASSERT_TRUE(saver->load());
    EXPECT_EQ(gRestoredPage.load(), 5);
    EXPECT_EQ(gNavSource.load(), 3);
    EXPECT_FLOAT_EQ(gHeadingBug.load(), 1.5f);
    EXPECT_EQ(gSelectedAltitude.load(), 4500);
    EXPECT_EQ(gPfdLock.load(), 1);
    EXPECT_EQ(gFuelPreviousTenths.load(), 6);
    EXPECT_FLOAT_EQ(gFuelRemaining.load(), 12.5f);
    EXPECT_FLOAT_EQ(gAltimeterSetting.load(), 30.01f);
    EXPECT_FLOAT_EQ(gNavSourceCourses[kCourseSlotGps1].load(), 2.25f);
    EXPECT_FLOAT_EQ(gMinG.load(), -1.5f);
    EXPECT_FLOAT_EQ(gMaxG.load(), 3.5f);
}

TEST_F(StateSaverTest, AFileWhoseLastLineHasNoLineEndLoads)
{
    std::string newer = stateFile("3", 2, "1=5\n");
    newer.pop_back();
    put("State.dat", newer);
    put("State.bak", stateFile("3", 1, "1=6\n"));
    auto saver = make();
    EXPECT_TRUE(saver->load());
    EXPECT_EQ(gRestoredPage.load(), 5) << "the newer file, not its alternate";
}

TEST_F(StateSaverTest, AnUnknownVersionIsRejectedAndTheAlternateLoads)
{
    put("State.dat", stateFile("4", 2, "1=5\n"));
    put("State.bak", stateFile("3", 1, "1=6\n"));
    auto saver = make();
    EXPECT_TRUE(saver->load());
    EXPECT_EQ(gRestoredPage.load(), 6);
    put("State.bak", stateFile("4", 1, "1=6\n"));
    auto none = make();
    EXPECT_FALSE(none->load());
}

// Both copies cut short: kept aside and named, the start-up values and the default page used, and
// the next write starts a fresh pair that leaves the kept copies alone.
TEST_F(StateSaverTest, ADamagedPairIsKeptAsideAndAFreshOneWritten)
{
    clearDamagedFileNotices();
    const std::string dat = stateFile("3", 6, "1=5\n").substr(0, 15);
    const std::string bak = stateFile("3", 5, "1=6\n").substr(0, 25);
    put("State.dat", dat);
    put("State.bak", bak);
    gHeadingBug = 0.5f;
    {
        auto saver = make();
        EXPECT_FALSE(saver->load());
        EXPECT_EQ(damagedFileNotices(), (std::vector<std::wstring>{L"State.dat damaged: kept as State.dat.bad",
                                                                  L"State.bak damaged: kept as State.bak.bad"}));
        saver->markDirty();
        saver->save(0, 0);
    }
    EXPECT_EQ(get("State.bak").rfind("3\nUPDATE=1\n", 0), 0u);
    EXPECT_EQ(get("State.dat.bad"), dat);
    EXPECT_EQ(get("State.bak.bad"), bak);
    gHeadingBug = 0.0f;
    auto again = make();
    EXPECT_TRUE(again->load());
    EXPECT_FLOAT_EQ(gHeadingBug.load(), 0.5f);
    EXPECT_EQ(damagedFileNotices().size(), 2u);

    // No State.dat and no State.bak (a new unit, its kept copies shown): nothing is said.
    markDamagedFileNoticesTold(damagedFileNotices().size());
    clearDamagedFileNotices();
    std::filesystem::remove(flash("State.bak"));
    auto none = make();
    EXPECT_FALSE(none->load());
    EXPECT_TRUE(damagedFileNotices().empty());
}

TEST_F(StateSaverTest, OnlyChangesWorthSavingMakeAPeriodicSaveWrite)
{
    gFuelRemaining = 20.0f;
    auto saver = make();
    saver->markDirty();
    saver->save(0, 0);
    const std::string first = written();
    gFuelRemaining = 20.05f;
    gEngineStatistics.fuelUsed = 3.0f;  // written with every write, never the cause of one
    saver->markDirty();
    saver->save(0, 1);
    EXPECT_EQ(written(), first);
    EXPECT_TRUE(saver->writeWanted());  // nothing written: still dirty
    gFuelRemaining = 20.10f;
    saver->save(0, 1);
    EXPECT_NE(written(), first);
    EXPECT_NE(written().find("\n42=3.000000\n"), std::string::npos);
    EXPECT_FALSE(saver->writeWanted());
}

TEST_F(StateSaverTest, AFailedWriteKeepsTheStateToBeWrittenAgain)
{
    auto saver = make();
    saver->markDirty();
    saver->save(0, 0);
    gHeadingBug = 1.0f;
    saver->markDirty();
    host::setWriteBudget(host::Volume::flash, 10);
    saver->save(0, 1);
    host::setWriteBudget(host::Volume::flash, std::nullopt);
    EXPECT_EQ(saver->lastSaveFailed(), 1);
    EXPECT_TRUE(saver->writeWanted());
    EXPECT_FALSE(saver->isDirty());  // the save thread does not raise gStateModified; the next mark does
    // The next periodic save still sees the heading as changed and writes it.
    saver->markDirty();
    saver->save(0, 1);
    EXPECT_EQ(saver->lastSaveFailed(), 0);
    gHeadingBug = 0.0f;
    auto again = make();
    ASSERT_TRUE(again->load());
    EXPECT_FLOAT_EQ(gHeadingBug.load(), 1.0f);
}

TEST_F(StateSaverTest, AnApproachModeFromAnotherDisplayGoesThroughTheApproachSelections)
{
    ApproachModeValue value(32, &gApproachMode);
    const int stable = gLocalizerStable.exchange(0);
    value.fromRemote("2");  // ILS is refused without a steady localizer, as the key would be
    EXPECT_EQ(gApproachMode.load(), 0);
    gLocalizerStable = 1;
    value.fromRemote("2");
    EXPECT_EQ(gApproachMode.load(), 2);
    value.fromRemote("0");
    EXPECT_EQ(gApproachMode.load(), 0);
    value.fromRemote("7");  // no selection of its own: stored as it is
    EXPECT_EQ(gApproachMode.load(), 7);
    gLocalizerStable = stable;
    gApproachMode = 0;
}

TEST_F(StateSaverTest, LoadRepairsTheRetiredNavSource)
{
    put("State.dat", stateFile("3", 1, "2=1\n24=0\n"));
    auto saver = make();
    ASSERT_TRUE(saver->load());
    EXPECT_EQ(gNavSource.load(), 0);
    EXPECT_EQ(gLateralApMode.load(), 1);
    EXPECT_EQ(gExternalNavSelection.load(), 1);
}

}  // namespace
