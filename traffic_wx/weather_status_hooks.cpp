// The weather receiver's status messages (types 0, 1, 2 and 4) and the writer's turn. Least form:
// the parsers accept and keep nothing, the writer sends nothing.
#include "traffic_wx/weather.h"

void Weather::beginStatus(std::uint8_t) {}
void Weather::feedStatus(std::uint8_t, const std::uint8_t*, std::size_t) {}
void Weather::endStatus(std::uint8_t) {}
void Weather::writerTurn() {}
