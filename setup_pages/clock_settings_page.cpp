/*
 * Builds the clock page from two kinds of rows. Three settings in an ItemList are registered with
 * the settings store. Six DateTimeFieldItem fields are bound to the page's own atomics and are not
 * registered, so they are never saved. itemAt maps a cursor row to the visible settings first and
 * then, in Manual mode only, to the fields, and the cursor moves within rowCount. Each draw calls
 * followClock, so the fields track the UTC clock except the one being edited. Ending an edit on a
 * field checks the day and either sets the clock from all six fields or raises the flag that
 * statusText reports.
 */
#include "setup_pages/clock_settings_page.h"

#include "base/clock/calendar_time.h"
#include "base/clock/clock_settings.h"
#include "base/clock/utc_clock.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "settings/choice_item.h"
#include "settings/option_list.h"
#include "settings/pfd_settings.h"
#include "settings/settings_store.h"
#include "settings/setup_drawing.h"
#include "settings/setup_tree.h"

#include <cstdlib>

namespace {

constexpr int kClockFieldCount = 6;

// Within 1980 to 2038 every fourth year is a leap year, because 2000 is divisible by 400.
bool clockLeapYear(int year) { return year % 4 == 0; }  // the unit's rule (1980-2038)

int clockDaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // An out-of-range month gives 0 days, so any day exceeds it and select refuses the date.
    if (month < 1 || month > 12) return 0;
    // Year 2024, month 2 gives 29; 2023 gives 28; month 4 gives kDays[3], which is 30.
    return month == 2 && clockLeapYear(year) ? 29 : kDays[month - 1];
}

// A new OptionList is built for each call and handed to the "Set Mode" ChoiceItem.
OptionList* clockSetModeChoices()
{
    static const int values[2] = {0, 1};
    static const wchar_t* const labels[2] = {L"Auto", L"Manual"};
    return new OptionList(2, values, labels);
}

ItemList* clockSettingsList()
{
    auto* list = new ItemList(true);
    list->add(new ChoiceItem(540, L"Clock", gOffOnChoices, 0, &gClockShown));
    list->add(new ChoiceItem(541, L"Set Mode", clockSetModeChoices(), 0, &gClockSetMode));
    list->add(new TimeOffsetItem(747, L"Local Time Offset", &gLocalTimeOffset));
    return list;
}

}  // namespace

// Going by DateTimeFieldItem's use of the same constructor, this is a 15-minute step, a range of
// plus or minus 24 hours and a default of 0.
TimeOffsetItem::TimeOffsetItem(SettingKey key, const wchar_t* label, std::atomic<int>* bound)
    : IntegerItem(key, label, 15, -1440, 1440, 0, bound)
{
}

std::wstring TimeOffsetItem::text(int minutes)
{
    // The sign is taken separately from the magnitude: -90 gives "-1:30" rather than "-1:-30", 90
    // gives "+1:30" and 0 gives "+0:00".
    const int a = std::abs(minutes);
    return host::format(L"%c%d:%02d", minutes < 0 ? L'-' : L'+', a / 60, a % 60);
}

void TimeOffsetItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, text(value()), drawFlags());
}

DateTimeFieldItem::DateTimeFieldItem(const wchar_t* label, const wchar_t* format, int min, int max,
                                     std::atomic<int>* field)
    : IntegerItem(0, label, 1, min, max, min, field), format_(format)
{
}

void DateTimeFieldItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, host::format(format_, value()));
}

void DateTimeFieldItem::increment()
{
    // The fields wrap at their ends: Hours at 23 steps up to 0, and Month at 1 steps down to 12.
    if (value() >= maximum()) setValue(minimum());
    else IntegerItem::increment();
}

void DateTimeFieldItem::decrement()
{
    if (value() <= minimum()) setValue(maximum());
    else IntegerItem::decrement();
}

ClockSettingsPage::ClockSettingsPage(int left, int top, int right, int bottom)
    : SetupListPage(clockSettingsList(), left, top, right, bottom)
{
    // The indices 0 to 5 are the order that followClock's values array and draw's rows rely on,
    // and index 3, the year, is the only field drawn in a four-digit box.
    fields_[0] = std::make_unique<DateTimeFieldItem>(L"Hours", L"%02d", 0, 23, &hours_);
    fields_[1] = std::make_unique<DateTimeFieldItem>(L"Minutes", L"%02d", 0, 59, &minutes_);
    fields_[2] = std::make_unique<DateTimeFieldItem>(L"Seconds", L"%02d", 0, 59, &seconds_);
    fields_[3] = std::make_unique<DateTimeFieldItem>(L"Year", L"%04d", 1980, 2038, &year_);
    fields_[4] = std::make_unique<DateTimeFieldItem>(L"Month", L"%02d", 1, 12, &month_);
    fields_[5] = std::make_unique<DateTimeFieldItem>(L"Day", L"%02d", 1, 31, &day_);
    // Only the settings list is registered with the store; the six fields stay outside it.
    if (SettingsStore* store = gSettingsStore) store->addItemList(items());
}

