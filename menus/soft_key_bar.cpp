// unity: alone (its file-local names clash with its neighbours')
#include "menus/soft_key_bar.h"

#include "app/menus/main_menu.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "menus/status_window.h"

#include "host/draw_context.h"
#include "host/format.h"
#include "host/shown_key_labels.h"
#include "host/time.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Published tops of the drawn key boxes and of the two knob columns, rewritten by drawSoftKeyBar
// each frame; 239 equals the default barBottom, the value published when nothing is drawn.
std::atomic<int> softKeyTop{239};
std::atomic<int> knob1LabelTop{239};
std::atomic<int> knob2LabelTop{239};
// When non-zero, the hidden bar draws a "MSG" hint over key 4 on every page except the upgrade
// console.
std::atomic<int> gNewAlarm{0};

namespace {

MenuEngine& E = gMenuEngine;

// Cap on the shared key width; a word wider than this switches to the narrow font.
constexpr int kMaxKeyWidth = 50;
constexpr int kNarrowFont = 2;  // for a word too wide for a key in font 0
constexpr host::Colour kWhite = host::rgb(255, 255, 255);
constexpr host::Colour kBlack = host::rgb(0, 0, 0);
constexpr host::Colour kGrey = host::rgb(102, 102, 102);

// The defaults match initSoftKeyBar for a 400-pixel screen: 200 - 104 + 52 * i gives 96, 148, 200,
// 252 and 304.
int keyCentres[5] = {96, 148, 200, 252, 304};
int screenWidth = 400;
int barBottom = 239;
// One width for every key box and knob column. It only grows, through growKeyWidth, and it carries
// over from frame to frame; only resetSoftKeyWidth and initSoftKeyBar set it back to 0.
int keyWidth = 0;
// Highest top of the key boxes drawn this frame; each frame starts it at barBottom.
int boxesTop = 239;
int knob1ColumnTop = 239;
int knob2ColumnTop = 239;
// -1 matches no page, so the first frame counts as a page change and shows the layout pop-up.
int lastPageSeen = -1;
// The labels drawn in this frame and the knob functions framed in it, published when the bar is
// done (an input script waits on them).
host::ShownKeyLabels drawnLabels;
host::ShownKnobLabels drawnKnobLabels;

// Matches the centre back to its key index; a centre that belongs to no key notes nothing, and a
// null label is noted as empty.
void noteKeyLabel(int centre, const wchar_t* label)
{
    for (std::size_t k = 0; k < drawnLabels.size(); ++k)
        if (keyCentres[k] == centre) drawnLabels[k] = label ? label : L"";
}
// Tick at which the layout pop-up began, or 0 for none; nonZero keeps a real start from reading as
// 0.
host::Tick layoutPopupStart = 0;
host::Tick pfdLockPopupTick = 0;
// Where this frame's page wants the layout pop-up (its top-left corner); the corner by default.
std::atomic<int> layoutPopupX{0};
std::atomic<int> layoutPopupY{0};
// A wider pop-up than the page's place has room for stands at the page's second place.
constexpr int kRoomForAny = 1 << 20;
std::atomic<int> layoutPopupRoom{kRoomForAny};
std::atomic<int> layoutPopupWideX{0};
std::atomic<int> layoutPopupWideY{0};

host::Tick nonZero(host::Tick t) { return t ? t : 1; }

// Adds a 2-pixel margin on each side and never shrinks: from 0, a 30-pixel text gives 34, and a
// 60-pixel text then gives min(64, 50) = 50.
void growKeyWidth(int textWidth) { keyWidth = std::min(std::max(keyWidth, textWidth + 4), kMaxKeyWidth); }

bool pfdLockOn() { return gMenuServices.pfdLockOn && gMenuServices.pfdLockOn(); }

// Selects the bar's text font and pen, transparent text.
void prepareText(host::DrawContext& dc)
{
    if (gGdi.fonts[0]) dc.selectFont(gGdi.fonts[0]);
    if (gGdi.pens[18]) dc.selectPen(gGdi.pens[18]);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
}

void fill(host::DrawContext& dc, const host::Rect& r, int brush)
{
    if (gGdi.brushes[brush] && !r.empty()) dc.fillWithBrush(r, gGdi.brushes[brush]);
}

// A frame (pen 1, brush 2) around a current choice, character or knob function.
void frameBox(host::DrawContext& dc, const host::Rect& r)
{
    // Pen 18 is selected again at the end because it is the pen prepareText leaves set for the
    // bar's text.
    auto oldPen = dc.selectPen(gGdi.pens[1]);
    auto oldBrush = dc.selectBrush(gGdi.brushes[2]);
    dc.drawRectangle(r);
    if (oldPen) dc.selectPen(oldPen);
    if (oldBrush) dc.selectBrush(oldBrush);
    if (gGdi.pens[18]) dc.selectPen(gGdi.pens[18]);
}

void text(host::DrawContext& dc, int x, int y, std::wstring_view s, host::Colour colour)
{
    dc.setTextColour(colour);
    dc.drawTextAt(x, y, s);
}

// Cuts a label at its first `cuts` spaces.
std::vector<std::wstring> splitLabel(const wchar_t* label, int cuts)
{
    std::vector<std::wstring> lines;
    if (!label) return lines;
    std::wstring_view rest(label);
    while (cuts-- > 0) {
        const auto space = rest.find(L' ');
        if (space == std::wstring_view::npos) break;
        lines.emplace_back(rest.substr(0, space));
        rest.remove_prefix(space + 1);
    }
    lines.emplace_back(rest);
    return lines;
}

bool isMainPfdMenu(const MenuItem* m)
{
    return m && (m == gMenuServices.mainMenus[0] || m == gMenuServices.mainMenus[1]);
}

// Compares against the first count main menus; a count of 3 takes both flight displays and the
// map, but not the engine menu.
bool isMainMenu(const MenuItem* m, int count)
{
    for (int i = 0; i < count; ++i) {
        if (m && m == gMenuServices.mainMenus[i]) return true;
    }
    return false;
}

// The direct-to symbol: "D" with the arrow of font 0 over it, in a box of the arrow's size.
void drawDirectSymbol(host::DrawContext& dc, int left, int top)
{
    // The seven arrow points are moved to the symbol's corner and filled with brush 4.
    const DirectToArrow& a = gDirectToArrow[0];
    text(dc, left, top, L"D", kWhite);
    host::Point pts[7];
    for (int i = 0; i < 7; ++i) pts[i] = {a.points[i].x + left, a.points[i].y + top};
    auto oldPen = dc.selectPen(gGdi.pens[1]);
    auto oldBrush = dc.selectBrush(gGdi.brushes[4]);
    dc.drawPolygon(pts);
    if (oldBrush) dc.selectBrush(oldBrush);
    if (gGdi.pens[18]) dc.selectPen(gGdi.pens[18]);
    (void)oldPen;
}

// One stack of boxes over a key, drawn from the bottom line upward.
void drawLineBoxes(host::DrawContext& dc, const std::vector<std::wstring>& lines, int centre, int innerBrush,
                   host::Colour colour, const std::wstring& wholeLabel)
{
    // Notes the whole label once for the key, then stacks one box per line, each box's top
    // becoming the next box's bottom.
    noteKeyLabel(centre, wholeLabel.c_str());
    int bottom = barBottom + 1;
    for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i) {
        const std::wstring& line = lines[static_cast<std::size_t>(i)];
        // "Direct" and "Direct Mode" as a single line, and the second line of "New Goto", are
        // drawn as the direct-to symbol at the arrow's size instead of as text.
        const bool direct = ((wholeLabel == L"Direct" || wholeLabel == L"Direct Mode") && lines.size() == 1) ||
                            (wholeLabel == L"New Goto" && i == 1);
        host::Size size = direct ? host::Size{gDirectToArrow[0].width, gDirectToArrow[0].height} : dc.textExtent(line);
        // A word wider than the widest key ("CONFIRM") would run into its neighbour: the bar's
        // narrower font keeps it inside its own box.
        const bool narrow = !direct && size.cx > kMaxKeyWidth && gGdi.fonts[kNarrowFont];
        if (narrow) {
            dc.selectFont(gGdi.fonts[kNarrowFont]);
            size = dc.textExtent(line);
        }
        growKeyWidth(size.cx);
        // The outer box is keyWidth + 4 wide around the centre, and the inner fill sits 2 pixels
        // inside on the sides and top. Centre 96 and width 40 give 74 to 118.
        const int left = centre - keyWidth / 2 - 2;
        const int right = left + keyWidth + 4;
        const int top = bottom - size.cy - 2;
        fill(dc, {left, top, right, bottom}, 3);
        fill(dc, {left + 2, top + 2, right - 2, bottom}, innerBrush);
        const int x = left + 2 + (keyWidth - size.cx) / 2;
        if (direct) drawDirectSymbol(dc, x, top + 2);
        else text(dc, x, top + 2, line, colour);
        if (narrow) prepareText(dc);
        boxesTop = std::min(boxesTop, top);
        bottom = top;
    }
}

