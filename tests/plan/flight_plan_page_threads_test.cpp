// test-label: threads
// The flight-plan page's key handlers on the key-panel thread against plans arriving from another
// display and the frame's rebuild and drawing: gPlanMutex comes before the menu engine's mutex on
// both sides, so neither deadlocks nor leaves the window pointing at freed nodes.
#include "plan_store_fixture.h"

#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/picture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class FlightPlanPageThreads : public PlanStoreFixture {};

TEST_F(FlightPlanPageThreads, KeysRaceReplacedPlansAndRebuilds)
{
    auto picture = host::Picture::makeRgb32(400, 240);
    host::DrawContext dc(picture);
    createGdiResources(dc);
    setCurrentPage(PageId::FlightPlan);
    gFlightPlanPageState.store(kPlanPageLegs);
    gPlanViewChoice.store(1);
    rebuildActiveLegsLocked();

    std::thread keys([] {
        for (int i = 0; i < 60; ++i) {
            {
                std::lock_guard<host::Mutex> lock(gPlanMutex);
                gIdentMatch.setIdent("KEY");
                gIdentMatch.valid = 1;
            }
            gFlightPlanPageState.store(kPlanPagePlanIdentEntry);
            insertIdentMatch();
            moveLegsCursor(i % 3 == 0 ? 1 : 2);
            if (i % 4 == 0) deleteLegWaypoint();
            if (i % 10 == 0) {
                directModeKey();
                directModeKey();
            }
            if (i % 15 == 0) reversePlan();
        }
    });
    for (int i = 0; i < 60; ++i) {
        replaceFlightPlan(1, makeChain({{"ORG", 1, 1}, {"AAA", 2, 2}, {"BBB", 3, 3}}), nullptr, nullptr, nullptr, 0);
        rebuildActiveLegsLocked();
        drawFlightPlanPages(dc, 0, 0, 400, 240);
    }
    keys.join();
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        int n = 0;
        for (const PlanWaypoint* node = gActivePlanHead; node; node = node->next) ++n;
        EXPECT_GE(n, 0);
        EXPECT_EQ(gActivePlanTail, planChainTail(gActivePlanHead));
    }
    gFlightPlanPageState.store(0);
    gPlanViewChoice.store(0);
    deleteGdiResources();
}

}  // namespace
