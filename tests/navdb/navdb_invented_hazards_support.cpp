// The builder tool's invented obstacles and airspaces, compiled into the navdb tests.
#include "tools/navdb-build/invented_hazards.cpp"