void drawButtonKey(host::DrawContext& dc, const MenuItem& item, int centre)
{
    if (!item.label) return;
    const std::wstring label(item.label);
    // "Direct Mode" is one key: the whole label becomes the direct-to symbol.
    std::vector<std::wstring> lines = label == L"Direct Mode" ? std::vector<std::wstring>{label} : splitLabel(item.label, 3);
    int inner = 1;
    host::Colour colour = kWhite;
    const bool levelMenu = gMenuServices.levelModeMenu && E.softKeyMenu == gMenuServices.levelModeMenu;
    if (levelMenu) {
        if (label == L"HDG ALT") { inner = 8; colour = kBlack; }
        else if (label == L"NAV ALT") {
            const int source = gMenuServices.navigationSource ? gMenuServices.navigationSource() : -1;
            inner = source == 0 || source == 4 ? 7 : source == 2 ? 4 : source == 3 ? 11 : 1;
            colour = kBlack;
        } else if (label == L"S&L") {
            inner = 6;
            colour = kBlack;
            // The S&L key shows four fixed lines in place of its label.
            lines = {L"S&L", L"HOLD", L"ALT &", L"HDG"};
        } else if (label == L"180\u00b0 ALT HLD") { inner = 6; colour = kBlack; }
    } else if (label == L"EXECUTE") {
        inner = 8;
        colour = kBlack;
    }
    drawLineBoxes(dc, lines, centre, inner, colour, label);

    // On the main flight-display menus and the vertical-target menu, a label that the
    // valueKeyNumber service recognises gets its number in an extra box. INT_MIN, an unset value,
    // shows as dashes.
    int value = 0;
    const bool valueMenu = isMainPfdMenu(E.softKeyMenu) ||
                           (gMenuServices.verticalTargetMenu && E.softKeyMenu == gMenuServices.verticalTargetMenu);
    if (valueMenu && gMenuServices.valueKeyNumber && gMenuServices.valueKeyNumber(item, value)) {
        const std::wstring number = value == INT_MIN ? std::wstring(L"-----") : host::format(L"%d", value);
        const host::Size size = dc.textExtent(number);
        growKeyWidth(size.cx);
        const int left = centre - keyWidth / 2 - 2;
        // The number box stands on boxesTop, the highest box top drawn so far in this frame, and
        // then raises it.
        const int bottom = boxesTop;
        const int top = bottom - size.cy - 2;
        fill(dc, {left, top, left + keyWidth + 4, bottom}, 3);
        fill(dc, {left + 2, top + 2, left + keyWidth + 2, bottom}, 1);
        text(dc, left + 2 + (keyWidth - size.cx) / 2, top + 2, number, kWhite);
        boxesTop = std::min(boxesTop, top);
    }
}

