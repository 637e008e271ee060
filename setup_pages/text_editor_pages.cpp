/*
 * Shows a row of character cells with a cursor and lets the soft keys fill them from five
 * character groups per editor: a cell name, the flight ID and the Mode S address. TextEditorPage
 * holds the cells under a mutex and handles cursor moves, letter entry and drawing. Each subclass
 * supplies its groups, menus and prompt, and loads its target into the cells and saves them back.
 * activate loads the target, resets the cursor and the last group, then shows the entry menu.
 * Picking from the group last used overwrites the same cell; picking from a different group first
 * moves to the next cell.
 */
#include "setup_pages/text_editor_pages.h"

#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/font.h"
#include "host/format.h"
#include "host/numbers.h"
#include "host/pen.h"
#include "menus/menu_engine.h"
#include "settings/port_settings.h"
#include "settings/setting_name.h"
#include "settings/settings_store.h"
#include "settings/setup_drawing.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_tree.h"
#include "setup_pages/setup_page_menus.h"

#include <cstring>

FlightIdEditorPage* gFlightIdEditorPage = nullptr;
ModeSAddressEditorPage* gModeSAddressEditorPage = nullptr;

namespace {

// The five groups the entry keys offer; a letter is chosen by group and index. Only the letters
// differ between the upper- and lower-case sets.
constexpr const wchar_t* kEditorUpperGroups[5] = {L"ABCDEFGH", L"IJKLMNOP", L"QRSTUVWX", L"YZ012345", L"6789 -./"};
constexpr const wchar_t* kEditorLowerGroups[5] = {L"abcdefgh", L"ijklmnop", L"qrstuvwx", L"yz012345", L"6789 -./"};
constexpr const wchar_t* kFlightIdGroups[5] = {L"ABCDEFGHI", L"JKLMNOPQR", L"STUVWXYZ", L"0123456789", L" "};
constexpr const wchar_t* kModeSGroups[5] = {L"0123", L"456", L"789", L"ABC", L"DEF"};

// Without a settings store the edit changes only the target in memory.
void markEditedSettingsDirty()
{
    if (SettingsStore* store = gSettingsStore)
        store->markDirty();
}

}  // namespace

TextEditorPage::TextEditorPage(int cellCount, const wchar_t* title, int left, int top, int right, int bottom)
    : SetupListPage(nullptr, left, top, right, bottom), cellCount_(cellCount), editorTitle_(title)
{
    // The title is kept in editorTitle_ as well and drawn by draw().
    setTitle(title);
}

void TextEditorPage::activate()
{
    // The target is loaded before the base activation and the entry menu, so the first draw shows
    // its text.
    loadTarget();
    setCursor(0);
    // -1 means no group yet, so the first letter goes into cell 0 without moving the cursor.
    setLastGroup(-1);
    SetupListPage::activate();
    showEntryMenu();
}

std::wstring TextEditorPage::cells() const
{
    std::lock_guard lock(mutex_);
    // A copy of the first cellCount_ cells, taken under the lock.
    return std::wstring(cells_.data(), static_cast<std::size_t>(cellCount_));
}

void TextEditorPage::setCells(const std::wstring& text)
{
    std::lock_guard lock(mutex_);
    // Longer text is cut to kMaxCells and shorter text is padded with spaces.
    for (int i = 0; i < kMaxCells; ++i)
        cells_[i] = i < static_cast<int>(text.size()) ? text[i] : L' ';
}

void TextEditorPage::cursorDown()
{
    if (cursor() + 1 < cellCount_)
        setCursor(cursor() + 1);
    // Forgetting the group means the next letter writes into the new cell instead of moving on
    // again.
    setLastGroup(-1);
    resetCharGroupKeys();
}

void TextEditorPage::cursorUp()
{
    if (cursor() > 0)
        setCursor(cursor() - 1);
    setLastGroup(-1);
    resetCharGroupKeys();
}

