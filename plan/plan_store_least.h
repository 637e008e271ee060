#pragma once
// Least form until the plan store is built: the plan store's globals that the route selection and
// the leg navigation read, at their start values (mode PLAN, no active plan, no direct-to).

#include "plan/route.h"

// The route built from the internal flight plan (empty until the plan store fills it).
extern Route gPlanRoute;
