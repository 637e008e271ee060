/*
 * Reads the analog board over a serial port on the "Analog" thread and publishes its sixteen
 * channels as derived values. For each frame with a good checksum, processFrame filters every
 * channel, scales it with the PIC calibration, and stores bus voltages, nav deviations, case
 * temperature, input levels and discrete states in globals. It then drives the input functions
 * configured in the settings and notifies the DU link and the engine page. assignFunctions turns
 * the per-input function codes into a slot-to-input table, and it runs at construction and on
 * updateAnalogFunctions. The board itself is created and deleted through gAnalogInputBoard.
 */
#include "io/analog_input_board.h"

#include "base/demo_mode.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "engine/engine_page.h"
#include "host/memory_order.h"
#include "io/pic_controller.h"
#include "menus/page_keys.h"
#include "pfd/pfd_menu_actions.h"
#include "settings/analog_input_settings.h"
#include "settings/backlight_level.h"
#include "settings/dimmer_table_settings.h"

#include <algorithm>
#include <utility>

std::atomic<std::uint16_t> gAnalogRaw[kAnalogWordCount] = {};
// Holds the factor times the filtered value of each channel; processFrame reads and rewrites it on
// every good frame.
std::atomic<std::uint32_t> gAnalogFilterState[kAnalogWordCount] = {};
std::atomic<std::uint32_t> gAnalogFiltered[kAnalogWordCount] = {};
// Starts at 1 so the first frame seeds every filter from its own words. processFrame clears it,
// and setting it again reseeds all the filters.
std::atomic<int> gAnalogFilterReset{1};
std::atomic<std::uint32_t> gBusVoltage[3] = {};
std::atomic<std::uint32_t> gCaseTemperature{0};
std::atomic<std::uint32_t> gAnalogInputLevel[8] = {};
std::atomic<std::uint32_t> gDiscreteInputState[8] = {};
std::atomic<std::uint32_t> gFlapsInput{0};
std::atomic<std::uint32_t> gAileronTrimInput{0};
std::atomic<std::uint32_t> gElevatorTrimInput{0};
std::atomic<std::uint32_t> gRudderTrimInput{0};
std::atomic<std::int32_t> gAnalogAuxValue[8] = {};
std::atomic<int> gAnalogAuxAssigned{0};
std::atomic<std::uint32_t> gAnalogDimmerFollower{0};
// Stored last with release, after all the other outputs of a frame.
std::atomic<host::Tick> gAnalogLastFrameTick{0};
std::atomic<std::uint32_t> gAnalogChecksumErrors{0};

std::atomic<AnalogInputBoard*> gAnalogInputBoard{nullptr};

namespace {

// The guarded region of the "Analog" thread, as its fault records name it.
constexpr int kAnalogRegionFirst = 31710;
constexpr int kAnalogRegionLast = 31749;
// Stored on the port in attachReader; each good frame refreshes the port's lastDataTick.
constexpr std::uint32_t kDataTimeoutMs = 5000;
constexpr int kDemoChannelAnalog = 4;
constexpr int kMaxFilterFactor = 128;

// A filter factor as the filter uses it: a setting out of 1..128 (0 would divide by zero) is held
// to that range.
std::uint32_t filterFactor(int channel)
{
    // A setting of 0 becomes 1 and 200 becomes 128.
    const int f = gAnalogFilterFactor[channel].load(kRelaxed);
    return static_cast<std::uint32_t>(std::clamp(f, 1, kMaxFilterFactor));
}

std::uint32_t scaled(std::uint32_t scale, std::uint32_t count)
{
    // The product is formed in 64 bits so it cannot overflow: scale 250 and count 1000 give 2500.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(scale) * count / 100);
}

// (filtered - zero) x scale / 1000, truncated toward zero.
std::int32_t deviation(std::uint32_t filtered, std::uint16_t zero, std::uint16_t scale)
{
    // Filtered 600, zero 512 and scale 1500 give 88*1500/1000 = 132. The product is formed in 64
    // bits, and -1.5 truncates to -1.
    const std::int64_t d = (static_cast<std::int64_t>(filtered) - zero) * scale / 1000;
    return static_cast<std::int32_t>(d);
}

// A valid flag with hysteresis: 20 or more sets it, 10 or less clears it.
int validFlag(std::uint32_t filtered, int previous)
{
    // Readings 11..19 keep the previous flag, so a level hovering near one threshold does not
    // flicker.
    if (filtered >= 20) return 1;
    if (filtered <= 10) return 0;
    return previous;
}

// The zigzag-coded offset: 2k is k, 2k + 1 is -(k + 1).
std::int64_t decodeOffset(int stored)
{
    // 0 gives 0, 1 gives -1, 2 gives 1, 3 gives -2 and 4 gives 2.
    const std::uint32_t v = static_cast<std::uint32_t>(stored);
    const std::int64_t k = v >> 1;
    return (v & 1u) ? -(k + 1) : k;
}

void stepToward(std::atomic<std::uint32_t>& follower, std::uint32_t target)
{
    const std::uint32_t f = follower.load(kRelaxed);
    // Moves one step per call, and it is called once per frame, so the follower approaches its
    // target gradually.
    if (f < target) follower.store(f + 1, kRelaxed);
    else if (f > target) follower.store(f - 1, kRelaxed);
}

}  // namespace