void TextEditorPage::enterLetter(int group, int index)
{
    const wchar_t* text = groupText(group);
    // An unknown group or an index beyond the group's text is ignored.
    if (text == nullptr || index < 0 || index >= static_cast<int>(std::wcslen(text)))
        return;
    const int last = lastGroup();
    // At the last cell a letter from a new group overwrites that cell. Example: group 0 'A' at
    // cell 0 writes 'A', then group 0 'B' replaces it with 'B', then group 1 'I' moves to cell 1
    // and writes 'I'.
    if (last >= 0 && last != group && cursor() + 1 < cellCount_)
        setCursor(cursor() + 1);
    setLastGroup(group);
    std::lock_guard lock(mutex_);
    // The cell is chosen from the cursor read under the lock.
    cells_[cursor()] = text[index];
}

void TextEditorPage::resumeEntry()
{
    // Forgetting the group means the next letter overwrites the cursor's cell.
    setLastGroup(-1);
    showEntryMenu();
}

void TextEditorPage::draw(host::DrawContext& dc)
{
    SetupDrawingState saved(dc);
    const host::Rect page = rect();
    const int middle = (page.left + page.right) / 2 - 5;

    // 1. and 2. The title and the line under it.
    const host::Size t = dc.textExtent(editorTitle_);
    dc.drawTextAt(middle - t.cx / 2, page.top, editorTitle_);
    const int line = page.top + t.cy + 1;
    dc.selectPen(host::Pen::whitePen());
    drawSetupLine(dc, {page.left, line}, {page.right + 1, line});

    // 3. The cells in font 6, each as wide and high as a "W".
    if (gGdi.fonts[6])
        dc.selectFont(gGdi.fonts[6]);
    const host::Size w = dc.textExtent(L"W");
    const std::wstring text = cells();
    // Centres cellCount_ cells plus the two brackets, each one "W" wide.
    const int x0 = (page.left + page.right - (cellCount_ + 2) * w.cx) / 2;
    const int y = line + 5;
    auto drawCell = [&](int index, wchar_t c) {
        // '\0' cells are skipped, so unused cells of an aux name are drawn empty.
        if (c == 0)
            return;
        host::Rect r{x0 + index * w.cx, y, x0 + (index + 1) * w.cx, y + w.cy};
        dc.drawTextInRect(std::wstring(1, c), r, host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoPrefix);
    };
    drawCell(0, L'[');
    for (int i = 0; i < cellCount_; ++i)
        drawCell(i + 1, text[static_cast<std::size_t>(i)]);
    drawCell(cellCount_ + 1, L']');

    // 4. The cursor's frame.
    const int cx = x0 + (cursor() + 1) * w.cx;
    // The +1 skips the opening bracket; the frame reaches 2 pixels around the cell.
    drawFrame(dc, {cx - 2, line + 3, cx + w.cx + 2, line + w.cy + 7}, host::Pen::whitePen());

    // 5. The prompt.
    if (isKeepPrompt())
        dc.drawTextAt(page.left, page.bottom - 2 * w.cy, L"Keep changes?");
}

// ---- Aux Name Editor ----

AuxNameEditorPage::AuxNameEditorPage(int left, int top, int right, int bottom)
    : TextEditorPage(SettingName::kMaxLength, L"Aux Name Editor", left, top, right, bottom)
{
    // '\0' fills the cells, so unused cells are not drawn and save cuts the name at the first of
    // them.
    setCells(std::wstring(static_cast<std::size_t>(kMaxCells), L'\0'));
}

void AuxNameEditorPage::open(SettingName* target)
{
    // The release store pairs with the acquire loads in loadTarget and save.
    target_.store(target, std::memory_order_release);
    activate();
}

void AuxNameEditorPage::loadTarget()
{
    lowerCase_.store(false, std::memory_order_relaxed);
    const SettingName* target = target_.load(std::memory_order_acquire);
    // With no target the cells are filled with spaces.
    setCells(target != nullptr ? target->wide() : std::wstring());
}

void AuxNameEditorPage::showEntryMenu() { showAuxNameEntryMenu(); }

bool AuxNameEditorPage::isKeepPrompt() const { return isKeepAuxNamePrompt(); }

const wchar_t* AuxNameEditorPage::groupText(int group) const
{
    if (group < 0 || group > 4)
        return nullptr;
    return lowerCase() ? kEditorLowerGroups[group] : kEditorUpperGroups[group];
}

void AuxNameEditorPage::toggleCase()
{
    const bool lower = !lowerCase();
    // The keyboard keys are switched with the group table.
    lowerCase_.store(lower, std::memory_order_relaxed);
    if (lower)
        setKeyboardLowerCase();
    else
        setKeyboardUpperCase();
}