void drawChoiceKey(host::DrawContext& dc, MenuItem& item, int centre)
{
    noteKeyLabel(centre, item.label);
    // A builder, when one is present, makes the list afresh at each draw; otherwise the item's
    // fixed list is used.
    MenuItem* list = item.choicesBuilder ? item.choicesBuilder() : item.choices;
    const std::vector<std::wstring> title = splitLabel(item.label, 1);
    int lineHeight = 0;
    for (const auto& t : title) {
        const host::Size s = dc.textExtent(t);
        growKeyWidth(s.cx);
        lineHeight = std::max(lineHeight, s.cy);
    }
    // Blank entries take no row and no width but keep their index, so cachedChoice still counts
    // them.
    int entries = 0;
    for (int i = 0, n = menuLength(list); i < n; ++i) {
        if (list[i].kind == kMenuBlank) continue;
        const host::Size s = dc.textExtent(list[i].label ? list[i].label : L"");
        growKeyWidth(s.cx);
        lineHeight = std::max(lineHeight, s.cy);
        ++entries;
    }
    lineHeight += 1;
    const int lines = static_cast<int>(title.size()) + entries;
    const int left = centre - keyWidth / 2 - 2;
    const int right = left + keyWidth + 4;
    const int bottom = barBottom + 1;
    // The column stands on the key's own place in the bar, which stays empty (as tall as a
    // one-line key box), so that no entry sits in the row of the key labels and reads as one.
    const int keyRow = lineHeight + 1;
    // With 14-pixel text, lineHeight is 15 and keyRow is 16. A one-line title over three entries
    // gives 4 lines, so with barBottom 239 the top is 240 - 16 - 60 - 2 = 162.
    const int top = bottom - keyRow - lines * lineHeight - 2;
    fill(dc, {left, top, right, bottom}, 3);
    fill(dc, {left + 2, top + 2, right - 2, bottom}, 1);
    int y = top + 2;
    for (const auto& t : title) {
        fill(dc, {left + 2, y, right - 2, y + lineHeight}, 7);
        text(dc, left + 2 + (keyWidth - dc.textExtent(t).cx) / 2, y, t, kBlack);
        y += lineHeight;
    }
    for (int i = 0, n = menuLength(list); i < n; ++i) {
        if (list[i].kind == kMenuBlank) continue;
        const wchar_t* label = list[i].label ? list[i].label : L"";
        if (i == item.cachedChoice) frameBox(dc, {left + 2, y, right - 2, y + lineHeight});
        text(dc, left + 2 + (keyWidth - dc.textExtent(label).cx) / 2, y, label,
             list[i].kind == kMenuGreyedChoice ? kGrey : kWhite);
        y += lineHeight;
    }
    boxesTop = std::min(boxesTop, top);
}

