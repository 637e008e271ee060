// unity: alone (its file-local names clash with its neighbours')
#include "io/vspeed_writer.h"

#include "base/clock/calendar_time.h"
#include "base/clock/utc_clock.h"
#include "base/serial_port.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/steering_outputs.h"

#include "host/format.h"
#include "host/memory_order.h"
#include "host/time.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

VSpeedWriter* gVSpeedWriter = nullptr;

namespace {

// The wait times out every 10 s even without data, so the loop kicks the watchdog (15000 ms
// allowance) again before that runs out and rechecks running_.
constexpr std::uint32_t kWaitMs = 10000;
// The guarded region of the "VSpeed" thread, as its fault records name it.
constexpr int kRegionFirst = 31810;
constexpr int kRegionLast = 31819;

// trunc(value) held to low..high; 0 for a value that is not finite.
std::int32_t truncHeld(double value, std::int32_t low, std::int32_t high)
{
    // Truncation is toward zero before holding, e.g. 123.9 gives 123 and -5.7 gives -5; NaN and
    // infinities give 0 rather than an undefined cast.
    if (!std::isfinite(value)) return 0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), static_cast<double>(low), static_cast<double>(high)));
}

}  // namespace

VSpeedInputs VSpeedInputs::read()
{
    const AhrsData ahrs = gAhrsData.snapshot();
    VSpeedInputs in;
    (void)gUtcClock.now(in.utcSeconds);  // without a source: the clock's unconfirmed time
    in.tick = host::tick();
    in.airspeedFps = ahrs.airspeed;
    in.pressureAltitude = ahrs.pressureAltitude;
    in.baroAltitude = gBaroAltitude.load(kRelaxed);
    in.verticalSpeed = ahrs.verticalSpeed;
    in.normalAcceleration = ahrs.normalAcceleration;
    in.angleOfAttack = gAngleOfAttack.load(kRelaxed);
    return in;
}

std::size_t VSpeedWriter::composeRecord(const VSpeedInputs& in, char (&out)[kVSpeedRecordLength + 1])
{
    // The toggle flips before composing, so after a reset the first record is odd (toggle 1:
    // pressure altitude and vertical speed) and the next is even (indicated altitude and "+000").
    recordToggle_ ^= 1u;
    const bool odd = recordToggle_ == 1;

    CalendarTime c;
    secondsToCalendar(in.utcSeconds, c);
    // Milliseconds within the second scaled to 64ths, e.g. tick 12345 gives 345 * 64 / 1000 = 22.
    const unsigned sixtyFourths = (in.tick % 1000u) * 64u / 1000u;
    // ft/s times 0.3048 is m/s, and times 10 gives tenths, e.g. 100 ft/s gives 304.8, truncated to
    // 304; held to four digits.
    const unsigned airspeed =
        static_cast<unsigned>(truncHeld(static_cast<double>(in.airspeedFps) * 10.0 * 0.3048, 0, 9999));
    const std::int64_t feet = odd ? in.pressureAltitude : in.baroAltitude;
    // 381/1250 is exactly 0.3048, kept in integers, e.g. 1000 ft gives 381000 / 1250 = 304 m;
    // 64-bit so the product cannot overflow.
    const std::int64_t metres = feet * 381 / 1250;  // truncated toward zero
    const unsigned metresAbs = static_cast<unsigned>(std::min<std::int64_t>(metres < 0 ? -metres : metres, 9999));
    const int vs = odd ? std::clamp<int>(in.verticalSpeed, -999, 999) : 0;
    // Sign inverted and scaled, e.g. +1.0 g gives -10, written as "-10".
    const std::int32_t load = truncHeld(-(static_cast<double>(in.normalAcceleration) * 10.0), -99, 99);
    // Degrees times 100 divided by 15, e.g. 4.5 degrees gives 450 / 15 = 30; negative angles hold
    // at 0 and large ones at 99.
    const std::int32_t aoa = std::clamp(truncHeld(static_cast<double>(in.angleOfAttack) * 100.0, -1000000, 1000000) / 15, 0, 99);

    int n = host::formatTo(out, sizeof out, "%02u%02u%02u%02u%c%03u%c%04u%03u%04u%c%04u%c%03u%c%02u%c%02u%02u%06X00",
                           static_cast<unsigned>(c.hours), static_cast<unsigned>(c.minutes),
                           static_cast<unsigned>(c.seconds), sixtyFourths, '+', 0u, '+', 0u, 0u, airspeed,
                           metres < 0 ? '-' : '+', metresAbs, vs < 0 ? '-' : '+', static_cast<unsigned>(std::abs(vs)),
                           '+', 0u, load < 0 ? '-' : '+', static_cast<unsigned>(std::abs(load)),
                           static_cast<unsigned>(aoa), recordToggle_);
    // The fixed fields add up to 49 characters (8+12+4+5+4+3+3+2+6+2); any other length gives an
    // empty record, which threadMain does not send because its length is 0.
    if (n != static_cast<int>(kVSpeedRecordLength) - 4) {
        out[0] = '\0';
        return 0;
    }
    unsigned sum = 0;
    // The checksum covers the 49 characters; its low byte is appended as two hex digits plus CR
    // LF, making 53.
    for (int i = 0; i < n; ++i) sum += static_cast<unsigned char>(out[i]);
    n += host::formatTo(out + n, sizeof out - static_cast<std::size_t>(n), "%02X\r\n", sum & 0xFFu);
    return static_cast<std::size_t>(n);
}