int analogFunctionSlot(int functionCode)
{
    // Code 6, the auxiliary value, has no slot; processFrame handles it through gAnalogAuxAssigned
    // and gAnalogFunction instead.
    switch (functionCode) {
    case 1: return kSlotIlsTuned;
    case 2: return kSlotGpsActive;
    case 3: return kSlotVorIlsActive;
    case 4: return kSlotHdgModeDirect;
    case 5: return kSlotHoldSequence;
    case 7: return kSlotFlaps;
    case 8: return kSlotAileronTrim;
    case 9: return kSlotElevatorTrim;
    case 10: return kSlotIlsTuned2;
    case 11: return kSlotGpsActive2;
    case 12: return kSlotVorIlsActive2;
    case 13: return kSlotPageFlip;
    case 14: return kSlotHdgModeCycle;
    case 15: return kSlotSyncHeading;
    case 16: return kSlotDimmer;
    case 17: return kSlotRudderTrim;
    default: return -1;
    }
}

AnalogCalibration readAnalogCalibration()
{
    AnalogCalibration c;
    PicController* pic = gPicController.load(std::memory_order_acquire);
    // Without a PIC, and for each getter that fails, the field keeps its AnalogCalibration
    // default. Only the raw value is used; the float output is discarded.
    if (!pic) return c;
    float unused = 0.0f;
    std::uint16_t raw = 0;
    if (pic->getFiveVoltReference(unused, raw)) c.fiveVoltReference = raw;
    if (pic->getAnalogScaleFactor(unused, raw)) c.analogScale = raw;
    if (pic->getLocZero(raw)) c.locZero = raw;
    if (pic->getLocScaleFactor(unused, raw)) c.locScale = raw;
    if (pic->getGlsZero(raw)) c.glsZero = raw;
    if (pic->getGlsScaleFactor(unused, raw)) c.glsScale = raw;
    if (pic->getPowerMonitorScaleFactor(unused, raw)) c.powerMonitorScale = raw;
    return c;
}

std::uint32_t scaleAnalogCount(std::uint32_t count)
{
    // Uses the same conversion as the input levels in processFrame, with calibration read fresh on
    // each call.
    return scaled(readAnalogCalibration().analogScale, count);
}

AnalogInputBoard::AnalogInputBoard()
{
    for (std::atomic<std::uint16_t>& w : gAnalogRaw) w.store(0, kRelaxed);
    for (std::atomic<int>& f : gAnalogFilterFactor) {
        // A factor of 0 is raised to 1, and filterFactor clamps again on each frame.
        if (f.load(kRelaxed) == 0) f.store(1, kRelaxed);
    }
    // The table starts empty and assignFunctions then fills it from the current settings.
    for (std::atomic<int>& i : functionInput_) i.store(-1, kRelaxed);
    assignFunctions();
}

AnalogInputBoard::~AnalogInputBoard() { detachReader(); }

