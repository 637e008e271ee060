// Least form until the plan store is built.
#include "plan/plan_store_least.h"

Route gPlanRoute;