// Draws one row per character of the label, each row as tall as "W" plus 1, and frames the
// character whose index is cachedChoice; a five-letter group stands five rows tall.
void drawCharGroupKey(host::DrawContext& dc, const MenuItem& item, int centre)
{
    if (!item.label) return;
    noteKeyLabel(centre, item.label);
    const std::wstring_view chars(item.label);
    const int lineHeight = dc.textExtent(L"W").cy + 1;
    for (wchar_t c : chars) growKeyWidth(dc.textExtent(std::wstring_view(&c, 1)).cx);
    const int left = centre - keyWidth / 2 - 2;
    const int right = left + keyWidth + 4;
    const int bottom = barBottom + 1;
    const int top = bottom - static_cast<int>(chars.size()) * lineHeight - 2;
    fill(dc, {left, top, right, bottom}, 3);
    fill(dc, {left + 2, top + 2, right - 2, bottom}, 1);
    int y = top + 2;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::wstring_view one(&chars[i], 1);
        if (static_cast<int>(i) == item.cachedChoice) frameBox(dc, {left + 2, y, right - 2, y + lineHeight});
        text(dc, left + 2 + (keyWidth - dc.textExtent(one).cx) / 2, y, one, kWhite);
        y += lineHeight;
    }
    boxesTop = std::min(boxesTop, top);
}

void drawFifthKey(host::DrawContext& dc, int centre, bool moreFollows)
{
    // Shows Next while more items follow and no choice is pending, and Exit otherwise. An AOA
    // calibration menu shows Exit Unsaved, split into two lines.
    const wchar_t* label = moreFollows && !E.choicePending ? L"Next" : L"Exit";
    for (MenuItem* m : gMenuServices.aoaCalibrationMenus) {
        if (m && E.softKeyMenu == m) label = L"Exit Unsaved";
    }
    drawLineBoxes(dc, splitLabel(label, 1), centre, 1, kWhite, label);
}

// Draws a fixed two-line label, "A/P" over "Menu", right-aligned to the screen edge, and raises
// the knob-2 column top.
void drawApMenuKnobLabel(host::DrawContext& dc)
{
    const host::Size a = dc.textExtent(L"A/P");
    const host::Size m = dc.textExtent(L"Menu");
    growKeyWidth(std::max(a.cx, m.cx));
    const int lineHeight = std::max(a.cy, m.cy) + 1;
    const int left = screenWidth - keyWidth - 2;
    const int top = barBottom - (lineHeight + 1) * 2 - 1;
    fill(dc, {left, top, screenWidth, barBottom + 1}, 3);
    fill(dc, {left + 2, top + 2, screenWidth, barBottom + 1}, 1);
    text(dc, screenWidth - 2 - a.cx, top + 2, L"A/P", kWhite);
    text(dc, screenWidth - 2 - m.cx, top + 2 + lineHeight + 1, L"Menu", kWhite);
    knob2ColumnTop = std::min(knob2ColumnTop, top);
}

