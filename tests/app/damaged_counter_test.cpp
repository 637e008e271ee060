// test-label: threads
// The pilot's five file pairs (Settings, State, Plan, WP, Logbook) with the newer copy damaged in
// its own UPDATE counter: each pair is written by its owner three times (the .bak last, so that it
// alone holds the last save), then the .bak's counter is changed to a text that is no number or to
// another digit. Whatever the damaged counter now says (older, the same, newer, nothing), the older
// copy loads, the damaged one is kept byte for byte as "<name>.bad" and said, the saves that follow
// leave it, and the next start says it again until the pilot was told.
#include "base/demo_mode.h"
#include "base/persist/damaged_files.h"
#include "base/storage_volumes.h"
#include "dulink/logbook.h"
#include "host/time.h"
#include "plan/flight_plan_files.h"
#include "plan/plan_store.h"
#include "plan/plan_waypoint.h"
#include "plan/user_waypoints.h"
#include "settings/autopilot_state.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/pfd_state_values.h"
#include "settings/settings_store.h"
#include "settings/setup_menu_state.h"
#include "settings/state_saver.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace damaged_counter_test {

// One pair as its owner has it: started (loaded as at power-up), given a mark to hold (1, 2, ...),
// saved, asked which mark it loaded, stopped (as at shut-down).
struct PilotSet {
    const char* name;  // "Settings": the pair is Settings.dat and Settings.bak
    std::function<void()> start;
    std::function<void(int)> change;
    std::function<void()> save;
    std::function<int()> loaded;
    std::function<void()> stop;
    std::function<void()> reload;  // a load during the run (SET MENU, CANCEL CHANGES, YES; a demo's end)
};

class DamagedCounterTest : public UnitRootFixture {
protected:
    host::ManualClock clock{500000};

