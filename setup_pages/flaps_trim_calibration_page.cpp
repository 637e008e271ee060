/*
 * Records the sensor voltage at each end (and each trim midpoint) of flap and trim travel, plus
 * the marked area of each trim indicator, as seventeen settings items spread over seven lists. A
 * static table ties each cell number to its setting key, bound global, kind and surface. The
 * constructor builds the items from that table, and the cursor, PAGE and SET handlers look cells
 * up in the same table by cursor position. readFlapTrimSurface picks one reading source per
 * surface, preferring the analog input board over the engine monitor's aux channel, and both SET
 * and the drawn readings go through it. Screen 0 shows cells 0 to 11 and screen 1 shows cells 12
 * to 16.
 */
#include "setup_pages/flaps_trim_calibration_page.h"

#include "base/frame_flags.h"
#include "engine/flap_trim_positions.h"
#include "host/draw_context.h"
#include "host/font.h"
#include "host/format.h"
#include "host/pen.h"
#include "io/analog_input_board.h"
#include "sensors/engine_data.h"
#include "settings/flap_trim_settings.h"
#include "settings/formatted_integer_item.h"
#include "settings/integer_item.h"
#include "settings/settings_store.h"
#include "settings/setup_drawing.h"
#include "setup_pages/setup_page_menus.h"

#include <algorithm>
#include <climits>

namespace {

// One row of the cell table. Its index in kFlapTrimCells is the cell number used by the cursor,
// markSide, instruction and draw, so reordering rows changes all of them.
struct FlapTrimCellDeclaration {
    SettingKey key;
    const wchar_t* label;
    std::atomic<std::int32_t>* bound;
    // True for a volts cell, which holds a reading in 0.0001 V. False for a mark cell, which holds
    // a percent of travel.
    bool volts;
    int list;     // which of the seven lists
    int surface;  // FlapTrimSurface
};

// Order matters: cells 0 to 11 belong to screen 0 and cells 12 to 16 to screen 1
// (kRudderFirstCell). Within each trim group the midpoint row sits between its two end rows, which
// draw relies on.
const FlapTrimCellDeclaration kFlapTrimCells[FlapsTrimCalibrationPage::kCellCount] = {
    {473, L"Flaps Up Volts", &gFlapsUpVolts, true, 0, kFlapSurface},
    {474, L"Flaps Down Volts", &gFlapsDownVolts, true, 0, kFlapSurface},
    {475, L"Aileron Left Volts", &gAileronLeftVolts, true, 1, kAileronTrimSurface},
    {962, L"Aileron Midpoint Volts", &gAileronMidVolts, true, 1, kAileronTrimSurface},
    {476, L"Aileron Right Volts", &gAileronRightVolts, true, 1, kAileronTrimSurface},
    {477, L"Elevator Up Volts", &gElevatorUpVolts, true, 2, kElevatorTrimSurface},
    {963, L"Elevator Midpoint Volts", &gElevatorMidVolts, true, 2, kElevatorTrimSurface},
    {478, L"Elevator Down Volts", &gElevatorDownVolts, true, 2, kElevatorTrimSurface},
    {483, L"Aileron Left Mark", &gAileronLeftMark, false, 3, kAileronTrimSurface},
    {484, L"Aileron Right Mark", &gAileronRightMark, false, 3, kAileronTrimSurface},
    {485, L"Elevator Up Mark", &gElevatorUpMark, false, 4, kElevatorTrimSurface},
    {486, L"Elevator Down Mark", &gElevatorDownMark, false, 4, kElevatorTrimSurface},
    {871, L"Rudder Left Volts", &gRudderLeftVolts, true, 5, kRudderTrimSurface},
    {964, L"Rudder Midpoint Volts", &gRudderMidVolts, true, 5, kRudderTrimSurface},
    {872, L"Rudder Right Volts", &gRudderRightVolts, true, 5, kRudderTrimSurface},
    {873, L"Rudder Left Mark", &gRudderLeftMark, false, 6, kRudderTrimSurface},
    {874, L"Rudder Right Mark", &gRudderRightMark, false, 6, kRudderTrimSurface},
};

// Which sign of the position a mark cell keeps: +1 the positive side (right, up), -1 the
// negative side, stored as a positive percentage.
int markSide(int cell)
{
    // Any cell not listed falls to +1, including the volts cells. Only mark cells are meant to
    // reach here, because setCurrentCell returns before calling this for a volts cell.
    switch (cell) {
    case 8: return -1;   // aileron left
    case 9: return 1;    // aileron right
    case 10: return 1;   // elevator up
    case 11: return -1;  // elevator down
    case 15: return -1;  // rudder left
    default: return 1;   // rudder right
    }
}

// Maps a surface number to the analog board function slot that may carry it. Any value other than
// 0, 1 or 2 gives the rudder slot.
AnalogFunctionSlot flapTrimSlot(int surface)
{
    switch (surface) {
    case kFlapSurface: return kSlotFlaps;
    case kAileronTrimSurface: return kSlotAileronTrim;
    case kElevatorTrimSurface: return kSlotElevatorTrim;
    default: return kSlotRudderTrim;
    }
}

// Returns the global the analog board fills for a surface, in the same 0.0001 V units
// readFlapTrimSurface returns. Unknown surfaces give the rudder input.
const std::atomic<std::uint32_t>& flapTrimBoardReading(int surface)
{
    switch (surface) {
    case kFlapSurface: return gFlapsInput;
    case kAileronTrimSurface: return gAileronTrimInput;
    case kElevatorTrimSurface: return gElevatorTrimInput;
    default: return gRudderTrimInput;
    }
}

// Flaps have no trim position reader, so surface 0 (or any unknown surface) yields false, and
// setCurrentCell then stores 0 in the mark.
bool trimPosition(int surface, int& position, int& span)
{
    switch (surface) {
    case kAileronTrimSurface: return getAileronTrimPosition(position, span);
    case kElevatorTrimSurface: return getElevatorTrimPosition(position, span);
    case kRudderTrimSurface: return getRudderTrimPosition(position, span);
    default: return false;
    }
}

const host::Colour kFlapTrimGrey = host::rgb(127, 127, 127);

}  // namespace