// Puts every item of the given kind in one column, knob 1 flush left and knob 2 flush right. The
// item at framedIndex is framed and published as that knob's shown label. Two items of 14-pixel
// text give top = 239 - 16 * 2 - 1 = 206.
void drawKnobLabels(host::DrawContext& dc, std::uint32_t kind, int framedIndex)
{
    MenuItem* menu = E.knobMenu;
    int count = 0;
    int lineHeight = 0;
    for (int i = 0, n = menuLength(menu); i < n; ++i) {
        if (menu[i].kind != kind) continue;
        const host::Size s = dc.textExtent(menu[i].label ? menu[i].label : L"");
        growKeyWidth(s.cx);
        lineHeight = std::max(lineHeight, s.cy);
        ++count;
    }
    if (count == 0) return;
    // Only the flight displays' level-mode knobs have a knob-2 function ("A/P Menu"); the map's
    // and engine page's offer "SEL HDG" alone and draw nothing on the right.
    if (kind == kMenuKnob2Function &&
        (menu == gMenuServices.levelModeKnobMenuPfd || menu == gMenuServices.levelModeKnobMenu)) {
        drawApMenuKnobLabel(dc);
        return;
    }
    lineHeight += 1;
    const bool left = kind == kMenuKnob1Function;
    const int x0 = left ? 0 : screenWidth - keyWidth - 2;
    const int x1 = left ? keyWidth + 2 : screenWidth;
    const int top = barBottom - (lineHeight + 1) * count - 1;
    fill(dc, {x0, top, x1, barBottom + 1}, 3);
    fill(dc, {left ? x0 : x0 + 2, top + 2, left ? x1 - 2 : x1, barBottom + 1}, 1);
    int y = top + 2;
    for (int i = 0, n = menuLength(menu); i < n; ++i) {
        if (menu[i].kind != kind) continue;
        const wchar_t* label = menu[i].label ? menu[i].label : L"";
        if (i == framedIndex) {
            frameBox(dc, {left ? x0 : x0 + 2, y, left ? x1 - 2 : x1, y + lineHeight});
            drawnKnobLabels[left ? 0 : 1] = label;
        }
        const int w = dc.textExtent(label).cx;
        text(dc, left ? x0 + 2 : x1 - 2 - w, y, label, kWhite);
        y += lineHeight + 1;
    }
    int& columnTop = left ? knob1ColumnTop : knob2ColumnTop;
    columnTop = std::min(columnTop, top);
}

// While a PFD-lock pop-up runs on page 1 with the lock still on, the pop-up says so; otherwise it
// names the layout, and pages without a layout name draw nothing. Text 90 pixels wide in a room of
// 80 needs 94 and moves to the wide place.
void drawLayoutPopup(host::DrawContext& dc)
{
    const int page = static_cast<int>(currentPage());
    const wchar_t* name = pfdLockPopupTick && pfdLockOn() && page == 1 ? L"PFD LOCK is ON" : getLayoutName(page);
    if (!name) return;
    const host::Size s = dc.textExtent(name);
    const bool wide = s.cx + 4 > layoutPopupRoom.load(std::memory_order_relaxed);
    const int x = (wide ? layoutPopupWideX : layoutPopupX).load(std::memory_order_relaxed);
    const int y = (wide ? layoutPopupWideY : layoutPopupY).load(std::memory_order_relaxed);
    fill(dc, {x, y, x + s.cx + 4, y + s.cy + 4}, 1);
    text(dc, x + 2, y + 2, name, kWhite);
}

// The page's place holds for one frame.
void forgetLayoutPopupPlace()
{
    // Goes back to the corner with room for any width, so a page that stops placing the pop-up
    // loses its place in the next frame.
    placeLayoutPopup(0, 0);
}

void drawOverlays(host::DrawContext& dc)
{
    const int overlay = E.knobOverlay.load();
    if (overlay && gMenuServices.drawFuelEntryOverlay) gMenuServices.drawFuelEntryOverlay(dc, overlay);
    // Runway choices are drawn only while the runway knob menu is installed, SAP is active and the
    // advisory state is 1.
    if (gMenuServices.runwayKnobMenu && E.knobMenu == gMenuServices.runwayKnobMenu && gMenuServices.sapActive &&
        gMenuServices.sapActive() && gMenuServices.runwayAdvisoryState && gMenuServices.runwayAdvisoryState() == 1 &&
        gMenuServices.drawRunwayChoices) {
        gMenuServices.drawRunwayChoices(dc);
    }
}

// Returns -1 when nothing is engaged or when the engaged index lies past the end of the knob menu
// installed now.
int engagedKind()
{
    const int n = menuLength(E.knobMenu);
    return E.engagedItem >= 0 && E.engagedItem < n ? static_cast<int>(E.knobMenu[E.engagedItem].kind) : -1;
}

void drawEngagedColumn(host::DrawContext& dc)
{
    const int kind = engagedKind();
    if (kind == kMenuKnob1Function || kind == kMenuKnob2Function) {
        drawKnobLabels(dc, static_cast<std::uint32_t>(kind), E.engagedItem);
    }
}

