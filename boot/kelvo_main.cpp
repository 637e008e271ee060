#include "boot/boot_window.h"

// The boot program's entry, called by the host layer once its options are read.
int programMain() { return kelvo::WinMain(0, 0, L"", 1); }
