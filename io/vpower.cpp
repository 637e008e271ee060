/*
 * Drives a device on a serial port through two threads: the reader parses incoming bytes (as
 * status text for variant 0, as frames otherwise) and copies them to the demo recorder, while the
 * writer sends command and air-data frames every 250 ms, or runs a pending firmware job or
 * configuration upload instead. Every frame goes through sendFrame, which holds writeLock_ so
 * frames from the writer thread and from command calls do not interleave. Each attach calls its
 * detach first, so each side has at most one port and thread. A firmware job stops the reader,
 * unwatched, until the writer finishes the job and wakes it through wake_. Commands go over the
 * display-unit link while no writer port is bound.
 */
#include "io/vpower.h"

#include "base/frame_flags.h"
#include "base/serial_port.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "engine/engine_page.h"
#include "host/memory_order.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/engine_data.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/units.h"

#include <algorithm>
#include <cmath>
#include <cstring>

VPower* gVPower = nullptr;

namespace {

// Stored on the reader's port as its data timeout.
constexpr std::uint32_t kDataTimeoutMs = 5000;
constexpr std::uint32_t kWatchdogTimeoutMs = 15000;
// Slice of the reader's wait for a firmware job to end; the flags are checked again after each
// slice.
constexpr std::uint32_t kJobWaitMs = 1000;
constexpr std::uint32_t kWriterCycleMs = 250;
constexpr std::uint32_t kSwitchHoldOffMs = 2500;
constexpr std::uint32_t kAckTimeoutMs = 3000;
constexpr std::uint32_t kAckPollMs = 100;
// Channel under which the demo recorder files the reader's bytes.
constexpr int kDemoChannel = 17;
// The guarded regions of the two threads, as their fault records name them.
constexpr int kReaderRegionFirst = 32210;
constexpr int kReaderRegionLast = 32219;
constexpr int kWriterRegionFirst = 32230;
constexpr int kWriterRegionLast = 32239;

// trunc(value) held to low..high; 0 for a value that is not finite.
std::int32_t truncHeld(double value, std::int32_t low, std::int32_t high)
{
    // Checked first because clamp gives no defined result for NaN. Examples: 512.7 gives 500, -3.9
    // truncates to -3 and is held to 0 when low is 0.
    if (!std::isfinite(value)) return 0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), static_cast<double>(low), static_cast<double>(high)));
}

// High byte first; only the low 16 bits of v count, so 0x1234 gives 12 34.
void putBigEndian16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

// True for from <= now < until, as host::isAhead(a, b) holds while b is still later than a.
bool inWindow(host::Tick now, host::Tick from, host::Tick until)
{
    return !host::isAhead(now, from) && host::isAhead(now, until);
}

}  // namespace

// ---- frames ----

std::uint8_t vpxFrameCheck(const std::uint8_t* bytes, std::size_t count)
{
    // XOR of all bytes, inverted; zero bytes give 0xFF.
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < count; ++i) x ^= bytes[i];
    return static_cast<std::uint8_t>(~x);
}

// Layout: two fixed lead bytes, class, id, the fixed pair 0 and 1, source, length, payload, then
// the check over everything before it. The length is at most 255, so the largest frame is 264
// bytes and fits out. Example: length 3 puts the check at out[11] and returns 12.
std::size_t buildVpxFrame(std::uint8_t cls, std::uint8_t id, std::uint8_t source, const std::uint8_t* payload,
                          std::uint8_t length, std::uint8_t (&out)[265])
{
    out[0] = 0xE7;
    out[1] = 0x7E;
    out[2] = cls;
    out[3] = id;
    out[4] = 0;
    out[5] = 1;
    out[6] = source;
    out[7] = length;
    if (length != 0 && payload != nullptr) std::memcpy(out + 8, payload, length);
    out[8 + length] = vpxFrameCheck(out, 8u + length);
    return 9u + length;
}

VPower::VPower() = default;

// Each detach waits without limit for its thread to end.
VPower::~VPower()
{
    detachReader();
    detachWriter();
}

