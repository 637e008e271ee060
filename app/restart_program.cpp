#include "app/restart_program.h"

#include "host/record.h"

// The host layer's process module (starting programs and the restart action) is not there yet;
// until it is, the request is recorded, which is the restart action's default ("record").
void runRestartProgram() { host::record("restart", "\\WINDOWS\\RESTART.EXE"); }
