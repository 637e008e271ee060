#pragma once
// The TAF page that the details page shows in its place. Not built yet: draws nothing.

namespace host { class DrawContext; }

void drawTafPage(host::DrawContext& dc, int left, int top, int right, int bottom);
