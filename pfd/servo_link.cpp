#include "pfd/servo_link.h"

#include "app/watchdog/fault_capture.h"
#include "app/frame_flags.h"
#include "app/test_hooks.h"
#include "app/menus/menu_engine.h"
#include "app/watchdog/watchdog.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "io/serial_port.h"
#include "pfd/lateral_mode.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/servo_direction_test.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "settings/autopilot_servo_settings.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr std::uint32_t kHeardMs = 3100;
constexpr int kFaultLatchCount = 45;
constexpr int kServoRegionFirst = 5160;
constexpr int kServoRegionLast = 5160;

bool noiseFiltering() { return gExtraSerialNoiseFiltering.load(kRelaxed) != 0; }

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
std::atomic<host::Tick> gServoFailureAlerts[4] = {0, 0, 0, 0};
std::atomic<int> gHeadingHoldMode{0};
std::atomic<int> gVerticalHoldMode{0};
std::atomic<int> gHoldModeFlags{2};
std::atomic<int> gAutopilotStatusChanged{0};

ServoLink::ServoLink() : wake_(host::EventReset::Auto) {}

ServoLink::~ServoLink()
{
    detachReader();
    detachWriter();
}

// ---- binding ------------------------------------------------------------------------------------

bool ServoLink::attachReader(SerialPort* port)
{
    detachReader();
    if (!port || !port->startInput()) return false;
    input_.store(port, std::memory_order_release);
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
    wake_.set();
    if (thread_.started()) {
        thread_.wait(host::kInfinite);
        thread_.close();
    }
}

bool ServoLink::isPresent() const
{
    if (hasInputPort() && hasOutputPort()) return true;
    return remotePresenceSet_.load(kRelaxed) && host::isAhead(host::tick(), remotePresenceDeadline_.load(kRelaxed));
}

bool ServoLink::heard(int servo, host::Tick now) const
{
    const Servo& s = servos_[servo & 3];
    return s.heardOnce.load(kRelaxed) && host::isAhead(now, s.heardDeadline.load(kRelaxed));
}

bool ServoLink::isServoResponding(int servo) const
{
    const host::Tick now = host::tick();
    const Servo& s = servos_[servo & 3];
    if (heard(servo, now)) return true;
    return (s.remoteFlags.load(kRelaxed) & 2u) != 0 && host::isAhead(now, s.remoteDeadline.load(kRelaxed));
}

// ---- the thread ---------------------------------------------------------------------------------

void ServoLink::run()
{
    WatchdogClient client("Servo", host::currentThreadId(), host::currentThreadPseudoHandle());
    runGuardedRegion(kServoRegionFirst, kServoRegionLast, [&] {
        while (running_.load(std::memory_order_acquire)) {
            client.kick(15000, 0);
            const bool timedOut = wake_.wait(200) != host::WaitResult::Signalled;
            if (!running_.load(std::memory_order_acquire)) break;
            serviceTurn(timedOut);
        }
    });
}

void ServoLink::serviceTurn(bool waitTimedOut)
{
    if (waitTimedOut) {
        const int test = gServoTestMode.load(kRelaxed);
        const int servo = gServoUnderTest.load(kRelaxed) & 3;
        if (test == 1) sendMove(servo, 3);
        if (test == 2) {
            if (pitchTrimSampleCount() < 30) sendRelease(servo);
            else sendHold(servo);
        }
        queryPass_.store(3, kRelaxed);
    }
    receive();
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
        const std::size_t space = static_cast<std::size_t>((ringRead_ - ringWrite_ - 1) & 63);
        if (space < count + zeros) return false;  // dropped whole
        for (std::size_t i = 0; i < count + zeros; ++i) {
            ring_[ringWrite_] = i < count ? bytes[i] : 0;
            ringWrite_ = (ringWrite_ + 1) & 63;
        }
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
    if (direction == 2) steps = -steps;
    if (steps < -64) steps = -64;
    if (steps > 63) steps = 63;
    servos_[servo & 3].travel.fetch_add(steps, kRelaxed);
    const std::uint8_t command = static_cast<std::uint8_t>(0x80 + (servo & 3) * 32 + kServoMove);
    const std::uint8_t value = static_cast<std::uint8_t>(steps & 0x7F);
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
    const int setting = servoTorqueSetting(servo & 3);
    return limit < setting ? limit : setting;
}