void drawHidden(host::DrawContext& dc)
{
    // With an item engaged, only its knob column and the overlays are drawn, with no hints.
    if (E.engagedItem >= 0) {
        drawEngagedColumn(dc);
        drawOverlays(dc);
        return;
    }
    const int page = static_cast<int>(currentPage());
    // The approach offer appears over key 3 on the four PFD-family pages. It is drawn as a button,
    // so its label is also published as shown.
    if ((page == 1 || page == 5 || page == 4 || page == 38) && gMenuServices.approachKeyOffer) {
        if (const wchar_t* offer = gMenuServices.approachKeyOffer()) {
            MenuItem hint{kMenuButton, offer};
            drawButtonKey(dc, hint, keyCentres[2]);
        }
    }
    if (gNewAlarm.load(std::memory_order_relaxed) && page != static_cast<int>(PageId::UpgradeConsole)) {
        MenuItem hint{kMenuButton, L"MSG"};
        drawButtonKey(dc, hint, keyCentres[3]);
    }
}

void drawFull(host::DrawContext& dc)
{
    // Up to four passes, because keyWidth can grow while keys are drawn. If key 1 is drawn at 34
    // and key 3 then grows the width to 46, the next pass redraws every box at 46 over the old
    // ones. A pass that changes neither the width nor the top ends the loop.
    for (int pass = 0; pass < 4; ++pass) {
        const int widthBefore = keyWidth;
        const int topBefore = boxesTop;
        boxesTop = knob1ColumnTop = knob2ColumnTop = barBottom;
        MenuItem* menu = E.softKeyMenu;
        const int n = menuLength(menu);
        int drawn = 0;
        // At most four items from firstVisible, placed at key i % 4: with firstVisible 4, item 4
        // sits on key 1 and item 7 on key 4.
        for (int i = E.firstVisible; i < n && drawn < 4; ++i, ++drawn) {
            MenuItem& item = menu[i];
            const int centre = keyCentres[i % 4];
            switch (item.kind) {
            case kMenuButton:
            case kMenuMomentary: drawButtonKey(dc, item, centre); break;
            case kMenuDeferredChoice:
            case kMenuImmediateChoice: drawChoiceKey(dc, item, centre); break;
            case kMenuCharGroup: drawCharGroupKey(dc, item, centre); break;
            default: break;
            }
        }
        // Key 5 appears unless the menu is pinned. A menu of exactly five items that ends in a
        // character group shows that group there. The alarm, alarm-inhibit and vertical-target
        // menus with more than four items draw item 4 as a button, or nothing when it is blank.
        // Every other menu gets Next or Exit.
        if (!E.pinned) {
            const bool special = menu && (menu == gMenuServices.alarmMenu || menu == gMenuServices.alarmInhibitMenu ||
                                          menu == gMenuServices.verticalTargetMenu);
            if (E.firstVisible == 0 && drawn == 4 && n == 5 && menu[4].kind == kMenuCharGroup) {
                drawCharGroupKey(dc, menu[4], keyCentres[4]);
            } else if (E.firstVisible == 0 && drawn == 4 && special && n > 4) {
                if (menu[4].kind != kMenuBlank) drawButtonKey(dc, menu[4], keyCentres[4]);
            } else {
                drawFifthKey(dc, keyCentres[4], E.firstVisible + drawn < n);
            }
        }
        if (E.knobMenu) {
            // In selection mode with nothing engaged, the highlighted items are framed. Otherwise
            // engagedItem is passed to both columns, and only the column of its kind holds that
            // index.
            const bool selecting = E.selectionMode && E.engagedItem < 0;
            drawKnobLabels(dc, kMenuKnob1Function, selecting ? E.highlightKnob1 : E.engagedItem);
            drawKnobLabels(dc, kMenuKnob2Function, selecting ? E.highlightKnob2 : E.engagedItem);
        }
        drawOverlays(dc);
        if (keyWidth == widthBefore && boxesTop == topBefore) break;
    }
}

