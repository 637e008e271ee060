/*
 * Runs the knob-driven fuel quantity entry. It has a closed state, a four-row list (OK, previous
 * quantity, full quantity, ADJ), an adjusting state that steps the remaining fuel, and an optional
 * added-fuel state. fuelKnob is the input entry point: it detects fast repeated turns, dispatches
 * the code to list, adjust or added handling, and returns 2 while a value is being edited and 1
 * otherwise. Committing a quantity records it for demo capture, marks the link and requests a
 * save. The draw functions stack boxes of rows above the soft-key bar, and
 * registerFuelEntryServices hooks the overlay into the menu services.
 */
#include "engine/fuel_entry.h"

#include "base/demo_mode.h"
#include "base/gdi_resources.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "dulink/logbook.h"
#include "engine/fuel_power.h"
#include "engine/gauge_text.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "host/time.h"
#include "menus/menu_services.h"
#include "menus/soft_key_bar.h"
#include "settings/state_saver.h"

#include <algorithm>
#include <iterator>
#include <string>

// The selected list row, 0 to 3, in the drawn order OK, previous, full, ADJ.
std::atomic<int> gFuelEntryCursor{0};
// The fuel added in tenths, edited after a commit while the prompt setting is on.
std::atomic<std::int32_t> gFuelAddedTenths{0};
// Fast-step timing: the tick of the last knob event, its direction index, and how many quick
// same-direction events have followed in a row.
std::atomic<std::uint32_t> gFuelKnobLastTick{0};
std::atomic<int> gFuelKnobLastDirection{0};
std::atomic<int> gFuelKnobFastCount{0};

