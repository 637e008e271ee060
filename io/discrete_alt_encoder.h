#pragma once
// The parallel altitude encoder: the ten Gray-code lines (A1, A2, A4, B1, B2, B4, C1, C2, C4, D4)
// that the co-processor drives as discrete outputs, fed with the AHRS pressure altitude.
//
// gGillhamTable has one row per 100 ft from -1200 ft (row 0) to 62700 ft (row 639). For row n,
// q = n / 5 and r = n % 5: the lines B4, B2, B1, A4, A2, A1, D4 are bits 0..6 of the Gray code
// q ^ (q >> 1); the C lines encode r (q even) or 4 - r (q odd) as 0 C4, 1 C2+C4, 2 C2, 3 C1+C2,
// 4 C1.
//
// The "DiscreteAltEnc" thread runs from construction to destruction. It waits (up to 1000 ms) for
// a signal and updates the lines at most once per 500 ms: with the AHRS current, the altitude
// valid and the altimeter sensor healthy it selects the row (with hysteresis, so the code does not
// toggle between neighbouring rows) and copies its ten values into gPicDiscreteBlock under the
// block's mutex; otherwise it sets the ten lines to 0. The "PIC" thread sends them.
#include "host/semaphore.h"
#include "host/thread.h"

#include <array>
#include <atomic>
#include <cstdint>

struct GillhamRow {
    std::int32_t altitude = 0;   // feet
    std::uint8_t lines[10] = {};  // A1, A2, A4, B1, B2, B4, C1, C2, C4, D4 (0 or 1)
};

inline constexpr int kGillhamRows = 640;
inline constexpr std::int32_t kGillhamFirstAltitude = -1200;

// Line indexes in a row.
enum GillhamLine { kLineA1, kLineA2, kLineA4, kLineB1, kLineB2, kLineB4, kLineC1, kLineC2, kLineC4, kLineD4 };

extern const std::array<GillhamRow, kGillhamRows> gGillhamTable;

class DiscreteAltEncoder {
public:
    // Starts the "DiscreteAltEnc" thread at priority 2.
    DiscreteAltEncoder();
    // Stops the thread (it wakes at once) and waits for it.
    virtual ~DiscreteAltEncoder();
    DiscreteAltEncoder(const DiscreteAltEncoder&) = delete;
    DiscreteAltEncoder& operator=(const DiscreteAltEncoder&) = delete;

    // Wakes the thread for one update (signals that come before it runs collapse into one).
    void signal() { newData_.release(); }

    // The row of the table for altitude h, starting from row (in/out): kept within 50 ft of the
    // row's altitude; one row up or down within 100 ft when h is within 49 ft of the neighbour;
    // otherwise searched afresh.
    static void selectRow(std::int32_t h, int& row);
    // The last row whose altitude is at most h (row 0 below -1200 ft), or the next row when h is
    // within 50 ft of it.
    static int findAltitudeRow(std::int32_t h);

    // Updates done by the thread since construction (for tests and diagnostics).
    std::uint32_t updates() const { return updates_.load(std::memory_order_relaxed); }
    bool threadRunning() const { return thread_.started() && !thread_.finished(); }

private:
    void threadMain();
    void update();

    int currentRow_ = 0;  // the thread's own
    std::atomic<bool> running_{true};
    std::atomic<std::uint32_t> updates_{0};
    host::Semaphore newData_{0, 1};
    host::Thread thread_;
};

// Created by createAltEncOutputs, deleted by destroyAltEncOutputs (io/alt_enc_writer.h).
extern std::atomic<DiscreteAltEncoder*> gDiscreteAltEncoder;
