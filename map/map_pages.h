#pragma once
// The map subsystem's full-screen pages. Not built yet: each draws nothing.

namespace host { class DrawContext; }

void drawObjectDetailsPage(host::DrawContext& dc, int left, int top, int right, int bottom);
void drawSetComPage(host::DrawContext& dc, int left, int top, int right, int bottom);
void drawSetNavPage(host::DrawContext& dc, int left, int top, int right, int bottom);
void drawSelectObjectPage(host::DrawContext& dc, int left, int top, int right, int bottom);
void drawNearestPage(host::DrawContext& dc, int left, int top, int right, int bottom);
