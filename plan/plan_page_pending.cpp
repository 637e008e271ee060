#include "plan/plan_page_pending.h"

PlanWaypoint* gLegsCursor = nullptr;
void refreshFlightPlanKeys() {}
void beginDirectTo(const PlanWaypoint&) {}
void insertIdentMatch() {}
void resetImportPage() {}