// Checks the analog board first: if it exists and has an input assigned to the surface's slot,
// that reading wins even when the engine monitor also carries the surface. Otherwise it uses the
// engine aux channel, whose 0.01 V value is scaled by 100; for example, aux 1234 (12.34 V) gives
// 123400. With neither source, configured stays false and volts stays 0.
FlapTrimReading readFlapTrimSurface(int surface)
{
    FlapTrimReading r;
    if (surface < 0 || surface > 3)
        return r;
    const AnalogInputBoard* board = gAnalogInputBoard.load(std::memory_order_acquire);
    if (board != nullptr && board->functionInput(flapTrimSlot(surface)) >= 0) {
        r.configured = true;
        r.current = gAnalogDataValid.load(std::memory_order_relaxed) != 0;
        r.volts = flapTrimBoardReading(surface).load(std::memory_order_relaxed);
        return r;
    }
    const int channel = gEngineTrimChannel[surface].load(std::memory_order_relaxed);
    // A negative or too-large channel means no aux input carries this surface.
    if (channel >= 0 && channel < kEngineAuxChannelCount) {
        r.configured = true;
        r.current = gEngineDataValid.load(std::memory_order_relaxed) != 0;
        // The value is widened before multiplying by 100 so the product is computed in the 64-bit
        // volts field.
        r.volts = static_cast<std::int64_t>(gEngineData.snapshot().aux[channel]) * 100;
    }
    return r;
}