namespace {

// Boxes for this knob are drawn from the left edge; any other knob's boxes are mirrored from the
// right edge.
constexpr int kLeftKnob = 5;
// The state key and link dirty bit used to publish a new fuel remaining value.
constexpr StateKey kFuelRemainingKey = 11;
constexpr unsigned kLinkFuelBit = 0x400;
// Events closer together than this many milliseconds, in the same direction, count toward fast
// stepping.
constexpr std::uint32_t kFastStepMs = 75;

// A quantity is set: ask for the amount added or close; record, mark and save.
void commit()
{
    // The added amount restarts at zero each time the prompt opens.
    if (gPromptForFuelAdded.load(kRelaxed) != 0) {
        gFuelAddedTenths.store(0, kRelaxed);
        gFuelEntryMode.store(kFuelEntryAdded);
    } else {
        gFuelEntryMode.store(kFuelEntryClosed);
    }
    StateSaver* saver = gStateSaver;
    if (saver && gDemoRecording.load(kRelaxed) != 0) saver->recordValue(kFuelRemainingKey);
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markDirty(kLinkFuelBit);
    if (saver) {
        saver->requestSaveNow();
        saver->markDirty();
    }
}

// Handles a push or exit (codes 3 and 4) in the current mode. From the list, row 1 restores the
// previous quantity, row 2 fills to maximum and makes that the new previous quantity, row 3 enters
// adjusting, and row 0 only closes.
void pushOrExit(int mode)
{
    switch (mode) {
    case kFuelEntryList:
        switch (gFuelEntryCursor.load(kRelaxed)) {
        case 1:
            setFuelRemaining(static_cast<float>(gFuelPreviousTenths.load(kRelaxed)) / 10.0f);
            commit();
            break;
        case 2: {
            const int full = gMaxFuelTenths.load(kRelaxed);
            setFuelRemaining(static_cast<float>(full) / 10.0f);
            gFuelPreviousTenths.store(full, kRelaxed);
            commit();
            break;
        }
        case 3: gFuelEntryMode.store(kFuelEntryAdjusting); break;
        default: gFuelEntryMode.store(kFuelEntryClosed); break;
        }
        break;
    case kFuelEntryAdjusting:
        // Rounds the adjusted amount to tenths for the previous value: 23.46 becomes 234.6 + 0.5,
        // stored as 235.
        gFuelPreviousTenths.store(static_cast<int>(getFuelRemainingForEntry() * 10.0f + 0.5f), kRelaxed);
        commit();
        break;
    case kFuelEntryAdded: {
        // Closes first, then logs the amount in tenths only when it is positive and demo mode is
        // off.
        gFuelEntryMode.store(kFuelEntryClosed);
        const std::int32_t added = gFuelAddedTenths.load(kRelaxed);
        if (added > 0 && gDemoMode.load(kRelaxed) == 0) {
            if (Logbook* logbook = gLogbook) logbook->addFuel(static_cast<unsigned>(added));
        }
        break;
    }
    default: break;
    }
}

// Code 1 raises the amount by 0.1, or by 1.0 when fast. Code 2 lowers it by the same step but
// never below zero: 0.6 lowered fast becomes 0.5, and 0.05 becomes 0.
void adjustRemaining(int code, bool fast)
{
    const float remaining = getFuelRemainingForEntry();
    if (code == 1) {
        setFuelRemaining(remaining + (fast ? 1.0f : 0.1f));
    } else if (code == 2) {
        if (fast && remaining >= 1.0f) setFuelRemaining(remaining - 1.0f);
        else if (remaining >= 0.1f) setFuelRemaining(remaining - 0.1f);
        else setFuelRemaining(0.0f);
    }
}

// The same stepping in whole tenths: 10 per fast step and 1 otherwise, with zero as the floor.
void adjustAdded(int code, bool fast)
{
    const std::int32_t added = gFuelAddedTenths.load(kRelaxed);
    if (code == 1) {
        gFuelAddedTenths.store(added + (fast ? 10 : 1), kRelaxed);
    } else if (code == 2) {
        if (fast && added >= 10) gFuelAddedTenths.store(added - 10, kRelaxed);
        else if (added >= 1) gFuelAddedTenths.store(added - 1, kRelaxed);
        else gFuelAddedTenths.store(0, kRelaxed);
    }
}

// Code 1 moves to the next row and code 2 to the previous one, clamped to rows 0 to 3; other codes
// leave the cursor.
void moveCursor(int code)
{
    const int cursor = gFuelEntryCursor.load(kRelaxed);
    if (code == 1) gFuelEntryCursor.store(std::min(cursor + 1, 3), kRelaxed);
    else if (code == 2) gFuelEntryCursor.store(std::max(cursor - 1, 0), kRelaxed);
}

// ---- Drawing

constexpr host::Colour kFuelEntryWhite = host::rgb(255, 255, 255);

// The box's horizontal extent for the knob: the list at w .. 2(w + 1), the value box next to it at
// 2w .. 3w + 2; for the right knob the same distances from the right screen edge.
struct BoxSpan {
    int left;
    int right;
    bool leftKnob;
};

// Example with w = 40: the left knob's list spans 40 to 82 and its value box 80 to 122; the right
// knob uses the same distances measured from the screen width.
BoxSpan listSpan(int knob, int w)
{
    if (knob == kLeftKnob) return {w, 2 * (w + 1), true};
    const int screen = softKeyBarScreenWidth();
    return {screen - 2 * (w + 1), screen - w, false};
}

BoxSpan valueSpan(int knob, int w)
{
    if (knob == kLeftKnob) return {2 * w, 3 * w + 2, true};
    const int screen = softKeyBarScreenWidth();
    return {screen - (3 * w + 2), screen - 2 * w, false};
}

// Skips a missing brush or an empty rectangle.
void fillBox(host::DrawContext& dc, const host::Rect& r, int brush)
{
    if (gGdi.brushes[brush] && !r.empty()) dc.fillWithBrush(r, gGdi.brushes[brush]);
}

void frameRow(host::DrawContext& dc, const host::Rect& r)
{
    // Restores the previous pen and brush only when the selection returned one.
    const host::PenRef oldPen = dc.selectPen(gGdi.pens[1]);
    const host::BrushRef oldBrush = dc.selectBrush(gGdi.brushes[2]);
    dc.drawRectangle(r);
    if (oldPen) dc.selectPen(oldPen);
    if (oldBrush) dc.selectBrush(oldBrush);
}

// Rows of text stacked upward from the soft-key bar in a two-brush box; `framed` is the row framed
// (-1 none). Raises the shared width with every row first, so all boxes of a frame line up.
template <class SpanOf>
void drawRows(host::DrawContext& dc, int knob, const std::wstring* rows, int count, int framed, SpanOf spanOf)
{
    const host::FontRef oldFont = dc.selectFont(gGdi.fonts[0]);
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const host::Colour oldColour = dc.setTextColour(kFuelEntryWhite);
    int w = 0;
    int lineHeight = 0;
    for (int i = 0; i < count; ++i) {
        const host::Size s = dc.textExtent(rows[i]);
        // w keeps the return of the last call, made after every row has been offered to the shared
        // width.
        w = growSoftKeyBoxWidth(s.cx);
        lineHeight = std::max(lineHeight, s.cy);
    }
    // Adds one pixel of spacing to the tallest row.
    lineHeight += 1;
    const int barBottom = softKeyBarBottom();
    const BoxSpan span = spanOf(knob, w);
    // Each row takes lineHeight + 1. Example: rows 15 high become 16, each taking 17, so four rows
    // with the bar bottom at 200 put the top at 200 - 68 - 1 = 131.
    const int top = barBottom - (lineHeight + 1) * count - 1;
    // The brush 3 box reaches one pixel below the bar bottom. The brush 1 fill starts 2 pixels
    // lower and leaves a 2-pixel edge on the side that faces away from the box's screen edge.
    fillBox(dc, {span.left, top, span.right, barBottom + 1}, 3);
    const int innerLeft = span.leftKnob ? span.left : span.left + 2;
    const int innerRight = span.leftKnob ? span.right - 2 : span.right;
    fillBox(dc, {innerLeft, top + 2, innerRight, barBottom + 1}, 1);
    int y = top + 2;
    for (int i = 0; i < count; ++i) {
        if (i == framed) frameRow(dc, {innerLeft, y, innerRight, y + lineHeight});
        const int width = dc.textExtent(rows[i]).cx;
        // Text is left-aligned for the left knob and right-aligned for the other.
        dc.drawTextAt(span.leftKnob ? innerLeft + 2 : innerRight - 2 - width, y, rows[i]);
        y += lineHeight + 1;
    }
    lowerSoftKeyBarTop(top);
    dc.setTextColour(oldColour);
    dc.setBackgroundMode(oldMode);
    if (oldFont) dc.selectFont(oldFont);
}

// Formats tenths with one decimal: 235 becomes 23.5.
std::wstring tenthsText(std::int32_t tenths)
{
    wchar_t buffer[32];
    writeGaugeText(buffer, std::size(buffer), L"%.1f", static_cast<double>(tenths) / 10.0);
    return buffer;
}

// The overlay always draws the list for the left knob, then adds the value box or the added box
// according to the mode.
void drawOverlay(host::DrawContext& dc, int overlay)
{
    drawFuelEntryKeys(dc, kLeftKnob, gFuelEntryCursor.load(kRelaxed));
    if (overlay == kFuelEntryAdjusting) drawFuelEntryValue(dc, kLeftKnob);
    else if (overlay == kFuelEntryAdded) drawFuelEntryTotal(dc, kLeftKnob);
}

}  // namespace

