#include "map/map_hsi.h"

void drawMapHsi(host::DrawContext&, float) {}
void drawVerticalDeviationScale(host::DrawContext&) {}
void drawBearingPointers(host::DrawContext&) {}
void drawGpsCoursePointer(host::DrawContext&) {}
