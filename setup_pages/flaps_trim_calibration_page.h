#pragma once
// The "Flaps and Trim Calibration" page: the sensor voltage of each flap and trim end position
// (and the trims' midpoints), which the position readers turn readings into positions with, and
// the marked area of each trim indicator in percent of travel. The pilot highlights a cell, moves
// the surface to the named position and pushes SET; the page stores the current reading. Two
// screens: flaps, aileron and elevator; then rudder.

#include "settings/item_list.h"
#include "settings/setup_list_page.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class IntegerItem;

// A surface's reading for the page: whether a source carries it at all, whether that source is
// current, and the reading in 0.0001 V.
struct FlapTrimReading {
    bool configured = false;
    bool current = false;
    std::int64_t volts = 0;
};
// surface: 0 flaps, 1 aileron trim, 2 elevator trim, 3 rudder trim. The analog board's channel
// of the function first, else the engine monitor's aux channel that carries it (0.01 V x 100).
FlapTrimReading readFlapTrimSurface(int surface);

class FlapsTrimCalibrationPage : public SetupListPage {
public:
    static constexpr int kCellCount = 17;
    // The first cell of screen 1 ("Rudder Left Volts").
    static constexpr int kRudderFirstCell = 12;

    // Makes the seventeen items in their seven lists and registers the lists with the settings
    // store, when there is one.
    FlapsTrimCalibrationPage(int left, int top, int right, int bottom);
    ~FlapsTrimCalibrationPage() override;

    void activate() override;
    void draw(host::DrawContext& dc) override;
    // SELECT: within the screen's cells (0 to 11, or 12 to 16).
    void cursorDown() override;
    void cursorUp() override;
    // CHANGE: the cell's item steps (0.01 V on a volts cell, 1 % on a mark).
    void incrementCurrent() override;
    void decrementCurrent() override;

    // SET: the reading of the cell's surface into a volts cell (nothing when no source carries
    // it), the trim's present position in percent of its span into a mark cell (0 without one).
    void setCurrentCell();
    // PAGE: the other screen, its first cell.
    void togglePage();

    int screen() const { return screen_.load(std::memory_order_relaxed); }
    IntegerItem* cellItem(int cell) const;
    // The instruction under a volts cell, or null for a mark cell.
    static const wchar_t* instruction(int cell);
    // The text under a surface's title: "%05.2fV", "--.--V" or "(Not Configured)".
    static std::wstring readingText(int surface);

private:
    std::array<std::unique_ptr<ItemList>, 7> lists_;
    std::array<IntegerItem*, kCellCount> cells_{};
    std::atomic<int> screen_{0};
};
