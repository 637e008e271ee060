/*
 * A set-up page lists its items as rows of label and value, with a cursor, scroll marks and a
 * bottom line. cursor_ and firstRow_ count visible items only. The knob and key handlers move
 * cursor_, step the current item, and enter or leave edit mode. draw() first scrolls to the
 * cursor, then draws at most rows_ rows from firstRow_, and records the item under the cursor in
 * current_. The bottom line shows a prompt first, then the current item's help, then a status
 * text.
 */
#include "settings/setup_page.h"

#include "app/menus/menu_tables.h"
#include "app/menus/run_time_menus.h"
#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/text.h"
#include "menus/soft_key_bar.h"
#include "pfd/servo_link.h"
#include "settings/item_list.h"
#include "settings/servo_direction_test.h"
#include "settings/setup_confirm.h"
#include "settings/setup_drawing.h"
#include "settings/setup_item.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_soft_keys.h"
#include "settings/setup_tree.h"

#include <algorithm>

SetupPage::SetupPage(ItemList* items, int left, int top, int right, int bottom)
    : items_(items), left_(left), top_(top), right_(right), bottom_(bottom)
{
}

SetupPage::~SetupPage() = default;

void SetupPage::showThisPage()
{
    openSetupPage();
    gCurrentSetupPage.store(this, std::memory_order_release);
}

void SetupPage::activate() { showThisPage(); }

void SetupPage::deactivate() { openSettingsMenu(); }

// The cursor stops on the last visible item: with 5 visible items, a cursor of 4 stays at 4. With
// no list, it does not move.
void SetupPage::cursorDown()
{
    const int visible = items_ ? items_->count(true) : 0;
    const int cursor = cursor_.load(std::memory_order_relaxed);
    if (cursor + 1 < visible)
        cursor_.store(cursor + 1, std::memory_order_relaxed);
}

void SetupPage::cursorUp()
{
    const int cursor = cursor_.load(std::memory_order_relaxed);
    if (cursor > 0)
        cursor_.store(cursor - 1, std::memory_order_relaxed);
}

void SetupPage::incrementCurrent()
{
    if (SetupItem* current = currentItem())
        current->increment();
}

void SetupPage::decrementCurrent()
{
    if (SetupItem* current = currentItem())
        current->decrement();
}

// A push starts edit mode unless the item took the push itself (a non-zero select). When no item
// is current, edit mode still starts. Ending tells the item before edit mode is cleared.
void SetupPage::select(bool start)
{
    SetupItem* current = currentItem();
    if (start) {
        if (current == nullptr || current->select() == 0)
            editing_.store(true, std::memory_order_relaxed);
        return;
    }
    if (current != nullptr)
        current->endEdit();
    editing_.store(false, std::memory_order_relaxed);
}

// Hidden items are passed over, and the first status text found wins.
std::optional<std::wstring> SetupPage::statusText()
{
    if (!items_)
        return std::nullopt;
    for (SetupItem* item : items_->items()) {
        if (item->isHidden())
            continue;
        if (auto text = item->statusText())
            return text;
    }
    return std::nullopt;
}

// The window follows the cursor. With rows_ 6 and firstRow_ 0, a cursor of 7 gives firstRow_ 2, so
// rows 2 to 7 show.
void SetupPage::scrollToCursor()
{
    const int cursor = cursor_.load(std::memory_order_relaxed);
    const int first = firstRow_.load(std::memory_order_relaxed);
    if (cursor < first)
        firstRow_.store(cursor, std::memory_order_relaxed);
    else if (cursor >= first + rows_)
        firstRow_.store(cursor - rows_ + 1, std::memory_order_relaxed);
}

