// Least form of the import page's state until it is built: its title.
#include "plan/flight_plan_page.h"

void runImportPage(host::DrawContext& dc, int left, int top, int right, int)
{
    drawPlanTitle(dc, left, top, right, L"IMPORT FLIGHT PLAN");
}
