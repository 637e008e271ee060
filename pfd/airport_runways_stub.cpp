#include "pfd/airport_runways.h"

// Stand-in until the runway drawing lands (delete at merge): draws nothing, so the airport layer
// draws its own symbol.
int drawAirportRunways(host::DrawContext&, const AirportRecord*, float) { return 0; }