void SetupPage::draw(host::DrawContext& dc)
{
    using host::Point;
    const host::Colour white = host::rgb(255, 255, 255);
    SetupDrawingState saved(dc);

    // d, 5 pixels left of the centre, is the divider's x; labels end to its left and values start
    // at mid.
    const int mid = (left_ + right_) / 2;
    const int d = mid - 5;

    // 1. The title bar.
    int y = top_;
    if (title_ != nullptr) {
        const host::Size s = dc.textExtent(title_);
        dc.selectPen(host::Pen::solid(1, host::rgb(0, 0, 255)));
        dc.selectBrush(host::Brush::solid(host::rgb(0, 0, 128)));
        dc.drawRectangle({left_, top_, right_ + 1, top_ + s.cy + 1});
        dc.setTextColour(white);
        dc.drawTextAt(d - s.cx / 2, top_, title_);
        y = top_ + s.cy + 1;
    }

    // 2. Column heads and the divider.
    const host::Size setting = dc.textExtent(L"Setting");
    dc.setTextColour(white);
    dc.drawTextAt(d - setting.cx - 5, y, L"Setting");
    dc.drawTextAt(d + 5, y, L"Value");
    const int y2 = y + setting.cy + 1;
    dc.selectPen(host::Pen::whitePen());
    drawSetupLine(dc, {left_, y2}, {right_ + 1, y2});
    drawSetupLine(dc, {d, y}, {d, y2});

    // 3. Scrolling and 4. the upper mark.
    scrollToCursor();
    // The upper mark is lit while rows are scrolled off above.
    drawScrollMark(dc, {{{d, y2 + 1}, {d - 4, y2 + 10}, {d + 4, y2 + 10}}}, firstRow_ > 0);

    // 5. The rows.
    y = y2 + 11;
    std::unique_ptr<ItemIterator> visible = items_ ? items_->iterate(true) : std::make_unique<ItemIterator>(std::vector<SetupItem*>{});
    const char* help = nullptr;
    std::optional<std::wstring> status;
    SetupItem* current = nullptr;
    int index = 0;
    int drawn = 0;
    bool remaining = false;
    // The walk covers every visible item, even past the drawn rows: the status comes from the
    // first item that has one, whatever the scroll, and any item after the last drawn row sets
    // remaining.
    for (SetupItem* item = visible->startAt(0); item != nullptr; item = visible->next(), ++index) {
        if (!status)
            status = item->statusText();
        if (index < firstRow_)
            continue;
        if (drawn == rows_) {
            remaining = true;
            continue;
        }
        ++drawn;
        item->setLabelColour(dc);
        const wchar_t* label = item->label();
        const std::wstring_view labelText = label != nullptr ? std::wstring_view(label) : std::wstring_view();
        const host::Size s = dc.textExtent(labelText.empty() ? std::wstring_view(L" ") : labelText);
        // The row keeps the height of font 0; a label too long for its column (from the page's
        // left edge to the divider, with room for the cursor mark before it) takes the first
        // smaller font in which it fits, standing on the same baseline.
        const int h = s.cy;
        const int column = d - 16 - left_;
        const host::FontRef rowFont = dc.font();
        int shift = 0;
        // fitTextToRoom gives the label's width and baseline shift and may select a smaller font;
        // the row font is put back below, so the value and later rows keep font 0.
        const int w = labelText.empty() ? 0 : fitTextToRoom(dc, labelText, column, shift);
        dc.drawTextAt(d - w - 5, y + 1 + shift, labelText);
        if (dc.font() != rowFont)
            dc.selectFont(rowFont);
        const host::Rect valueRect{mid, y + 1, right_, y + h + 1};
        if (item->isEnabled())
            item->drawValue(dc, valueRect);
        if (index == cursor_) {
            current = item;
            help = item->helpText();
            const host::PenRef framePen =
                editing_ ? host::Pen::whitePen() : host::Pen::solid(1, host::rgb(127, 127, 127));
            // The cursor mark stands 16 to 10 pixels left of the label, vertically centred in the
            // row.
            drawCursorMark(dc, {{{d - w - 16, y + 1}, {d - w - 16, y + h - 1}, {d - w - 10, (2 * y + h) / 2}}});
            drawFrame(dc, {mid - 2, y + 1, right_ + 1, y + h + 2}, framePen);
        }
        y += h + 1;
    }
    // When the cursor's row was not drawn, null is stored.
    current_.store(current, std::memory_order_release);

    // 6. The lower mark; the divider goes on down to it.
    drawScrollMark(dc, {{{d, y + 11}, {d - 4, y + 2}, {d + 4, y + 2}}}, remaining);
    dc.selectPen(host::Pen::whitePen());
    drawSetupLine(dc, {d, y2 + 10}, {d, y + 2});

    // 7. The bottom line.
    std::wstring prompt;
    if (isConfirmPrompt()) {
        SetupItem* pending = gPendingConfirmItem.load(std::memory_order_acquire);
        const wchar_t* pendingLabel = pending != nullptr ? pending->label() : nullptr;
        prompt = host::format(L"%s -- ARE YOU SURE?", pendingLabel != nullptr ? pendingLabel : L"");
    } else if (this == gServoSetupPage && isServoTestPrompt()) {
        prompt = L"Run Servo Direction Test?";
    } else if (this == gServoSetupPage && isServoDirectionMenu()) {
        // A servo number outside 0 to 3 becomes 0, so ServoNames is read only at 0 to 3. Servo 2
        // moves "Up", and the others move "Right".
        int servo = gServoUnderTest.load(std::memory_order_relaxed);
        if (servo < 0 || servo > 3)
            servo = 0;
        const ServoLink* link = gServoLink.load(std::memory_order_acquire);
        if (link != nullptr && link->isServoEngaged(servo))
            prompt = host::format(L"Moving %s Servo %s", ServoNames[servo], servo == 2 ? L"Up" : L"Right");
        else
            prompt = host::format(L"Turn On %s Servo Power", ServoNames[servo]);
    } else if (this == gAhrsMaintenancePage && isAhrsLoadSourceMenu()) {
        prompt = L"Load from USB or last EFIS update?";
    }
    dc.setTextColour(white);
    if (!prompt.empty()) {
        const host::Size s = dc.textExtent(prompt);
        dc.drawTextAt(mid - s.cx / 2, bottom_ - s.cy - 24, prompt);
    } else if (help != nullptr && help[0] != '\0') {
        // The help ends above the soft keys and knob labels (the last frame's), and on the page: a
        // text too long for font 0 there takes the first smaller font in which it fits whole.
        const std::wstring text = host::widen(help);
        // The help must end above the lowest of the page bottom plus 1 and the tops of the soft
        // keys and the two knob labels.
        const int limit = std::min({bottom_ + 1, softKeyTop.load(std::memory_order_relaxed),
                                    knob1LabelTop.load(std::memory_order_relaxed),
                                    knob2LabelTop.load(std::memory_order_relaxed)});
        constexpr unsigned kHelpFlags = host::dt::kWordBreak | host::dt::kNoPrefix | host::dt::kNoClip;
        // Each pass measures with the current font. When the text fits, or the next font is
        // missing, the pass stops; otherwise it selects the next font. The text is tried in font
        // 0, then 2, then 9. Font 10 is selected after 9 fails, but it is not measured.
        for (int font : {2, 9, 10}) {
            host::Rect need{left_, y + 13, right_, y + 13};
            dc.drawTextInRect(text, need, kHelpFlags | host::dt::kCalcRect);
            if (need.bottom <= limit || !gGdi.fonts[font]) break;
            dc.selectFont(gGdi.fonts[font]);
        }
        host::Rect r{left_, y + 13, right_, bottom_};
        dc.drawTextInRect(text, r, kHelpFlags);
    } else if (status) {
        dc.setTextColour(host::rgb(255, 0, 0));
        // The status is drawn in red from x 0, not from the page's left edge.
        dc.drawTextAt(0, y + 13, *status);
    }
}
