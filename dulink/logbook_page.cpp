// The LOGBOOK page (page 39): its keys and knobs, the selection and the edit of an entry, and the
// drawing of five entries, newest first.
#include "dulink/logbook.h"

#include "app/menus/main_menu.h"
#include "base/clock/calendar_time.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"

#include <array>
#include <string>

// ---- Keys and knobs ----

int showLogbookPage(int)
{
    // The newest entry is selected only on arrival from another page; a return from a logbook
    // submenu keeps the current selection and scroll.
    if (currentPage() != PageId::Logbook) {
        if (Logbook* book = gLogbook) book->selectNewest();
    }
    setCurrentPage(PageId::Logbook);
    showLogbookMenu();
    return 0;
}

int onLogbookExitKey(int)
{
    // Exit goes back to the map page recorded in gLastMapPage rather than to a fixed page.
    setCurrentPage(gLastMapPage.load(kRelaxed));
    showPageMenu();
    return 0;
}

int onLogbookDownloadKey(int) { return showLogbookDownloadMenu(); }

int onLogbookNewKey(int)
{
    // NEW passes false and ALL passes true; the export's progress then shows in the page's bottom
    // message through exportStatus_.
    if (Logbook* book = gLogbook) book->startExport(false);
    return showLogbookPage();
}

int onLogbookAllKey(int)
{
    if (Logbook* book = gLogbook) book->startExport(true);
    return showLogbookPage();
}

int onLogbookEditKey(int) { return showLogbookEditMenu(); }
int onLogbookTypeKey(int) { return showLogbookTypeMenu(); }

int onLogbookVfrKey(int)
{
    // The rules are stored as 1 for VFR and 2 for IFR; drawPage shows any other value as "-".
    if (Logbook* book = gLogbook) book->setFlightRules(1);
    return showLogbookPage();
}

int onLogbookIfrKey(int)
{
    if (Logbook* book = gLogbook) book->setFlightRules(2);
    return showLogbookPage();
}

namespace {
// beginEdit copies the selected entry's field into editValue_ before the value menu is installed,
// so the first draw already shows the current value.
int beginLogbookEdit(int field)
{
    if (Logbook* book = gLogbook) book->beginEdit(field);
    return showLogbookValueEditMenu();
}
}  // namespace

int onLogbookPassengersKey(int) { return beginLogbookEdit(kLogbookEditPassengers); }
int onLogbookFuelAddedKey(int) { return beginLogbookEdit(kLogbookEditFuelAdded); }
int onLogbookOilAddedKey(int) { return beginLogbookEdit(kLogbookEditOilAdded); }

// commitEdit writes only when the value differs from the one beginEdit loaded.
int onLogbookSaveKey(int)
{
    if (Logbook* book = gLogbook) book->commitEdit();
    return showLogbookPage();
}

// Only turn codes 1 and 2 are handled. While editing, code 1 raises the value; on the list, code 2
// calls increment, which selects the next newer entry, and drawPage draws that entry one row
// higher.
int onLogbookKnob1(int code)
{
    Logbook* book = gLogbook;
    if (!book || (code != 1 && code != 2)) return 0;
    // Knob 1 turns the selection the other way round (up the page is back in time).
    const bool up = isLogbookEditMenu() ? code == 1 : code == 2;
    if (up) book->increment();
    else book->decrement();
    return 0;
}

int onLogbookKnob2(int code)
{
    Logbook* book = gLogbook;
    if (!book) return 0;
    // Knob 2 has one mapping in both modes: code 1 raises the value or selects the newer entry.
    if (code == 1) book->increment();
    else if (code == 2) book->decrement();
    return 0;
}

// ---- Selection and edits ----

void Logbook::selectNewest()
{
    std::lock_guard lock(mutex_);
    // Rows are drawn newest first, so this makes the newest entry the top row of the window; with
    // 12 entries, selected_ becomes 11, firstVisible_ becomes 7, and rows 11 down to 7 are shown.
    selected_ = count_ - 1;
    firstVisible_ = count_ - kVisibleRows;
}

// The selection stays inside the window firstVisible_ to firstVisible_ + 4, scrolled as little as
// possible; with firstVisible_ 7, index 14 gives firstVisible_ 10, and index 3 gives 3 for both.
void Logbook::select(std::uint32_t index)
{
    std::lock_guard lock(mutex_);
    if (index < firstVisible_) {
        firstVisible_ = selected_ = index;
    } else if (index <= firstVisible_ + (kVisibleRows - 1)) {
        selected_ = index;
    } else {
        firstVisible_ = index - (kVisibleRows - 1);
        selected_ = index;
    }
}

