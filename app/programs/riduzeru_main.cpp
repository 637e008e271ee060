#include "app/program_entry.h"

// The display application's entry, called by the host layer once its options are read: the
// program takes no arguments.
int programMain() { return WinMain(0, 0, L"", 1); }
