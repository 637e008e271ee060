// The dump tool's code, compiled into the navdb tests.
#include "tools/navdb-dump/navdb_dump.cpp"