void Logbook::knobStep(std::uint32_t direction, bool editing)
{
    std::lock_guard lock(mutex_);
    const host::Tick now = host::tick();
    // A slow or reversed step resets quickSteps_ to 0, and each following step in the same
    // direction within kQuickStepMs adds 1, so the fourth quick step in a row is the first to move
    // by 10.
    if (direction == lastDirection_ && host::ageMs(now, lastStepTick_) < kQuickStepMs) ++quickSteps_;
    else quickSteps_ = 0;
    lastDirection_ = direction;
    lastStepTick_ = now;
    const bool fast = quickSteps_ >= 3;
    if (direction == 1) {
        if (editing) {
            // Only passengers have an upper limit here; fuel and oil added can grow by 1 or 10
            // tenths without a cap.
            editValue_ += fast ? 10 : 1;
            // Passengers stop at what the entry can hold.
            if (editField_ == kLogbookEditPassengers && editValue_ > kMaxPassengers) editValue_ = kMaxPassengers;
            return;
        }
        if (fast) {
            const std::uint32_t last = count_ - 1;
            // A fast step toward newer entries stops at the newest one; with selected_ 5 and 12
            // entries, 15 is not below 11, so the selection becomes 11.
            selected_ = selected_ + 10 < last ? selected_ + 10 : last;
        } else if (selected_ + 1 < count_) {
            ++selected_;
        }
        // When the selection moves above the window, it becomes the window's top row; selected_ 11
        // with firstVisible_ 4 gives 11 - 4 + 1 = 8 > 5, so firstVisible_ becomes 7.
        if (selected_ - firstVisible_ + 1 > kVisibleRows) firstVisible_ = selected_ - (kVisibleRows - 1);
    } else {
        if (editing) {
            // A fast step down never passes zero: 15 gives 5, while 10 gives 0.
            if (fast) editValue_ = editValue_ < 11 ? 0 : editValue_ - 10;
            else if (editValue_ > 0) --editValue_;
            return;
        }
        // A fast step toward older entries stops at the oldest one; selected_ 10 gives 0.
        if (fast) selected_ = selected_ > 10 ? selected_ - 10 : 0;
        else if (selected_ > 0) --selected_;
        // Once the selection reaches or passes the window's bottom row, the window scrolls so that
        // the selection is its bottom row.
        if (selected_ <= firstVisible_) firstVisible_ = selected_;
    }
}

// The menu state is read before knobStep takes mutex_, which keeps the menu engine's mutex out of
// the logbook lock, as drawPage also requires.
void Logbook::increment() { knobStep(1, isLogbookEditMenu()); }
void Logbook::decrement() { knobStep(2, isLogbookEditMenu()); }

// Callers hold mutex_. An entry whose index is below exportedCount_ has already been exported, so
// it is not changed in place: appendAmendment makes a copy and select moves the selection to that
// copy, so the caller's write lands on the copy. Returns whether a copy was made.
bool Logbook::amendIfExported()
{
    if (selected_ >= exportedCount_) return false;
    const std::uint32_t copy = appendAmendment(selected_);
    select(copy);
    return true;
}

void Logbook::setFlightRules(std::uint8_t rules)
{
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // Setting the same rules again changes nothing, so no amendment is made and nothing is
        // saved.
        if (selected_ < count_ && entries_[selected_].flightRules != rules) {
            amendIfExported();
            entries_[selected_].flightRules = rules;
            changed = true;
        }
    }
    // The save starts only after the lock is released.
    if (changed) saveInBackground();
}

void Logbook::beginEdit(int field)
{
    std::lock_guard lock(mutex_);
    editField_ = field;
    if (selected_ < count_) {
        const LogbookEntry& e = entries_[selected_];
        // Any field other than passengers and fuel added reads oil added; valueBeforeEdit_ is kept
        // so that commitEdit can tell whether anything changed.
        valueBeforeEdit_ = field == kLogbookEditPassengers ? e.passengers
                           : field == kLogbookEditFuelAdded ? e.fuelAdded
                                                            : e.oilAdded;
        editValue_ = valueBeforeEdit_;
    } else {
        // When nothing is selected, valueBeforeEdit_ keeps its old value and only editValue_ is
        // set to 0.
        editValue_ = 0;
    }
}