void ServoLink::sendQueries(int servo)
{
    Servo& s = servos_[servo & 3];
    const std::uint8_t base = static_cast<std::uint8_t>(0x80 + (servo & 3) * 32);
    if (s.version.load(kRelaxed) == 0xFF) {
        const std::uint8_t b = base + kServoVersionQuery;
        queueCommand(servo, &b, 1, 4);
        s.lastQuery = kServoVersionQuery;
        return;
    }
    const int torque = torqueToSend(servo);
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
    std::lock_guard lock(outputMutex_);
    while (ringRead_ != ringWrite_) {
        bytes[count++] = ring_[ringRead_];
        ringRead_ = (ringRead_ + 1) & 63;
    }
    std::lock_guard windows(windowMutex_);
    for (Servo& s : servos_) {
        int queued = s.queuedSinceFlush.exchange(0, kRelaxed);
        if (!noiseFiltering()) continue;
        while (openWindows(s) > 0 && !host::isAhead(now, s.windows[s.windowHead])) s.windowHead = (s.windowHead + 1) & 15;
        for (; queued > 0; --queued) {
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
    if (gDemoRecording.load(kRelaxed)) {
        if (DemoRecorder* recorder = gDemoRecorder) recorder->record(103, bytes, static_cast<std::uint32_t>(count));
    }
}

// ---- receive ------------------------------------------------------------------------------------

void ServoLink::receive()
{
    SerialPort* port = input_.load(std::memory_order_acquire);
    if (!port) return;
    port->setReadTimeout(0);
    std::uint8_t bytes[128];
    std::uint32_t count = 0;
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
        if (b & 0x80) {
            if (rx_ == Rx::DataLow && servos_[current_].version.load(kRelaxed) == 0xFF) ++servos_[current_].cutReplies;
            onStatus(b, now, activity);
            continue;
        }
        Servo& s = servos_[current_];
        const auto ok = [&](std::uint8_t k) { return k == (checksum_ & 0x7F); };
        switch (rx_) {
        case Rx::Idle: break;
        case Rx::ReplyFlags: {
            replyFlags_ = b;
            checksum_ += b;
            const int v = s.version.load(kRelaxed);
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
            for (int k = 0; k < s.windowMatched && openWindows(s) > 0; ++k) s.windowHead = (s.windowHead + 1) & 15;
        }
    }
    for (int servo = 0; servo < 4; ++servo) {
        Servo& s = servos_[servo];
        if (s.engaged.load(kRelaxed) && !heard(servo, now)) {
            s.engaged.store(0, kRelaxed);
            s.reason.store(kDisengageSerialTimeout, kRelaxed);
            refreshKey(servo);
            activity = true;
        }
    }
    if (activity) markAutopilot();
}

void ServoLink::versionValue(int servo, int value)
{
    Servo& s = servos_[servo];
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
        if (s.needsSoftware.load(kRelaxed) < 3) s.needsSoftware.fetch_add(1, kRelaxed);
        rx_ = Rx::Idle;
        return;
    }
    activity = true;
    s.needsSoftware.store(0, kRelaxed);
    if (!heard(a, now)) {
        s.pressCount = 0;
        s.faultCount = 0;
        s.faultLatch.store(false, kRelaxed);
    }
    s.heardDeadline.store(now + kHeardMs, kRelaxed);
    s.heardOnce.store(true, kRelaxed);

    const bool filtering = noiseFiltering();
    if (filtering) {
        s.sampled = s.windowSnapshot > s.windowMatched;
        if (s.sampled) ++s.windowMatched;
    } else if (!host::isAhead(now, s.nextSampleTick)) {
        s.sampled = true;
        s.nextSampleTick = now + 33;
    } else {
        s.sampled = false;
    }

    if ((bits & 0x10) && !(s.lastStatus & 0x10) && (!filtering || s.sampled)) s.commFaults.fetch_add(1, kRelaxed);

    if (bits & 0x02) {
        if (s.sampled && s.faultCount < kFaultLatchCount) ++s.faultCount;
    } else {
        s.faultCount = 0;
    }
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
    if (s.holdOff != 0 && (bits & 0x01) && (bits & 0x08)) --s.holdOff;
    if (a == kServoRoll || a == kServoPitch) {
        const std::uint32_t mask = a == kServoRoll ? 1u : 2u;
        if (pressed) buttonBits_.fetch_or(mask, kRelaxed);
        else buttonBits_.fetch_and(~mask, kRelaxed);
    }
    if (pressed && s.holdOff == 0) {
        if (s.pressCount < 8 && (!filtering || s.sampled)) ++s.pressCount;
    } else {
        s.pressCount = 0;
    }
    if ((a == kServoRoll || a == kServoPitch) && s.pressCount == 8) toggle(a, now);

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
        if (reportsEngaged && !underTest) sendRelease(servo);
        s.notEngagedCount = 0;
    } else if (!reportsEngaged && !s.inhibited.load(kRelaxed)) {
        if (++s.notEngagedCount >= 10) {
            s.notEngagedCount = 0;
            disengage(servo, kDisengageReportingNotEngaged);
        }
    } else {
        s.notEngagedCount = 0;
    }
    // The pitch trim sample step belongs to the servo steering (not built yet).
}

