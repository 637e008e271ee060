#pragma once
// The map subsystem's full-screen pages, as the frame routine calls them: the object details page
// (map/object_details_page.h), the SELECT OBJECT AT CURSOR page (map/selection_panel.h), the
// nearest lists (map/nearest_lists.h), and the SET COM and SET NAV pages (map/frequency_lists.h;
// they do not use the bottom edge).

namespace host { class DrawContext; }

void drawObjectDetailsPage(host::DrawContext& dc, int left, int top, int right, int bottom);
void drawSetComPage(host::DrawContext& dc, int left, int top, int right, int bottom);
void drawSetNavPage(host::DrawContext& dc, int left, int top, int right, int bottom);
void drawSelectObjectPage(host::DrawContext& dc, int left, int top, int right, int bottom);
void drawNearestPage(host::DrawContext& dc, int left, int top, int right, int bottom);
