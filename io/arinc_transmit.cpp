#include "io/arinc_labels.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/own_position.h"
#include "dulink/relayed_nav_data.h"
#include "host/memory_order.h"
#include "io/arinc.h"
#include "io/arinc_word.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "settings/autopilot_state.h"
#include "settings/nav_source_settings.h"
#include "settings/pfd_state_values.h"

#include <algorithm>
#include <cmath>

// Transmit side: the writer's schedule of this display's labels, and the roll-steering command
// chosen for label 121 and for the autopilot.

std::atomic<int> gRollSteeringMissing{0};

namespace {

constexpr double kTwoPi = 2.0 * kPi;

constexpr std::uint32_t kFreshBlockMs = 500;
constexpr std::uint32_t kRollSteeringMs = 2000;

// One row of the schedule: label and period; the rows are sent in this order.
struct ScheduleRow {
    std::uint8_t label;
    std::uint32_t periodMs;
};
constexpr ScheduleRow kSchedule[kArincScheduleSize] = {
    {0100, 500},  // selected course
    {0235, 500},  // altimeter setting
    {0320, 66},   // heading
    {0121, 66},   // roll steering
    {0325, 66},   // roll
    {0122, 66},   // label-122 command
    {0324, 66},   // pitch
    {0204, 500},  // baro-corrected altitude
    {0203, 500},  // pressure altitude
    {0213, 1000}, // outside air temperature
    {0206, 500},  // indicated airspeed
    {0210, 500},  // true airspeed
    {0312, 200},  // ground speed
    {0317, 200},  // magnetic track
};
enum Row { kCourse, kBaro, kHeading, kRollSteering, kRoll, kLabel122Command, kPitch, kBaroAlt, kPressureAlt, kOat, kIas, kTas,
           kGroundSpeed, kMagneticTrack };

// (int)(value), with a value that is not a number, or beyond an int, reported as not convertible.
bool toInt(double value, std::int32_t& out)
{
    if (!std::isfinite(value) || value >= 2147483647.0 || value <= -2147483648.0) return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

// A word: label, a signed field in ARINC bits a to 29 (bits above the field's width dropped, so a
// value beyond its range wraps as the receiver expects of angles), SSM; SDI 0.
std::uint32_t makeWord(std::uint8_t label, std::int32_t value, int a, unsigned ssm)
{
    const int width = 29 - a + 1;
    const std::uint32_t mask = (1u << width) - 1u;
    return arincLabelByte(label) | ((static_cast<std::uint32_t>(value) & mask) << (a - 1)) | (ssm << 29);
}

// A numeric label: value × factor in the field from bit a; SSM 11 when `valid`, else 01. A value
// that does not convert goes out as 0 with SSM 01.
std::uint32_t numericWord(std::uint8_t label, double value, double factor, int a, bool valid)
{
    std::int32_t v = 0;
    const bool ok = toInt(value * factor, v);
    return makeWord(label, ok ? v : 0, a, ok && valid ? kSsmNormal : kSsmNoData);
}

bool freshBlock(const ArincTransmitBlock& b, host::Tick now)
{
    return b.blockTick != 0 && host::isWithin(now, b.blockTick, kFreshBlockMs);
}

// The course slot of a navigation source, or -1.
int courseSlot(int navSource)
{
    switch (navSource) {
    case kNavGps1: return kCourseSlotGps1;
    case kNavGps2: return kCourseSlotGps2;
    case kNavNav1: return kCourseSlotNav1;
    case kNavNav2: return kCourseSlotNav2;
    default: return -1;
    }
}

// Label 100's course (radians, magnetic).
float selectedCourseToSend()
{
    if (gArincSendSelectedCourse.load(kRelaxed) == 2)
        return gNavSourceCourses[gArincGpsInput.load(kRelaxed) == 2 ? kCourseSlotGps2 : kCourseSlotGps1].load(kRelaxed);
    if (gArincSelCrsModeFilter.load(kRelaxed) != 0) {
        const int slot = courseSlot(getArincNavSource());
        if (slot >= 0) return gNavSourceCourses[slot].load(kRelaxed);
    }
    return gSelectedCourse.load(kRelaxed);
}

bool courseEnabled()
{
    const int setting = gArincSendSelectedCourse.load(kRelaxed);
    return setting == 1 || setting == 2 || (setting == 3 && isArincNavSourceSelected());
}

// Label 235: the altimeter setting in hundredths of inHg as four BCD digits. The tens digit has
// bits 27-29 only: a setting of 80 inHg or more would spill into the SSM, so it goes out as no data.
std::uint32_t baroWord(float inHg)
{
    std::int32_t hundredths = 0;
    if (!toInt(static_cast<double>(inHg) * 100.0 + 0.5, hundredths) || hundredths < 0 || hundredths > 7999)
        return arincLabelByte(0235) | (kSsmNoData << 29);
    const auto v = static_cast<std::uint32_t>(hundredths);
    const std::uint32_t digits = (v % 10) | (v / 10 % 10) << 4 | (v / 100 % 10) << 8 | (v / 1000) << 12;
    return arincLabelByte(0235) | (digits << 14) | (kSsmPlus << 29);
}

// The roll-steering command of the GPS navigator for the current navigation source: this
// display's own label 121 when the ARINC data belong to the source, else the command relayed by
// the other display for it; false when neither is younger than 2000 ms.
bool navigatorRollSteering(host::Tick now, float& command)
{
    const int navSource = gNavSource.load(kRelaxed);
    const int gpsInput = gArincGpsInput.load(kRelaxed);
    const int vorIls = gArincVorIlsInputs.load(kRelaxed);
    const bool ours = (navSource == kNavGps1 && gpsInput == 1) || (navSource == kNavGps2 && gpsInput == 2) ||
                      (navSource == kNavNav1 && vorIls == 1) || (navSource == kNavNav2 && vorIls == 2);
    if (gpsInput != 0 && ours) {
        const host::Tick t = gArincData.rollSteeringTick.load(std::memory_order_acquire);
        if (t != 0 && host::isWithin(now, t, kRollSteeringMs)) {
            command = gArincData.rollSteering.load(kRelaxed);
            return true;
        }
    }
    int slot = -1;
    if (navSource == kNavGps1) slot = 0;
    else if (navSource == kNavGps2) slot = 1;
    else if (navSource == kNavNav1 || navSource == kNavNav2) {
        const int want = navSource == kNavNav1 ? 0 : 1;
        for (int i = 0; i < kRelayedRollSteeringChannels; ++i) {
            if (gRelayedRollSteering[i].navReceiver.load(kRelaxed) == want) {
                slot = i;
                break;
            }
        }
    }
    if (slot < 0) return false;
    const host::Tick t = gRelayedRollSteering[slot].tick.load(std::memory_order_acquire);
    if (t == 0 || !host::isWithin(now, t, kRollSteeringMs)) return false;
    command = gRelayedRollSteering[slot].command.load(kRelaxed);
    return true;
}

// Label 121's command: in GPS roll-steering mode the navigator's, else the block's own command.
// Sets `missing` when the mode has no command.
bool transmittedRollSteering(const ArincTransmitBlock& block, host::Tick now, float& command, bool& missing)
{
    missing = false;
    if (isGpsRollSteeringMode()) {
        if (navigatorRollSteering(now, command)) return true;
        missing = true;
        return false;
    }
    if (block.rollSteeringValid && freshBlock(block, now)) {
        command = block.rollSteering;
        return true;
    }
    return false;
}

}  // namespace

bool isGpsRollSteeringMode()
{
    return gAutopilotModeB.load(kRelaxed) != 0 && gLateralApMode.load(kRelaxed) == 0 &&
           gApproachCaptured.load(kRelaxed) == 0 &&
           (gSapCaptured.load(kRelaxed) == 0 || gApproachMode.load(kRelaxed) != 0);
}

bool getRollSteeringCommand(float& radians)
{
    radians = 0.0f;
    bool found = false;
    bool missing = false;
    if (isGpsRollSteeringMode()) {
        found = navigatorRollSteering(host::tick(), radians) && std::isfinite(radians);
        if (!found) radians = 0.0f;
        missing = !found;
    }
    const ARINC* arinc = gArinc.load(std::memory_order_acquire);
    if (!arinc || !arinc->isWriterBound()) gRollSteeringMissing.store(missing ? 1 : 0, kRelaxed);
    return found;
}

std::uint32_t buildDueArincWords(ArincLabelState& state, const ArincTransmitBlock& b, host::Tick now,
                                 ArincDueWords& out)
{
    out.count = 0;
    const bool fresh = freshBlock(b, now);
    std::uint32_t nextDue = 1000;
    for (int row = 0; row < kArincScheduleSize; ++row) {
        const ScheduleRow& r = kSchedule[row];
        if (row == kCourse && !courseEnabled()) continue;
        if (row == kBaro && gArincSendBaroset.load(kRelaxed) == 0) continue;
        const std::uint32_t age = host::ageMs(now, state.lastSent[row]);
        if (state.everSent[row] && age < r.periodMs) {
            nextDue = std::min(nextDue, r.periodMs - age);
            continue;
        }
        std::uint32_t word = 0;
        switch (row) {
        case kCourse: {
            std::int32_t v = 0;
            const bool ok = toInt(static_cast<double>(selectedCourseToSend()) * 4096.0 / kPi, v);
            word = makeWord(r.label, ok ? v : 0, 17, ok ? kSsmNormal : kSsmNoData);
            break;
        }
        case kBaro: word = baroWord(gAltimeterSetting.load(kRelaxed)); break;
        case kHeading: word = numericWord(r.label, b.heading, 32768.0 / kPi, 14, b.headingValid && fresh); break;
        case kRollSteering: {
            float command = 0.0f;
            bool missing = false;
            const bool chosen = transmittedRollSteering(b, now, command, missing);
            gRollSteeringMissing.store(missing ? 1 : 0, kRelaxed);
            word = numericWord(r.label, chosen ? command : 0.0f, 16384.0 / kPi, 15, chosen);
            break;
        }
        case kRoll: word = numericWord(r.label, b.roll, 16384.0 / kPi, 15, b.rollValid && fresh); break;
        case kLabel122Command:
            word = numericWord(r.label, b.label122Command, 4096.0 / kPi, 17, b.label122Valid && fresh);
            break;
        case kPitch: word = numericWord(r.label, b.pitch, 16384.0 / kPi, 15, b.pitchValid && fresh); break;
        case kBaroAlt: word = numericWord(r.label, b.baroAltitude, 1.0, 12, b.baroAltitudeValid && fresh); break;
        case kPressureAlt:
            word = numericWord(r.label, b.pressureAltitude, 1.0, 12, b.pressureAltitudeValid && fresh);
            break;
        case kOat: word = numericWord(r.label, gOutsideAirTemp.load(kRelaxed), 4.0, 18, true); break;
        case kIas: word = numericWord(r.label, b.indicatedAirspeed, 16.0, 15, b.airspeedValid && fresh); break;
        case kTas: word = numericWord(r.label, gTrueAirspeed.load(kRelaxed), 16.0, 14, b.airspeedValid && fresh); break;
        case kGroundSpeed:
            word = numericWord(r.label, gGroundSpeed.load(kRelaxed), 8.0, 14, gPositionValid.load(kRelaxed) != 0);
            break;
        case kMagneticTrack: {
            const double track = std::fmod(static_cast<double>(gTrack.load(kRelaxed)) +
                                               gMagneticVariation.load(kRelaxed) + kTwoPi,
                                           kTwoPi);
            word = numericWord(r.label, track, 4096.0 / kPi, 17, gPositionValid.load(kRelaxed) != 0);
            break;
        }
        default: break;
        }
        out.words[out.count++] = word;
        state.lastSent[row] = now;
        state.everSent[row] = true;
        nextDue = std::min(nextDue, r.periodMs);
    }
    return nextDue;
}

std::uint32_t ARINC::sendDueLabels(host::Tick now)
{
    const ArincTransmitBlock block = copyTransmitBlock();
    ArincDueWords due;
    const std::uint32_t next = buildDueArincWords(labels_, block, now, due);
    for (int i = 0; i < due.count; ++i) sendWord(due.words[i]);
    return next;
}