ClockSettingsPage::~ClockSettingsPage() = default;

int ClockSettingsPage::settingRows() const { return items()->count(true); }

int ClockSettingsPage::rowCount() const
{
    // With three visible settings, Manual mode gives 9 rows and Auto gives 3.
    return settingRows() + (gClockSetMode.load(kRelaxed) == kClockSetModeManual ? kClockFieldCount : 0);
}

SetupItem* ClockSettingsPage::itemAt(int row) const
{
    const int n = settingRows();
    if (row < 0) return nullptr;
    if (row < n) {
        int i = 0;
        // Hidden items are skipped, so the row numbers here match the rows that draw puts on
        // screen.
        for (SetupItem* item : items()->items()) {
            if (item->isHidden()) continue;
            if (i++ == row) return item;
        }
        return nullptr;
    }
    // With n = 3 in Manual mode, row 5 gives fields_[2] (seconds), and row 9 or more gives null.
    if (gClockSetMode.load(kRelaxed) != kClockSetModeManual || row >= n + kClockFieldCount) return nullptr;
    return fields_[row - n].get();
}

void ClockSettingsPage::cursorDown()
{
    // The cursor stops at the last row, but the current item is set again even when it does not
    // move.
    if (cursor() + 1 < rowCount()) setCursor(cursor() + 1);
    setCurrentItem(itemAt(cursor()));
}

void ClockSettingsPage::cursorUp()
{
    if (cursor() > 0) setCursor(cursor() - 1);
    setCurrentItem(itemAt(cursor()));
}

void ClockSettingsPage::select(bool start)
{
    const int fieldIndex = cursor() - settingRows();
    // The itemAt check makes onField false in Auto mode, where the field rows do not exist.
    const bool onField = fieldIndex >= 0 && fieldIndex < kClockFieldCount && itemAt(cursor()) != nullptr;
    // Starting any edit clears the invalid-date message, so it lasts only until the next edit.
    if (start) invalidDate_.store(false, kRelaxed);
    // Only ending an edit on a field sets the clock, and all six fields are used, not just the
    // edited one; the weekday and milliseconds go in as 0.
    if (editing() && !start && onField) {
        host::SystemTime t;
        t.year = year_.load(kRelaxed);
        t.month = month_.load(kRelaxed);
        t.day = day_.load(kRelaxed);
        t.dayOfWeek = 0;
        t.hour = hours_.load(kRelaxed);
        t.minute = minutes_.load(kRelaxed);
        t.second = seconds_.load(kRelaxed);
        t.milliseconds = 0;
        // A day the month does not have never reaches the clock.
        if (t.day > clockDaysInMonth(t.year, t.month)) invalidDate_.store(true, kRelaxed);
        else gUtcClock.setTime(t, true);
    }
    // This comes after the check above, so editing() there still reports the edit that is ending.
    setEditing(start);
}

std::optional<std::wstring> ClockSettingsPage::statusText()
{
    // The invalid-date text replaces whatever status the list page would show.
    if (invalidDate_.load(kRelaxed)) return std::wstring(kInvalidClockDateText);
    return SetupListPage::statusText();
}

void ClockSettingsPage::followClock()
{
    host::SystemTime now;
    gUtcClock.nowAsSystemTime(now);
    const int values[kClockFieldCount] = {now.hour, now.minute, now.second, now.year, now.month, now.day};
    // When the edit is on a settings row, the value is negative and no field is held; with n = 3
    // and the cursor on row 4, only minutes keeps its edited value.
    const int edited = editing() ? cursor() - settingRows() : -1;
    for (int i = 0; i < kClockFieldCount; ++i)
        if (i != edited) fields_[i]->setValue(values[i]);
}