void AnalogInputBoard::assignFunctions()
{
    // Built whole first, then stored, so that the "Analog" thread never sees a half-made table.
    int input[kAnalogFunctionSlotCount];
    std::fill(std::begin(input), std::end(input), -1);
    bool aux = false, vorIls = false, vorIls2 = false, hdg = false, dimmer = false;
    for (int i = 0; i < kAnalogInputCount; ++i) {
        const int code = gAnalogFunction[i].load(kRelaxed);
        // If several inputs carry the same function code, the highest-numbered one wins its slot.
        if (const int slot = analogFunctionSlot(code); slot >= 0) input[slot] = i;
        aux = aux || code == 6;
        vorIls = vorIls || code == 3;
        vorIls2 = vorIls2 || code == 12;
        // Either heading code, direct (4) or cycle (14), marks the heading mode as assigned.
        hdg = hdg || code == 4 || code == 14;
        dimmer = dimmer || code == 16;
    }
    // Each entry is stored individually, but only after the local table is complete.
    for (int s = 0; s < kAnalogFunctionSlotCount; ++s) functionInput_[s].store(input[s], kRelaxed);
    gAnalogAuxAssigned.store(aux, kRelaxed);
    gAnalogVorIlsDevAssigned.store(vorIls, kRelaxed);
    gAnalogVorIlsDev2Assigned.store(vorIls2, kRelaxed);
    gAnalogHdgModeAssigned.store(hdg, kRelaxed);
    gAnalogDimmerAssigned.store(dimmer, kRelaxed);
}

void AnalogInputBoard::attachReader(SerialPort* port)
{
    detachReader();
    if (!port || !port->startInput()) return;
    input_ = port;
    // Seeded with the attach time, so the data timeout counts from attaching rather than from some
    // earlier tick.
    port->lastDataTick.store(host::tick(), kRelaxed);
    port->dataTimeoutMs.store(kDataTimeoutMs, kRelaxed);
    // The first frame after attaching reports no rising edges, because it has no earlier states to
    // compare with.
    firstFrame_.store(true, kRelaxed);
    running_.store(true, std::memory_order_release);
    // If the thread cannot start, the running flag and the port are undone.
    if (!threadStartAllowed("Analog") || !thread_.start("Analog", [this] { run(); }, host::kPriorityHighest)) {
        running_.store(false, std::memory_order_release);
        input_->stopInput();
        input_ = nullptr;
    }
}

void AnalogInputBoard::detachReader()
{
    // The flag is cleared before cancelRead, so once a blocked read returns the loop sees it and
    // exits, and the join can finish.
    running_.store(false, std::memory_order_release);
    if (thread_.started()) {
        if (input_) input_->cancelRead();
        thread_.wait(host::kInfinite);
        thread_.close();
    }
    if (input_) {
        input_->stopInput();
        input_ = nullptr;
    }
}

