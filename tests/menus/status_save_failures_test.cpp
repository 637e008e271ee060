// test-label: threads
// A failed save of the logbook, the flight plans or the user waypoints is listed in the STATUS
// window as Settings and State are: one line while the set's last save failed, gone after a good
// one, whatever made it fail (a full flash, a folder that refuses the new file, both copies of the
// pair left alone as damaged). A save that is not tried (demo playback) leaves the line as it is.
#include "app/paint_frame.h"
#include "base/demo_mode.h"
#include "base/persist/damaged_files.h"
#include "dulink/logbook.h"
#include "menus/status_window.h"
#include "plan/flight_plan_files.h"
#include "plan/plan_store.h"

#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace status_save_failures_test {

using Lines = std::vector<std::wstring>;

enum class Cause {
    fullFlash,     // the medium takes no more bytes
    refusedFile,   // the folder refuses to create the new file (as a read-only folder does)
    bothProtected, // both copies damaged and neither could be kept aside: no write begins
};

struct Set {
    const char* name;
    const char* base;  // the pair "<base>.dat" / "<base>.bak"
    const wchar_t* line;
};

const Set kLogbook{"logbook", "Logbook", L"Logbook: Last Save Failed"};
const Set kPlans{"flight plans", "Plan", L"Flight Plans: Last Save Failed"};
const Set kWaypoints{"user waypoints", "WP", L"User Waypoints: Last Save Failed"};

class StatusSaveFailures : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        clearDamagedFileNotices();
        clearStatusMessages();
        gDemoMode.store(0);
    }
    void TearDown() override
    {
        stop();
        clearStatusMessages();
        clearDamagedFileNotices();
        gDemoMode.store(0);
        UnitRootFixture::TearDown();
    }

    // A power-up on an empty flash: the logbook and the planning files, as the program starts them.
    void start()
    {
        initFlightPlanFiles();
        gPlansLoaded.store(1);
        book = std::make_unique<Logbook>();
        gLogbook = book.get();
    }
    void stop()
    {
        gLogbook = nullptr;
        book.reset();
        closeFlightPlanFiles();
        gPlansLoaded.store(0);
    }

    void save(const Set& set)
    {
        if (&set == &kLogbook) book->save();
        else if (&set == &kPlans) savePlans();
        else saveUserWaypoints();
    }
    CheckedFileSet* planningFiles(const Set& set) const { return &set == &kPlans ? gPlanFiles : gUserWaypointFiles; }

    Lines listed()
    {
        refreshStatusMessages();
        return statusMessages();
    }

    void cause(const Set& set, Cause c)
    {
        switch (c) {
        case Cause::fullFlash: host::setWriteBudget(host::Volume::flash, 0); break;
        case Cause::refusedFile:
            for (const char* ext : {".dat.tmp", ".bak.tmp"}) std::filesystem::create_directories(flash(set.base + std::string(ext)));
            break;
        case Cause::bothProtected:
            planningFiles(set)->protectFile(0);
            planningFiles(set)->protectFile(1);
            break;
        }
    }
    // The flash good again; a pair left alone stays so until the next power-up.
    void lift(const Set& set, Cause c)
    {
        host::setWriteBudget(host::Volume::flash, std::nullopt);
        for (const char* ext : {".dat.tmp", ".bak.tmp"}) std::filesystem::remove_all(flash(set.base + std::string(ext)));
        if (c == Cause::bothProtected) {
            stop();
            start();
        }
    }

    std::unique_ptr<Logbook> book;
};

TEST_F(StatusSaveFailures, EachSetsFailedSaveIsListedOnceUntilAGoodSave)
{
    struct Case {
        const Set& set;
        Cause cause;
        const char* what;
    };
    const Case cases[] = {
        {kLogbook, Cause::fullFlash, "a full flash"},
        {kLogbook, Cause::refusedFile, "a folder that refuses the new file"},
        {kPlans, Cause::fullFlash, "a full flash"},
        {kPlans, Cause::refusedFile, "a folder that refuses the new file"},
        {kPlans, Cause::bothProtected, "both copies left alone as damaged"},
        {kWaypoints, Cause::fullFlash, "a full flash"},
        {kWaypoints, Cause::refusedFile, "a folder that refuses the new file"},
        {kWaypoints, Cause::bothProtected, "both copies left alone as damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set.name) + ": " + c.what);
        std::filesystem::remove_all(flash(""));
        std::filesystem::create_directories(flash(""));
        start();
        save(c.set);
        EXPECT_TRUE(listed().empty()) << "a good save says nothing";
        EXPECT_TRUE(std::filesystem::exists(flash(c.set.base + std::string(".bak"))));

        cause(c.set, c.cause);
        save(c.set);
        EXPECT_EQ(listed(), Lines{c.set.line});
        save(c.set);
        EXPECT_EQ(listed(), Lines{c.set.line}) << "said once, however many saves fail";
        EXPECT_FALSE(std::filesystem::exists(flash(c.set.base + std::string(".dat"))));

        lift(c.set, c.cause);
        save(c.set);
        EXPECT_TRUE(listed().empty()) << "a good save takes the line away";
        stop();
    }
}

// The line belongs to its own set: one set's failure says nothing of the others, and each set's
// good save takes away its own line only.
TEST_F(StatusSaveFailures, EachLineNamesItsOwnSetAndGoesWithItsOwnGoodSave)
{
    start();
    host::setWriteBudget(host::Volume::flash, 0);
    save(kWaypoints);
    EXPECT_EQ(listed(), Lines{kWaypoints.line});
    save(kLogbook);
    save(kPlans);
    EXPECT_EQ(listed(), (Lines{kLogbook.line, kPlans.line, kWaypoints.line}));
    host::setWriteBudget(host::Volume::flash, std::nullopt);

    // A save not tried (demo playback writes no planning file) leaves the line.
    gDemoMode.store(1);
    save(kPlans);
    gDemoMode.store(0);
    EXPECT_EQ(listed(), (Lines{kLogbook.line, kPlans.line, kWaypoints.line}));

    save(kPlans);
    EXPECT_EQ(listed(), (Lines{kLogbook.line, kWaypoints.line}));
    save(kLogbook);
    EXPECT_EQ(listed(), Lines{kWaypoints.line});
    save(kWaypoints);
    EXPECT_TRUE(listed().empty());
}

}  // namespace status_save_failures_test
