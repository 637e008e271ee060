#pragma once
// The HSI on the map page. Not built yet: nothing is drawn.


namespace host { class DrawContext; }

void drawMapHsi(host::DrawContext& dc, float rotation);
void drawVerticalDeviationScale(host::DrawContext& dc);
void drawBearingPointers(host::DrawContext& dc);
void drawGpsCoursePointer(host::DrawContext& dc);
