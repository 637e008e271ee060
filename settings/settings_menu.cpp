/*
 * Lists the set-up pages by title, moves a cursor over them and opens the chosen one. isListed
 * filters the pages on every call, so the cursor and the first row index the listed pages, not
 * pages_. The servo setup page drops out while the servo link lacks a port. draw scrolls firstRow_
 * so the cursor stays inside the ten rows. It then draws the heading, the scroll marks, the rows,
 * the first status text and the unsaved-changes banner.
 */
#include "settings/settings_menu.h"

#include "host/draw_context.h"
#include "pfd/servo_link.h"
#include "settings/setup_drawing.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"

SettingsMenu* gSettingsMenu = nullptr;

SettingsMenu::~SettingsMenu()
{
    for (SetupPage* page : pages_)
        delete page;
}

void SettingsMenu::addPage(SetupPage* page, const wchar_t* title)
{
    if (page == nullptr || title == nullptr)
        return;
    pages_.push_back(page);
    titles_.push_back(title);
}

bool SettingsMenu::isListed(int index) const
{
    // index is into pages_; the servo setup page is the only page that can be hidden.
    const SetupPage* page = pages_[static_cast<std::size_t>(index)];
    if (page != gServoSetupPage)
        return true;
    // "A/P Maintenance" needs the servo link with its input and output ports.
    const ServoLink* link = gServoLink.load(std::memory_order_acquire);
    return link != nullptr && link->hasInputPort() && link->hasOutputPort();
}

std::vector<int> SettingsMenu::listedPages() const
{
    std::vector<int> listed;
    for (int i = 0; i < pageCount(); ++i)
        if (isListed(i))
            listed.push_back(i);
    return listed;
}

void SettingsMenu::selectNext()
{
    const int cursor = cursor_.load(std::memory_order_relaxed);
    // The limit is recomputed from the listed pages, so it follows the servo link's current state.
    if (cursor + 1 < static_cast<int>(listedPages().size()))
        cursor_.store(cursor + 1, std::memory_order_relaxed);
}

void SettingsMenu::selectPrevious()
{
    const int cursor = cursor_.load(std::memory_order_relaxed);
    if (cursor > 0)
        cursor_.store(cursor - 1, std::memory_order_relaxed);
}

void SettingsMenu::openSelected()
{
    const std::vector<int> listed = listedPages();
    const int cursor = cursor_.load(std::memory_order_relaxed);
    // The cursor maps through the listed pages to a page index; with the second page hidden,
    // cursor 1 opens pages_[2].
    if (cursor >= 0 && cursor < static_cast<int>(listed.size()))
        pages_[static_cast<std::size_t>(listed[static_cast<std::size_t>(cursor)])]->activate();
}

void SettingsMenu::draw(host::DrawContext& dc)
{
    const host::Colour white = host::rgb(255, 255, 255);
    SetupDrawingState saved(dc);
    const int mid = (left_ + right_) / 2;

    // 1. The heading.
    const host::Size head = dc.textExtent(L"Settings Menu");
    dc.drawTextAt(mid - head.cx / 2, top_, L"Settings Menu");
    const int y1 = top_ + head.cy + 1;
    dc.selectPen(host::Pen::whitePen());
    drawSetupLine(dc, {left_, y1}, {right_ + 1, y1});

    // 2. Scrolling over the listed pages, the upper mark.
    const std::vector<int> listed = listedPages();
    const int count = static_cast<int>(listed.size());
    const int cursor = cursor_.load(std::memory_order_relaxed);
    // Scrolls only as far as needed to keep the cursor visible: with 10 rows and first row 0,
    // cursor 12 makes the first row 3.
    if (cursor < firstRow_.load(std::memory_order_relaxed))
        firstRow_.store(cursor, std::memory_order_relaxed);
    else if (cursor >= firstRow_.load(std::memory_order_relaxed) + rows_)
        firstRow_.store(cursor - rows_ + 1, std::memory_order_relaxed);
    drawScrollMark(dc, {{{mid, y1}, {mid - 4, y1 + 9}, {mid + 4, y1 + 9}}}, firstRow_ > 0);

    // 3. The rows; the first status line of the listed pages.
    std::optional<std::wstring> status;
    // Takes the first listed page that reports a status text; once one is found, later pages are
    // not asked.
    for (int i = 0; i < count; ++i) {
        if (!status)
            status = pages_[static_cast<std::size_t>(listed[static_cast<std::size_t>(i)])]->statusText();
    }
    int y = y1 + 10;
    int row = firstRow_;
    for (; row < count && row < firstRow_ + rows_; ++row) {
        const wchar_t* title = titles_[static_cast<std::size_t>(listed[static_cast<std::size_t>(row)])];
        const host::Size s = dc.textExtent(title);
        const int x = mid - s.cx / 2;
        dc.setTextColour(white);
        dc.drawTextAt(x, y + 1, title);
        // The selected row gets a pointer on its left and a frame around its title.
        if (row == cursor_) {
            drawCursorMark(dc, {{{x - 16, y + 1}, {x - 16, y + s.cy - 1}, {x - 10, (2 * y + s.cy) / 2}}});
            drawFrame(dc, {x - 2, y + 1, mid + s.cx / 2 + 3, y + s.cy + 2}, host::Pen::whitePen());
        }
        y += s.cy + 1;
    }

    // 4. The lower mark.
    drawScrollMark(dc, {{{mid, y + 11}, {mid - 4, y + 2}, {mid + 4, y + 2}}}, row < count);

    // 5. The status line and the banner of unsaved changes.
    int lineY = y + 13;
    // The status line is drawn in red, and when it shows, the banner moves 14 lower to sit below
    // it.
    if (status) {
        dc.setTextColour(host::rgb(255, 0, 0));
        dc.drawTextAt(0, lineY, *status);
        lineY += 14;
    }
    if (gSettingsModified.load(std::memory_order_relaxed) != 0) {
        dc.setTextColour(host::rgb(255, 255, 0));
        dc.drawTextAt(0, lineY, L"*** SETTINGS MODIFIED: Push SAVE when finished ***");
    }
}
