#include "map/taf_page.h"

void drawTafPage(host::DrawContext&, int, int, int, int) {}
