/*
 * Runs a serial link to four autopilot servos. A high-priority thread, started once both an input
 * and an output port are attached, wakes on queued commands or every 200 ms; each turn it parses
 * the servos' replies, queues version, torque, status and load queries, and writes out a 64-byte
 * command ring. Steering code calls computeServoCommands to turn attitude errors into move steps,
 * while the parsed status bytes drive the engage buttons, fault latching, disengagement on silence
 * and pitch-trim sampling. Per-servo state is mostly relaxed atomics; the ring is guarded by
 * outputMutex_ and the noise-filter windows by windowMutex_. Free functions at the end derive the
 * global engaged mask and bind ports.
 */
#include "pfd/servo_link.h"
#include "settings/autopilot_state.h"

#include "base/frame_flags.h"
#include "base/serial_port.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "io/analog_input_board.h"
#include "menus/menu_engine.h"
#include "pfd/lateral_mode.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/servo_link_upgrade_file.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "settings/autopilot_gain_settings.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/servo_direction_test.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// A heard deadline lies kHeardMs past the last status byte or remote report, so a servo counts as
// heard for 3.1 s after it was last seen.
constexpr std::uint32_t kHeardMs = 3100;
// The fault latches after 45 sampled fault statuses in a row; without filtering at most one status
// is sampled per 33 ms, so this takes about 1.5 s.
constexpr int kFaultLatchCount = 45;
constexpr int kServoRegionFirst = 5160;
constexpr int kServoRegionLast = 5160;

bool noiseFiltering() { return gExtraSerialNoiseFiltering.load(kRelaxed) != 0; }

constexpr float kRadPerDeg = 0.017453292f;
// Hysteresis: pitch moves are inhibited at 65 degrees of bank and allowed again only below 60.
constexpr float kBankInhibitOn = 1.1344640f;   // 65 degrees
constexpr float kBankInhibitOff = 1.0471976f;  // 60 degrees
// From this trimCount_ value on, the trim average is valid and pitch moves are sent.
constexpr int kTrimSettled = 30;

// Load scale per acknowledged torque 0..15.
constexpr int kTorqueScale[16] = {22, 26, 32, 39, 46, 53, 60, 66, 72, 78, 84, 90, 94, 99, 103, 106};

// Roll pairs with pitch; every other servo, pitch included, maps to roll.
int otherAxis(int servo) { return servo == kServoRoll ? kServoPitch : kServoRoll; }

void markAutopilot()
{
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markAutopilotDirty(1);
}

}  // namespace

std::atomic<ServoLink*> gServoLink{nullptr};
std::atomic<int> gAutopilotEngaged{0};
std::atomic<host::Tick> gAutopilotEngageTick{0};
std::atomic<int> gAutopilotEngageState{0};
std::atomic<int> gEngageSource{0};
// Each entry holds the tick at which that servo's fault latched.
std::atomic<host::Tick> gServoFailureAlerts[4] = {0, 0, 0, 0};
std::atomic<int> gAutopilotStatusChanged{0};

// Auto-reset event: each wait consumes one set, so several commands queued before the thread wakes
// produce a single turn.
ServoLink::ServoLink() : wake_(host::EventReset::Auto) {}

ServoLink::~ServoLink()
{
    detachReader();
    detachWriter();
    // Both ports are detached first, which stops the thread, before the firmware image lists are
    // taken and freed.
    for (Servo& s : servos_) freeServoFirmwareImages(s.images.exchange(nullptr, std::memory_order_acq_rel));
}

// ---- binding ------------------------------------------------------------------------------------

bool ServoLink::attachReader(SerialPort* port)
{
    detachReader();
    if (!port || !port->startInput()) return false;
    input_.store(port, std::memory_order_release);
    // The thread starts only when the second port arrives; attaching one side alone just opens
    // that port.
    if (hasOutputPort()) return startThread();
    return true;
}

bool ServoLink::attachWriter(SerialPort* port)
{
    detachWriter();
    if (!port || !port->startOutput()) return false;
    output_.store(port, std::memory_order_release);
    if (hasInputPort()) return startThread();
    return true;
}

void ServoLink::detachReader()
{
    if (!hasInputPort()) return;
    // The thread runs only while both ports are attached, so it is stopped before either one is
    // released.
    if (hasOutputPort()) stopThread();
    if (SerialPort* port = input_.exchange(nullptr, std::memory_order_acq_rel)) port->stopInput();
}

void ServoLink::detachWriter()
{
    if (!hasOutputPort()) return;
    if (hasInputPort()) stopThread();
    if (SerialPort* port = output_.exchange(nullptr, std::memory_order_acq_rel)) port->stopOutput();
}

bool ServoLink::startThread()
{
    // running_ is set before the thread starts, so its loop sees true on the first check.
    running_.store(true, std::memory_order_release);
    if (threadStartAllowed("Servo") && thread_.start("Servo", [this] { run(); }, host::kPriorityHighest)) return true;
    // Without its thread the link would look present and drive nothing: release both sides, so
    // that no servo-dependent rule applies.
    running_.store(false, std::memory_order_release);
    if (SerialPort* port = input_.exchange(nullptr, std::memory_order_acq_rel)) port->stopInput();
    if (SerialPort* port = output_.exchange(nullptr, std::memory_order_acq_rel)) port->stopOutput();
    return false;
}

void ServoLink::stopThread()
{
    running_.store(false, std::memory_order_release);
    // Setting the event cuts the thread's 200 ms wait short, so the join does not wait out a
    // timeout.
    wake_.set();
    if (thread_.started()) {
        thread_.wait(host::kInfinite);
        thread_.close();
    }
}

bool ServoLink::isPresent() const
{
    if (hasInputPort() && hasOutputPort()) return true;
    // Without both local ports, the link counts as present while a remote presence note is younger
    // than kHeardMs.
    return remotePresenceSet_.load(kRelaxed) && host::isAhead(host::tick(), remotePresenceDeadline_.load(kRelaxed));
}

bool ServoLink::heard(int servo, host::Tick now) const
{
    // servo & 3 keeps any index inside the four servos.
    const Servo& s = servos_[servo & 3];
    return s.heardOnce.load(kRelaxed) && host::isAhead(now, s.heardDeadline.load(kRelaxed));
}