void AnalogInputBoard::run()
{
    WatchdogClient client("Analog", host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    // Returns at once if the board was detached before the thread got to run.
    if (!running_.load(std::memory_order_acquire)) return;
    runGuardedRegion(kAnalogRegionFirst, kAnalogRegionLast, [&] { loop(client); });
}

void AnalogInputBoard::loop(WatchdogClient& client)
{
    AnalogFrameSearch search;
    AnalogFrameBytes frame{};
    AnalogWords words{};
    while (running_.load(std::memory_order_acquire)) {
        client.kick(15000, 0);
        const std::span<std::uint8_t> room = search.space();
        // A full ring is cleared rather than left stuck, because a read into an empty span could
        // never make room.
        if (room.empty()) {
            search.clear();  // cannot happen: a full ring always holds a frame or garbage to drop
            continue;
        }
        std::uint32_t n = 0;
        // A read that fails is retried every 100 ms until the board is detached.
        if (!input_->read(room.data(), static_cast<std::uint32_t>(room.size()), n)) {
            host::sleep(100);  // the port is gone: keep turning without spinning
            continue;
        }
        search.added(n);
        while (search.next(frame)) {
            // A frame with a bad checksum is counted and skipped; it refreshes neither
            // lastDataTick nor any output.
            if (!decodeAnalogFrame(frame, words)) {
                gAnalogChecksumErrors.fetch_add(1, kRelaxed);
                continue;
            }
            const host::Tick now = host::tick();
            input_->lastDataTick.store(now, kRelaxed);
            processFrame(words, readAnalogCalibration(), now);
            // The recorder gets the raw 37 frame bytes, not the decoded words.
            if (gDemoRecording.load(kRelaxed)) {
                if (DemoRecorder* recorder = gDemoRecorder) recorder->record(kDemoChannelAnalog, frame.data(), kAnalogFrameSize);
            }
        }
    }
}

void AnalogInputBoard::processFrame(const AnalogWords& words, const AnalogCalibration& cal, host::Tick now)
{
    // 1 and 2: the raw words and the filters.
    const bool reset = gAnalogFilterReset.load(kRelaxed) != 0;
    std::uint32_t filtered[kAnalogWordCount];
    for (std::size_t c = 0; c < kAnalogWordCount; ++c) {
        gAnalogRaw[c].store(words[c], kRelaxed);
        const std::uint32_t factor = filterFactor(static_cast<int>(c));
        // On reset the accumulator is seeded with factor × word, so the first filtered value
        // equals the word: factor 4 and word 100 give 400, then 400 - 100 + 100 = 400, which
        // yields 100.
        std::uint32_t acc = reset ? factor * words[c] : gAnalogFilterState[c].load(kRelaxed);
        // A first-order filter whose step is 1/factor: with factor 4, an accumulator of 400 and a
        // new word of 200 give 500, a filtered value of 125.
        acc = acc - acc / factor + words[c];
        gAnalogFilterState[c].store(acc, kRelaxed);
        filtered[c] = acc / factor;
        gAnalogFiltered[c].store(filtered[c], kRelaxed);
    }
    // Cleared only after every channel has been seeded from this frame.
    if (reset) gAnalogFilterReset.store(0, kRelaxed);

    // 3: the power buses (channels 2, 1, 0 are buses 1, 2, 3).
    for (int bus = 0; bus < 3; ++bus) gBusVoltage[bus].store(scaled(cal.powerMonitorScale, filtered[2 - bus]), kRelaxed);

    // 4: deviations and valid flags (the flags are stored with step 8).
    const std::int32_t locRaw = deviation(filtered[3], cal.locZero, cal.locScale);
    const std::int32_t gsRaw = deviation(filtered[5], cal.glsZero, cal.glsScale);
    gLocDeviationRaw.store(locRaw, kRelaxed);
    // Rescales the raw deviation by 200/1500, so 1500 becomes 200 and -750 becomes -100.
    gLocDeviation.store(static_cast<std::int32_t>(static_cast<std::int64_t>(locRaw) * 200 / 1500), kRelaxed);
    gGsDeviationRaw.store(gsRaw, kRelaxed);
    gGsDeviation.store(static_cast<std::int32_t>(static_cast<std::int64_t>(gsRaw) * 200 / 1500), kRelaxed);
    // The hysteresis uses the previously stored flag. The new flags are stored in step 8, after
    // the functions have run.
    const int locValid = validFlag(filtered[4], gLocValid.load(kRelaxed));
    const int gsValid = validFlag(filtered[6], gGsValid.load(kRelaxed));

    // 5: the case temperature.
    gCaseTemperature.store(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(cal.fiveVoltReference) * filtered[7] / 10240), kRelaxed);

    // 6: levels and discretes of the eight inputs.
    std::uint32_t level[8], state[8], before[8];
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t f = filtered[8 + i];
        level[i] = scaled(cal.analogScale, f);
        gAnalogInputLevel[i].store(level[i], kRelaxed);
        before[i] = gDiscreteInputState[i].load(kRelaxed);
        // An active voltage of 1 makes a level at or above gDiscreteHigh read 1. Any other setting
        // inverts this.
        const bool activeHigh = gDiscreteActiveVoltage[i].load(kRelaxed) == 1;
        const std::int64_t high = gDiscreteHigh[i].load(kRelaxed);
        const std::int64_t low = gDiscreteLow[i].load(kRelaxed);
        state[i] = before[i];
        // Between low and high the state keeps its previous value. before[] keeps that previous
        // value for edge detection.
        if (f >= high) state[i] = activeHigh ? 1 : 0;
        else if (f <= low) state[i] = activeHigh ? 0 : 1;
        gDiscreteInputState[i].store(state[i], kRelaxed);
    }

    // 7: the functions.
    const bool first = firstFrame_.load(kRelaxed);
    // Each lambda reads the slot table as it is now, so a table rebuilt between frames takes
    // effect on the next frame.
    auto input = [this](AnalogFunctionSlot s) { return functionInput_[s].load(kRelaxed); };
    auto stateOf = [&](AnalogFunctionSlot s) -> int {
        const int i = input(s);
        return i >= 0 ? static_cast<int>(state[i]) : 0;
    };
    auto risingEdge = [&](AnalogFunctionSlot s) {
        const int i = input(s);
        // There is never a rising edge on the first frame after attaching, and never for an
        // unassigned slot.
        return i >= 0 && !first && state[i] == 1 && before[i] == 0;
    };
    static constexpr AnalogFunctionSlot kNavSlots[kAnalogNavDiscreteCount] = {
        kSlotIlsTuned, kSlotGpsActive, kSlotVorIlsActive, kSlotIlsTuned2, kSlotGpsActive2, kSlotVorIlsActive2};
    // An unassigned nav slot publishes 0.
    for (int d = 0; d < kAnalogNavDiscreteCount; ++d) gAnalogNavDiscretes[d].store(stateOf(kNavSlots[d]), kRelaxed);

    const int stored = gAnalogHdgModeSelect.load(kRelaxed);
    int hdg = 0;
    // A direct input takes precedence over the cycle input. With neither assigned, the selection
    // is 0.
    if (input(kSlotHdgModeDirect) >= 0) hdg = stateOf(kSlotHdgModeDirect);
    else if (input(kSlotHdgModeCycle) >= 0) hdg = risingEdge(kSlotHdgModeCycle) ? (stored ? 0 : 1) : stored;
    // Whenever the selection changes, gAnalogHdgModeHandled is set back to 0.
    if (hdg != stored) gAnalogHdgModeHandled.store(0, kRelaxed);
    gAnalogHdgModeSelect.store(hdg, kRelaxed);

    gAnalogHoldSequence.store(stateOf(kSlotHoldSequence), kRelaxed);

    const std::pair<AnalogFunctionSlot, std::atomic<std::uint32_t>*> positions[] = {
        {kSlotFlaps, &gFlapsInput},
        {kSlotAileronTrim, &gAileronTrimInput},
        {kSlotElevatorTrim, &gElevatorTrimInput},
        {kSlotRudderTrim, &gRudderTrimInput}};
    for (const auto& [slot, out] : positions) {
        // An unassigned position input leaves its global at the last value it stored.
        if (const int i = input(slot); i >= 0) out->store(level[i], kRelaxed);
    }

    // The page and heading buttons run their handlers here, on this thread, as the key panel's
    // handlers run: without the menu engine's mutex (the handlers take it as they need it).
    if (risingEdge(kSlotPageFlip) && gDemoMode.load(kRelaxed) == 0) cycleScreenLayout(0);
    // Runs only on the frame where the assigned sync input rises.
    if (risingEdge(kSlotSyncHeading)) onHeadingKnob(6);
    // The dimmer is updated on every frame while an input is assigned to it, not only on edges.
    if (const int i = input(kSlotDimmer); i >= 0) updateAnalogDimmer(now, level[i]);

    // 8: the valid flags, then the auxiliary values.
    gLocValid.store(locValid, kRelaxed);
    // Stored after the functions; readers of the valid flags see this frame's values from here on.
    gGsValid.store(gsValid, kRelaxed);
    if (gAnalogAuxAssigned.load(kRelaxed)) {
        for (int i = 0; i < 8; ++i) {
            // Tests the live setting of each input rather than the slot table, because code 6 has
            // no slot.
            if (gAnalogFunction[i].load(kRelaxed) != 6) continue;
            std::int64_t v = level[i];
            // Sensing 1 inverts the level about 50000 before scaling.
            if (gAnalogSensing[i].load(kRelaxed) == 1) v = 50000 - v;
            const std::int64_t a = v / 100;
            // For example, level 30000 with sensing 1 becomes 20000, so a = 200. With scale factor
            // 250, b = 200*250*2/500 = 200, and a stored offset of 3 (-2) gives 198.
            const std::int64_t b = a * gAnalogScaleFactor[i].load(kRelaxed) * 2 / 500;
            gAnalogAuxValue[i].store(static_cast<std::int32_t>(b + decodeOffset(gAnalogOffset[i].load(kRelaxed))),
                                     kRelaxed);
        }
    }

    // 9: the frame's tick, stored last of the outputs with release (a reader that acquires it sees
    // the whole frame), and the consumers.
    gAnalogLastFrameTick.store(now, std::memory_order_release);
    // Cleared only after the edge checks, so this frame's edges were still suppressed.
    firstFrame_.store(false, kRelaxed);
    updateBusVoltageGauges();
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markAnalogDirty();
    // The auxiliary gauges are refreshed only while some input is assigned code 6; the readouts
    // are refreshed on every good frame.
    if (EnginePage* page = gEnginePage) {
        if (gAnalogAuxAssigned.load(kRelaxed)) page->refreshAnalogGauges();
        page->refreshAnalogReadouts();
    }
}

