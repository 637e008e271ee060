// test-label: threads
// Background saves of Plan.dat racing edits of the plan store and the user waypoints, and the
// closing of the files while saves may still run.
#include "plan_store_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

class PlanSaveThreads : public PlanStoreFixture {
protected:
    void SetUp() override
    {
        PlanStoreFixture::SetUp();
        setThreadStartFilter(nullptr);
    }
};

// One thread edits the active plan and the user waypoints and asks for saves; the saves run on
// their own threads meanwhile. The last save's file reads back as the last edit.
TEST_F(PlanSaveThreads, SavesRaceEditsAndTheNewestFileHoldsTheLastEdit)
{
    std::thread editor([] {
        for (int i = 0; i < 40; ++i) {
            {
                std::lock_guard<host::Mutex> lock(gPlanMutex);
                freePlanChain(gActivePlanHead);
                const std::string id = std::string("E").append(std::to_string(i));
                gActivePlanHead = gActivePlanTail = makeChain({{id.c_str(), static_cast<float>(i) * 0.1f, 1.0f}});
                gActivePlanWaypoint = gActivePlanHead;
                updatePlanRoute();
            }
            savePlansInBackground();
            auto w = std::make_unique<UserWaypoint>();
            std::snprintf(w->ident, sizeof w->ident, "U%d", i % 5);
            w->latitude = static_cast<float>(i);
            addUserWaypoint(std::move(w));
            saveUserWaypoints();
        }
    });
    editor.join();
    waitForSaves();
    savePlans();  // after every background save: this one is the newest
    resetPlanStore();
    closeFlightPlanFiles();
    initFlightPlanFiles();
    ASSERT_TRUE(loadFlightPlans());
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    EXPECT_EQ(chainIdents(gActivePlanHead), "E39");
}

// Closing waits for the saves that run and refuses later ones; nothing is written through a set
// after it was deleted (AddressSanitizer and ThreadSanitizer watch).
TEST_F(PlanSaveThreads, CloseWaitsForRunningSavesAndRefusesLaterOnes)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gActivePlanHead = gActivePlanTail = makeChain({{"HELD", 1.0f, 1.0f}});
    }
    // Hold the file mutex so the first saves are surely running (waiting for it) at the close.
    gPlanFileMutex.lock();
    for (int i = 0; i < 4; ++i) savePlansInBackground();
    EXPECT_EQ(runningPlanSaves(), 4);
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        closeFlightPlanFiles();
        closed.store(true);
    });
    std::thread late([] {
        for (int i = 0; i < 20; ++i) savePlansInBackground();
    });
    late.join();
    EXPECT_FALSE(closed.load());
    gPlanFileMutex.unlock();
    closer.join();
    EXPECT_EQ(runningPlanSaves(), 0);
    EXPECT_NE(get("Plan.dat") + get("Plan.bak"), "");  // the running saves wrote before the close
    const std::string written = get("Plan.dat") + get("Plan.bak");
    savePlansInBackground();
    savePlans();
    EXPECT_EQ(get("Plan.dat") + get("Plan.bak"), written);
    initFlightPlanFiles();  // for the fixture's own close
}

}  // namespace