bool ServoLink::isServoResponding(int servo) const
{
    const host::Tick now = host::tick();
    const Servo& s = servos_[servo & 3];
    if (heard(servo, now)) return true;
    // Bit 2u is the heard flag that buildStateReport sets; here it is read from the other unit's
    // last report while that report is younger than kHeardMs.
    return (s.remoteFlags.load(kRelaxed) & 2u) != 0 && host::isAhead(now, s.remoteDeadline.load(kRelaxed));
}

// ---- the thread ---------------------------------------------------------------------------------

void ServoLink::run()
{
    WatchdogClient client("Servo", host::currentThreadId(), host::currentThreadPseudoHandle());
    client_ = &client;
    runGuardedRegion(kServoRegionFirst, kServoRegionLast, [&] {
        while (running_.load(std::memory_order_acquire)) {
            // The watchdog is kicked once per turn, and the wait below limits a turn's idle time
            // to 200 ms.
            client.kick(15000, 0);
            const bool timedOut = wake_.wait(200) != host::WaitResult::Signalled;
            // Rechecked after waking, so the set from stopThread does not cause one more turn.
            if (!running_.load(std::memory_order_acquire)) break;
            serviceTurn(timedOut);
        }
    });
    client_ = nullptr;
}

void ServoLink::serviceTurn(bool waitTimedOut)
{
    // Only an idle 200 ms timeout drives the servo tests and forces a query pass; a wake caused by
    // a queued command does not.
    if (waitTimedOut) {
        const int test = gServoTestMode.load(kRelaxed);
        const int servo = gServoUnderTest.load(kRelaxed) & 3;
        if (test == 1) sendMove(servo, 3);
        if (test == 2) {
            // During calibration the servo is released until 30 trim samples are counted, then
            // held.
            if (pitchTrimSampleCount() < 30) sendRelease(servo);
            else sendHold(servo);
        }
        queryPass_.store(3, kRelaxed);
    }
    receive();
    // queryPass_ is incremented by each computeServoCommands call, so queries go out every third
    // steering packet or after any idle timeout.
    if (queryPass_.load(kRelaxed) >= 3) {
        queryPass_.store(0, kRelaxed);
        sendQueries(kServoPitch);
        sendQueries(kServoRoll);
    }
    flushOutput();
}

// ---- commands -----------------------------------------------------------------------------------

bool ServoLink::queueCommand(int servo, const std::uint8_t* bytes, std::size_t count, std::size_t zeros)
{
    {
        std::lock_guard lock(outputMutex_);
        // Free space in the 64-byte ring, with one slot kept empty to tell full from empty: read
        // 10 and write 60 give (10 - 60 - 1) & 63 = 13.
        const std::size_t space = static_cast<std::size_t>((ringRead_ - ringWrite_ - 1) & 63);
        if (space < count + zeros) return false;  // dropped whole
        for (std::size_t i = 0; i < count + zeros; ++i) {
            // The zeros are queued as padding bytes after the command's own bytes.
            ring_[ringWrite_] = i < count ? bytes[i] : 0;
            ringWrite_ = (ringWrite_ + 1) & 63;
        }
        // queuedSinceFlush counts commands, not bytes; at the next flush each one opens a
        // noise-filter window.
        servos_[servo & 3].queuedSinceFlush.fetch_add(1, kRelaxed);
    }
    wake_.set();
    return true;
}

std::size_t ServoLink::queuedBytes() const
{
    std::lock_guard lock(outputMutex_);
    return static_cast<std::size_t>((ringWrite_ - ringRead_) & 63);
}

void ServoLink::sendMove(int servo, int steps)
{
    const int direction = gServoDirection[servo & 3].load(kRelaxed);
    if (direction == 0) return;  // NOT SET: the servo is never moved
    // Direction 2 reverses the servo, so positive steps move it the other way.
    if (direction == 2) steps = -steps;
    // Clamped to the range of a 7-bit two's-complement value: -64 becomes 0x40 after masking, and
    // 63 stays 0x3F.
    if (steps < -64) steps = -64;
    if (steps > 63) steps = 63;
    servos_[servo & 3].travel.fetch_add(steps, kRelaxed);
    // Bit 7 is set, and (servo & 3) * 32 puts the servo in bits 5-6 above the command code; status
    // bytes are decoded the same way on receipt.
    const std::uint8_t command = static_cast<std::uint8_t>(0x80 + (servo & 3) * 32 + kServoMove);
    const std::uint8_t value = static_cast<std::uint8_t>(steps & 0x7F);
    // The checksum is the 7-bit sum of the command and the value, so every byte after the first
    // has bit 7 clear.
    const std::uint8_t bytes[3] = {command, value, static_cast<std::uint8_t>((command + value) & 0x7F)};
    queueCommand(servo, bytes, 3, 1);
}

void ServoLink::sendRelease(int servo)
{
    const std::uint8_t b = static_cast<std::uint8_t>(0x80 + (servo & 3) * 32 + kServoRelease);
    queueCommand(servo, &b, 1, 1);
}

void ServoLink::sendHold(int servo)
{
    const std::uint8_t b = static_cast<std::uint8_t>(0x80 + (servo & 3) * 32 + kServoHold);
    queueCommand(servo, &b, 1, 1);
}

int ServoLink::torqueToSend(int servo) const
{
    const int limit = servos_[servo & 3].torqueLimit.load(kRelaxed);
    // The pitch trim calibration runs the servo under test at its reduced test torque.
    const bool calibrating =
        gServoTestMode.load(kRelaxed) == 2 && (gServoUnderTest.load(kRelaxed) & 3) == (servo & 3);
    const int setting = calibrating ? gServoTestTorque.load(kRelaxed) : servoTorqueSetting(servo & 3);
    return limit < setting ? limit : setting;
}

void ServoLink::sendQueries(int servo)
{
    Servo& s = servos_[servo & 3];
    const std::uint8_t base = static_cast<std::uint8_t>(0x80 + (servo & 3) * 32);
    // 0xFF marks a version not yet confirmed; until versionValue sees the same value three times,
    // only version queries are sent.
    if (s.version.load(kRelaxed) == 0xFF) {
        const std::uint8_t b = base + kServoVersionQuery;
        queueCommand(servo, &b, 1, 4);
        s.lastQuery = kServoVersionQuery;
        return;
    }
    const int torque = torqueToSend(servo);
    // A torque that differs from the last echo is resent before any status query; a value outside
    // 0..15 sends nothing on this pass.
    if (s.ackTorque.load(kRelaxed) != torque) {
        if (torque >= 0 && torque <= 15) {
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(base + kServoSetTorque),
                                           static_cast<std::uint8_t>(torque)};
            queueCommand(servo, bytes, 2, 3);
            s.lastQuery = kServoSetTorque;
        }
        return;
    }
    const std::uint8_t b = base + kServoStatusQuery;
    queueCommand(servo, &b, 1, 4);
    s.lastQuery = kServoStatusQuery;
    // Every 13th status query to firmware 8 or later is followed by a load query.
    if (++s.queryCount >= 13 && s.version.load(kRelaxed) >= 8) {
        s.queryCount = 0;
        const std::uint8_t load = base + kServoLoadQuery;
        queueCommand(servo, &load, 1, 4);
        s.lastQuery = kServoLoadQuery;
    }
}

