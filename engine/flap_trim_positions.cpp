/*
 * Resolves flap and trim positions from several sources tried in a fixed order: the analog input
 * board, the display-unit link record, an engine monitor auxiliary channel, and the VPower unit.
 * Each reader turns its raw data into a (position, span) pair. The flap goes through its up and
 * down calibration, and each trim goes through the three-point conversion in
 * trimPositionFromCalibration. getPosition stops at the first reader that answers true, and
 * isPresent applies looser checks of the same sources to tell whether a surface has any sensor.
 * Small helpers map a FlapTrimSurface to its calibration words, input slot, reading and link
 * fields.
 */
#include "engine/flap_trim_positions.h"

#include "base/frame_flags.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "io/analog_input_board.h"
#include "io/vpower.h"
#include "sensors/engine_data.h"
#include "settings/flap_trim_settings.h"

#include <cstdint>
#include <utility>

// Every surface starts unbound (-1) until a channel is assigned.
std::atomic<int> gEngineTrimChannel[4] = {-1, -1, -1, -1};

namespace {

// Link flap values are used directly as the position, with this full scale as the span.
constexpr int kLinkFullScale = 16384;
// Link trim values are centred on this neutral: a value of 10000 gives position 1808 with span
// 8192.
constexpr int kLinkNeutral = 8192;

// References to the three calibration settings of one trim surface, in Down/Left, middle, Up/Right
// order.
struct TrimCalibrationWords {
    const std::atomic<std::int32_t>& first;
    const std::atomic<std::int32_t>& middle;
    const std::atomic<std::int32_t>& last;
};

// Any surface other than elevator or aileron, the flap included, gets the rudder words;
// surfaceFromReading sends the flap elsewhere before calling this.
TrimCalibrationWords calibrationOf(FlapTrimSurface surface)
{
    switch (surface) {
    case kElevatorTrimSurface: return {gElevatorDownVolts, gElevatorMidVolts, gElevatorUpVolts};
    case kAileronTrimSurface: return {gAileronLeftVolts, gAileronMidVolts, gAileronRightVolts};
    default: return {gRudderLeftVolts, gRudderMidVolts, gRudderRightVolts};
    }
}

// The position is the reading less the up calibration, and the span is down minus up; equal
// calibrations give no position. Example: up 5000, down 25000 and reading 15000 give position
// 10000 of span 20000.
bool flapFromReading(std::int64_t reading, int& position, int& span)
{
    const std::int64_t up = gFlapsUpVolts.load(kRelaxed);
    const std::int64_t s = gFlapsDownVolts.load(kRelaxed) - up;
    if (s == 0) return false;
    position = static_cast<int>(reading - up);
    span = static_cast<int>(s);
    return true;
}

// Dispatches a reading in calibration units to the flap conversion or to the three-point trim
// conversion.
bool surfaceFromReading(FlapTrimSurface surface, std::int64_t reading, int& position, int& span)
{
    if (surface == kFlapSurface) return flapFromReading(reading, position, span);
    const TrimCalibrationWords c = calibrationOf(surface);
    return trimPositionFromCalibration(c.first.load(kRelaxed), c.middle.load(kRelaxed), c.last.load(kRelaxed),
                                       static_cast<int>(reading), position, span);
}

// Like calibrationOf, these surface mappings send every unlisted surface to the rudder entries.
AnalogFunctionSlot slotOf(FlapTrimSurface surface)
{
    switch (surface) {
    case kFlapSurface: return kSlotFlaps;
    case kAileronTrimSurface: return kSlotAileronTrim;
    case kElevatorTrimSurface: return kSlotElevatorTrim;
    default: return kSlotRudderTrim;
    }
}

const std::atomic<std::uint32_t>& analogReadingOf(FlapTrimSurface surface)
{
    switch (surface) {
    case kFlapSurface: return gFlapsInput;
    case kAileronTrimSurface: return gAileronTrimInput;
    case kElevatorTrimSurface: return gElevatorTrimInput;
    default: return gRudderTrimInput;
    }
}

// A surface counts as wired when a board is registered and has a non-negative input assigned to
// the surface's function slot.
bool analogBoardHas(FlapTrimSurface surface)
{
    const AnalogInputBoard* board = gAnalogInputBoard.load(std::memory_order_acquire);
    return board != nullptr && board->functionInput(slotOf(surface)) >= 0;
}

// Needs both a wired slot and the analog data valid flag; the stored reading goes straight into
// the calibration.
bool readFromAnalogInputs(FlapTrimSurface surface, int& position, int& span)
{
    if (!analogBoardHas(surface) || gAnalogDataValid.load(kRelaxed) == 0) return false;
    return surfaceFromReading(surface, analogReadingOf(surface).load(kRelaxed), position, span);
}

// Copies the link's value for the surface even when its present flag is clear; only the return
// value says whether it counts.
bool linkReports(const DULinkIndicatorRecord& r, FlapTrimSurface surface, int& value)
{
    switch (surface) {
    case kFlapSurface: value = r.flap; return r.flapPresent != 0;
    case kAileronTrimSurface: value = r.aileron; return r.aileronPresent != 0;
    case kElevatorTrimSurface: value = r.elevator; return r.elevatorPresent != 0;
    default: value = r.rudder; return r.rudderPresent != 0;
    }
}

// Works on a copy of the last received indicator record, and rejects it when the record is invalid
// or does not report the surface.
bool readFromLink(FlapTrimSurface surface, int& position, int& span)
{
    const DULink* link = gDULink.load(std::memory_order_acquire);
    if (!link) return false;
    const DULinkIndicatorRecord record = link->receivedIndicators();
    int value = 0;
    if (!record.valid || !linkReports(record, surface, value)) return false;
    // Flap values already start at 0; trim values are re-centred on neutral so their sign gives
    // the side.
    if (surface == kFlapSurface) {
        position = value;
        span = kLinkFullScale;
    } else {
        position = value - kLinkNeutral;
        span = kLinkNeutral;
    }
    return true;
}

// Answers only for a bound channel from 0 to kEngineAuxChannelCount - 1, and only while the engine
// data is valid.
bool readFromEngineMonitor(FlapTrimSurface surface, int& position, int& span)
{
    const int channel = gEngineTrimChannel[surface].load(kRelaxed);
    if (channel < 0 || channel >= kEngineAuxChannelCount || gEngineDataValid.load(kRelaxed) == 0) return false;
    // The aux value is multiplied by 100 before the same calibration conversion the analog board
    // uses; an aux reading of 123 becomes 12300.
    const std::int64_t reading = static_cast<std::int64_t>(gEngineData.snapshot().aux[channel]) * 100;
    return surfaceFromReading(surface, reading, position, span);
}

bool vpowerHas(const VPower& unit, FlapTrimSurface surface)
{
    switch (surface) {
    case kFlapSurface: return unit.hasFlapPosition();
    case kAileronTrimSurface: return unit.hasAileronTrim();
    case kElevatorTrimSurface: return unit.hasElevatorTrim();
    default: return unit.hasRudderTrim();
    }
}

// For the flap, byte 0 is up, byte 1 is down and byte 4 is the reading. Equal ends give no
// position, in the same way as flapFromReading.
bool readFromVPower(FlapTrimSurface surface, int& position, int& span)
{
    const VPower* unit = gVPower;
    if (!unit || !vpowerHas(*unit, surface)) return false;
    if (surface == kFlapSurface) {
        std::uint8_t b[5] = {};
        unit->getFlapPosition(b);
        if (b[1] == b[0]) return false;
        position = b[4] - b[0];
        span = b[1] - b[0];
        return true;
    }
    std::uint8_t b[4] = {};
    if (surface == kElevatorTrimSurface) {
        unit->getElevatorTrim(b);
        // Elevator bytes are passed with b[1] as first, b[2] as middle, b[0] as last and b[3] as
        // the reading.
        return trimPositionFromCalibration(b[1], b[2], b[0], b[3], position, span);
    }
    if (surface == kAileronTrimSurface)
        unit->getAileronTrim(b);
    else
        unit->getRudderTrim(b);
    // Aileron and rudder bytes are passed with b[0] as first, b[2] as middle, b[1] as last and
    // b[3] as the reading.
    return trimPositionFromCalibration(b[0], b[2], b[1], b[3], position, span);
}

// The short-circuit order sets the priority. A later source is consulted only when every earlier
// one returns false, and a reader that returns false leaves position and span untouched.
bool getPosition(FlapTrimSurface surface, int& position, int& span)
{
    return readFromAnalogInputs(surface, position, span) || readFromLink(surface, position, span) ||
           readFromEngineMonitor(surface, position, span) || readFromVPower(surface, position, span);
}

// Looser than reading. The board needs only the slot, not valid data. The link needs fresh sensor
// data and the surface's present flag, but not a valid record. An engine channel needs only to be
// non-negative.
bool isPresent(FlapTrimSurface surface)
{
    if (analogBoardHas(surface)) return true;
    if (const DULink* link = gDULink.load(std::memory_order_acquire); link && link->sensorDataFresh()) {
        int value = 0;
        if (linkReports(link->receivedIndicators(), surface, value)) return true;
    }
    if (gEngineTrimChannel[surface].load(kRelaxed) >= 0) return true;
    const VPower* unit = gVPower;
    return unit != nullptr && vpowerHas(*unit, surface);
}

}  // namespace

