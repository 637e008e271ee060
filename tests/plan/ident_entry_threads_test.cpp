// test-label: threads
// Typing in the identifier entry and the waypoint editor on the key-panel thread while the frame
// draws those states and the user waypoint list: every buffer is read and written under
// gPlanMutex (the table under its own mutex), so no torn identifier reaches the screen.
#include "plan_store_fixture.h"

#include "app/menus/menu_tables.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "menus/menu_engine.h"
#include "plan/flight_plan_page.h"
#include "plan/ident_entry.h"
#include "plan/plan_lists.h"
#include "plan/plan_menu_actions.h"
#include "plan/waypoint_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

class IdentEntryThreads : public PlanStoreFixture {};

TEST_F(IdentEntryThreads, TypingRacesTheFrame)
{
    auto picture = host::Picture::makeRgb32(400, 240);
    host::DrawContext dc(picture);
    createGdiResources(dc);
    resetMenuEngine();
    registerMenuTables();
    setCurrentPage(PageId::FlightPlan);
    for (const char* id : {"AAA", "BBB"}) {
        auto w = std::make_unique<UserWaypoint>();
        std::strcpy(w->ident, id);
        addUserWaypoint(std::move(w));
    }
    openIdentEntry(kPlanPagePlanIdentEntry, nullptr);

    std::thread keys([] {
        for (int i = 0; i < 80; ++i) {
            typeCharGroupKey(i % 5, i % 3);
            if (i % 7 == 0) clearEntryChar();
            if (i % 11 == 0) nextEntryChar();
            if (i % 20 == 10) {
                setFlightPlanPageState(kPlanPageUserWaypointCreate);
                stepEditField(1);
                typeCharGroupKey(1, 1);
                setFlightPlanPageState(kPlanPagePlanIdentEntry);
            }
            if (i % 25 == 0) stepUserWaypointCursor(2);
        }
    });
    for (int i = 0; i < 40; ++i) {
        drawIdentEntry(dc, 0, 0, 400, 210);
        drawWaypointEditor(dc, 0, 0, 400, 210);
        drawUserWaypointList(dc, 0, 0, 400, 210);
    }
    keys.join();
    EXPECT_LE(std::strlen(gEntryIdent), 5u);
    deleteGdiResources();
}

}  // namespace