int fuelKnob(int code)
{
    const host::Tick now = host::tick();
    // Code 1 maps to direction 0 and code 2 to direction 1; every other code shares 2. The third
    // quick repeat in the same direction makes the count 3 and turns on fast steps, and any slow
    // or reversed event resets the count.
    const int direction = code == 1 ? 0 : code == 2 ? 1 : 2;
    bool fast = false;
    if (host::ageMs(now, gFuelKnobLastTick.load(kRelaxed)) < kFastStepMs &&
        direction == gFuelKnobLastDirection.load(kRelaxed)) {
        const int count = gFuelKnobFastCount.load(kRelaxed) + 1;
        gFuelKnobFastCount.store(count, kRelaxed);
        fast = count >= 3;
    } else {
        gFuelKnobFastCount.store(0, kRelaxed);
    }

    int mode = gFuelEntryMode.load();
    // While closed, code 3 is ignored. Any other code opens the list at OK and then applies
    // itself, so code 1 lands on row 1 and code 4 stays on row 0.
    if (mode == kFuelEntryClosed) {
        if (code != 3) {
            gFuelEntryMode.store(kFuelEntryList);
            gFuelEntryCursor.store(0, kRelaxed);
            moveCursor(code);
        }
    } else if (code == 3 || code == 4) {
        pushOrExit(mode);
    } else if (mode == kFuelEntryAdjusting) {
        adjustRemaining(code, fast);
    } else if (mode == kFuelEntryAdded) {
        adjustAdded(code, fast);
    } else {
        moveCursor(code);
    }

    // Timing is stored after handling so the next event is compared against this one.
    gFuelKnobLastTick.store(now, kRelaxed);
    gFuelKnobLastDirection.store(direction, kRelaxed);
    mode = gFuelEntryMode.load();
    return mode == kFuelEntryAdjusting || mode == kFuelEntryAdded ? 2 : 1;
}

