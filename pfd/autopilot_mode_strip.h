#pragma once
// The autopilot and navigation annunciators of the flight display: a single column of boxes at the
// upper left of the attitude area (also drawn over the map pages' inset), or two strips (lateral
// at the left, vertical against the altitude tape) in active and armed columns; the box drawing
// they share; and the clock under them.
//
// Drawn on the UI thread only; the words read are atomics written by the key, link and sensor
// threads (a value may be one frame old). The advised runway's name is read under its mutex.

#include "base/page_id.h"
#include "host/geometry.h"
#include "host/time.h"

#include <array>
#include <atomic>
#include <vector>

namespace host { class DrawContext; }
struct AttitudeGeometry;
struct AltitudeBox;

// Where the single column stands: its top-left corner, the right edge its common width stays
// within, and readouts of the page it keeps clear of: from the first entry that would meet one of
// keepClear, the rest of the column stands at stepLeft; an entry that would meet one of passBelow
// goes on under it, and the rest of the column after it, in font fontUnder at pitchUnder rows
// (above, font 8 at 12 rows, 15 after the autopilot box).
struct AutopilotStripBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    std::array<host::Rect, 4> keepClear{};
    int stepLeft = 0;
    std::array<host::Rect, 2> passBelow{};
    int fontUnder = 8;
    int pitchUnder = 12;
};

// Right edge of the widest box of the single column drawn last (0: none yet).
extern std::atomic<int> gStripRight;
// Set by the angle-of-attack display to keep the single column off the screen.
extern std::atomic<int> gAnnunciatorsHidden;
// The rectangle the vertical strip's boxes covered when it was last drawn, and on which page
// (empty: no box); the vertical speed scale keeps its labels clear of it. UI thread only.
struct StripCover {
    PageId page{};
    host::Rect box{};
};
extern StripCover gVerticalStripCover;

// The frame's call for the flight-display pages (two strips or the single column).
void drawAutopilotAnnunciators(host::DrawContext& dc, const AttitudeGeometry& g, const AltitudeBox& ab);
// The single column with its top-left corner at (box.left, box.top); returns the row under the
// lowest box or text it drew (box.top when it drew none).
int drawAutopilotModeStrip(host::DrawContext& dc, const AutopilotStripBox& box);
// Where a strip stands beside the page's readouts: a row that would meet one of passBelow goes on
// under it with the rows after it; the boxes are drawn in `font` of the drawing table.
struct StripPlace {
    std::vector<host::Rect> passBelow;
    int font = 0;
};
// The two strips: lateral from (x, y), returning the boxes (and demo text) it drew; vertical
// right-aligned against `right` from `top`.
std::vector<host::Rect> drawLateralModeStrip(host::DrawContext& dc, int x, int y, const StripPlace& place = {});
void drawVerticalModeStrip(host::DrawContext& dc, int right, int top, const StripPlace& place = {});

// A box around the text: text width + 4 (+ 4 more when raised), at least minWidth; widthMemory is
// raised to the box's width. White text on brushes 3 and 21, black otherwise. Returns the box.
host::Rect drawAnnunciatorBox(host::DrawContext& dc, const wchar_t* text, int x, int y, int minWidth, int& widthMemory,
                              int brush, bool raised);
// The same box ending at x.
host::Rect drawAnnunciatorBoxRight(host::DrawContext& dc, const wchar_t* text, int x, int y, int minWidth,
                                   int& widthMemory, int brush, bool raised);
// A flat box of the given width with the text centred in it.
host::Rect drawAnnunciatorBoxCentred(host::DrawContext& dc, const wchar_t* text, int x, int y, int width,
                                     int& widthMemory, int brush);
// Two-pixel bevel: light upper-left and dark lower-right lines (swapped when sunken).
void drawBevel(host::DrawContext& dc, const host::Rect& r, bool sunken);
// right = max(right, minimumRight); widest = max(widest, right).
void widenStripColumn(int minimumRight, int& right, int& widest);

// The local time under the annunciators.
void drawClock(host::DrawContext& dc, const AttitudeGeometry& g);

// The highlight rule: a mode the system changed itself (tick less than 5000 ms ago) is drawn
// inverted while the blink phase is on.
bool isAnnunciatorHighlighted(host::Tick changeTick, host::Tick now, bool blinkOn);