void ServoLink::refreshKey(int servo)
{
    // The axis's autopilot key shows the choice in force: LAT A/P for roll, VERT A/P for pitch.
    // Called on the link thread and the UI thread; the engine takes its own lock.
    if (servo == kServoRoll) refreshMenuChoice(&getLateralApChoice);
    else if (servo == kServoPitch) refreshMenuChoice(&getVerticalApChoice);
}

// ---- engage -------------------------------------------------------------------------------------

void ServoLink::setPitchCommand(float roll, float pitch)
{
    (void)roll;
    pitchToHold.store(pitch, kRelaxed);
}

void ServoLink::engageServo(int servo, int source)
{
    const int a = servo & 3;
    Servo& s = servos_[a];
    const host::Tick now = host::tick();
    if (s.engaged.load(kRelaxed) || !heard(a, now) || s.faultLatch.load(kRelaxed) ||
        gServoDirection[a].load(kRelaxed) == 0)
        return;
    const AhrsData ahrs = gAhrsData.snapshot();
    if (a == kServoRoll) {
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

// ---- state reports ------------------------------------------------------------------------------

ServoStateReport ServoLink::buildStateReport(int servo) const
{
    const int a = servo & 3;
    const Servo& s = servos_[a];
    std::uint32_t flags = 0;
    if (hasInputPort() && hasOutputPort() && (a == kServoPitch || a == kServoRoll)) flags |= 1u;
    if (heard(a, host::tick())) flags |= 2u;
    if (s.engaged.load(kRelaxed)) flags |= 4u;
    if (s.faultLatch.load(kRelaxed)) flags |= 32u;
    if (s.inhibited.load(kRelaxed)) flags |= 64u;
    ServoStateReport r;
    r.bytes[0] = static_cast<std::uint8_t>(flags);
    r.bytes[4] = 0;  // the pitch trim indication (servo steering, not built yet)
    return r;
}

void ServoLink::acceptRemoteState(int servo, const std::uint8_t report[8])
{
    Servo& s = servos_[servo & 3];
    std::memcpy(s.remote.bytes, report, 8);
    s.remoteFlags.store(s.remote.flags(), kRelaxed);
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
        return (link->isEngaged(servo) || (link->remoteReportFlags(servo) & 4u) != 0) &&
               link->isServoResponding(servo);
    };
    int mask = 0;
    if (axis(kServoRoll)) mask |= 1;
    if (axis(kServoPitch)) mask |= 2;
    const int previous = gAutopilotEngaged.load(kRelaxed);
    if (mask != previous) {
        const host::Tick now = host::tick();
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

bool bindServoInput(SerialPort* port)
{
    ServoLink* link = gServoLink.load(std::memory_order_acquire);
    if (!link) return false;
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
    if (!port) {
        link->detachWriter();
        return true;
    }
    return link->attachWriter(port);
}
