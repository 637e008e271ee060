// The builder tool's code, compiled into the navdb tests.
#include "tools/navdb-build/navdb_build.cpp"