std::size_t ServoLink::takeOutput(std::uint8_t* bytes)
{
    std::size_t count = 0;
    const host::Tick now = host::tick();
    // The tick is read before locking. The ring is emptied under outputMutex_, and the windows are
    // updated under windowMutex_ while both locks are held.
    std::lock_guard lock(outputMutex_);
    while (ringRead_ != ringWrite_) {
        bytes[count++] = ring_[ringRead_];
        ringRead_ = (ringRead_ + 1) & 63;
    }
    std::lock_guard windows(windowMutex_);
    for (Servo& s : servos_) {
        int queued = s.queuedSinceFlush.exchange(0, kRelaxed);
        // Counts are cleared on every flush, whether or not filtering is on, so only commands
        // since the last flush open windows.
        if (!noiseFiltering()) continue;
        while (openWindows(s) > 0 && !host::isAhead(now, s.windows[s.windowHead])) s.windowHead = (s.windowHead + 1) & 15;
        for (; queued > 0; --queued) {
            // At 15 open windows the oldest is dropped to make room, because the 16-slot ring
            // keeps one slot free.
            if (openWindows(s) == 15) s.windowHead = (s.windowHead + 1) & 15;
            s.windows[s.windowTail] = now + 200;
            s.windowTail = (s.windowTail + 1) & 15;
        }
    }
    return count;
}

void ServoLink::flushOutput()
{
    SerialPort* port = output_.load(std::memory_order_acquire);
    if (!port) return;  // nothing to write to: the commands wait in the ring
    std::uint8_t bytes[64];
    const std::size_t count = takeOutput(bytes);
    if (count == 0) return;
    std::uint32_t written = 0;
    port->write(bytes, static_cast<std::uint32_t>(count), written);
    // Demo recordings tag outgoing servo bytes with 103 and incoming ones with 20.
    if (gDemoRecording.load(kRelaxed)) {
        if (DemoRecorder* recorder = gDemoRecorder) recorder->record(103, bytes, static_cast<std::uint32_t>(count));
    }
}

// ---- receive ------------------------------------------------------------------------------------

void ServoLink::receive()
{
    SerialPort* port = input_.load(std::memory_order_acquire);
    if (!port) return;
    // A zero read timeout makes the read return whatever is buffered without blocking the turn.
    port->setReadTimeout(0);
    std::uint8_t bytes[128];
    std::uint32_t count = 0;
    // A failed read is handled as zero bytes, so the engagement timeout check below still runs.
    if (!port->read(bytes, sizeof bytes, count)) count = 0;
    const host::Tick now = host::tick();
    if (count > 0 && gDemoRecording.load(kRelaxed)) {
        if (DemoRecorder* recorder = gDemoRecorder) recorder->record(20, bytes, count);
    }
    processReceived(bytes, count, now);
}

void ServoLink::processReceived(const std::uint8_t* bytes, std::size_t count, host::Tick now)
{
    const bool filtering = noiseFiltering();
    // Each servo's count of open windows is snapshotted before parsing; statuses that match a
    // window count as sampled, and they consume their windows after the loop.
    if (filtering) {
        std::lock_guard lock(windowMutex_);
        for (Servo& s : servos_) {
            s.windowSnapshot = openWindows(s);
            s.windowMatched = 0;
        }
    }
    bool activity = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        // Bit 7 marks a status byte, which starts a new reply and resets the parser for its servo;
        // every other byte continues the reply of current_.
        if (b & 0x80) {
            // A servo with an image list waiting: its status byte starts the upload, which reads
            // the line itself (what is left of these bytes is stale by then).
            const int from = (b >> 5) & 3;
            if (servos_[from].images.load(std::memory_order_acquire) && hasInputPort() && hasOutputPort()) {
                uploadFirmware(from, client_);
                activity = true;
                break;
            }
            // A status that arrives while a data low byte is expected from a servo with an
            // unconfirmed version counts as a cut reply; after 20 of them onStatus switches that
            // servo to the legacy reply path.
            if (rx_ == Rx::DataLow && servos_[current_].version.load(kRelaxed) == 0xFF) ++servos_[current_].cutReplies;
            onStatus(b, now, activity);
            continue;
        }
        Servo& s = servos_[current_];
        // A checksum is compared with the low 7 bits of the sum of all reply bytes since the
        // status byte.
        const auto ok = [&](std::uint8_t k) { return k == (checksum_ & 0x7F); };
        switch (rx_) {
        case Rx::Idle: break;
        case Rx::ReplyFlags: {
            replyFlags_ = b;
            checksum_ += b;
            const int v = s.version.load(kRelaxed);
            // Firmware before 5 sends the flags and then a checksum, and the data word is the
            // flags' low five bits times 32. Before 8 a low byte follows, and the flags are scaled
            // by 128. Otherwise bits 3-4 of the flags choose between data, version, torque echo
            // and load.
            if (v != 0xFF && v < 5) {
                data_ = (b & 0x1F) * 32;
                rx_ = Rx::DataChecksum;
            } else if (v != 0xFF && v < 8) {
                data_ = (b & 0x1F) * 128;
                rx_ = Rx::DataLow;
            } else {
                switch (b & 0x18) {
                case 0x00:
                    data_ = (b & 7) * 128;
                    rx_ = Rx::DataLow;
                    break;
                case 0x08:
                    s.pendingModelBits = b & 7;
                    rx_ = Rx::VersionByte;
                    break;
                case 0x10: rx_ = Rx::TorqueEcho; break;
                default: rx_ = Rx::LoadByte; break;
                }
            }
            break;
        }
        case Rx::DataLow:
            // Flags 0x05 followed by a low byte 0x12 give 5 * 128 | 0x12 = 658; the OR is exact
            // because the low byte is below 128.
            data_ |= b;
            checksum_ += b;
            rx_ = Rx::DataChecksum;
            break;
        case Rx::DataChecksum:
            if (!ok(b)) {
                s.checksumErrors.fetch_add(1, kRelaxed);
            } else {
                onDataReply(current_, now);
                activity = true;
            }
            rx_ = Rx::Idle;
            break;
        // The torque echo has no checksum and is stored as acknowledged directly.
        case Rx::TorqueEcho:
            s.ackTorque.store(b, kRelaxed);
            rx_ = Rx::Idle;
            activity = true;
            break;
        case Rx::VersionByte:
            checksum_ += b;
            versionValue(current_, b);
            rx_ = Rx::VersionChecksum;
            break;
        case Rx::VersionChecksum:
            if (ok(b)) {
                s.modelCode.store(s.pendingModelBits, kRelaxed);
                activity = true;
            } else {
                // versionValue has already counted this byte before its checksum was known;
                // resetting the count to 1 makes a bad reply break the run of three.
                s.identicalCount = 1;
                s.checksumErrors.fetch_add(1, kRelaxed);
            }
            rx_ = Rx::Idle;
            break;
        case Rx::LoadByte:
            checksum_ += b;
            pendingLoad_ = b;
            rx_ = Rx::LoadChecksum;
            break;
        case Rx::LoadChecksum:
            if (!ok(b)) {
                s.checksumErrors.fetch_add(1, kRelaxed);
            } else {
                s.rawLoad.store(pendingLoad_, kRelaxed);
                computeLoad(current_);
                // Flag 0x40 means the servo reports itself engaged, and the torque limit adapts
                // only then.
                if (replyFlags_ & 0x40) adaptTorqueLimit(current_);
                activity = true;
            }
            rx_ = Rx::Idle;
            break;
        case Rx::LegacyVersion:
            replyFlags_ = b;
            checksum_ += b;
            if ((b & 0x18) == 0x00) {
                versionValue(current_, b);
                rx_ = Rx::Idle;
            } else if ((b & 0x18) == 0x08) {
                s.pendingModelBits = b & 7;
                rx_ = Rx::VersionByte;
            } else {
                rx_ = Rx::Idle;
            }
            break;
        }
    }
    if (filtering) {
        std::lock_guard lock(windowMutex_);
        for (Servo& s : servos_) {
            // One window is consumed per status matched in this call, never more than are open.
            for (int k = 0; k < s.windowMatched && openWindows(s) > 0; ++k) s.windowHead = (s.windowHead + 1) & 15;
        }
    }
    for (int servo = 0; servo < 4; ++servo) {
        Servo& s = servos_[servo];
        // An engaged servo that has not been heard for kHeardMs is dropped with the serial-timeout
        // reason; no release is queued for it here.
        if (s.engaged.load(kRelaxed) && !heard(servo, now)) {
            s.engaged.store(0, kRelaxed);
            s.reason.store(kDisengageSerialTimeout, kRelaxed);
            refreshKey(servo);
            activity = true;
        }
    }
    // One dirty mark covers the whole batch, however many events it held.
    if (activity) markAutopilot();
}

