#pragma once
// The grid minimum off-route altitude at the present position, as the flight display's altitude
// tape colours it. Not built yet: no table is read, so there is never a value.

#include <cstdint>

// True and the altitude in feet of the grid cell under the present position; false and 0 when
// no table has a value (always, for now).
bool gridMoraAtPresentPosition(std::int32_t& feet);