    // Settings: one integer setting (key 12) holds the mark.
    std::atomic<int> settingValue{0};
    ItemList settingList{true};
    IntegerItem* settingItem = nullptr;
    std::unique_ptr<SettingsStore> settings;
    // The logbook: the last entry's origin ("M<mark>").
    std::unique_ptr<Logbook> logbook;
    // State: the selected altitude, 1000 ft per mark.
    std::unique_ptr<StateSaver> state;

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        clearDamagedFileNotices();
        gDemoMode = 0;
        gStorageCardPresent = 0;
        gSettingsModified = 0;
        gAltitudeCaptureFlag = 0;
        settingItem = new IntegerItem(12, L"Mark", 0, 100, 0, &settingValue);
        settingList.add(settingItem);
    }
    void TearDown() override
    {
        settings.reset();
        state.reset();
        logbook.reset();
        closeFlightPlanFiles();
        clearPlans();
        clearUserWaypoints();
        gPlansLoaded = 0;
        clearDamagedFileNotices();
        UnitRootFixture::TearDown();
    }

    static void clearPlans()
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        emptyPlanStore();
    }

    std::vector<PilotSet> sets()
    {
        std::vector<PilotSet> all;
        all.push_back({"Settings",
                       [this] {
                           settingItem->setValue(0);
                           settings = std::make_unique<SettingsStore>(L"\\FlashFX Disk\\Settings.dat",
                                                                      L"\\FlashFX Disk\\Settings.bak");
                           settings->addItemList(&settingList);
                           settings->load();
                       },
                       [this](int mark) { settingItem->setValue(mark); },
                       [this] {
                           settings->markDirty();
                           settings->save(false);
                       },
                       [this] { return settingItem->value(); },
                       [this] { settings.reset(); },
                       [this] {
                           settingItem->setValue(0);
                           settings->load();
                       }});
        all.push_back({"State",
                       [this] {
                           gSelectedAltitude = 0;
                           state = std::make_unique<StateSaver>(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
                           state->load();
                       },
                       [](int mark) { gSelectedAltitude = 1000 * mark; },
                       [this] {
                           state->markDirty();
                           state->save(0, 0);
                       },
                       [] { return gSelectedAltitude.load() / 1000; },
                       [this] { state.reset(); },
                       [this] {
                           gSelectedAltitude = 0;
                           state->load();
                       }});
        all.push_back({"Plan",
                       [] {
                           clearPlans();
                           initFlightPlanFiles();
                           loadFlightPlans();
                       },
                       [](int mark) {
                           std::lock_guard<host::Mutex> lock(gPlanMutex);
                           emptyPlanStore();
                           auto* node = new PlanWaypoint;
                           node->setIdent(std::string("M").append(std::to_string(mark)).c_str());
                           node->lat = 47.0f;
                           node->lon = -122.0f;
                           node->valid = 1;
                           gActivePlanHead = gActivePlanTail = node;
                       },
                       [] { savePlans(); },
                       [] {
                           std::lock_guard<host::Mutex> lock(gPlanMutex);
                           return gActivePlanHead ? std::atoi(gActivePlanHead->ident + 1) : 0;
                       },
                       [] { closeFlightPlanFiles(); },
                       [] {
                           clearPlans();
                           loadFlightPlans();
                       }});
        all.push_back({"WP",
                       [] {
                           clearUserWaypoints();
                           initFlightPlanFiles();
                           loadUserWaypoints();
                           gPlansLoaded = 1;  // the nav worker's loadFlightPlans, which allows the saves
                       },
                       [](int mark) {
                           clearUserWaypoints();
                           auto w = std::make_unique<UserWaypoint>();
                           std::snprintf(w->ident, sizeof w->ident, "M%d", mark);
                           w->latitude = 47.0f;
                           w->longitude = -122.0f;
                           addUserWaypoint(std::move(w));
                       },
                       [] { saveUserWaypoints(); },
                       [] {
                           std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
                           return gUserWaypoints.entries.empty() ? 0 : std::atoi(gUserWaypoints.entries[0]->ident + 1);
                       },
                       [] { closeFlightPlanFiles(); },
                       [] {
                           clearUserWaypoints();
                           loadUserWaypoints();
                       }});
        all.push_back({"Logbook",
                       [this] { logbook = std::make_unique<Logbook>(); },
                       [this](int mark) {
                           LogbookEntry e;
                           e.departureTime = 1700000000u + 10000u * static_cast<unsigned>(mark);
                           std::snprintf(e.origin, sizeof e.origin, "M%d", mark);
                           e.arrivalTime = e.departureTime + 3600;
                           std::strcpy(e.destination, "KPDX");
                           e.length = 3600;
                           logbook->appendEntry(e);
                       },
                       [this] { logbook->save(); },
                       [this] {
                           std::lock_guard lock(logbook->mutex());
                           return logbook->count() == 0 ? 0 : std::atoi(logbook->entry(logbook->count() - 1).origin + 1);
                       },
                       [this] { logbook.reset(); },
                       [this] { logbook->load(); }});
        return all;
    }

    // The owner writes marks first..last, one save each, 31 s apart (each goes to the older copy).
    void saveMarks(const PilotSet& set, int first, int last)
    {
        for (int mark = first; mark <= last; ++mark) {
            clock.advance(31000);
            set.change(mark);
            set.save();
        }
    }

    void removePair(const std::string& name)
    {
        for (const char* suffix : {".dat", ".bak", ".dat.bad", ".bak.bad", ".dat.bad.told", ".bak.bad.told", ".dat.bad2",
                                   ".bak.bad2", ".dat.bad2.told", ".bak.bad2.told"})
            std::filesystem::remove(flash(name + suffix));
    }
};