void ServoLink::versionValue(int servo, int value)
{
    Servo& s = servos_[servo];
    // A version is adopted after three consecutive identical values: 7, 7, 7 stores 7 and, because
    // it is below 8, caps the torque limit at 11.
    if (value != s.lastVersionValue) {
        s.lastVersionValue = value;
        s.identicalCount = 1;
        return;
    }
    if (++s.identicalCount == 3) {
        s.version.store(value, kRelaxed);
        if (value < 8) s.torqueLimit.store(11, kRelaxed);
        // Known now: its replies are read in its own format, no longer counted as cut.
        s.cutReplies = 0;
    }
}

void ServoLink::onStatus(std::uint8_t st, host::Tick now, bool& activity)
{
    const int a = (st >> 5) & 3;
    const int bits = st & 0x1F;
    Servo& s = servos_[a];
    current_ = a;
    checksum_ = st;
    if (bits == 0x1F) {  // the servo runs its boot loader
        // needsSoftware stops at 3 consecutive boot-loader statuses, and any ordinary status
        // clears it.
        if (s.needsSoftware.load(kRelaxed) < 3) s.needsSoftware.fetch_add(1, kRelaxed);
        rx_ = Rx::Idle;
        return;
    }
    activity = true;
    s.needsSoftware.store(0, kRelaxed);
    // A servo heard again after a silence restarts its press and fault counts and, for pitch, the
    // trim settling.
    if (!heard(a, now)) {
        s.pressCount = 0;
        s.faultCount = 0;
        s.faultLatch.store(false, kRelaxed);
        if (a == kServoPitch) trimCount_.store(0, kRelaxed);  // the trim sampler settles again
    }
    s.heardDeadline.store(now + kHeardMs, kRelaxed);
    s.heardOnce.store(true, kRelaxed);

    const bool filtering = noiseFiltering();
    if (filtering) {
        // With filtering on, a status is sampled only while a flushed command's window remains
        // unmatched; otherwise one status per 33 ms is sampled.
        s.sampled = s.windowSnapshot > s.windowMatched;
        if (s.sampled) ++s.windowMatched;
    } else if (!host::isAhead(now, s.nextSampleTick)) {
        s.sampled = true;
        s.nextSampleTick = now + 33;
    } else {
        s.sampled = false;
    }

    // Communication faults count rising edges of bit 0x10 only.
    if ((bits & 0x10) && !(s.lastStatus & 0x10) && (!filtering || s.sampled)) s.commFaults.fetch_add(1, kRelaxed);

    if (bits & 0x02) {
        if (s.sampled && s.faultCount < kFaultLatchCount) ++s.faultCount;
    } else {
        s.faultCount = 0;
    }
    // The latch and the alert time are set once per fault; only a new heard cycle clears the
    // latch.
    if (s.faultCount >= kFaultLatchCount && !s.faultLatch.load(kRelaxed)) {
        s.faultLatch.store(true, kRelaxed);
        gServoFailureAlerts[a].store(now, kRelaxed);
    }
    if (s.faultLatch.load(kRelaxed) && s.engaged.load(kRelaxed)) {
        s.engaged.store(0, kRelaxed);
        sendRelease(a);
        s.reason.store(kDisengageHardwareFault, kRelaxed);
        refreshKey(a);
    }
    s.lastStatus = static_cast<std::uint8_t>(bits);

    // Engage button: bit 0 clear while pressed.
    const bool pressed = (bits & 0x01) == 0;
    // holdOff counts down only on statuses with the button released and bit 0x08 set, so presses
    // are ignored for 8 such statuses after a toggle.
    if (s.holdOff != 0 && (bits & 0x01) && (bits & 0x08)) --s.holdOff;
    if (a == kServoRoll || a == kServoPitch) {
        const std::uint32_t mask = a == kServoRoll ? 1u : 2u;
        if (pressed) buttonBits_.fetch_or(mask, kRelaxed);
        else buttonBits_.fetch_and(~mask, kRelaxed);
    }
    // Eight qualifying pressed statuses in a row toggle the axis. Because holdOff then resets the
    // count until the button is released, a held button toggles only once.
    if (pressed && s.holdOff == 0) {
        if (s.pressCount < 8 && (!filtering || s.sampled)) ++s.pressCount;
    } else {
        s.pressCount = 0;
    }
    if ((a == kServoRoll || a == kServoPitch) && s.pressCount == 8) toggle(a, now);

    // Bit 0x08 announces reply bytes; the confirmed version and the last query choose the state in
    // which the next byte is read.
    if (bits & 0x08) {
        if (s.cutReplies < 20) {
            const int v = s.version.load(kRelaxed);
            if (v == 0xFF || v >= 8) {
                rx_ = Rx::ReplyFlags;
            } else {
                switch (s.lastQuery) {
                case kServoVersionQuery: rx_ = Rx::VersionByte; break;
                case kServoStatusQuery: rx_ = Rx::ReplyFlags; break;
                case kServoSetTorque: rx_ = Rx::TorqueEcho; break;
                default: rx_ = Rx::Idle; break;
                }
            }
        } else {
            // After 20 cut replies, only a version reply is read, in the legacy format; anything
            // else is skipped.
            rx_ = s.lastQuery == kServoVersionQuery ? Rx::LegacyVersion : Rx::Idle;
        }
    } else {
        rx_ = Rx::Idle;
    }
}

