#pragma once
// When the HDG knob last changed the selected heading (0: not recently). The heading and map boxes
// blink for 2000 ms after a change and then clear it. Nothing sets it yet.

#include "host/time.h"

#include <atomic>

extern std::atomic<host::Tick> gHeadingSelectTick;
