/*
 * Defines the shared ARINC navigator-mode atomics, each starting at zero.
 */
#include "io/arinc_nav_mode.h"

std::atomic<int> gArincNavMode{0};
std::atomic<host::Tick> gArincNavModeTick{0};
std::atomic<int> gArincLabel075Flag{0};
std::atomic<int> gArincLabel075Fresh{0};