void Logbook::commitEdit()
{
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // An unchanged value writes nothing, so an exported entry is not copied just because it
        // was opened for editing.
        if (selected_ < count_ && editValue_ != valueBeforeEdit_) {
            amendIfExported();
            LogbookEntry& e = entries_[selected_];
            // Passengers are clamped again before narrowing to the entry's 8-bit field.
            if (editField_ == kLogbookEditPassengers)
                e.passengers = static_cast<std::uint8_t>(editValue_ > kMaxPassengers ? kMaxPassengers : editValue_);
            else if (editField_ == kLogbookEditFuelAdded) e.fuelAdded = editValue_;
            else e.oilAdded = editValue_;
            changed = true;
        }
    }
    if (changed) saveInBackground();
}

// ---- Drawing ----

namespace {

// The left edge of the first column; the scroll triangles sit at x 3, to the left of it.
constexpr int kLogbookLeft = 15;
constexpr int kLogbookGap = 5;

// The columns up to kColArr form an entry's first row; kColEngHr and the columns after it form the
// green second row.
enum LogbookColumn {
    kColSaved,
    kColDate,
    kColOrig,
    kColDest,
    kColHrs,
    kColFuel,
    kColDep,
    kColArr,
    kColEngHr,
    kColRules,
    kColPas,
    kColFa,
    kColOa,
    kLogbookColumnCount
};

struct LogbookColumns {
    std::array<int, kLogbookColumnCount> left{};
    std::array<int, kLogbookColumnCount> right{};
};

// The centred columns hold short fixed texts; all other columns are right-aligned, so their
// numbers line up.
constexpr bool logbookColumnCentred(int c) { return c == kColSaved || c == kColOrig || c == kColDest || c == kColRules; }

// The columns measured from their sample texts, 5 pixels apart; on a page too narrow for them
// (a wide default font) the gaps shrink so that the arrival column stays on the page.
LogbookColumns measureLogbookColumns(host::DrawContext& dc, int right)
{
    static const wchar_t* const kFirst[] = {L"Y", L"8888-88-88", L"WWWWW", L"WWWWW", L"88.8", L"888.8", L"88:88", L"88:88"};
    static const wchar_t* const kSecond[] = {L"88888.8", L"VFR", L"888", L"888.8", L"88.8"};
    std::array<int, 8> firstWidths{};
    int total = kLogbookLeft;
    // The first row's widths come from sample texts in the current font, so the layout follows the
    // font size.
    for (std::size_t i = 0; i < 8; ++i) {
        firstWidths[i] = dc.textExtent(kFirst[i]).cx;
        total += firstWidths[i];
    }
    int gap = kLogbookGap;
    // The selection frame ends 2 pixels past the arrival column.
    while (gap > 1 && total + 7 * gap + 2 > right) --gap;
    LogbookColumns c;
    int x = kLogbookLeft;
    for (std::size_t i = 0; i < 8; ++i) {
        c.left[i] = x;
        x += firstWidths[i];
        c.right[i] = x;
        x += gap;
    }
    // The second row starts one gap after the Saved column, so Eng-Hr sits under Date.
    x = c.right[kColSaved] + gap;
    for (int i = 0; i < 5; ++i) {
        c.left[static_cast<std::size_t>(kColEngHr + i)] = x;
        x += dc.textExtent(kSecond[i]).cx;
        c.right[static_cast<std::size_t>(kColEngHr + i)] = x;
        x += gap;
    }
    return c;
}

void drawLogbookCell(host::DrawContext& dc, const LogbookColumns& c, int column, int y, int h, const std::wstring& text)
{
    const std::size_t i = static_cast<std::size_t>(column);
    host::Rect box{c.left[i], y, c.right[i], y + h};
    // Texts wider than their sample (a long hour meter) run on to the left or both ways.
    if (logbookColumnCentred(column)) {
        dc.drawTextInRect(text, box, host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoPrefix | host::dt::kNoClip);
    } else {
        dc.drawTextInRect(text, box, host::dt::kRight | host::dt::kSingleLine | host::dt::kNoPrefix | host::dt::kNoClip);
    }
}

// The value is in tenths; 1234 gives "123.4".
std::wstring logbookTenths(std::uint32_t tenths) { return host::format(L"%u.%u", tenths / 10, tenths % 10); }

// Seconds become hours with the tenths truncated; 5400 gives 5400 / 3600 = 1 and (5400 / 360) % 10
// = 5, so "1.5".
std::wstring logbookHours(std::uint32_t seconds) { return host::format(L"%u.%u", seconds / 3600, (seconds / 360) % 10); }

// The upward (apex at the top) or downward triangle, 8 wide and 9 high, from (x, y).
void drawLogbookTriangle(host::DrawContext& dc, int x, int y, bool up, bool filled)
{
    // The apex is passed first, then the two base corners.
    if (up) drawListTriangle(dc, {x + 4, y}, {x, y + 8}, {x + 8, y + 8}, filled);
    else drawListTriangle(dc, {x + 4, y + 8}, {x, y}, {x + 8, y}, filled);
}

}  // namespace

