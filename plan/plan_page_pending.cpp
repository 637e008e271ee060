#include "plan/plan_page_pending.h"

#include "plan/flight_plan_page.h"

// Least forms: the direct-to and the insertion change nothing, the import page has no state.
void beginDirectTo(const PlanWaypoint&) {}
int insertIdentMatch() { return 0; }
void resetImportPage() {}