// Orders the ends so that a is the lower one. When first lies above last, the sign of the result
// is flipped so that a positive position still points toward the last (Up/Right) point.
bool trimPositionFromCalibration(int first, int middle, int last, int reading, int& position, int& span)
{
    std::int64_t a = first, b = middle, c = last;
    bool reversed = false;
    if (a > c) {
        std::swap(a, c);
        reversed = true;
    }
    // A middle outside the open interval between the ends is replaced by their midpoint. Ends only
    // one apart, such as 10 and 11, give a midpoint of 10, which equals a, so the call fails.
    if (!(a < b && b < c)) {
        if (a >= c) return false;
        b = (a + c) / 2;
        if (!(a < b)) return false;
    }
    const std::int64_t r = reading;
    // The span is the distance from the middle to the end on the reading's side. Example: first
    // 1000, middle 3000, last 7000 and reading 5000 give span 4000 and position 2000; a reading of
    // 2000 gives span 2000 and position -1000.
    span = static_cast<int>(r < b ? b - a : c - b);
    position = static_cast<int>(reversed ? b - r : r - b);
    return true;
}

// These readers ask the analog board only and never fall back to the other sources.
bool readFlapFromAnalogInputs(int& position, int& span) { return readFromAnalogInputs(kFlapSurface, position, span); }
bool readElevatorTrimFromAnalogInputs(int& position, int& span)
{
    return readFromAnalogInputs(kElevatorTrimSurface, position, span);
}
bool readAileronTrimFromAnalogInputs(int& position, int& span)
{
    return readFromAnalogInputs(kAileronTrimSurface, position, span);
}
bool readRudderTrimFromAnalogInputs(int& position, int& span)
{
    return readFromAnalogInputs(kRudderTrimSurface, position, span);
}

// Public wrappers that fix the surface for getPosition and, below, for isPresent.
bool getFlapPosition(int& position, int& span) { return getPosition(kFlapSurface, position, span); }
bool getElevatorTrimPosition(int& position, int& span) { return getPosition(kElevatorTrimSurface, position, span); }
bool getAileronTrimPosition(int& position, int& span) { return getPosition(kAileronTrimSurface, position, span); }
bool getRudderTrimPosition(int& position, int& span) { return getPosition(kRudderTrimSurface, position, span); }

bool isFlapSensorPresent() { return isPresent(kFlapSurface); }
bool isElevatorTrimSensorPresent() { return isPresent(kElevatorTrimSurface); }
bool isAileronTrimSensorPresent() { return isPresent(kAileronTrimSurface); }
bool isRudderTrimSensorPresent() { return isPresent(kRudderTrimSurface); }