// Steps 4 to 6: the menus the flight display needs by itself.
void installAutomaticMenus()
{
    MenuServices& s = gMenuServices;
    const int page = static_cast<int>(currentPage());
    if (s.engageAnnunciationState && s.levelModeMenu) {
        // State 1 turns a main menu, hidden or timing out, into the level-mode page menu, with the
        // A/P Menu knob menu only on the flight-display main menus. State 2 hides the level-mode
        // menu and calls showPageMenu.
        const int state = s.engageAnnunciationState();
        if (state == 1 && (E.mode == kMenuHidden || E.mode == kMenuShown) && isMainMenu(E.softKeyMenu, 4)) {
            const bool pfdMenu = isMainPfdMenu(E.softKeyMenu);
            if (s.beginAltitudeKnobEdit) s.beginAltitudeKnobEdit();
            setMenu(s.levelModeMenu, pfdMenu ? s.levelModeKnobMenuPfd : s.levelModeKnobMenu);
            E.mode = kMenuPage;
            E.exitItem = s.levelModeExitItem;
        } else if (state == 2 && E.softKeyMenu == s.levelModeMenu) {
            E.mode = kMenuHidden;
            if (s.clearValuePopup) s.clearValuePopup();
            showPageMenu();
        }
    }
    // The runway knob menu is offered over the first three main menus, hidden or timing out, while
    // SAP is active and the runway advisory state is 1.
    if (s.sapActive && s.sapActive() && s.runwayAdvisoryState && s.runwayAdvisoryState() == 1 &&
        (E.mode == kMenuHidden || E.mode == kMenuShown) && isMainMenu(E.softKeyMenu, 3) && s.showRunwayKnobMenu) {
        s.showRunwayKnobMenu();
    }
    if (!s.ackMenu) return;
    static constexpr int kAckPages[] = {1, 3, 4, 5, 6, 7, 22, 33, 38, 51};
    const bool ackPage = std::find(std::begin(kAckPages), std::end(kAckPages), page) != std::end(kAckPages);
    const bool alert = s.hasPendingAlert && s.hasPendingAlert();
    // With the keys hidden, nothing engaged, an ACK page shown, no status window and an alert
    // waiting, the ACK menu is installed pinned as a page menu. Its state is reset only on the
    // frame that first installs it; later frames keep the menu and only renew the pin and mode.
    if (E.mode == kMenuHidden && E.engagedItem < 0 && ackPage && !gStatusWindowShown.load() && alert) {
        if (E.softKeyMenu != s.ackMenu) {
            E.selectionMode = E.keepHighlight = false;
            E.knobSubMenu = E.savedMenu = E.savedExitItem = E.exitItem = nullptr;
            E.knobOverlay = 0;
            E.firstVisible = 0;
            E.savedMode = 0;
            E.softKeyMenu = s.ackMenu;
            E.knobMenu = s.baroKnobMenu;
            evaluateMenuChoices(s.ackMenu);
        }
        E.pinned = true;
        E.mode = kMenuPage;
    } else if (E.softKeyMenu == s.ackMenu && !alert) {
        if (E.mode != kMenuHidden) E.mode = kMenuHidden;
        showPageMenu();
    }
}

}  // namespace

// Returns null for every page that is not a screen layout, which keeps the pop-up off those pages.
const wchar_t* getLayoutName(int page)
{
    switch (page) {
    case 1: return L"PFD";
    case 2: return L"ENG";
    case 3: return L"MAP";
    case 4: return L"PFD/ENG";
    case 5: return L"PFD/MAP";
    case 6: return L"MAP/ENG";
    case 7: return L"MAP/HSI";
    case 22: return L"MAP Circle View";
    case 33: return L"MAP/North-Up";
    case 38: return L"PFD/HSI";
    case 51: return L"WX-500";
    default: return nullptr;
    }
}

// Resets the engine before taking its mutex, then lays out five keys 52 pixels apart around the
// screen centre; width 320 gives 56, 108, 160, 212 and 264. The main menu is set up last, once the
// geometry is in place.
void initSoftKeyBar(int width, int bottom)
{
    resetMenuEngine();
    std::lock_guard lock(E.mutex);
    screenWidth = width;
    barBottom = bottom;
    boxesTop = knob1ColumnTop = knob2ColumnTop = bottom;
    softKeyTop.store(bottom);
    knob1LabelTop.store(bottom);
    knob2LabelTop.store(bottom);
    keyWidth = 0;
    for (int i = 0; i < 5; ++i) keyCentres[i] = width / 2 - 104 + 52 * i;
    lastPageSeen = -1;
    layoutPopupStart = 0;
    pfdLockPopupTick = 0;
    forgetLayoutPopupPlace();
    setupMainMenu();
}

void shutdownSoftKeyBar() {}

// Lets the shared width shrink: the next frame regrows it from 0.
void resetSoftKeyWidth()
{
    std::lock_guard lock(E.mutex);
    keyWidth = 0;
}

// The tick is kept non-zero. drawSoftKeyBar uses it as the pop-up start while the lock stays on
// and page 1 is shown.
void startPfdLockPopup()
{
    std::lock_guard lock(E.mutex);
    pfdLockPopupTick = nonZero(host::tick());
}