void ServoLink::toggle(int a, host::Tick now)
{
    Servo& s = servos_[a];
    (a == kServoRoll ? rollButtonCount_ : pitchButtonCount_).fetch_add(1, kRelaxed);
    const int b = otherAxis(a);
    Servo& o = servos_[b];
    const bool coupled = gEngageSwitchConfig.load(kRelaxed) == 1;
    // Decision 1 engages and 2 disengages. With coupled switches an engaged other axis forces a
    // disengage, and a decision the other axis took less than 500 ms ago is reused, so presses on
    // both axes close together act the same way.
    int decision = s.engaged.load(kRelaxed) ? 2 : 1;
    if (coupled && o.engaged.load(kRelaxed)) decision = 2;
    if (o.toggleDecision.load(kRelaxed) != 0 && host::ageMs(now, o.toggleTick.load(kRelaxed)) < 500)
        decision = o.toggleDecision.load(kRelaxed);
    s.toggleDecision.store(decision, kRelaxed);
    s.toggleTick.store(now, kRelaxed);
    if (coupled) {
        o.toggleDecision.store(decision, kRelaxed);
        o.toggleTick.store(now, kRelaxed);
    }
    if (decision == 1) {
        engageServo(a, 0);
        if (coupled) engageServo(b, 0);
    } else {
        disengage(a, kDisengageToggleButton);
        if (coupled) disengage(b, kDisengageToggleButton);
    }
    // holdOff 8 blocks new presses on the toggled axis, and on the other axis when the switches
    // are coupled.
    s.holdOff = 8;
    if (coupled) o.holdOff = 8;
}

void ServoLink::disengage(int servo, int reason)
{
    Servo& s = servos_[servo & 3];
    s.engaged.store(0, kRelaxed);
    sendRelease(servo);
    s.reason.store(reason, kRelaxed);
    refreshKey(servo);
}

void ServoLink::onDataReply(int servo, host::Tick)
{
    Servo& s = servos_[servo];
    s.dataWord.store(data_, kRelaxed);
    s.cutReplies = 0;
    if (servo == kServoRoll) {
        // A roll data word below 64 counts as the disengage button: both axes drop, are released
        // and refresh their keys, and the reason is recorded only for an axis that was engaged.
        if (data_ < 64) {
            buttonBits_.fetch_or(4u, kRelaxed);
            disengageButtonCount_.fetch_add(1, kRelaxed);
            for (int axis : {kServoRoll, kServoPitch}) {
                Servo& x = servos_[axis];
                if (x.engaged.load(kRelaxed)) x.reason.store(kDisengageButton, kRelaxed);
                x.engaged.store(0, kRelaxed);
            }
            sendRelease(kServoRoll);
            sendRelease(kServoPitch);
            refreshKey(kServoRoll);
            refreshKey(kServoPitch);
        } else {
            buttonBits_.fetch_and(~4u, kRelaxed);
        }
    }
    const bool reportsEngaged = (replyFlags_ & 0x40) != 0;
    if (!s.engaged.load(kRelaxed)) {
        const bool underTest = gServoTestMode.load(kRelaxed) != 0 && (gServoUnderTest.load(kRelaxed) & 3) == servo;
        // A servo this unit has not engaged but which reports itself engaged is released, unless
        // it is the servo under test.
        if (reportsEngaged && !underTest) sendRelease(servo);
        s.notEngagedCount = 0;
    } else if (!reportsEngaged && !s.inhibited.load(kRelaxed)) {
        // Ten consecutive not-engaged replies from an engaged, uninhibited servo disengage it.
        if (++s.notEngagedCount >= 10) {
            s.notEngagedCount = 0;
            disengage(servo, kDisengageReportingNotEngaged);
        }
    } else {
        s.notEngagedCount = 0;
    }
    if (servo == kServoPitch) sampleTrim(data_, reportsEngaged);
}

void ServoLink::refreshKey(int servo)
{
    // The axis's autopilot key shows the choice in force: LAT A/P for roll, VERT A/P for pitch.
    // Called on the link thread and the UI thread; the engine takes its own lock.
    if (servo == kServoRoll) refreshMenuChoice(&getLateralChoice);
    else if (servo == kServoPitch) refreshMenuChoice(&getVerticalChoice);
}

// ---- engage -------------------------------------------------------------------------------------

