#pragma once
// The soft-key bar: the last thing drawn into the back buffer each frame. The labels of the five
// soft keys along the bottom edge (key centres at width / 2 - 104, - 52, 0, + 52, + 104), the knob
// functions in the two bottom corners, the hints while the keys are hidden, and the pop-up that
// names the screen layout for 2 s after a page change. Before drawing it runs the menu engine's
// time-based step (long knob pushes, the key time-out). All state is guarded by the menu engine
// mutex.
#include "menus/menu_item.h"

#include <atomic>

namespace host { class DrawContext; }

void initSoftKeyBar(int width, int bottom);
void shutdownSoftKeyBar();
void drawSoftKeyBar(host::DrawContext& dc);

// The screen-layout name of a page ("PFD", "MAP/HSI", ...), or nullptr.
const wchar_t* getLayoutName(int page);

// The common key width starts again from 0 (the keys are being shown).
void resetSoftKeyWidth();
// A page-key press refused by the PFD lock: the "PFD LOCK is ON" pop-up.
void startPfdLockPopup();
// The layout pop-up stands in the top-left corner, unless the page drawn in this frame holds a
// readout there and names another place for it (the pop-up's top-left corner): the flight
// displays below their speed box, the engine page beside its fixed columns, the engine half of
// MAP/ENG in two free boxes of its strip, the map pages under their waypoint line and annunciator
// column, the power-up page under its last line. The place holds for
// the frame's pop-up only; the next frame's page names it again. A page whose place has room for
// the short names only also names a second place: a pop-up whose box is wider than `room` pixels
// ("PFD LOCK is ON") stands there.
void placeLayoutPopup(int x, int y);
void placeLayoutPopup(int x, int y, int room, int wideX, int wideY);

// The key centres and the common key width (for tests and the pages that place pop-ups).
int softKeyCentre(int key);  // key 0..4
int softKeyWidth();

// For the overlays drawn with the bar (the fuel entry), called only from the bar's drawing (the
// menu engine mutex held): the bar's bottom line and the screen width, the shared knob-box width
// (raised to text width + 4, capped at 50; the new width is returned) and the bar's recorded
// topmost edge (lowered to `top`).
int softKeyBarBottom();
int softKeyBarScreenWidth();
int growSoftKeyBoxWidth(int textWidth);
void lowerSoftKeyBarTop(int top);

// How high the bar reached in the last frame: barBottom when nothing was drawn there, else the
// top - 2. Other pages keep their pop-ups above these.
extern std::atomic<int> softKeyTop;
// The map's name of the same word.
inline std::atomic<int>& gSoftKeyBarTop = softKeyTop;
extern std::atomic<int> knob1LabelTop;
extern std::atomic<int> knob2LabelTop;
// The alarm manager's new-alarm word (engine/alarm_manager.h): the "MSG" key; 0 at start.
extern std::atomic<int> gNewAlarm;