TEST_F(DamagedCounterTest, ANewerCopyDamagedInItsCounterIsKeptAsideAndSaid)
{
    // "UPDATE=3" of the newer copy becomes: no number at all, or one bit of its digit flipped to
    // another digit (older than the other copy's 2, the same, newer).
    const char* const damagedCounters[] = {"?", "1", "2", "7"};
    for (const PilotSet& set : sets()) {
        const std::string dat = std::string(set.name) + ".dat";
        const std::string bak = std::string(set.name) + ".bak";
        const std::wstring notice = std::wstring(bak.begin(), bak.end()) + L" damaged: kept as " +
                                    std::wstring(bak.begin(), bak.end()) + L".bad";
        for (const char* counter : damagedCounters) {
            SCOPED_TRACE(bak + " with UPDATE=" + counter);
            removePair(set.name);
            clearDamagedFileNotices();

            // Three saves: .bak (UPDATE=1, mark 1), .dat (2, mark 2), .bak (3, mark 3, the last).
            set.start();
            saveMarks(set, 1, 3);
            set.stop();
            std::string newer = std::string("\n").append(get(bak));  // the UPDATE line may be the first
            const std::size_t at = newer.find("\nUPDATE=3\n");
            ASSERT_NE(at, std::string::npos) << newer;
            ASSERT_NE(std::string("\n").append(get(dat)).find("\nUPDATE=2\n"), std::string::npos);
            newer.replace(at + 8, 1, counter);
            newer.erase(0, 1);
            put(bak, newer);

            // The next start: the older copy loads; the damaged one, whatever its counter says,
            // is kept aside byte for byte and said.
            clearDamagedFileNotices();
            set.start();
            EXPECT_EQ(set.loaded(), 2);
            EXPECT_EQ(damagedFileNotices(), std::vector<std::wstring>{notice});
            EXPECT_EQ(get(bak + ".bad"), newer);
            EXPECT_FALSE(std::filesystem::exists(flash(bak + ".bad.told")));

            // The saves that follow (into both names of the pair) never touch it.
            saveMarks(set, 4, 5);
            set.stop();
            EXPECT_EQ(get(bak + ".bad"), newer);

            // The start after it reads the last save and, the pilot not told yet, says it again.
            clearDamagedFileNotices();
            set.start();
            EXPECT_EQ(set.loaded(), 5);
            EXPECT_EQ(damagedFileNotices(), std::vector<std::wstring>{notice});
            set.stop();
        }
    }
}

// A file damaged at power-up is kept aside and the pilot told; the saves of the run write both files
// of the pair whole. A load later in the run (SET MENU, CANCEL CHANGES, YES, or the end of a demo
// playback, for Settings and State) finds both good: the last save loads, the copy kept at power-up
// and its mark stay as they are, and nothing is said again.
TEST_F(DamagedCounterTest, AReloadFindsTheFilesTheSavesWroteGood)
{
    for (const PilotSet& set : sets()) {
        const std::string dat = std::string(set.name) + ".dat";
        SCOPED_TRACE(dat);
        removePair(set.name);
        clearDamagedFileNotices();

        // Two saves: .bak (mark 1), then .dat (mark 2, the newer), which is then damaged in one bit.
        set.start();
        saveMarks(set, 1, 2);
        set.stop();
        std::string damaged = get(dat);
        ASSERT_GT(damaged.size(), 20u);
        damaged[damaged.size() / 2] ^= 0x04;
        put(dat, damaged);

        // Power-up: the older copy loads, the damaged one is kept aside, and the pilot is told.
        clearDamagedFileNotices();
        set.start();
        EXPECT_EQ(set.loaded(), 1);
        const std::vector<std::wstring> notice{std::wstring(dat.begin(), dat.end()) + L" damaged: kept as " +
                                               std::wstring(dat.begin(), dat.end()) + L".bad"};
        ASSERT_EQ(damagedFileNotices(), notice);
        markDamagedFileNoticesTold(1);
        ASSERT_TRUE(std::filesystem::exists(flash(dat + ".bad.told")));

        // Two saves 31 s apart: the pair is written anew, both files whole.
        saveMarks(set, 3, 4);

        // The reload.
        set.reload();
        EXPECT_EQ(set.loaded(), 4);
        EXPECT_EQ(damagedFileNotices(), notice) << "no damage to tell";
        EXPECT_EQ(get(dat + ".bad"), damaged) << "the copy kept at power-up";
        EXPECT_TRUE(std::filesystem::exists(flash(dat + ".bad.told")));
        EXPECT_FALSE(std::filesystem::exists(flash(dat + ".bad2")));
        EXPECT_TRUE(std::filesystem::exists(flash(dat)));
        set.stop();
    }
}

}  // namespace damaged_counter_test