void ServoLink::setPitchCommand(float roll, float pitch)
{
    constexpr float kTwentyDegrees = 0.34906587f;
    float hold = pitch;
    // Beyond 45 degrees of bank the hold is 5 degrees nose-up; otherwise the pitch is clamped to
    // plus or minus 20 degrees.
    if (std::fabs(roll) > 0.7853982f) hold = 0.0872665f;  // steeply banked: a little nose-up
    else if (std::fabs(pitch) > kTwentyDegrees) hold = pitch >= 0.0f ? kTwentyDegrees : -kTwentyDegrees;
    pitchToHold.store(hold, kRelaxed);
}

void ServoLink::engageServo(int servo, int source)
{
    const int a = servo & 3;
    Servo& s = servos_[a];
    const host::Tick now = host::tick();
    // Engaging needs a servo that is not already engaged, is heard, has no latched fault and has a
    // direction set; otherwise nothing changes.
    if (s.engaged.load(kRelaxed) || !heard(a, now) || s.faultLatch.load(kRelaxed) ||
        gServoDirection[a].load(kRelaxed) == 0)
        return;
    const AhrsData ahrs = gAhrsData.snapshot();
    if (a == kServoRoll) {
        // Heading hold captures the true heading only within 10 degrees of wings level, and stores
        // -1 otherwise.
        if (gHeadingValid.load(kRelaxed) && std::fabs(ahrs.roll) <= 0.17453293f)
            headingToHold.store(gTrueHeading.load(kRelaxed), kRelaxed);
        else
            headingToHold.store(-1.0f, kRelaxed);
    } else if (a == kServoPitch) {
        const bool current = gAhrsCurrent.load(kRelaxed) != 0;
        verticalSpeedToHold.store(current && ahrs.altitudeValid ? static_cast<int>(ahrs.verticalSpeed) : 0x20000,
                                  kRelaxed);
        if (current && ahrs.attitudeValid) setPitchCommand(ahrs.roll, ahrs.pitch);
        else pitchToHold.store(360.0f, kRelaxed);
    }
    gEngageSource.store(source, kRelaxed);
    // A source-0 engage of roll selects HDG when pitch is not engaged or the vertical hold mode is
    // 9; a source-0 engage of pitch sets vertical hold mode 9 when roll is not engaged or the
    // heading hold mode is 1.
    if (source == 0) {
        if (a == kServoRoll &&
            (!servos_[kServoPitch].engaged.load(kRelaxed) || gVerticalHoldMode.load(kRelaxed) == 9)) {
            gHeadingHoldMode.store(0, kRelaxed);
            setLateralMode(kLateralModeHdg, 1, 0);
            gAutopilotStatusChanged.store(1, kRelaxed);
            gHeadingHoldMode.store(1, kRelaxed);
            gHoldModeFlags.store(0, kRelaxed);
        } else if (a == kServoPitch &&
                   (!servos_[kServoRoll].engaged.load(kRelaxed) || gHeadingHoldMode.load(kRelaxed) == 1)) {
            gHoldModeFlags.store(0, kRelaxed);
            gVerticalHoldMode.store(9, kRelaxed);
        }
    }
    // An ackTorque of 0xFF differs from any torque, so the next query pass resends the torque
    // before any status query.
    s.ackTorque.store(0xFF, kRelaxed);
    s.travel.store(0, kRelaxed);
    s.engaged.store(1, kRelaxed);
    refreshKey(a);
    if (DULink* link = gDULink.load(std::memory_order_acquire)) {
        link->markAutopilotDirty(1);
        link->markDirty(0x200);
    }
}

void ServoLink::disengageByMenu(int servo)
{
    disengage(servo, kDisengageMenu);
}

// ---- steering commands ---------------------------------------------------------------------------

float clampServoSteps(float steps) { return std::clamp(steps, -3.0f, 3.0f); }

namespace {

// Adds the packet's proportional and derivative parts to the accumulator and takes the whole
// steps out of it (within -3..+3), leaving the fraction for the next packet.
int takeSteps(float& accumulator, float proportional, float derivative)
{
    // With accumulator 0.6, proportional 1.8 and derivative 0.9 the sum is 3.3, clamped to 3, so 3
    // steps are sent and 0 is carried; a next packet of 0.4 and 0.3 gives 0.7, so no step is sent
    // and 0.7 is carried.
    const float c = clampServoSteps(accumulator + proportional + derivative);
    const float steps = std::trunc(c);
    accumulator = c - steps;
    return static_cast<int>(steps);
}

}  // namespace

