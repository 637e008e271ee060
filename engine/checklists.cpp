#include "engine/checklists.h"

void loadChecklists() {}
void freeChecklists() {}
void drawChecklistPage(host::DrawContext&, int, int, int, int) {}