// The caller must hold writeLock_. A short write counts as failure, as does a missing writer port.
bool VPower::writeFrameLocked(std::uint8_t cls, std::uint8_t id, const std::uint8_t* payload, std::uint8_t length,
                              std::uint8_t source)
{
    SerialPort* port = writerPort_.load(kAcquire);
    if (port == nullptr) return false;
    std::uint8_t frame[265];
    const std::size_t n = buildVpxFrame(cls, id, source, payload, length, frame);
    std::uint32_t written = 0;
    return port->write(frame, static_cast<std::uint32_t>(n), written) && written == n;
}

bool VPower::sendFrame(std::uint8_t cls, std::uint8_t id, const std::uint8_t* payload, std::uint8_t length)
{
    std::lock_guard<std::mutex> lock(writeLock_);
    return writeFrameLocked(cls, id, payload, length);
}

// ---- attach and detach ----

void VPower::attachReader(SerialPort* port)
{
    // lastDataTick is reset so the data timeout counts from the attach. readerRunning_ is set
    // before the thread starts because the thread returns at once when it finds the flag false. On
    // refusal or start failure the steps are undone in reverse.
    detachReader();
    if (port == nullptr || !port->startInput()) return;
    readerPort_.store(port, kRelease);
    port->lastDataTick.store(host::tick(), kRelaxed);
    port->dataTimeoutMs.store(kDataTimeoutMs, kRelaxed);
    readerRunning_.store(true, kRelease);
    if (!threadStartAllowed("VPower::reader") ||
        !readerThread_.start("VPower::reader", [this] { readerThread(); }, host::kPriorityHighest)) {
        readerRunning_.store(false, kRelease);
        readerPort_.store(nullptr, kRelease);
        port->stopInput();
    }
}

// The flag is cleared under wakeMutex_ so a waiter cannot check its predicate, miss this notify
// and then sleep its full time. cancelRead lets a blocking read return so the wait can end. Input
// stops only after the thread is gone; exchange leaves nothing to stop on a second call.
void VPower::detachReader()
{
    {
        std::lock_guard lock(wakeMutex_);
        readerRunning_.store(false, kRelease);
    }
    wake_.notify_all();
    if (readerThread_.started()) {
        if (SerialPort* port = readerPort_.load(std::memory_order_acquire)) port->cancelRead();
        readerThread_.wait(host::kInfinite);
        readerThread_.close();
    }
    if (SerialPort* port = readerPort_.exchange(nullptr, std::memory_order_acq_rel)) port->stopInput();
}

void VPower::attachWriter(SerialPort* port)
{
    // Same order as attachReader. The writer needs no cancel because it waits in pause, which the
    // notify in detachWriter ends.
    detachWriter();
    if (port == nullptr || !port->startOutput()) return;
    writerPort_.store(port, kRelease);
    writerRunning_.store(true, kRelease);
    if (!threadStartAllowed("VPower::writer") ||
        !writerThread_.start("VPower::writer", [this] { writerThread(); }, host::kPriorityHighest)) {
        writerRunning_.store(false, kRelease);
        writerPort_.store(nullptr, kRelease);
        port->stopOutput();
    }
}

void VPower::detachWriter()
{
    {
        std::lock_guard lock(wakeMutex_);
        writerRunning_.store(false, kRelease);
    }
    wake_.notify_all();
    if (writerThread_.started()) {
        writerThread_.wait(host::kInfinite);
        writerThread_.close();
    }
    if (SerialPort* port = writerPort_.exchange(nullptr, std::memory_order_acq_rel)) port->stopOutput();
}

// Returns after ms, or as soon as running goes false, so a detach does not wait out the 250 ms
// cycle.
void VPower::pause(const std::atomic<bool>& running, std::uint32_t ms)
{
    std::unique_lock lock(wakeMutex_);
    host::waitFor(wake_, lock, ms, [&] { return !running.load(kAcquire); });
}

// ---- reader thread ----

void VPower::readerThread()
{
    WatchdogClient client("VPower::reader", host::currentThreadId(), host::currentThreadPseudoHandle());
    // A partial frame from an earlier attach is dropped.
    frame_ = FrameAssembler{};
    // readerLock_ is held while the loop reads and parses, and let go only while a firmware job
    // runs.
    std::unique_lock readerLock(readerLock_);
    // A detach that came before the thread got here ends it without reading.
    if (!readerRunning_.load(kAcquire)) return;
    runGuardedRegion(kReaderRegionFirst, kReaderRegionLast, [&] { readerLoop(client, readerLock); });
}