void ServoLink::computeServoCommands(bool rollActive, float roll, float bankTarget, bool pitchActive, float pitch,
                                     float pitchTarget)
{
    bool rollSent = false;
    bool pitchSent = false;
    // Counts steering packets; serviceTurn runs a query pass once this reaches 3.
    queryPass_.fetch_add(1, kRelaxed);
    const int testMode = gServoTestMode.load(kRelaxed);
    const int underTest = gServoUnderTest.load(kRelaxed) & 3;

    // Roll.
    const float bankLimit = static_cast<float>(gBankAngleLimit.load(kRelaxed)) * kRadPerDeg;
    // A target that is not finite (infinite included) releases: it is checked before the limit.
    const bool rollTargetFinite = std::isfinite(bankTarget);
    float target = bankTarget;
    if (target > bankLimit) target = bankLimit;
    if (target < -bankLimit) target = -bankLimit;
    if (testMode == 2 && underTest == kServoRoll) {
        sendHold(kServoRoll);
        rollSent = true;
    } else if (testMode == 1 && underTest == kServoRoll) {
        sendMove(kServoRoll, 1);
        rollSent = true;
    } else if (isEngaged(kServoRoll) && rollActive && rollTargetFinite && std::isfinite(roll)) {
        // A non-finite attitude is treated as a non-finite target: it would poison the memory.
        const float rate = (gAutopilotControlProfile.load(kRelaxed) == 1 ? 25.0f : 40.0f) * 0.01f * kRadPerDeg;
        // The target may move at most 0.25 or 0.40 degrees per packet, depending on the control
        // profile, so a step from 0 to 30 degrees is spread over many packets.
        const float previous = previousRollTarget_;
        if (target > previous + rate) target = previous + rate;
        if (target < previous - rate) target = previous - rate;
        previousRollTarget_ = target;
        const float error = roll - target;
        // The derivative is the drop in error since the last packet times the rate gain and 1.5;
        // the proportional part is the error times the error gain times -0.024, clamped to 3
        // steps.
        const float derivative = (previousRollError_ - error) * static_cast<float>(gRollRateGain.load(kRelaxed)) *
                                 1500.0f * 0.001f;
        previousRollError_ = error;
        const float proportional =
            clampServoSteps(static_cast<float>(gRollErrorGain.load(kRelaxed)) * 24.0f * error * -0.001f);
        sendMove(kServoRoll, takeSteps(rollAccumulator_, proportional, derivative));
        rollSent = true;
    }

    // Pitch.
    Servo& p = servos_[kServoPitch];
    const bool settled = trimCount_.load(kRelaxed) >= kTrimSettled;
    if (testMode == 2 && underTest == kServoPitch) {
        if (settled) sendHold(kServoPitch);
        else sendRelease(kServoPitch);
        pitchSent = true;
    } else if (testMode == 1 && underTest == kServoPitch) {
        sendMove(kServoPitch, 1);
        pitchSent = true;
    } else if (isEngaged(kServoPitch) && pitchActive && std::isfinite(pitchTarget) && std::isfinite(pitch) &&
               std::isfinite(roll)) {
        previousPitchTarget_ = pitchTarget;
        const float error = pitch - pitchTarget;
        const float derivative = (previousPitchError_ - error) * static_cast<float>(gPitchRateGain.load(kRelaxed)) *
                                 2500.0f * 0.001f;
        previousPitchError_ = error;
        const float proportional =
            clampServoSteps(static_cast<float>(gPitchErrorGain.load(kRelaxed)) * 12.0f * error * -0.001f);
        const int steps = takeSteps(pitchAccumulator_, proportional, derivative);
        const float bank = std::fabs(roll);
        // The inhibit latches at 65 degrees of bank and clears below 60. While inhibited or
        // unsettled, the pitch servo is released instead of moved, but the error and accumulator
        // state still advance.
        if (bank >= kBankInhibitOn) p.inhibited.store(true, kRelaxed);
        else if (p.inhibited.load(kRelaxed) && bank < kBankInhibitOff) p.inhibited.store(false, kRelaxed);
        if (!p.inhibited.load(kRelaxed) && settled) sendMove(kServoPitch, steps);
        else sendRelease(kServoPitch);
        pitchSent = true;
    } else {
        // Leaving active pitch control clears the inhibit.
        p.inhibited.store(false, kRelaxed);
    }

    // A heard servo that got no command in this packet is released. When nothing at all was
    // queued, the thread is woken anyway, so a receive and a flush still happen.
    if (rollSent && pitchSent) return;
    const host::Tick now = host::tick();
    bool any = rollSent || pitchSent;
    if (!rollSent && heard(kServoRoll, now)) {
        sendRelease(kServoRoll);
        any = true;
    }
    if (!pitchSent && heard(kServoPitch, now)) {
        sendRelease(kServoPitch);
        any = true;
    }
    if (!any) wake_.set();
}

// ---- pitch trim ---------------------------------------------------------------------------------

void ServoLink::sampleTrim(int d, bool reportsEngaged)
{
    int count = trimCount_.load(kRelaxed);
    if (!reportsEngaged) {
        // Released again after an engagement the count goes on from 30: the words up to 50 let
        // the surface settle (the sum restarts at 50), and the ten after them make the average.
        if (count == 20 || count == 50) trimSum_ = d;
        else trimSum_ += d;
        ++count;
        // From a count of 20, ten words of 500 give a sum of 5000 at count 30, an average of 500,
        // and the count jumps to 50.
        if (count == 30 || count == 60) {
            trimAverage_.store(trimSum_ / 10, kRelaxed);
            count = 50;
        }
        // Below the settled count, not-engaged replies do not build up toward a disengage.
        if (count < kTrimSettled) servos_[kServoPitch].notEngagedCount = 0;
    } else if (count > kTrimSettled) {
        // An engaged report pulls the count back to 30, so the next release settles again before a
        // new average is taken.
        count = kTrimSettled;
    }
    trimCount_.store(count, kRelaxed);
    if (count >= kTrimSettled) {
        // A max below the min, as left by resetPitchTrimRange's 1023 and 0, means no range yet, so
        // the first settled word opens it.
        if (trimMax_.load(kRelaxed) < trimMin_.load(kRelaxed)) {
            trimMin_.store(d, kRelaxed);
            trimMax_.store(d, kRelaxed);
        } else if (d < trimMin_.load(kRelaxed)) {
            trimMin_.store(d, kRelaxed);
        } else if (d > trimMax_.load(kRelaxed)) {
            trimMax_.store(d, kRelaxed);
        }
    }
    updatePitchTrim(d);
}

void ServoLink::resetPitchTrimRange()
{
    trimMin_.store(1023, kRelaxed);
    trimMax_.store(0, kRelaxed);
}

void ServoLink::updatePitchTrim(int d)
{
    if (trimCount_.load(kRelaxed) < kTrimSettled) {
        trimIndication_.store(0, kRelaxed);
        return;
    }
    const int average = trimAverage_.load(kRelaxed);
    const int low = gPitchTrimCalMin.load(kRelaxed);
    const int high = gPitchTrimCalMax.load(kRelaxed);
    // The average must lie strictly inside the calibrated range, which also keeps both divisors at
    // least 1.
    if (high - average < 1 || average - low < 1) {
        trimIndication_.store(0, kRelaxed);
        return;
    }
    const int offset = (d - average) * 10;
    // The offset is scaled to tenths of the distance to the calibrated end on that side: average
    // 500, low 300 and word 450 give -500 / 200 = -2.
    int v = offset < 0 ? offset / (average - low) : offset / (high - average);
    v = std::clamp(v, -127, 127);
    // Direction 2 keeps the sign; any other direction setting negates it.
    trimIndication_.store(gServoDirection[kServoPitch].load(kRelaxed) == 2 ? v : -v, kRelaxed);
}

int ServoLink::pitchTrimIndication() const
{
    const host::Tick now = host::tick();
    // A pitch servo heard locally uses the local indication; otherwise the value comes from the
    // other unit's report.
    if (heard(kServoPitch, now)) return trimIndication_.load(kRelaxed);
    const Servo& s = servos_[kServoPitch];
    const host::Tick deadline = s.remoteDeadline.load(kRelaxed);
    if (deadline == 0 || !host::isAhead(now, deadline)) return 0;  // none received, or expired
    // The remote trim byte is read as signed, matching how buildStateReport packs it.
    return static_cast<std::int8_t>(s.remoteTrim.load(kRelaxed));
}

// ---- torque and load ----------------------------------------------------------------------------

