/*
 * Empty SET COM and SET NAV page drawers: both draw nothing.
 */
#include "map/map_pages.h"

void drawSetComPage(host::DrawContext&, int, int, int, int) {}
void drawSetNavPage(host::DrawContext&, int, int, int, int) {}
