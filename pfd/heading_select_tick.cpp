/*
 * Defines the shared tick of the last heading-select change; 0 means none.
 */
#include "pfd/heading_select_tick.h"

std::atomic<host::Tick> gHeadingSelectTick{0};
