/*
 * Only records the call through traceCall; no built-in areas are created.
 */
#include "map/built_in_airspaces.h"

#include "app/test_hooks.h"

void createBuiltInAirspaces() { traceCall("createBuiltInAirspaces"); }