FlapsTrimCalibrationPage::FlapsTrimCalibrationPage(int left, int top, int right, int bottom)
    : SetupListPage(nullptr, left, top, right, bottom)
{
    for (auto& list : lists_)
        list = std::make_unique<ItemList>(true);
    for (int i = 0; i < kCellCount; ++i) {
        const FlapTrimCellDeclaration& d = kFlapTrimCells[i];
        IntegerItem* item = nullptr;
        if (d.volts) {
            // Volts cells hold 0.0001 V units and show two decimals through the 0.0001 factor, so
            // 123400 shows as 12.34. The arguments 100 and 300000 are 0.01 V and 30.00 V in these
            // units.
            auto* volts = new FormattedIntegerItem(d.key, d.label, L"%.2f", 0.0001f, 100, 0, 300000, 0, d.bound);
            volts->setDrawFlags(host::dt::kCenter);
            item = volts;
        } else {
            // Mark cells take whole percent, with -100 and 100 passed as the item's limits.
            item = new IntegerItem(d.key, d.label, -100, 100, 0, d.bound);
            item->setDrawFlags(host::dt::kCenter);
        }
        // The same pointer goes into cells_, which keeps table order for cursor lookups, and into
        // the cell's group list, which is what the settings store registers.
        cells_[static_cast<std::size_t>(i)] = item;
        lists_[static_cast<std::size_t>(d.list)]->add(item);
    }
    // With no settings store, the lists are not registered, but the items still work on the page.
    if (gSettingsStore != nullptr)
        for (auto& list : lists_)
            gSettingsStore->addItemList(list.get());
    setCurrentItem(cells_[0]);
}

FlapsTrimCalibrationPage::~FlapsTrimCalibrationPage() = default;

IntegerItem* FlapsTrimCalibrationPage::cellItem(int cell) const
{
    return cell >= 0 && cell < kCellCount ? cells_[static_cast<std::size_t>(cell)] : nullptr;
}

void FlapsTrimCalibrationPage::activate()
{
    // Function inputs are assigned before the page activates, so functionInput lookups in
    // readFlapTrimSurface reflect the board's assignments from the first draw.
    if (AnalogInputBoard* board = gAnalogInputBoard.load(std::memory_order_acquire))
        board->assignFunctions();
    SetupListPage::activate();
    showTrimCalibrationMenu();
}

void FlapsTrimCalibrationPage::cursorDown()
{
    // The cursor stops at the screen's last cell instead of wrapping: cell 11 on screen 0, cell 16
    // on screen 1.
    const int last = screen() == 0 ? kRudderFirstCell - 1 : kCellCount - 1;
    if (cursor() < last)
        setCursor(cursor() + 1);
    // The current item is reset even when the cursor did not move, keeping the base page's item in
    // step with cells_.
    setCurrentItem(cellItem(cursor()));
}

void FlapsTrimCalibrationPage::cursorUp()
{
    // Mirrors cursorDown: the lowest cell is 0 on screen 0 and 12 on screen 1.
    const int first = screen() == 0 ? 0 : kRudderFirstCell;
    if (cursor() > first)
        setCursor(cursor() - 1);
    setCurrentItem(cellItem(cursor()));
}

void FlapsTrimCalibrationPage::incrementCurrent()
{
    if (IntegerItem* item = cellItem(cursor()))
        item->increment();
}

void FlapsTrimCalibrationPage::decrementCurrent()
{
    if (IntegerItem* item = cellItem(cursor()))
        item->decrement();
}

void FlapsTrimCalibrationPage::togglePage()
{
    const int next = 1 - screen();
    screen_.store(next, std::memory_order_relaxed);
    // Moves the cursor to the new screen's first cell, so it never sits on a cell the shown screen
    // does not draw.
    setCursor(next == 1 ? kRudderFirstCell : 0);
    setCurrentItem(cellItem(cursor()));
}

