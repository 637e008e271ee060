#include "map/map_cursor.h"

std::atomic<host::Tick> gCursorCandidateBuildTick{0};

void updateMapCursor(host::DrawContext&, float) {}
