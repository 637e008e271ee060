#pragma once
// The STATUS window: a full-screen list of text lines in which the unit's components report what
// is wrong or worth knowing. The list is rebuilt from scratch on every refresh
// (refreshStatusMessages, app/paint_frame.h): each reporting component appends its current lines
// with addStatusMessage. The pilot opens the window with "STATUS", scrolls it with knob 2
// ("SCROLL") and closes it with "CLOSE".
//
// Threads: the list is built and drawn only on the UI thread (refresh, draw, clear); the key
// handlers (open, close, scroll) run on the key panel's thread and change only the scroll
// position, the open flag and the menus (under the menu engine's mutex).

#include "host/geometry.h"
#include "host/time.h"
#include "menus/menu_item.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace host { class DrawContext; }

// Set while the window is shown (the soft-key bar then installs no alert ACK menu).
extern std::atomic<bool> gStatusWindowShown;
// Tick of the last refresh of the message list.
extern std::atomic<host::Tick> gLastStatusRefreshTick;
// Index of the first message shown (0 the top); pulled back to the last message when drawn.
extern std::atomic<int> gStatusScroll;

// Appends one line at the end of the list. A null text is ignored. UI thread only.
void addStatusMessage(const wchar_t* text);
void addStatusMessage(std::wstring text);
// Empties the list (also at shut-down).
void clearStatusMessages();
// The lines now in the list (for tests).
std::vector<std::wstring> statusMessages();
// How many lines the list holds now.
std::size_t statusMessageCount();

// "STATUS": scroll to the top, show the window with "CLOSE" and the "SCROLL" knob; the frame
// rebuilds the list before it first draws it. Returns 0.
int openStatusWindow(int = 0);
// "CLOSE": hides the window and puts back the menus that were up when it opened. Returns 0.
int closeStatusWindow(int = 0);
// "SCROLL" (knob-2 default): 1 one message up (not above the first), 2 one down (clamped when
// drawn). Returns 1.
int scrollStatusWindow(int code);

// The window's menus, for the menu engine: "CLOSE"; "SCROLL".
MenuItem* statusWindowMenu();
MenuItem* statusWindowKnobMenu();

// The messages a drawing of the window showed whole: first .. end - 1 (none when end is first),
// each with the box its text stands in (boxes[i - first] for message i), so that the frame can
// tell whether something drawn after the window covered it.
struct StatusWindowLines {
    int first = 0;
    int end = 0;
    std::vector<host::Rect> boxes;
};

// Draws the window over the whole picture: title, up mark, the lines from gStatusScroll on,
// down mark. Returns the messages drawn whole (a last line cut by the bottom edge is not one).
StatusWindowLines drawStatusWindow(host::DrawContext& dc);