void ClockSettingsPage::draw(host::DrawContext& dc)
{
    SetupDrawingState saved(dc);
    const host::Rect r = rect();
    const int m = (r.left + r.right) / 2 - 5;
    const wchar_t* const title = L"Clock Settings";
    const host::Size s = dc.textExtent(title);
    dc.drawTextAt(m - s.cx / 2, r.top, title);
    int y = r.top + s.cy + 1;
    dc.selectPen(host::Pen::whitePen());
    drawSetupLine(dc, {r.left, y}, {r.right + 1, y});
    y += 3;
    const int h = s.cy;
    const int cur = cursor();
    // The cursor's box is drawn grey while a row is only selected and white while it is being
    // edited.
    const host::PenRef grey = host::Pen::solid(1, host::rgb(128, 128, 128));
    auto frame = [&](const host::Rect& box, bool underCursor) {
        if (underCursor) drawFrame(dc, box, editing() ? host::Pen::whitePen() : grey);
    };
    auto label = [&](const wchar_t* text, int rowY, bool underCursor) {
        const host::Size ls = dc.textExtent(text);
        dc.setTextColour(host::rgb(255, 255, 255));
        dc.drawTextAt(m - 5 - ls.cx, rowY + 1, text);
        if (underCursor) {
            // The cursor mark is a small triangle drawn 10 pixels to the left of the label.
            const int x = m - 5 - ls.cx - 10;
            drawCursorMark(dc, {{{x, rowY + 2}, {x, rowY + h}, {x + 7, rowY + 1 + h / 2}}});
        }
    };

    // The settings rows.
    int row = 0;
    for (SetupItem* item : items()->items()) {
        if (item->isHidden()) continue;
        const bool under = row == cur;
        // The current item is set while drawing, following the row under the cursor.
        if (under) setCurrentItem(item);
        item->setLabelColour(dc);
        const wchar_t* text = item->label();
        const host::Size ls = dc.textExtent(text);
        dc.drawTextAt(m - 5 - ls.cx, y + 1, text);
        if (under) {
            const int x = m - 5 - ls.cx - 10;
            drawCursorMark(dc, {{{x, y + 2}, {x, y + h}, {x + 7, y + 1 + h / 2}}});
        }
        const host::Rect value{m + 5, y, r.right - 2, y + h + 2};
        dc.setTextColour(host::rgb(255, 255, 255));
        item->drawValue(dc, value);
        frame(value, under);
        y += h + 3;
        ++row;
    }

    // The date and time fields follow the clock (the edited one holds).
    followClock();
    const int n = row;
    // The box widths come from the width of the text "88" or "8888" plus 3 pixels of margin.
    const int box2 = dc.textExtent(L"88").cx + 3;
    const int box4 = dc.textExtent(L"8888").cx + 3;
    const bool manual = gClockSetMode.load(kRelaxed) == kClockSetModeManual;
    auto fieldRow = [&](const wchar_t* name, int first, const wchar_t* separator, const wchar_t* hint) {
        // The row's label gets the cursor mark while the cursor is on any of its three fields, and
        // only in Manual mode.
        label(name, y, manual && cur >= n + first && cur < n + first + 3);
        int x = m + 5;
        for (int i = first; i < first + 3; ++i) {
            const int w = i == 3 ? box4 : box2;
            const host::Rect box{x, y, x + w, y + h + 2};
            dc.setTextColour(host::rgb(255, 255, 255));
            fields_[i]->drawValue(dc, {box.left + 2, box.top, box.right, box.bottom});
            const bool under = manual && cur == n + i;
            if (under) setCurrentItem(fields_[i].get());
            frame(box, under);
            x += w;
            // Separators go only between fields, not after the third.
            if (i < first + 2) {
                dc.drawTextAt(x + 1, y + 1, separator);
                x += dc.textExtent(separator).cx + 2;
            }
        }
        dc.drawTextAt(x + 5, y + 1, hint);
        y += h + 3;
    };
    fieldRow(L"UTC/Zulu Time", 0, L":", L"(HH:MM:SS)");
    // The date row has an empty label, so it sits under the "UTC/Zulu Time" label.
    fieldRow(L"", 3, L"-", L"(YYYY-MM-DD)");

    // Local time.
    std::uint32_t seconds = 0;
    // Local time is taken from the clock on each frame, not from the fields, so it is shown in
    // Auto mode too and ignores a value being edited.
    gUtcClock.now(seconds);
    CalendarTime local;
    secondsToLocalCalendar(seconds, local);
    label(L"Local Time", y, false);
    dc.setTextColour(host::rgb(255, 255, 255));
    dc.drawTextAt(m + 5, y + 1,
                  host::format(L"%02u:%02u:%02u", static_cast<unsigned>(local.hours), static_cast<unsigned>(local.minutes),
                               static_cast<unsigned>(local.seconds)));
}
