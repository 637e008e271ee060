/*
 * Builds the Gillham table once and drives the ten lines from a dedicated thread. The thread picks
 * the table row for the AHRS pressure altitude and copies its ten line values into the shared PIC
 * discrete block. The constructor starts the thread. signal() releases the one-count semaphore
 * that threadMain waits on for up to 1000 ms; threadMain then keeps at least 500 ms between
 * updates and calls update(). currentRow_ is used only by that thread and survives between
 * updates, so selectRow always moves from the last row chosen. The destructor clears running_
 * before releasing the semaphore, so the woken thread exits before the join.
 */
#include "io/discrete_alt_encoder.h"

#include "base/frame_flags.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "io/pic_controller.h"
#include "sensors/ahrs_data.h"

#include "host/memory_order.h"
#include "host/time.h"

#include <cstdlib>
#include <mutex>

namespace {

constexpr std::uint32_t kUpdatePeriodMs = 500;
constexpr std::uint32_t kWaitMs = 1000;
// The guarded region of the "DiscreteAltEnc" thread, as its fault records name it.
constexpr int kRegionFirst = 31320;
constexpr int kRegionLast = 31329;

// Worked row: n = 7 gives altitude -1200 + 700 = -500, q = 1, r = 2 and gray 1. So only B4 is set
// among the Gray lines, and c = 4 - 2 = 2 sets C2 alone.
constexpr std::array<GillhamRow, kGillhamRows> buildGillhamTable()
{
    std::array<GillhamRow, kGillhamRows> table{};
    for (int n = 0; n < kGillhamRows; ++n) {
        GillhamRow& row = table[static_cast<std::size_t>(n)];
        row.altitude = kGillhamFirstAltitude + 100 * n;
        const int q = n / 5;
        const int r = n % 5;
        const int gray = q ^ (q >> 1);
        auto bit = [gray](int b) { return static_cast<std::uint8_t>((gray >> b) & 1); };
        row.lines[kLineB4] = bit(0);
        row.lines[kLineB2] = bit(1);
        row.lines[kLineB1] = bit(2);
        row.lines[kLineA4] = bit(3);
        row.lines[kLineA2] = bit(4);
        row.lines[kLineA1] = bit(5);
        row.lines[kLineD4] = bit(6);
        // The C count runs up on even q and down on odd q. Across a q boundary the C lines
        // therefore stay put while one Gray bit changes: n = 4 (q 0, c 4) and n = 5 (q 1, c 4)
        // both give C1 alone.
        const int c = q % 2 == 0 ? r : 4 - r;
        // 0 C4; 1 C2 and C4; 2 C2; 3 C1 and C2; 4 C1.
        row.lines[kLineC4] = c == 0 || c == 1 ? 1 : 0;
        row.lines[kLineC2] = c >= 1 && c <= 3 ? 1 : 0;
        row.lines[kLineC1] = c >= 3 ? 1 : 0;
    }
    return table;
}

// The block's ten lines in the order of a row.
std::array<std::atomic<std::uint32_t>*, 10> blockLines(PicDiscreteBlock& b)
{
    // The order matches the GillhamLine indexes, so lines[i] in update() receives row.lines[i].
    return {&b.A1, &b.A2, &b.A4, &b.B1, &b.B2, &b.B4, &b.C1, &b.C2, &b.C4, &b.D4};
}

}  // namespace

const std::array<GillhamRow, kGillhamRows> gGillhamTable = buildGillhamTable();

DiscreteAltEncoder::DiscreteAltEncoder()
{
    thread_.start("DiscreteAltEnc", [this] { threadMain(); }, host::kPriorityAboveNormal);
}

DiscreteAltEncoder::~DiscreteAltEncoder()
{
    // running_ is cleared before the release, so the recheck after a successful wait sees false
    // and the loop breaks without an update.
    running_.store(false, std::memory_order_release);
    newData_.release();
    if (thread_.started()) thread_.wait(host::kInfinite);
}