// Room for any width, with the wide place the same as the normal one.
void placeLayoutPopup(int x, int y) { placeLayoutPopup(x, y, kRoomForAny, x, y); }

void placeLayoutPopup(int x, int y, int room, int wideX, int wideY)
{
    layoutPopupX.store(x, std::memory_order_relaxed);
    layoutPopupY.store(y, std::memory_order_relaxed);
    layoutPopupRoom.store(room, std::memory_order_relaxed);
    layoutPopupWideX.store(wideX, std::memory_order_relaxed);
    layoutPopupWideY.store(wideY, std::memory_order_relaxed);
}

int softKeyCentre(int key) { return key >= 0 && key < 5 ? keyCentres[key] : 0; }

int softKeyBarBottom() { return barBottom; }
int softKeyBarScreenWidth() { return screenWidth; }

int growSoftKeyBoxWidth(int textWidth)
{
    growKeyWidth(textWidth);
    return keyWidth;
}

void lowerSoftKeyBarTop(int top) { boxesTop = std::min(boxesTop, top); }

int softKeyWidth()
{
    std::lock_guard lock(E.mutex);
    return keyWidth;
}

// Per frame: clear the shown labels; in mode 6, publish them empty and stop; draw the layout
// pop-up; run the long-push step, whose handlers may get the lock back; install the automatic
// menus, only when no panel event is being handled; draw the keys by mode; publish the tops and
// labels; and draw the AOA value after unlocking.
void drawSoftKeyBar(host::DrawContext& dc)
{
    const host::Tick now = host::tick();
    std::unique_lock lock(E.mutex);
    drawnLabels = {};
    drawnKnobLabels = {};
    if (E.mode == kMenuInactive) {
        forgetLayoutPopupPlace();
        host::publishShownKeyLabels(drawnLabels, drawnKnobLabels);
        return;
    }
    prepareText(dc);

    const int page = static_cast<int>(currentPage());
    // While the lock is on and page 1 is shown, the pop-up start is held at the lock tick, so the
    // pop-up is timed from startPfdLockPopup; otherwise the lock tick is dropped.
    if (pfdLockPopupTick) {
        if (pfdLockOn() && page == 1) layoutPopupStart = pfdLockPopupTick;
        else pfdLockPopupTick = 0;
    }
    // A page change restarts the 2000 ms layout pop-up.
    if (page != lastPageSeen) {
        lastPageSeen = page;
        layoutPopupStart = nonZero(now);
    }
    if (layoutPopupStart && host::ageMs(now, layoutPopupStart) < 2000) {
        drawLayoutPopup(dc);
    } else {
        layoutPopupStart = 0;
        pfdLockPopupTick = 0;
    }
    forgetLayoutPopupPlace();

    // The step's handlers run with the lock given back; the menus a running panel event is
    // changing are left alone until it is over.
    runMenuLongPushStep(now, lock);
    if (E.eventsInProgress == 0) installAutomaticMenus();

    boxesTop = knob1ColumnTop = knob2ColumnTop = barBottom;
    bool full = false;
    switch (E.mode) {
    case kMenuHidden: drawHidden(dc); break;
    case kMenuKnobHidden: drawEngagedColumn(dc); break;
    case kMenuKnobShown:
    case kMenuPage: full = true; break;
    case kMenuShownByEvent:
    case kMenuShown:
        // In modes 1 and 2 the time-out step decides: until it fires the full bar is drawn, and
        // after it fires the full bar is drawn only while an item is engaged.
        full = !runMenuTimeoutStep(now, lock) || E.engagedItem >= 0;
        break;
    default: break;
    }
    if (full) drawFull(dc);

    const MenuItem* knobs = E.knobMenu;
    // A drawn top is published 2 pixels higher, so a boxesTop of 162 gives 160; with nothing
    // drawn, the top is still 239 and 239 is published.
    auto published = [](int top) { return top >= barBottom ? barBottom : top - 2; };
    softKeyTop.store(published(boxesTop));
    knob1LabelTop.store(published(knob1ColumnTop));
    knob2LabelTop.store(published(knob2ColumnTop));
    host::publishShownKeyLabels(drawnLabels, drawnKnobLabels);
    // The services are registered again under the lock whenever the menus are rebuilt: read them
    // before giving it back.
    void (*const drawValue)(host::DrawContext&) =
        knobs && knobs == gMenuServices.aoaAdjustKnobMenu ? gMenuServices.drawSoftKeyValue : nullptr;
    lock.unlock();
    if (drawValue) drawValue(dc);
}