void FlapsTrimCalibrationPage::setCurrentCell()
{
    const int cell = cursor();
    IntegerItem* item = cellItem(cell);
    if (item == nullptr)
        return;
    // cellItem returned non-null, so cell lies within the table.
    const FlapTrimCellDeclaration& d = kFlapTrimCells[cell];
    if (d.volts) {
        const FlapTrimReading r = readFlapTrimSurface(d.surface);
        // With no source, the stored value is left unchanged. r.current is not consulted here.
        if (r.configured)
            item->setValue(static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(r.volts, INT32_MIN), INT32_MAX)));
        return;
    }
    int position = 0;
    int span = 0;
    int p = 0;
    // A zero span, or a surface with no trim reader, leaves p at 0 instead of dividing.
    if (trimPosition(d.surface, position, span) && span != 0)
        p = static_cast<int>(static_cast<std::int64_t>(position) * 100 / span);
    const int side = markSide(cell);
    // Keeps only the cell's own side as a positive percentage. On Aileron Left (side -1), p = -25
    // stores 25, while p = 25 stores 0.
    item->setValue(p * side > 0 ? p * side : 0);
}

const wchar_t* FlapsTrimCalibrationPage::instruction(int cell)
{
    // Mark cells 8 to 11, 15 and 16 fall to null, and draw then shows no instruction.
    switch (cell) {
    case 0: return L"Flaps Up: Position your flaps full up and push SET to record the volts.";
    case 1: return L"Flaps Down: Position your flaps full down and push SET to record the volts.";
    case 2: return L"Aileron Left: Position your aileron trim full left and push SET to record the volts.";
    case 3: return L"Aileron Midpoint: Center your aileron trim and push SET to record the volts.";
    case 4: return L"Aileron Right: Position your aileron trim full right and push SET to record the volts.";
    case 5: return L"Elevator Up: Position your elevator trim full up and push SET to record the volts.";
    case 6: return L"Elevator Midpoint: Center your elevator trim and push SET to record the volts.";
    case 7: return L"Elevator Down: Position your elevator trim full down and push SET to record the volts.";
    case 12: return L"Rudder Left: Position your rudder trim full left and push SET to record the volts.";
    case 13: return L"Rudder Midpoint: Center your rudder trim and push SET to record the volts.";
    case 14: return L"Rudder Right: Position your rudder trim full right and push SET to record the volts.";
    default: return nullptr;
    }
}

std::wstring FlapsTrimCalibrationPage::readingText(int surface)
{
    const FlapTrimReading r = readFlapTrimSurface(surface);
    if (!r.configured)
        return L"(Not Configured)";
    if (!r.current)
        return L"--.--V";
    // For example, volts 52000 gives 5.2 and prints as 05.20V; the zero-padded width of 5 includes
    // the decimal point.
    return host::format(L"%05.2fV", static_cast<double>(r.volts) * 0.0001);
}

