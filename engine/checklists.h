#pragma once
// Checklists as the start-up, the shut-down and the frame use them. Not built yet: none loaded.

namespace host { class DrawContext; }

void loadChecklists();
void freeChecklists();
void drawChecklistPage(host::DrawContext& dc, int left, int top, int right, int bottom);
