/*
 * Keeps the STATUS window's message list, scroll position and open flag, and draws the list over
 * the whole picture. Open and close flip the shown flag and swap the menus through
 * setStatusWindowMenu. Open also backdates the refresh tick so that the frame rebuilds the list
 * before it draws it. Scroll only moves gStatusScroll; drawing clamps it to the list and returns
 * the messages that fit whole, with their text boxes.
 */
#include "menus/status_window.h"

#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/font.h"
#include "host/memory_order.h"
#include "menus/menu_engine.h"

#include <algorithm>
#include <mutex>
#include <new>

std::atomic<bool> gStatusWindowShown{false};
std::atomic<host::Tick> gLastStatusRefreshTick{0};
std::atomic<int> gStatusScroll{0};

namespace {

// The list (UI thread only).
std::vector<std::wstring> gMessages;

// The "CLOSE" button runs closeStatusWindow; the kMenuEnd item ends the array for the menu engine.
MenuItem gStatusMenu[] = {
    {kMenuButton, L"CLOSE", &closeStatusWindow},
    {kMenuEnd},
};

// Knob 2's default function, so turning the knob scrolls without any key press.
MenuItem gStatusKnobMenu[] = {
    {kMenuKnob2Default, L"SCROLL", &scrollStatusWindow},
    {kMenuEnd},
};

}  // namespace

void addStatusMessage(const wchar_t* text)
{
    // A null pointer is dropped before a std::wstring is built from it.
    if (text) addStatusMessage(std::wstring(text));
}

void addStatusMessage(std::wstring text)
{
    try {
        gMessages.push_back(std::move(text));
    } catch (const std::bad_alloc&) {
        // Out of memory: this line is lost, the earlier ones stay.
    }
}

void clearStatusMessages()
{
    gMessages.clear();
    // clear keeps the capacity; shrink_to_fit also asks to give back the storage.
    gMessages.shrink_to_fit();
}

// Returns by value, so callers get a snapshot that later refreshes do not touch.
std::vector<std::wstring> statusMessages() { return gMessages; }

std::size_t statusMessageCount() { return gMessages.size(); }

int openStatusWindow(int)
{
    gStatusScroll.store(0, kRelaxed);
    // The key handlers run on the key panel's thread while the frame may be drawing the list:
    // the list is rebuilt by the frame, before the first drawing (its refresh tick made stale).
    gLastStatusRefreshTick.store(host::tick() - 10000, kRelaxed);
    // The release store orders the scroll and tick stores before the flag, for readers that load
    // it with acquire.
    gStatusWindowShown.store(true, std::memory_order_release);
    setStatusWindowMenu(true);
    return 0;
}

int closeStatusWindow(int)
{
    gStatusWindowShown.store(false, kRelaxed);
    setStatusWindowMenu(false);
    return 0;
}

int scrollStatusWindow(int code)
{
    // One way moves up one message and stops at 0; the other way counts up without a bound, and
    // drawStatusWindow pulls it back.
    if (code == kKnobStepOneWay) {
        int scroll = gStatusScroll.load(kRelaxed);
        if (scroll > 0) gStatusScroll.store(scroll - 1, kRelaxed);
    } else if (code == kKnobStepOtherWay) {
        gStatusScroll.fetch_add(1, kRelaxed);
    }
    return 1;
}

MenuItem* statusWindowMenu() { return gStatusMenu; }
MenuItem* statusWindowKnobMenu() { return gStatusKnobMenu; }

StatusWindowLines drawStatusWindow(host::DrawContext& dc)
{
    const host::PictureRef& picture = dc.picture();
    // Without a picture, a 400 by 240 area is assumed.
    const int w = picture ? picture->width() : 400;
    const int h = picture ? picture->height() : 240;
    dc.fillArea({0, 0, w, h}, host::AreaOp::Black);

    host::FontRef oldFont = gGdi.fonts[0] ? dc.selectFont(gGdi.fonts[0]) : host::FontRef{};
    const host::Colour oldText = dc.setTextColour(host::rgb(255, 255, 255));
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    host::PenRef oldPen = dc.pen();
    host::BrushRef oldBrush = dc.brush();

    // A scroll position beyond the last message comes back to the last one.
    const int count = static_cast<int>(gMessages.size());
    // Example: with 5 messages a scroll of 9 becomes 4; with none it becomes 0. It is stored back
    // so that the next knob step starts from the clamped value.
    int scroll = std::clamp(gStatusScroll.load(kRelaxed), 0, std::max(count - 1, 0));
    gStatusScroll.store(scroll, kRelaxed);

    const host::Size title = dc.textExtent(L"STATUS");
    // The title's text height is also the line pitch and box height of every message.
    const int t = title.cy;
    if (gGdi.brushes[1]) dc.selectBrush(gGdi.brushes[1]);
    if (gGdi.pens[18]) dc.selectPen(gGdi.pens[18]);
    dc.drawRectangle({0, 0, w, t});
    host::Rect titleBox{0, 0, w, t};
    dc.drawTextInRect(L"STATUS", titleBox, host::dt::kCenter | host::dt::kVCenter | host::dt::kSingleLine | host::dt::kNoPrefix);

    // Draws a triangle from the first three points. Brush 4 marks that more lines lie that way,
    // and brush 3 marks that none do.
    auto mark = [&dc](std::initializer_list<host::Point> points, bool more) {
        if (gGdi.pens[1]) dc.selectPen(gGdi.pens[1]);
        if (const host::BrushRef& b = gGdi.brushes[more ? 4 : 3]) dc.selectBrush(b);
        const host::Point p[3] = {points.begin()[0], points.begin()[1], points.begin()[2]};
        dc.drawPolygon(p);
    };
    mark({{4, t}, {0, t + 9}, {8, t + 9}}, scroll != 0);

    int y = t + 2;
    int index = scroll;
    // first and end both start at scroll, so a list with nothing shown whole has end equal to
    // first.
    StatusWindowLines whole{scroll, scroll, {}};
    bool noting = true;  // out of memory for a box: that line and the ones below count as not shown
    while (index < count) {
        const std::wstring& text = gMessages[static_cast<std::size_t>(index)];
        dc.drawTextAt(10, y, text);
        ++index;
        // A line is counted only if its box ends inside the picture. Example: with h 240 and t 16,
        // a line at y 226 ends at 242, so it is drawn but not counted, and the loop then stops.
        if (noting && y + t <= h) {
            try {
                // The box runs from x 10 to the text's end, cut at the right edge.
                whole.boxes.push_back({10, y, std::min(w, 10 + dc.textExtent(text).cx), y + t});
                whole.end = index;
            } catch (const std::bad_alloc&) {
                // After a failed push, end stays at the last recorded line and later lines are not
                // counted.
                noting = false;
            }
        }
        if (y + t > h - 1) break;
        y += t;
    }
    mark({{4, h}, {0, h - 9}, {8, h - 9}}, index < count);

    dc.selectBrush(oldBrush);
    dc.selectPen(oldPen);
    dc.setBackgroundMode(oldMode);
    dc.setTextColour(oldText);
    if (oldFont) dc.selectFont(oldFont);
    return whole;
}