// The list stays drawn while adjusting, with the cursor row framed; the added state shows only an
// ADDED label.
void drawFuelEntryKeys(host::DrawContext& dc, int knob, int cursor)
{
    const int mode = gFuelEntryMode.load();
    if (mode == kFuelEntryList || mode == kFuelEntryAdjusting) {
        const std::wstring rows[4] = {L"OK", tenthsText(gFuelPreviousTenths.load(kRelaxed)),
                                      tenthsText(gMaxFuelTenths.load(kRelaxed)), L"ADJ"};
        drawRows(dc, knob, rows, 4, cursor, listSpan);
    } else if (mode == kFuelEntryAdded) {
        const std::wstring rows[1] = {L"ADDED"};
        drawRows(dc, knob, rows, 1, -1, listSpan);
    }
}

void drawFuelEntryValue(host::DrawContext& dc, int knob)
{
    // Draws the live remaining value only while adjusting.
    if (gFuelEntryMode.load() != kFuelEntryAdjusting) return;
    wchar_t buffer[32];
    writeGaugeText(buffer, std::size(buffer), L"%.1f", static_cast<double>(getFuelRemainingForEntry()));
    const std::wstring rows[1] = {buffer};
    drawRows(dc, knob, rows, 1, 0, valueSpan);
}

void drawFuelEntryTotal(host::DrawContext& dc, int knob)
{
    if (gFuelEntryMode.load() != kFuelEntryAdded) return;
    // A negative total shows as 0.0; 235 tenths prints as 23.5.
    const auto added = static_cast<unsigned>(std::max<std::int32_t>(gFuelAddedTenths.load(kRelaxed), 0));
    wchar_t buffer[32];
    writeGaugeText(buffer, std::size(buffer), L"%u.%u", added / 10u, added % 10u);
    const std::wstring rows[1] = {buffer};
    drawRows(dc, knob, rows, 1, 0, valueSpan);
}

void registerFuelEntryServices() { gMenuServices.drawFuelEntryOverlay = &drawOverlay; }

// Returns every entry variable to its starting state: closed, cursor 0, nothing added and cleared
// knob timing.
void resetFuelEntry()
{
    gFuelEntryMode.store(kFuelEntryClosed);
    gFuelEntryCursor.store(0, kRelaxed);
    gFuelAddedTenths.store(0, kRelaxed);
    gFuelKnobLastTick.store(0, kRelaxed);
    gFuelKnobLastDirection.store(0, kRelaxed);
    gFuelKnobFastCount.store(0, kRelaxed);
}