VSpeedWriter::~VSpeedWriter()
{
    detachWriter();
}

void VSpeedWriter::attachWriter(SerialPort* port)
{
    // Re-attaching first stops any running thread and releases the previous port.
    detachWriter();
    if (!port || !port->startOutput()) return;
    port_.store(port, std::memory_order_release);
    running_.store(true, std::memory_order_release);
    // If the thread cannot start, the flags and the port output are undone so hasWritePort reports
    // false.
    if (!threadStartAllowed("VSpeed") || !thread_.start("VSpeed", [this] { threadMain(); }, host::kPriorityHighest)) {
        running_.store(false, std::memory_order_release);
        port_.store(nullptr, std::memory_order_release);
        port->stopOutput();
    }
}

void VSpeedWriter::detachWriter()
{
    // Nothing to undo when neither a thread nor a port is held.
    if (!thread_.started() && !port_.load(std::memory_order_acquire)) return;
    running_.store(false, std::memory_order_release);
    newData_.release();  // the waiting thread wakes at once
    if (thread_.started()) {
        thread_.wait(host::kInfinite);
        thread_.close();
    }
    // The exchange makes only one caller stop the port's output.
    if (SerialPort* port = port_.exchange(nullptr, std::memory_order_acq_rel)) port->stopOutput();
    // A wake-up the thread did not take must not make the next thread send a record unasked.
    while (newData_.wait(0) == host::WaitResult::Signalled) {
    }
}

void VSpeedWriter::threadMain()
{
    // Reset on each thread start so its first record is odd.
    recordToggle_ = 0;
    WatchdogClient client("VSpeed", host::currentThreadId(), host::currentThreadPseudoHandle());
    // A detach that ran before the thread got here ends it without entering the loop.
    if (!running_.load(std::memory_order_acquire)) return;
    runGuardedRegion(kRegionFirst, kRegionLast, [&] {
        char record[kVSpeedRecordLength + 1];
        while (running_.load(std::memory_order_acquire)) {
            client.kick(15000, 0);
            // A timeout only loops back to kick the watchdog and recheck running_.
            if (newData_.wait(kWaitMs) != host::WaitResult::Signalled) continue;
            // The wake-up from detachWriter ends the loop without sending a record.
            if (!running_.load(std::memory_order_acquire)) break;
            const std::size_t length = composeRecord(VSpeedInputs::read(), record);
            SerialPort* port = port_.load(std::memory_order_acquire);
            std::uint32_t written = 0;
            if (port && length > 0)
                (void)port->write(reinterpret_cast<const std::uint8_t*>(record), static_cast<std::uint32_t>(length),
                                  written);
        }
    });
}
