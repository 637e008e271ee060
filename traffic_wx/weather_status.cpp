// The weather receiver's status messages (types 0, 1, 2 and 4), the writer's turn and the software
// upload. Least form: the parsers accept and keep nothing, the writer sends nothing.
#include "traffic_wx/weather.h"

void Weather::beginStatus(std::uint8_t) {}
void Weather::feedStatus(std::uint8_t, const std::uint8_t*, std::size_t) {}
void Weather::endStatus(std::uint8_t) {}
void Weather::writerTurn() {}
void Weather::writeStatusFrame() {}
void Weather::writeRequestFrame() {}
void Weather::uploadStep() {}
void Weather::startUpload() {}
void Weather::cancelUpload() {}
