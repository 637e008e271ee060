#pragma once
// The engine page's state that the state saver keeps in State.dat beside its words
// (settings/engine_state_values.h).

#include <cstdint>

// The time window of the trend graphs (key 19): the EGT graph's span (the new graph's 480 samples
// while there is no page); setTrendSpan applies one to both graphs of the page.
std::int16_t trendSpan();
void setTrendSpan(std::int16_t span);