void VPower::readerLoop(WatchdogClient& client, std::unique_lock<std::mutex>& readerLock)
{
    std::uint8_t block[256];
    while (readerRunning_.load(kAcquire)) {
        // Each pass renews the 15 s watchdog deadline.
        client.kick(kWatchdogTimeoutMs, 0);
        if (firmwareJobPending_.load(kAcquire)) {
            // The loader has the port: wait unwatched until the job is gone.
            readerLock.unlock();
            // Unwatched because the job may last longer than the watchdog deadline.
            client.unwatch();
            while (firmwareJobPending_.load(kAcquire) && readerRunning_.load(kAcquire)) {
                std::unique_lock lock(wakeMutex_);
                host::waitFor(wake_, lock, kJobWaitMs, [&] {
                    return !readerRunning_.load(kAcquire) || !firmwareJobPending_.load(kAcquire);
                });
            }
            readerLock.lock();
            continue;
        }
        // Read once so the request and the parser used in this pass agree.
        const int variant = this->variant();
        if (variant != 0) requestConfiguration();
        SerialPort* port = readerPort_.load(kAcquire);
        std::uint32_t count = 0;
        // A missing port or a failed read, such as one ended by cancelRead, ends the loop and the
        // thread.
        if (port == nullptr || !port->read(block, sizeof block, count)) break;
        if (count == 0) continue;
        // The recording gets the raw bytes before they are parsed.
        if (gDemoRecording.load(kRelaxed) != 0) {
            if (DemoRecorder* recorder = gDemoRecorder) recorder->record(kDemoChannel, block, count);
        }
        if (variant == 0) {
            parseStatusText(block, count);
        } else {
            parseFrames(block, count);
        }
    }
}

// ---- writer thread ----

void VPower::writerThread()
{
    WatchdogClient client("VPower::writer", host::currentThreadId(), host::currentThreadPseudoHandle());
    if (!writerRunning_.load(kAcquire)) return;
    runGuardedRegion(kWriterRegionFirst, kWriterRegionLast, [&] { writerLoop(client); });
}

void VPower::runFirmwareJob()
{
    // The job is taken out only after flashing, so setFirmwareJob keeps refusing new jobs while
    // this one runs.
    flashFirmware();
    std::unique_ptr<VPowerFirmwareJob> done;
    {
        std::lock_guard lock(jobMutex_);
        done = std::move(firmwareJob_);
        if (done) done->image.clear();  // the image first, then the job
        // Cleared under jobMutex_ together with the job, so a job accepted by setFirmwareJob after
        // this point is not lost.
        firmwareJobPending_.store(false, kRelease);
    }
    std::lock_guard lock(wakeMutex_);
    wake_.notify_all();  // the reader waits for the job to go
}

void VPower::writerLoop(WatchdogClient& client)
{
    while (writerRunning_.load(kAcquire)) {
        client.kick(kWatchdogTimeoutMs, 0);
        // Order of priority: firmware job, then upload (state 2), then the three periodic frames.
        if (firmwareJobPending_.load(kAcquire)) {
            client.unwatch();
            runFirmwareJob();
        } else if (uploadState_.load(kAcquire) == 2) {
            client.unwatch();
            uploadConfiguration();
            // Back to 0 whatever the upload's result.
            uploadState_.store(0, kRelease);
        } else {
            sendCommandBits();
            sendCommandPair();
            sendAirData();
        }
        pause(writerRunning_, kWriterCycleMs);
    }
}

// ---- writer jobs ----

void VPower::setCommandBitsWindow(std::uint32_t flags, host::Tick from, host::Tick until)
{
    commandBits_.flags.store(flags, kRelaxed);
    commandBits_.from.store(from, kRelaxed);
    // until is stored last with release and loaded first with acquire in sendCommandBits, so a
    // sender that sees the new until also sees the flags and from stored with it.
    commandBits_.until.store(until, kRelease);
}

void VPower::setCommandPairWindow(std::uint32_t flags, host::Tick from, host::Tick until)
{
    commandPair_.flags.store(flags, kRelaxed);
    commandPair_.from.store(from, kRelaxed);
    commandPair_.until.store(until, kRelease);
}