void Logbook::drawPage(host::DrawContext& dc, int left, int top, int right, int bottom)
{
    // The menu engine's mutex before the logbook's, never inside it.
    const bool editing = isLogbookEditMenu();
    const host::Colour white = host::rgb(255, 255, 255);
    const host::Colour green = host::rgb(0, 255, 0);
    const host::Colour oldColour = dc.setTextColour(white);
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const int h = dc.textMetrics().height;
    // The status is read once, so the message and the final sleep decision use the same value.
    const int status = exportStatus_.load(kRelaxed);
    {
        std::lock_guard lock(mutex_);
        // Title.
        host::Rect title{left, top, right, top + h};
        {
            SelectedPenBrush s(dc, gGdi.pens[18], gGdi.brushes[1]);
            dc.drawRectangle(title);
        }
        dc.drawTextInRect(host::format(L"LOGBOOK (%u)", count_), title,
                          host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoPrefix);

        const LogbookColumns c = measureLogbookColumns(dc, right);
        static const wchar_t* const kHeaders[kLogbookColumnCount] = {L"Saved", L"Date", L"Orig", L"Dest", L"Hrs",
                                                                     L"Fuel", L"Dep", L"Arr", L"Eng-Hr", L"V/I",
                                                                     L"Pas", L"FA", L"OA"};
        const int headerTop = title.bottom + 2;
        for (int i = 0; i < kLogbookColumnCount; ++i) {
            // The first-row headers are white and sit on the header row; the second-row headers
            // are green and drawn one text height lower, matching each entry's two rows.
            dc.setTextColour(i < kColEngHr ? white : green);
            drawLogbookCell(dc, c, i, i < kColEngHr ? headerTop : headerTop + h, h, kHeaders[i]);
        }
        dc.setTextColour(white);

        // This pulls firstVisible_ back within the entries when it points past the last one.
        if (firstVisible_ != 0 && firstVisible_ >= count_) firstVisible_ = count_ - 1;
        // (2 * h - 9) / 2 centres the 9-high triangle on the two header rows.
        drawLogbookTriangle(dc, 3, headerTop + (2 * h - 9) / 2, true, count_ > 0 && firstVisible_ > 0);

        int y = headerTop + 2 * h + 2;
        const int rowsTop = y;
        if (count_ == 0) {
            dc.drawTextAt(kLogbookLeft, y, L"No entries.");
        } else {
            // Drawing starts at the window's top, which is its newest entry; with firstVisible_ 7,
            // 12 entries give 11, while 9 entries give the newest, 8.
            std::uint32_t index = firstVisible_ + (kVisibleRows - 1) < count_ ? firstVisible_ + (kVisibleRows - 1) : count_ - 1;
            for (std::uint32_t row = 0; row < kVisibleRows; ++row) {
                const LogbookEntry& e = entries_[index];
                dc.setTextColour(white);
                drawLogbookCell(dc, c, kColSaved, y, h, index < exportedCount_ ? L"Y" : L"N");
                // The date comes from the departure time, else from the arrival time, else it is
                // shown as dashes.
                const std::uint32_t dateTime = isValidLogbookTime(e.departureTime) ? e.departureTime
                                               : isValidLogbookTime(e.arrivalTime) ? e.arrivalTime
                                                                                   : 0;
                CalendarTime cal;
                if (dateTime != 0) {
                    secondsToCalendar(dateTime, cal);
                    drawLogbookCell(dc, c, kColDate, y, h,
                                    host::format(L"%u-%02u-%02u", static_cast<unsigned>(cal.yearsSince1900 + 1900),
                                                 static_cast<unsigned>(cal.month + 1),
                                                 static_cast<unsigned>(cal.dayOfMonth)));
                } else {
                    drawLogbookCell(dc, c, kColDate, y, h, L"----------");
                }
                // %.5hs prints at most five characters of the narrow airport string.
                drawLogbookCell(dc, c, kColOrig, y, h, e.origin[0] ? host::format(L"%.5hs", e.origin) : L"---");
                drawLogbookCell(dc, c, kColDest, y, h,
                                e.destination[0] ? host::format(L"%.5hs", e.destination) : L"---");
                std::wstring hrs = L"--.-";
                // The stored length is preferred; otherwise the length is arrival minus departure
                // when both times are valid and in order.
                if (e.length != 0) hrs = logbookHours(e.length);
                else if (isValidLogbookTime(e.departureTime) && isValidLogbookTime(e.arrivalTime) &&
                         e.arrivalTime > e.departureTime)
                    hrs = logbookHours(e.arrivalTime - e.departureTime);
                drawLogbookCell(dc, c, kColHrs, y, h, hrs);
                std::wstring fuel = L"--.-";
                if (e.hasTakeoff() && e.hasLanding())
                    fuel = logbookTenths(e.arrivalFuel < e.departureFuel ? e.departureFuel - e.arrivalFuel : 0);
                drawLogbookCell(dc, c, kColFuel, y, h, fuel);
                for (int end = 0; end < 2; ++end) {
                    const std::uint32_t t = end == 0 ? e.departureTime : e.arrivalTime;
                    if (isValidLogbookTime(t)) {
                        secondsToCalendar(t, cal);
                        drawLogbookCell(dc, c, end == 0 ? kColDep : kColArr, y, h,
                                        host::format(L"%02u:%02u", static_cast<unsigned>(cal.hours),
                                                     static_cast<unsigned>(cal.minutes)));
                    } else {
                        drawLogbookCell(dc, c, end == 0 ? kColDep : kColArr, y, h, L"--:--");
                    }
                }
                const int y2 = y + h;
                dc.setTextColour(green);
                // The landing's engine hours are preferred, then the takeoff's; -1 marks neither,
                // which is drawn as dashes.
                const std::int32_t meter = e.hasLanding() ? e.arrivalHours : e.hasTakeoff() ? e.departureHours : -1;
                drawLogbookCell(dc, c, kColEngHr, y2, h,
                                meter == -1 ? std::wstring(L"-----.-") : logbookTenths(static_cast<std::uint32_t>(meter)));
                drawLogbookCell(dc, c, kColRules, y2, h, e.flightRules == 1 ? L"VFR" : e.flightRules == 2 ? L"IFR" : L"-");
                drawLogbookCell(dc, c, kColPas, y2, h, e.passengers > 0 ? host::format(L"%u", static_cast<unsigned>(e.passengers)) : L"-");
                drawLogbookCell(dc, c, kColFa, y2, h, logbookTenths(e.fuelAdded));
                drawLogbookCell(dc, c, kColOa, y2, h, logbookTenths(e.oilAdded));
                if (index == selected_) {
                    SelectedPenBrush s(dc, gGdi.pens[1], gGdi.brushes[2]);
                    // The frame covers both rows of the entry, from x 13 to 2 pixels past the
                    // arrival column, the margin that measureLogbookColumns reserves.
                    dc.drawRectangle({13, y, c.right[kColArr] + 2, y2 + h});
                }
                y = y2 + h + 1;
                // The loop stops after index 0, so the unsigned index never wraps when fewer than
                // five entries exist; the rows below stay empty.
                if (index == 0) break;
                --index;
            }
        }
        // Each entry takes 2 * h + 1 pixels; the bottom is computed from kVisibleRows, not from y,
        // so the down triangle stays in place when fewer rows are drawn.
        const int rowsBottom = rowsTop + static_cast<int>(kVisibleRows) * (2 * h + 1);
        drawLogbookTriangle(dc, 3, rowsBottom + 1, false, firstVisible_ + kVisibleRows < count_);

        // The bottom message.
        std::wstring message;
        if (editing) {
            if (editField_ == kLogbookEditPassengers) message = host::format(L"Edit Passengers: %u", editValue_);
            else if (editField_ == kLogbookEditFuelAdded)
                message = host::format(L"Edit Fuel Added: %u.%u", editValue_ / 10, editValue_ % 10);
            else message = host::format(L"Edit Oil Added: %u.%u", editValue_ / 10, editValue_ % 10);
        } else {
            switch (status) {
            case kLogbookExportWaiting: message = L"Waiting for USB device..."; break;
            case kLogbookExportSaving: message = L"Saving to USB device..."; break;
            case kLogbookExportComplete: message = L"Download complete."; break;
            case kLogbookExportFailed: message = L"DOWNLOAD FAILED"; break;
            default: break;
            }
        }
        if (!message.empty()) {
            // The message line sits two text heights above the bottom of the page.
            host::Rect line{kLogbookLeft, bottom - 3 * h, right, bottom - 2 * h};
            dc.drawTextInRect(message, line, host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoPrefix);
        }
    }
    dc.setBackgroundMode(oldMode);
    dc.setTextColour(oldColour);
    // While the export waits for the drive, leave the processor to it (outside the lock, so that
    // the logbook thread is never held up by the page).
    if (!editing && status == kLogbookExportWaiting) host::sleep(250);
}