// Worked numbers: h = 1260 finds row 24 (1200 ft), and 1260 + 50 = 1310 reaches row 25 (1300 ft),
// so 25 is returned. h = 1249 stays at 24. Below -1200 ft no row qualifies and found stays 0.
int DiscreteAltEncoder::findAltitudeRow(std::int32_t h)
{
    // The last row whose altitude is at most h.
    int low = 0;
    int high = kGillhamRows - 1;
    int found = 0;
    while (low <= high) {
        const int mid = (low + high) / 2;
        if (gGillhamTable[static_cast<std::size_t>(mid)].altitude <= h) {
            found = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    // The sum is taken in 64 bits so that h near INT32_MAX cannot overflow.
    if (found + 1 < kGillhamRows &&
        static_cast<std::int64_t>(h) + 50 >= gGillhamTable[static_cast<std::size_t>(found + 1)].altitude)
        ++found;
    return found;
}

void DiscreteAltEncoder::selectRow(std::int32_t h, int& row)
{
    // An out-of-range row is reset to 0 before it indexes the table.
    if (row < 0 || row >= kGillhamRows) row = 0;
    const std::int64_t d = std::llabs(static_cast<std::int64_t>(h) - gGillhamTable[static_cast<std::size_t>(row)].altitude);
    if (d <= 50) return;
    // Worked numbers from row 25 (1300 ft): h = 1350 stays (d = 50). h = 1351 moves up, because
    // 1351 + 49 = 1400 reaches row 26. h = 1249 moves down, because 1249 - 49 = 1200 is at most
    // row 24.
    if (d <= 100) {
        if (row + 1 < kGillhamRows &&
            static_cast<std::int64_t>(h) + 49 >= gGillhamTable[static_cast<std::size_t>(row + 1)].altitude) {
            ++row;
        } else if (row > 0 &&
                   static_cast<std::int64_t>(h) - 49 <= gGillhamTable[static_cast<std::size_t>(row - 1)].altitude) {
            --row;
        }
        return;
    }
    row = findAltitudeRow(h);
}

void DiscreteAltEncoder::update()
{
    const AhrsData ahrs = gAhrsData.snapshot();
    // The row stays as it was while the data is not good; only the published lines go to 0.
    const bool good = gAhrsCurrent.load(kRelaxed) != 0 && ahrs.altitudeValid && !ahrs.altimeterSensorFailed;
    if (good) selectRow(ahrs.pressureAltitude, currentRow_);
    const GillhamRow& row = gGillhamTable[static_cast<std::size_t>(currentRow_)];
    {
        // The lock keeps the PIC thread from sending a mix of old and new lines.
        std::lock_guard lock(gPicDiscreteBlock.mutex);
        const auto lines = blockLines(gPicDiscreteBlock);
        for (std::size_t i = 0; i < lines.size(); ++i) lines[i]->store(good ? row.lines[i] : 0u, kRelaxed);
    }
    updates_.fetch_add(1, kRelaxed);
}

void DiscreteAltEncoder::threadMain()
{
    WatchdogClient client("DiscreteAltEnc", host::currentThreadId(), host::currentThreadPseudoHandle());
    runGuardedRegion(kRegionFirst, kRegionLast, [&] {
        bool updated = false;
        host::Tick last = 0;
        while (running_.load(std::memory_order_acquire)) {
            client.kick(15000, 0);
            // A timeout loops back to kick the watchdog and recheck running_.
            if (newData_.wait(kWaitMs) != host::WaitResult::Signalled) continue;
            if (!running_.load(std::memory_order_acquire)) break;
            // The first update goes out at once; later ones wait for 500 ms to pass since the
            // previous update started.
            if (updated) {
                const std::uint32_t age = host::ageMs(host::tick(), last);
                if (age < kUpdatePeriodMs) host::sleep(kUpdatePeriodMs - age);
            }
            last = host::tick();
            updated = true;
            update();
        }
    });
}