void ServoLink::computeLoad(int servo)
{
    Servo& s = servos_[servo & 3];
    const int torque = s.ackTorque.load(kRelaxed);
    // The load is -1 without valid analog data or without an acknowledged torque, as after an
    // engage sets 0xFF.
    if (!gAnalogDataValid.load(kRelaxed) || torque < 0 || torque > 15) {
        s.loadFigure.store(-1.0f, kRelaxed);
        return;
    }
    std::uint32_t volts = 0;
    // The highest of the bus voltage readings is used.
    for (const auto& bus : gBusVoltage) volts = std::max(volts, bus.load(kRelaxed));
    const float load = static_cast<float>(volts) * 0.0001f * static_cast<float>(s.rawLoad.load(kRelaxed)) /
                           (static_cast<float>(kTorqueScale[torque]) * 0.011764706f * 124.0f) -
                       0.7f;
    s.loadFigure.store(load, kRelaxed);
}

void ServoLink::adaptTorqueLimit(int servo)
{
    Servo& s = servos_[servo & 3];
    const bool strong = s.modelCode.load(kRelaxed) == 1;
    const float upper = strong ? 6.875f : 5.5f;
    const float lower = strong ? 6.75f : 5.4f;
    const float load = s.loadFigure.load(kRelaxed);
    // Each reply above the upper threshold adds one and each other reply subtracts one, down to 0;
    // at 60 the limit drops to one below the acknowledged torque. Model code 1 uses the higher
    // thresholds.
    if (load > upper) ++s.loadAbove;
    else if (s.loadAbove > 0) --s.loadAbove;
    if (s.loadAbove >= 60) {
        s.loadAbove = 0;
        const int torque = s.ackTorque.load(kRelaxed);
        if (torque >= 1 && torque <= 15) s.torqueLimit.store(torque - 1, kRelaxed);
    }
    // In the same way, a count of 60 below the lower threshold raises the limit by one, up to 15.
    if (load < lower) ++s.loadBelow;
    else if (s.loadBelow > 0) --s.loadBelow;
    if (s.loadBelow >= 60) {
        s.loadBelow = 0;
        const int limit = s.torqueLimit.load(kRelaxed);
        if (limit < 15) s.torqueLimit.store(limit + 1, kRelaxed);
    }
}

// ---- state reports ------------------------------------------------------------------------------

ServoStateReport ServoLink::buildStateReport(int servo) const
{
    const int a = servo & 3;
    const Servo& s = servos_[a];
    std::uint32_t flags = 0;
    // Bit 1 (both local ports) is reported only for roll and pitch; 2 means heard, 4 engaged, 32
    // fault latched and 64 pitch inhibited.
    if (hasInputPort() && hasOutputPort() && (a == kServoPitch || a == kServoRoll)) flags |= 1u;
    if (heard(a, host::tick())) flags |= 2u;
    if (s.engaged.load(kRelaxed)) flags |= 4u;
    if (s.faultLatch.load(kRelaxed)) flags |= 32u;
    if (s.inhibited.load(kRelaxed)) flags |= 64u;
    ServoStateReport r;
    r.bytes[0] = static_cast<std::uint8_t>(flags);
    // Byte 4 carries the trim indication as a signed byte, and acceptRemoteState reads it back
    // from the same position.
    if (a == kServoPitch) r.bytes[4] = static_cast<std::uint8_t>(static_cast<std::int8_t>(trimIndication_.load(kRelaxed)));
    return r;
}

void ServoLink::acceptRemoteState(int servo, const std::uint8_t report[8])
{
    Servo& s = servos_[servo & 3];
    std::memcpy(s.remote.bytes, report, 8);
    s.remoteTrim.store(report[4], kRelaxed);
    s.remoteFlags.store(s.remote.flags(), kRelaxed);
    // Remote state stays valid for kHeardMs after it arrives.
    s.remoteDeadline.store(host::tick() + kHeardMs, kRelaxed);
}

void ServoLink::noteRemotePresence()
{
    remotePresenceDeadline_.store(host::tick() + kHeardMs, kRelaxed);
    remotePresenceSet_.store(true, kRelaxed);
}

// ---- per frame ----------------------------------------------------------------------------------

void updateAutopilotEngageState(ServoLink* link)
{
    if (!link) return;
    auto axis = [link](int servo) {
        // An axis counts as engaged when it is engaged here or the other unit's report has bit 4
        // set, and only while the servo is heard locally or reported heard.
        return (link->isEngaged(servo) || (link->remoteReportFlags(servo) & 4u) != 0) &&
               link->isServoResponding(servo);
    };
    int mask = 0;
    if (axis(kServoRoll)) mask |= 1;
    if (axis(kServoPitch)) mask |= 2;
    const int previous = gAutopilotEngaged.load(kRelaxed);
    if (mask != previous) {
        const host::Tick now = host::tick();
        // A change from 0 records the engage tick and state 1 for source 0, or 3 otherwise. A
        // change to 0 turns state 1 into 2 and any other state into 0, and clears the heading hold
        // mode. Changes between nonzero masks only store the mask.
        if (previous == 0) {
            gAutopilotEngageTick.store(now, kRelaxed);
            gAutopilotEngageState.store(gEngageSource.load(kRelaxed) == 0 ? 1 : 3, kRelaxed);
        } else if (mask == 0) {
            gAutopilotEngageTick.store(now, kRelaxed);
            gAutopilotEngageState.store(gAutopilotEngageState.load(kRelaxed) == 1 ? 2 : 0, kRelaxed);
            gHeadingHoldMode.store(0, kRelaxed);
        }
    }
    gAutopilotEngaged.store(mask, kRelaxed);
}

bool rollServoEngagedHere()
{
    const ServoLink* link = gServoLink.load(std::memory_order_acquire);
    return link && link->isEngaged(kServoRoll);
}

bool pitchServoEngagedHere()
{
    const ServoLink* link = gServoLink.load(std::memory_order_acquire);
    return link && link->isEngaged(kServoPitch);
}

bool bindServoInput(SerialPort* port)
{
    ServoLink* link = gServoLink.load(std::memory_order_acquire);
    if (!link) return false;
    // A null port detaches the reader and counts as success; the result is false only when no link
    // exists or attaching fails.
    if (!port) {
        link->detachReader();
        return true;
    }
    return link->attachReader(port);
}

bool bindServoOutput(SerialPort* port)
{
    ServoLink* link = gServoLink.load(std::memory_order_acquire);
    if (!link) return false;
    // The writer side follows the same rule.
    if (!port) {
        link->detachWriter();
        return true;
    }
    return link->attachWriter(port);
}
