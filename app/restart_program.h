#pragma once
// Starting the system's restart program "\WINDOWS\RESTART.EXE", which reboots the unit.

// Starts it (no command line). What happens then is the host's restart action.
void runRestartProgram();