void FlapsTrimCalibrationPage::draw(host::DrawContext& dc)
{
    SetupDrawingState saved(dc);
    const host::Rect page = rect();
    // This is the page's horizontal centre shifted left by 5. The title centres on it, and x0 adds
    // the 5 back.
    const int middle = (page.left + page.right) / 2 - 5;
    const int s = screen();
    const int cursorCell = cursor();
    const unsigned wrap = host::dt::kWordBreak | host::dt::kNoPrefix;
    const unsigned centred = host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoPrefix;

    // 1. Title and line.
    const std::wstring title = host::format(L"%s (%d of 2)", L"Flaps and Trim Calibration", s + 1);
    const host::Size t = dc.textExtent(title);
    const int h = t.cy;
    dc.drawTextAt(middle - t.cx / 2, page.top, title);
    int y = page.top + h + 1;
    dc.selectPen(host::Pen::whitePen());
    drawSetupLine(dc, {page.left, y}, {page.right + 1, y});
    y += 2;

    // 2. The paragraph.
    host::Rect paragraph{page.left, y, page.right, page.bottom};
    // The paragraph's drawn height is added so that y moves below the wrapped text.
    y += dc.drawTextInRect(
        L"The current volts reading is displayed below each title.  The calibration settings are inside the "
        L"boxes.  Turn a knob to highlight the flaps or trim for calibration, move your flaps or trim to the "
        L"respective position, and push SET to record the volts.  The CHANGE knob can be used to make manual "
        L"adjustments if necessary.  Push MAIN to return to General Setup.",
        paragraph, wrap);
    y += 4;

    // 3. Column titles and readings; 4. the volts cells.
    const int x0 = middle + 5 - 195;
    const int cellH = h + 2;
    const host::PenRef grey1 = host::Pen::solid(1, kFlapTrimGrey);
    host::Rect cursorRect{};
    bool cursorShown = false;
    // Draws one framed 65-wide cell and remembers its rect if it holds the cursor. This lets the
    // cursor frame be drawn last, over every cell.
    auto cell = [&](int index, int left, int top) {
        const host::Rect r{left, top, left + 65, top + cellH};
        drawFrame(dc, r, grey1);
        cells_[static_cast<std::size_t>(index)]->drawValue(dc, r);
        if (index == cursorCell) {
            cursorRect = r;
            cursorShown = true;
        }
    };
    struct Column {
        const wchar_t* title;
        int surface;
        int first;  // first volts cell
        bool midpoint;
    };
    // first is the column's first volts cell. With a midpoint, its cells run end, midpoint, end,
    // so left/up is first, the midpoint is first+1 and right/down is first+2.
    const Column screen0[3] = {{L"Flaps", kFlapSurface, 0, false},
                               {L"Aileron", kAileronTrimSurface, 2, true},
                               {L"Elevator", kElevatorTrimSurface, 5, true}};
    // Screen 1 uses only the middle column; the null titles make the loop skip the outer two.
    const Column screen1[3] = {{nullptr, 0, 0, false}, {L"Rudder", kRudderTrimSurface, 12, true}, {nullptr, 0, 0, false}};
    const Column* columns = s == 0 ? screen0 : screen1;
    int cellsBottom = y;
    for (int c = 0; c < 3; ++c) {
        const Column& col = columns[c];
        if (col.title == nullptr)
            continue;
        const int left = x0 + c * 130;
        int cy = y;
        host::Rect titleRect{left, cy, left + 130, cy + h};
        dc.drawTextInRect(col.title, titleRect, centred);
        cy += h;
        host::Rect readingRect{left, cy, left + 130, cy + h};
        dc.drawTextInRect(readingText(col.surface), readingRect, centred);
        cy += h + 2;
        if (col.midpoint) {
            cell(col.first, left, cy);           // left / up
            cell(col.first + 2, left + 65, cy);  // right / down
            cy += cellH + 1;
            // left + 32 sets the midpoint cell about half a cell in, centred under the two end
            // cells.
            cell(col.first + 1, left + 32, cy);  // midpoint, between them
        } else {
            cell(col.first, left, cy);
            cell(col.first + 1, left + 65, cy);
        }
        cy += cellH + 1;
        // Columns differ in height (Flaps has no midpoint row), so the marks start below the
        // tallest column.
        cellsBottom = std::max(cellsBottom, cy);
    }

    // 5. The marks.
    y = cellsBottom + 2;
    host::Rect marksHead{page.left, y, page.right, y + h};
    dc.drawTextInRect(L"Marked Area (in percent)", marksHead, centred);
    y += h + 1;
    // On screen 0, the four mark cells line up under the Aileron and Elevator columns. On screen
    // 1, the two rudder marks sit under the Rudder column.
    if (s == 0) {
        cell(8, x0 + 130, y);
        cell(9, x0 + 195, y);
        cell(10, x0 + 260, y);
        cell(11, x0 + 325, y);
    } else {
        cell(15, x0 + 130, y);
        cell(16, x0 + 195, y);
    }
    y += cellH + 3;

    // 6. The cursor and its instruction.
    if (cursorShown)
        drawFrame(dc, cursorRect,
                  host::Pen::solid(3, editing() ? host::rgb(255, 255, 255) : kFlapTrimGrey));
    if (const wchar_t* text = instruction(cursorCell)) {
        host::Rect r{page.left, y, page.right, page.bottom};
        dc.drawTextInRect(text, r, wrap);
    }
    // Resynchronises the base page's current item with the cursor on every draw.
    setCurrentItem(cellItem(cursorCell));
}
