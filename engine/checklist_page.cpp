// The Checklists page: the items of the current checklist (mode 0) or the list of installed or
// imported checklists (modes 1 and 2) with the transfer's message.
#include "engine/checklists.h"

#include "base/gdi_resources.h"
#include "engine/engine_menu_actions.h"
#include "engine/live_values.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/text.h"

#include <mutex>
#include <string>

namespace {

// An item is expanded into this many characters (with the terminator).
constexpr std::size_t kItemTextChars = 128;
// Row numbers start here, and the cursor frame starts 2 pixels left of this.
constexpr int kNumberLeft = 20;
constexpr int kTextGap = 10;
// The message box's bottom edge lies this far above the page bottom.
constexpr int kMessageAboveBottom = 20;

using Selected = SelectedPenBrush;

// The framed title bar across the top; returns its bottom.
int drawTitle(host::DrawContext& dc, int left, int top, int right, int h, const std::wstring& title)
{
    host::Rect box{left, top, right, top + h};
    {
        Selected s(dc, gGdi.pens[1], gGdi.brushes[1]);
        dc.drawRectangle(box);
    }
    dc.drawTextInRect(title, box, host::dt::kCenter | host::dt::kVCenter | host::dt::kSingleLine | host::dt::kNoPrefix);
    return box.bottom;
}

void frameRow(host::DrawContext& dc, const host::Rect& row)
{
    Selected s(dc, gGdi.pens[1], gGdi.brushes[2]);
    dc.drawRectangle(row);
}

void drawItemsPage(host::DrawContext& dc, int left, int top, int right, int h)
{
    const Checklist* current = gChecklists.current;
    std::wstring title = L"CHECKLIST";
    if (current && !current->name.empty()) title += L" - " + host::widen(current->name);
    const int titleBottom = drawTitle(dc, left, top, right, h, title);
    // The number column is as wide as "88.", and each number is right-aligned in it.
    const int numberWidth = dc.textExtent(L"88.").cx;
    const int textLeft = kNumberLeft + numberWidth + kTextGap;
    int y = titleBottom + 2;
    if (!current) {
        dc.drawTextAt(kNumberLeft, y, L"Checklist is empty.");
        return;
    }
    // Each row steps h + 1 pixels, so the area ends kChecklistRows such steps below the title;
    // wrapped rows can go past it.
    const int areaBottom = titleBottom + 2 + kChecklistRows * (h + 1);
    const int first = gChecklists.firstRow.load(kRelaxed);
    const int cursor = gChecklists.cursor.load(kRelaxed);
    const int count = current->itemCount();
    char expanded[kItemTextChars];
    // row is the item index (a negative first counts as 0) and shown counts the rows drawn, so at
    // most kChecklistRows items are drawn, whatever their height.
    for (int row = first < 0 ? 0 : first, shown = 0; row < count && shown < kChecklistRows; ++row, ++shown) {
        host::Rect number{kNumberLeft, y, kNumberLeft + numberWidth, y + h};
        dc.drawTextInRect(host::format(L"%d.", row + 1), number,
                          host::dt::kRight | host::dt::kSingleLine | host::dt::kNoPrefix);
        // The stored text is expanded into 128 characters, terminator included, before it is
        // widened for drawing.
        expandChecklistText(current->items[static_cast<std::size_t>(row)]->text.c_str(), expanded, sizeof expanded);
        const std::wstring text = host::widen(expanded);
        host::Rect measure{textLeft, y, right, y + h};
        // With kCalcRect nothing is drawn, and measure's bottom becomes that of the word-wrapped
        // text.
        dc.drawTextInRect(text, measure, host::dt::kWordBreak | host::dt::kNoPrefix | host::dt::kCalcRect);
        // A row is at least one line high: with h = 16, text measured 48 high keeps 48, and text
        // measured 10 high gets 16.
        const int rowHeight = measure.bottom - measure.top > h ? measure.bottom - measure.top : h;
        host::Rect box{textLeft, y, right, y + rowHeight};
        dc.drawTextInRect(text, box, host::dt::kWordBreak | host::dt::kNoPrefix);
        if (row == cursor) {
            const int rowBottom = y + rowHeight;
            frameRow(dc, {kNumberLeft - 2, y, right, rowBottom});
            // A wrapped row below the area scrolls into view over the following frames.
            if (rowBottom > areaBottom && first < cursor) gChecklists.firstRow.store(first + 1, kRelaxed);
        }
        // The 1-pixel gap matches the h + 1 step used for areaBottom.
        y += rowHeight + 1;
    }
}

// The codes are the transfer's statuses: 1 and 5 are the import and export waits, and 0 or an
// unknown code gives no message box.
const wchar_t* statusMessage(int status)
{
    switch (status) {
    case 1:
    case 5: return L"Waiting for USB flash drive...";
    case 2: return L"Reading checklists from USB...";
    case 3: return L"CHECKLIST.TXT not found on USB.";
    case 4: return L"Internal error. (Thread failed)";
    case 6: return L"Writing checklists to USB...";
    case 7: return L"Unable to write to CHECKLIST.TXT.";
    case 8: return L"CHECKLIST.TXT damaged";
    default: return nullptr;
    }
}

void drawListPage(host::DrawContext& dc, int left, int top, int right, int bottom, int h, int mode, bool exportPrompt)
{
    const int titleBottom = drawTitle(dc, left, top, right, h, mode == 2 ? L"IMPORT CHECKLISTS" : L"SELECT CHECKLIST");
    // Mode 2 lists the chain read from USB, and other modes list the installed one.
    const Checklist* list = mode == 2 ? gChecklists.importHead : gChecklists.head;
    int y = titleBottom + 2;
    if (!list) dc.drawTextAt(kNumberLeft, y, L"No checklists have been created.");
    const int first = gChecklists.firstRow.load(kRelaxed);
    const int cursor = gChecklists.cursor.load(kRelaxed);
    int row = 0;
    // Rows before firstRow are skipped by walking the chain, and row keeps the absolute index for
    // the number and the cursor test.
    for (; list && row < first; ++row) list = list->next;
    for (int shown = 0; list && shown < kChecklistRows; ++shown, ++row, list = list->next, y += h + 1) {
        const std::wstring name = list->name.empty() ? std::wstring(L"(UNTITLED)") : host::widen(list->name);
        const std::wstring text = host::format(L"%d. ", row + 1) + name;
        dc.drawTextAt(kNumberLeft, y, text);
        // The cursor frame spans only the row's text, 2 pixels wider on each side.
        if (row == cursor) frameRow(dc, {kNumberLeft - 2, y, kNumberLeft + dc.textExtent(text).cx + 2, y + h});
    }

    // The import prompt's question comes first, then the export prompt's, and only then the
    // transfer status.
    const wchar_t* message = mode == 2       ? L"Overwrite checklists with USB imports?"
                             : exportPrompt ? L"Overwrite USB with checklists?"
                                            : statusMessage(gChecklists.usbStatus.load(kRelaxed));
    if (!message) return;
    const host::Size size = dc.textExtent(message);
    const int boxBottom = bottom - kMessageAboveBottom;
    // The box is centred with 2 pixels of padding: for left 0, right 640 and a 300-pixel message,
    // boxLeft is 168 and the box spans 168 to 472.
    const int boxLeft = left + (right - left - size.cx) / 2 - 2;
    host::Rect box{boxLeft, boxBottom - size.cy - 4, boxLeft + size.cx + 4, boxBottom};
    {
        Selected s(dc, gGdi.pens[1], gGdi.brushes[1]);
        dc.drawRectangle(box);
    }
    dc.drawTextAt(box.left + 2, box.top + 2, message);
}

}  // namespace

void drawChecklistPage(host::DrawContext& dc, int left, int top, int right, int bottom)
{
    // The menu engine's mutex is taken before the checklists' one, never inside it.
    const bool exportPrompt = isChecklistExportPrompt();
    // Font 6 is selected only when it exists, and the old font is put back only then.
    const host::FontRef oldFont = gGdi.fonts[6] ? dc.selectFont(gGdi.fonts[6]) : nullptr;
    const host::Colour oldColour = dc.setTextColour(host::rgb(255, 255, 255));
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    // The height of "W" is the line height for the title, the rows and their gaps.
    const int h = dc.textExtent(L"W").cy;
    {
        // The chains are read under the checklists' mutex, which installing, importing and freeing
        // also take before they swap the pointers, so no chain is freed while it is drawn.
        std::lock_guard lock(gChecklists.mutex);
        const int mode = gChecklists.mode.load(kRelaxed);
        if (mode == 0) drawItemsPage(dc, left, top, right, h);
        else drawListPage(dc, left, top, right, bottom, h, mode, exportPrompt);
    }
    // Background mode, text colour and font are restored in reverse order of setting.
    dc.setBackgroundMode(oldMode);
    dc.setTextColour(oldColour);
    if (oldFont) dc.selectFont(oldFont);
}
