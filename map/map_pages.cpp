#include "map/map_pages.h"

void drawObjectDetailsPage(host::DrawContext&, int, int, int, int) {}
void drawSetComPage(host::DrawContext&, int, int, int, int) {}
void drawSetNavPage(host::DrawContext&, int, int, int, int) {}
void drawSelectObjectPage(host::DrawContext&, int, int, int, int) {}
void drawNearestPage(host::DrawContext&, int, int, int, int) {}
