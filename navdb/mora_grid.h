#pragma once
// The grid minimum off-route altitude of the one-degree cell under the aircraft. Not built yet:
// neither the database's table nor the built-in grid has a value.

#include <cstdint>

// True and the grid MORA in feet at the present position; false and 0 when no table has a value.
bool gridMoraAtPresentPosition(std::int32_t& feet);