void updateAnalogDimmer(host::Tick now, std::uint32_t level)
{
    const std::int64_t lvl = level;
    // Both the level and gDimmerMinVolts are compared on the ×100 scale, the same scale used for
    // gDimmerVolts below.
    if (lvl < static_cast<std::int64_t>(gDimmerMinVolts.load(kRelaxed)) * 100) {
        // While the deadline set at the end of this function still holds, the target is pinned to
        // the follower. After it expires, the follower steps back toward the backlight level.
        if (host::isAhead(now, gAnalogDimmerUntil.load(kRelaxed))) {
            gAnalogDimmerTarget.store(gAnalogDimmerFollower.load(kRelaxed), kRelaxed);
        } else {
            stepToward(gAnalogDimmerFollower, gBacklightLevel.load(kRelaxed));
        }
        return;
    }
    std::int64_t x[kDimmerPointCount], p[kDimmerPointCount];
    for (int k = 0; k < kDimmerPointCount; ++k) {
        x[k] = gDimmerVolts[k].load(kRelaxed);
        p[k] = gDimmerBrightness[k].load(kRelaxed);
    }
    int i = kDimmerPointCount - 1;
    // Finds the first point above the level among all but the last point, falling back to the last
    // point when none is above.
    for (int k = 0; k < kDimmerPointCount - 1; ++k) {
        if (x[k] * 100 > lvl) {
            i = k;
            break;
        }
    }
    while (x[i] < 0 && i > 0) --i;
    // The segment ends at that point, so a level beyond either end extrapolates from the first or
    // last segment.
    if (i > 0) --i;
    std::int64_t x0 = x[i], x1 = x[i + 1], p0 = p[i], p1 = p[i + 1];
    // A negative or zero-width segment falls back to a line from 0 to 1200 for 0 to 100 percent.
    if (x0 < 0 || x1 < 0 || x0 == x1) {
        x0 = 0;
        p0 = 0;
        x1 = 1200;
        p1 = 100;
    }
    // The percentage is kept ×100. On the fallback line a level of 60000 gives 60000*100/1200 =
    // 5000, which is 50 percent.
    const std::int64_t percent100 = p0 * 100 + (lvl - x0 * 100) * (p1 - p0) / (x1 - x0);
    // Maps 0..10000 to 0..255: 5000 gives 127, and out-of-range results are clamped.
    const std::int64_t target = std::clamp<std::int64_t>(percent100 * 255 / 10000, 0, 255);
    gAnalogDimmerTarget.store(static_cast<std::uint32_t>(target), kRelaxed);
    stepToward(gAnalogDimmerFollower, static_cast<std::uint32_t>(target));
    // A level above the minimum keeps the target pinned for 3 s after it last dropped below, so a
    // brief dip does not change the backlight.
    gAnalogDimmerUntil.store(now + 3000, kRelaxed);
}

void createAnalogInputBoard()
{
    // Creates the board only when there is none, so repeated calls keep the existing board.
    if (!gAnalogInputBoard.load(std::memory_order_acquire))
        gAnalogInputBoard.store(new AnalogInputBoard(), std::memory_order_release);
}

// The pointer is cleared first, and the destructor detaches the reader, which joins the "Analog"
// thread.
void destroyAnalogInputBoard() { delete gAnalogInputBoard.exchange(nullptr, std::memory_order_acq_rel); }

void updateAnalogFunctions()
{
    // Rebuilds the function table after the settings change. It does nothing while no board
    // exists.
    if (AnalogInputBoard* board = gAnalogInputBoard.load(std::memory_order_acquire)) board->assignFunctions();
}
