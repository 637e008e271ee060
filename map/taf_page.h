#pragma once
// The TAF page that the details page shows in its place while the map view's detailsShowTaf is 1:
// the selected airport's forecast (its station, or the nearest station's) with its issue and
// validity lines and a table of its change periods. Scrolled by detailsScroll; runs on the UI
// thread and keeps nothing between frames.

namespace host { class DrawContext; }

void drawTafPage(host::DrawContext& dc, int left, int top, int right, int bottom);
