#pragma once
// The "Clock Settings" page (General Setup, "Clock"): whether the displays show a clock, whether
// the UTC clock follows its sources or is set by hand, the local-time offset; the UTC date and time
// and the local time. In "Manual" set mode the six date and time fields below the settings take
// the knobs: ending the edit of a field sets the UTC clock (and the unit's system time, through the
// host layer's offset) from all six. A date past the month's end is refused: the clock keeps its
// time and the status line says so until the next edit.

#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/setup_list_page.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

// "Local Time Offset": minutes shown as "+1:30" / "-1:30".
class TimeOffsetItem : public IntegerItem {
public:
    TimeOffsetItem(SettingKey key, const wchar_t* label, std::atomic<int>* bound);
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    static std::wstring text(int minutes);
};

// One field of the date or time: not a setting, drawn with its format, wrapping at both ends.
class DateTimeFieldItem : public IntegerItem {
public:
    DateTimeFieldItem(const wchar_t* label, const wchar_t* format, int min, int max, std::atomic<int>* field);
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void increment() override;
    void decrement() override;

private:
    const wchar_t* format_;
};

class ClockSettingsPage : public SetupListPage {
public:
    // The settings list is the page's own and is registered with the settings store (when there
    // is one) here.
    ClockSettingsPage(int left, int top, int right, int bottom);
    ~ClockSettingsPage() override;

    void draw(host::DrawContext& dc) override;
    void cursorDown() override;
    void cursorUp() override;
    void select(bool start) override;
    std::optional<std::wstring> statusText() override;

    // Rows: the visible settings, then (in Manual mode) hours, minutes, seconds, year, month, day.
    int settingRows() const;
    int rowCount() const;
    // The item on a row (null past the last).
    SetupItem* itemAt(int row) const;
    DateTimeFieldItem* field(int index) const { return fields_[index].get(); }
    // Sets the six fields from the clock, all but the one under the cursor while it is edited.
    void followClock();

private:
    std::atomic<int> hours_{0}, minutes_{0}, seconds_{0};
    std::atomic<int> year_{1980}, month_{1}, day_{1};
    std::unique_ptr<DateTimeFieldItem> fields_[6];
    std::atomic<bool> invalidDate_{false};
};

inline constexpr const wchar_t* kInvalidClockDateText = L"Invalid date - clock not set.";