bool VPower::sendCommandBits()
{
    const host::Tick until = commandBits_.until.load(kAcquire);
    // Sent on every writer cycle inside the window, so a 1 s window gives about four frames.
    if (!inWindow(host::tick(), commandBits_.from.load(kRelaxed), until)) return false;
    const std::uint32_t flags = commandBits_.flags.load(kRelaxed);
    // Bits 0..2 each become a 0/1 byte: flags 5 gives {1, 0, 1}.
    const std::uint8_t payload[3] = {static_cast<std::uint8_t>(flags & 1u), static_cast<std::uint8_t>(flags >> 1 & 1u),
                                     static_cast<std::uint8_t>(flags >> 2 & 1u)};
    return sendFrame(0x13, 0x01, payload, 3);
}

bool VPower::sendCommandPair()
{
    const host::Tick until = commandPair_.until.load(kAcquire);
    if (!inWindow(host::tick(), commandPair_.from.load(kRelaxed), until)) return false;
    const std::uint32_t flags = commandPair_.flags.load(kRelaxed);
    // Bits 0 and 1 each become a byte: flags 2 gives {0, 1}.
    const std::uint8_t payload[2] = {static_cast<std::uint8_t>(flags & 1u), static_cast<std::uint8_t>(flags >> 1 & 1u)};
    return sendFrame(0x13, 0x02, payload, 2);
}

VpxAirDataInputs VpxAirDataInputs::read()
{
    // One AHRS snapshot, so both validity flags come from the same record.
    const AhrsData ahrs = gAhrsData.snapshot();
    VpxAirDataInputs in;
    in.indicatedAirspeed = convertSpeedToUser(gIndicatedAirspeed.load(kRelaxed));
    in.groundSpeed = convertSpeedToUser(gGroundSpeed.load(kRelaxed));
    in.baroAltitude = gBaroAltitude.load(kRelaxed);
    in.fuelPressure = enginePageFuelPressure();
    in.pressureUnits = gPressureUnits.load(kRelaxed);
    in.rpm = gEngineData.snapshot().rpm;
    in.ahrsCurrent = gAhrsCurrent.load(kRelaxed) != 0;
    in.airspeedValid = ahrs.airspeedValid;
    in.altitudeValid = ahrs.altitudeValid;
    in.positionValid = gPositionValid.load(kRelaxed) != 0;
    in.fuelPressureFromChannel = isFuelPressureFromInputChannel() && isFuelPressureDataValid();
    in.engineDataValid = gEngineDataValid.load(kRelaxed) != 0;
    return in;
}

void composeVpxAirData(const VpxAirDataInputs& in, std::uint8_t (&out)[kVpxAirDataLength])
{
    // Bytes 0-3: airspeed and ground speed, each 0..500 big-endian; bytes 4-7: altitude as a
    // big-endian 32-bit two's complement value, so -1000 gives FF FF FC 18.
    putBigEndian16(out + 0, static_cast<std::uint32_t>(truncHeld(in.indicatedAirspeed, 0, 500)));
    putBigEndian16(out + 2, static_cast<std::uint32_t>(truncHeld(in.groundSpeed, 0, 500)));
    const std::int32_t altitude = std::clamp<std::int32_t>(in.baroAltitude, -1000, 50000);
    const std::uint32_t a = static_cast<std::uint32_t>(altitude);
    out[4] = static_cast<std::uint8_t>(a >> 24);
    out[5] = static_cast<std::uint8_t>(a >> 16);
    out[6] = static_cast<std::uint8_t>(a >> 8);
    out[7] = static_cast<std::uint8_t>(a);
    // Held to ±1000000 first so the product stays small. With units 1, 3 becomes trunc(42.677) =
    // 42, then it is held to ±100 and sent as 16-bit two's complement: -5 gives FF FB.
    double pressure = static_cast<double>(truncHeld(in.fuelPressure, -1000000, 1000000));
    if (in.pressureUnits == 1) pressure = std::trunc(pressure * 14.225778);
    putBigEndian16(out + 8, static_cast<std::uint32_t>(truncHeld(pressure, -100, 100)) & 0xFFFFu);
    // Negative rpm sends 0; only the low 16 bits are kept, so 70000 sends 4464.
    putBigEndian16(out + 10, static_cast<std::uint32_t>(std::max(in.rpm, 0)) & 0xFFFFu);
    std::uint8_t flags = 0;
    // The airspeed and altitude bits also need current AHRS data.
    if (in.ahrsCurrent && in.airspeedValid) flags |= 0x80;
    if (in.ahrsCurrent && in.altitudeValid) flags |= 0x20;
    if (in.positionValid) flags |= 0x40;
    if (in.fuelPressureFromChannel) flags |= 0x10;
    if (in.engineDataValid) flags |= 0x08;
    out[12] = flags;
}

