// Least forms of the flight-plan page's states drawn by the identifier entry, the waypoint
// editor and the lists: each draws its title. Each goes when its state is built.
#include "plan/flight_plan_page.h"

void drawPlanLists(host::DrawContext& dc, int left, int top, int right, int)
{
    const int state = gFlightPlanPageState.load(std::memory_order_relaxed);
    drawPlanTitle(dc, left, top, right,
                  state == kPlanPageLoadList ? L"SELECT FLIGHT PLAN" : state == kPlanPageSaveList ? L"SAVING" : L"EDIT NAME?");
}

void drawIdentEntry(host::DrawContext& dc, int left, int top, int right, int)
{
    drawPlanTitle(dc, left, top, right, L"FLIGHT PLAN SELECTION");
}

void drawIdentMatchList(host::DrawContext& dc, int left, int top, int right, int)
{
    drawPlanTitle(dc, left, top, right, L"FLIGHT PLAN SELECTION (LIST)");
}

void drawWaypointEditor(host::DrawContext& dc, int left, int top, int right, int)
{
    drawPlanTitle(dc, left, top, right, L"CREATE WAYPOINT");
}

void drawUserWaypointList(host::DrawContext& dc, int left, int top, int right, int)
{
    drawPlanTitle(dc, left, top, right, L"USER WAYPOINTS");
}

void drawPlanNameEditor(host::DrawContext& dc, int left, int top, int right, int)
{
    drawPlanTitle(dc, left, top, right, L"EDIT NAME");
}