void AuxNameEditorPage::resumeEntry()
{
    // Entry always resumes in upper case.
    lowerCase_.store(false, std::memory_order_relaxed);
    TextEditorPage::resumeEntry();
}

void AuxNameEditorPage::save()
{
    std::wstring text = cells();
    if (const std::size_t end = text.find(L'\0'); end != std::wstring::npos)
        text.resize(end);
    // Trims spaces at both ends, so "  AB C  " saves as "AB C" and all spaces save as an empty
    // name.
    const std::size_t first = text.find_first_not_of(L' ');
    std::string name;
    if (first != std::wstring::npos) {
        const std::size_t last = text.find_last_not_of(L' ');
        for (std::size_t i = first; i <= last; ++i)
            name += static_cast<char>(text[i]);
    }
    if (SettingName* target = target_.load(std::memory_order_acquire))
        target->set(name.c_str());
    markEditedSettingsDirty();
}

// ---- Flight ID Editor ----

FlightIdEditorPage::FlightIdEditorPage(int left, int top, int right, int bottom)
    : TextEditorPage(8, L"Flight ID Editor", left, top, right, bottom)
{
    setCells(std::wstring(8, L' '));
}

void FlightIdEditorPage::open() { activate(); }

void FlightIdEditorPage::loadTarget()
{
    std::wstring text;
    {
        std::lock_guard lock(gFlightIdMutex);
        // Widened through unsigned char so bytes above 127 do not sign-extend.
        for (char c : gFlightId)
            text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    setCells(text);
}

void FlightIdEditorPage::save()
{
    const std::wstring text = cells();
    {
        std::lock_guard lock(gFlightIdMutex);
        // Each byte of gFlightId takes the low byte of the cell at the same index.
        for (std::size_t i = 0; i < sizeof gFlightId; ++i)
            gFlightId[i] = static_cast<char>(text[i]);
    }
    markEditedSettingsDirty();
}

const wchar_t* FlightIdEditorPage::groupText(int group) const
{
    return group >= 0 && group <= 4 ? kFlightIdGroups[group] : nullptr;
}

void FlightIdEditorPage::showEntryMenu() { showFlightIdEntryMenu(); }

bool FlightIdEditorPage::isKeepPrompt() const { return isKeepFlightIdPrompt(); }

// ---- Mode S Address Editor ----

ModeSAddressEditorPage::ModeSAddressEditorPage(int left, int top, int right, int bottom)
    : TextEditorPage(6, L"Mode S Address Editor", left, top, right, bottom)
{
    // The cells start as six zeros until a target is loaded.
    setCells(L"000000");
}

void ModeSAddressEditorPage::open(std::atomic<std::uint32_t>* target)
{
    target_.store(target, std::memory_order_release);
    activate();
}

void ModeSAddressEditorPage::loadTarget()
{
    const std::atomic<std::uint32_t>* target = target_.load(std::memory_order_acquire);
    // Six upper-case hex digits, 0 with no target: 0xABC shows as "000ABC".
    setCells(host::format(L"%06X", target != nullptr ? target->load(std::memory_order_relaxed) : 0u));
}

void ModeSAddressEditorPage::save()
{
    const std::wstring text = cells();
    std::string narrow;
    for (wchar_t c : text)
        narrow += static_cast<char>(c);
    if (std::atomic<std::uint32_t>* target = target_.load(std::memory_order_acquire))
        target->store(host::parseUInt32(narrow.c_str(), 16).value, std::memory_order_relaxed);
    markEditedSettingsDirty();
}

const wchar_t* ModeSAddressEditorPage::groupText(int group) const
{
    return group >= 0 && group <= 4 ? kModeSGroups[group] : nullptr;
}

void ModeSAddressEditorPage::showEntryMenu() { showModeSAddressEntryMenu(); }

bool ModeSAddressEditorPage::isKeepPrompt() const { return isKeepModeSAddressPrompt(); }

TextEditorPage* currentTextEditor()
{
    // Null unless the current setup page is one of these editors.
    return dynamic_cast<TextEditorPage*>(gCurrentSetupPage.load(std::memory_order_acquire));
}