bool VPower::sendAirData()
{
    std::uint8_t payload[kVpxAirDataLength];
    composeVpxAirData(VpxAirDataInputs::read(), payload);
    return sendFrame(0x15, 0x00, payload, kVpxAirDataLength);
}

// A negative ack means unanswered. Polls every 100 ms for up to 3 s, and gives up early when the
// writer is being detached. Any value of 0 or more counts as answered.
bool VPower::waitForAcknowledgement(std::atomic<int>& ack)
{
    const host::Tick deadline = host::tick() + kAckTimeoutMs;
    while (ack.load(kAcquire) < 0) {
        if (!host::isAhead(host::tick(), deadline)) return false;
        if (!writerRunning_.load(kAcquire) && writerThread_.started()) return false;
        host::sleep(kAckPollMs);
    }
    return true;
}

void VPower::uploadConfiguration()
{
    VpxConfiguration& config = gVpxConfiguration;
    const VpxConfigurationImage& image = config.image;
    // result: 1 while uploading, -2 when the general item goes unanswered, 0 when done.
    config.result.store(1, kRelease);
    std::uint8_t payload[11];

    // 1. The general item; unanswered ends the upload.
    payload[0] = image.generalMode == 32 ? 1 : 0;
    payload[1] = image.generalByte;
    // Each ack is set to -1 before its frame is sent, so an earlier answer does not count.
    config.generalAck.store(-1, kRelease);
    sendFrame(0x11, 0x01, payload, 2);
    {
        std::lock_guard lock(statusMutex_);
        // The mirror in unitConfig_ is updated after each send, whether or not an answer comes;
        // the mode is kept as 32 or 16.
        unitConfig_.generalMode = image.generalMode == 32 ? 32 : 16;
        unitConfig_.generalByte = image.generalByte;
    }
    if (!waitForAcknowledgement(config.generalAck)) {
        config.result.store(-2, kRelease);
        return;
    }

    // 2. Items 0 to 30, each waited for.
    for (int item = 0; item <= 30; ++item) {
        config.channelAck[item].store(-1, kRelease);
        if (item == 0) {
            // Item 0: the three switches as bits 7, 6 and 5, six bytes, then two big-endian words,
            // 11 bytes in all; the mirror takes the first 7.
            payload[0] = static_cast<std::uint8_t>((image.mainSwitches[0] ? 0x80 : 0) | (image.mainSwitches[1] ? 0x40 : 0) |
                                                   (image.mainSwitches[2] ? 0x20 : 0));
            std::memcpy(payload + 1, image.mainBytes, 6);
            putBigEndian16(payload + 7, image.mainWords[0]);
            putBigEndian16(payload + 9, image.mainWords[1]);
            sendFrame(0x11, 0x03, payload, 11);
            std::lock_guard lock(statusMutex_);
            std::memcpy(unitConfig_.mainItem, payload, 7);
            unitConfig_.mainWords[0] = image.mainWords[0];
            unitConfig_.mainWords[1] = image.mainWords[1];
        } else if (item >= 29) {
            // Items 29 and 30 use trim sets 0 and 1. Item 29 sets bit 7 and sends the fixed 90 and
            // 300 in place of image values; the mirror rebuilds its word from payload bytes 5 and
            // 6.
            const int t = item - 29;
            payload[0] = static_cast<std::uint8_t>((item == 29 ? 0x80 : 0) | (image.trimSwitches[t][0] ? 0x40 : 0) |
                                                   (image.trimSwitches[t][1] ? 0x20 : 0));
            std::memcpy(payload + 1, image.trimBytes[t], 3);
            payload[4] = item == 29 ? 90 : image.trimByte30;
            putBigEndian16(payload + 5, item == 29 ? 300u : image.trimWord30);
            sendFrame(0x11, 0x02, payload, 7);
            std::lock_guard lock(statusMutex_);
            std::memcpy(unitConfig_.trimItems[t], payload, 5);
            unitConfig_.trimWords[t] = static_cast<std::uint16_t>(payload[5] << 8 | payload[6]);
        } else {
            // Items 1..28: the item number and three channel bytes.
            payload[0] = static_cast<std::uint8_t>(item);
            std::memcpy(payload + 1, image.channels[item], 3);
            sendFrame(0x11, 0x00, payload, 4);
            std::lock_guard lock(statusMutex_);
            std::memcpy(unitConfig_.channels[item], image.channels[item], 3);
        }
        (void)waitForAcknowledgement(config.channelAck[item]);
    }

    // 3. The extra item.
    config.extraAck.store(-1, kRelease);
    sendFrame(0x11, 0x04, image.extra, 4);
    {
        std::lock_guard lock(statusMutex_);
        std::memcpy(unitConfig_.extra, image.extra, 4);
    }
    (void)waitForAcknowledgement(config.extraAck);

    // 4. Done: the download reads the configuration back.
    config.result.store(0, kRelease);
    resetConfigurationState();
}

// ---- commands ----

void VPower::sendChannelRequest(int channel)
{
    // Without a writer port the request goes over the display-unit link as command 0, if a link
    // exists; variant 0 sends nothing.
    if (!hasWriterPort()) {
        if (DULink* link = gDULink.load(kAcquire)) link->sendVpxCommand(0, channel, 0);
        return;
    }
    if (variant() == 0) return;
    const std::uint8_t payload[1] = {static_cast<std::uint8_t>(channel)};
    sendFrame(0x14, 0x00, payload, 1);
}

void VPower::sendCircuitSwitch(int channel, bool on)
{
    if (!hasWriterPort()) {
        if (DULink* link = gDULink.load(kAcquire)) link->sendVpxCommand(1, channel, on ? 1 : 0);
        return;
    }
    if (variant() == 0) return;
    const std::uint8_t payload[2] = {static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(on ? 1 : 0)};
    sendFrame(0x13, 0x00, payload, 2);
}

void VPower::requestSwitchState(bool on)
{
    {
        // The request and its 2.5 s hold-off are recorded even when no frame or link command
        // follows.
        std::lock_guard lock(statusMutex_);
        gVpxSwitchRequest.store(on ? 1 : 0, kRelease);
        gVpxSwitchHoldOff.store(host::tick() + kSwitchHoldOffMs, kRelease);
    }
    if (!hasWriterPort()) {
        // Link command 2 with channel 254.
        if (DULink* link = gDULink.load(kAcquire)) link->sendVpxCommand(2, 254, on ? 1 : 0);
        return;
    }
    if (variant() == 0) return;
    const std::uint8_t payload[1] = {static_cast<std::uint8_t>(on ? 1 : 0)};
    sendFrame(0x13, 0x03, payload, 1);
}

// ---- firmware job ----

bool VPower::setFirmwareJob(std::unique_ptr<VPowerFirmwareJob> job)
{
    // Only one job at a time: a null job is refused, and so is a new one while runFirmwareJob
    // still holds the previous job. The pending flag makes the reader yield and the writer run the
    // job on its next cycle.
    if (!job) return false;
    std::lock_guard<std::mutex> lock(jobMutex_);
    if (firmwareJob_) return false;
    firmwareJob_ = std::move(job);
    firmwareJobPending_.store(true, kRelease);
    return true;
}

// Called after a firmware load: the unit restarted, so a request still waiting for its answer
// will never get one. Left pending, it would block the identity step for good (a step sends only
// while no other request is pending), and the download would stop.
void VPower::clearIdentityAnswer()
{
    answerStamps_[kRequestIdentity].store(0, kRelease);
    pendingRequest_.store(-1, kRelease);
    retryArmed_.store(false, kRelease);
}
