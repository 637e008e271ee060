// unity: alone (its file-local names clash with its neighbours')
#include "sensors/ahrs_units.h"

#include "sensors/ahrs_protocol.h"
#include "sensors/gps_receivers.h"

#include "base/frame_flags.h"
#include "base/serial_port.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "dulink/demo_recorder.h"
#include "host/memory_order.h"
#include "settings/ahrs_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Filled by createAhrsUnits and emptied by destroyAhrsUnits; while a slot is null, the bind
// functions return false for its codes.
AhrsUnit* gAhrsUnits[2] = {nullptr, nullptr};

std::atomic<std::uint32_t> gAhrsBadChecksums{0};

namespace {
// attachReader gives the read port this data time-out.
constexpr std::uint32_t kDataTimeoutMs = 5000;
// How long a parameter request may hold the parameter mutex before expireParameterRequest gives up
// on it and releases it.
constexpr std::uint32_t kRequestDeadlineMs = 2000;
// After an unanswered request, requestParameterRead refuses for this long.
constexpr std::uint32_t kQuietMs = 10000;
// The minimum gap between state packets while the unit's echoed state does not match what is
// requested.
constexpr std::uint32_t kStatePacketSpacingMs = 467;
// A calibration report younger than this counts as fresh when serviceLink compares it with
// calibrationReportRequest.
constexpr std::uint32_t kReportFreshMs = 500;
// The guarded region numbers of the reader thread's body in fault records.
constexpr int kReaderRegionFirst = 4101;
constexpr int kReaderRegionLast = 4101;

// A tick that has been reached (not ahead of now).
bool reached(host::Tick now, host::Tick when) { return !host::isAhead(now, when); }
}  // namespace

// Only empty slots are filled, so calling this a second time keeps the existing units and their
// bindings.
void createAhrsUnits()
{
    for (int i = 0; i < 2; ++i) {
        if (!gAhrsUnits[i]) gAhrsUnits[i] = new AhrsUnit(i);
    }
}

void destroyAhrsUnits()
{
    // The copy threads of one unit write into the other: stop them all first. Each reader thread
    // combines with the other unit's record: stop both before either goes.
    for (AhrsUnit* unit : gAhrsUnits) {
        if (unit) unit->stopCopyThreads();
    }
    for (AhrsUnit* unit : gAhrsUnits) {
        if (unit) {
            unit->detachReader();
            unit->detachWriter();
        }
    }
    // Units are deleted only after every thread of both units has stopped. Nulling each slot makes
    // later bind calls fail instead of using a freed unit.
    for (AhrsUnit*& unit : gAhrsUnits) {
        delete unit;
        unit = nullptr;
    }
}

bool bindAhrsInputCode(int deviceCode, SerialPort* port)
{
    // Input code 1 gives k = 0 and code 33 gives k = 1. Any other code gives -1, so the call
    // returns false. For example, code 6 is an output code only and fails here.
    const int k = deviceCode == 1 ? 0 : deviceCode == 33 ? 1 : -1;
    if (k < 0 || !gAhrsUnits[k]) return false;
    if (!port) {
        gAhrsUnits[k]->detachReader();
        return true;
    }
    return gAhrsUnits[k]->attachReader(port);
}

bool bindAhrsOutputCode(int deviceCode, SerialPort* port)
{
    // Output code 6 maps to unit 0 and code 33 to unit 1, so code 1 fails here.
    const int k = deviceCode == 6 ? 0 : deviceCode == 33 ? 1 : -1;
    if (k < 0 || !gAhrsUnits[k]) return false;
    if (!port) {
        gAhrsUnits[k]->detachWriter();
        return true;
    }
    return gAhrsUnits[k]->attachWriter(port);
}

AhrsUnit::AhrsUnit(int index) : index_(index)
{
    // Raw recording starts from the global setting at construction; after that only
    // setRawRecording changes it.
    rawRecording_.store(gCollectRecentAhrsData.load(kRelaxed) != 0 ? 1 : 0, kRelaxed);
}

AhrsUnit::~AhrsUnit()
{
    // The copy threads stop before the ports go. freeUploadImages(0) ends any queued upload
    // without touching its status and releases the upload semaphore.
    stopCopyThreads();
    detachReader();
    detachWriter();
    freeUploadImages(0);
    rawLog_.clear();
}

bool AhrsUnit::attachReader(SerialPort* port)
{
    // Detaching first means a rebind never leaves two reader threads on one unit.
    detachReader();
    if (!port || !port->startInput()) return false;
    port->dataTimeoutMs.store(kDataTimeoutMs, kRelaxed);
    // Seeding the last-data tick with now makes the time-out count from the moment of binding, not
    // from an older tick.
    port->lastDataTick.store(host::tick(), kRelaxed);
    readPort_.store(port, std::memory_order_release);
    running_.store(1, std::memory_order_release);
    // If the thread fails to start, the steps run in reverse: stop running, unpublish the port,
    // then stop its input, so nothing is left half-bound.
    if (!readerThread_.start("AHRS", [this] { readerLoop(); }, host::kPriorityHighest)) {
        running_.store(0, std::memory_order_release);
        readPort_.store(nullptr, std::memory_order_release);
        port->stopInput();
        return false;
    }
    return true;
}

void AhrsUnit::detachReader()
{
    // Clearing running_ first lets the loop end after its current turn. cancelRead wakes a read
    // that would otherwise block the wait.
    running_.store(0, std::memory_order_release);
    if (readerThread_.started()) {
        if (SerialPort* port = readPort_.load(std::memory_order_acquire)) port->cancelRead();
        readerThread_.wait(host::kInfinite);
        readerThread_.close();
    }
    // The exchange hands the port out only once, so its input is stopped once even when
    // detachReader runs twice, as the destructor after destroyAhrsUnits does.
    if (SerialPort* port = readPort_.exchange(nullptr, std::memory_order_acq_rel)) port->stopInput();
}

bool AhrsUnit::attachWriter(SerialPort* port)
{
    // detachWriter takes portMutex_ itself, so it runs before the lock here. Under the lock, no
    // exchange writes while the port changes.
    detachWriter();
    std::lock_guard lock(portMutex_);
    if (!port || !port->startOutput()) return false;
    writePort_.store(port, std::memory_order_release);
    return true;
}

void AhrsUnit::detachWriter()
{
    std::lock_guard lock(portMutex_);
    if (SerialPort* port = writePort_.exchange(nullptr, std::memory_order_acq_rel)) port->stopOutput();
}

AltimeterCalibration AhrsUnit::calibrationReport() const
{
    // Copying under auxMutex_ returns a whole record, never one the reader is halfway through
    // updating.
    std::lock_guard lock(auxMutex_);
    return calibrationReport_;
}

MagnetometerData AhrsUnit::magnetometerData() const
{
    std::lock_guard lock(auxMutex_);
    return magnetometer_;
}

AhrsUnit::ParameterReply AhrsUnit::parameterReply() const
{
    std::lock_guard lock(auxMutex_);
    return reply_;
}

bool AhrsUnit::versionAtLeast(std::uint8_t minor) const
{
    // Only the minor number is passed; ahrsVersionAtLeast compares it together with the unit's
    // reported major and minor.
    return ahrsVersionAtLeast(data_.softwareMajor, data_.softwareMinor, minor);
}

void AhrsUnit::recordRaw(const std::uint8_t* bytes, std::size_t count, bool sent)
{
    if (!isRawRecording()) return;
    rawLog_.append(bytes, count, sent);
}

// ---- reader thread ------------------------------------------------------------------------------

void AhrsUnit::readerLoop()
{
    // uploadDeadline_ is reset on every thread start, so a deadline from a previous binding cannot
    // fire.
    uploadDeadline_ = 0;
    WatchdogClient client("AHRS", host::currentThreadId(), host::currentThreadPseudoHandle());
    // This points at a stack object and is valid only while the loop runs, which is why it is
    // nulled as soon as the loop returns.
    readerClient_ = &client;
    runGuardedRegion(kReaderRegionFirst, kReaderRegionLast, [&] {
        while (running_.load(std::memory_order_acquire)) readerTurn(client);
    });
    readerClient_ = nullptr;
    // A thread that ends with a request still pending releases the parameter mutex. The exchange
    // makes sure the release happens only once, even though expireParameterRequest also releases
    // it.
    if (pendingRequest_.exchange(0, kRelaxed)) parameterMutex_.release();
}

void AhrsUnit::readerTurn(WatchdogClient& client)
{
    client.kick(30000, 60000);
    superviseUpload();
    SerialPort* port = readPort_.load(std::memory_order_acquire);
    if (!port) return;
    // The read writes straight into the framer's free space, so no copy is needed on this path.
    const auto space = framer_.space();
    std::uint32_t count = 0;
    if (!port->read(space.data(), static_cast<std::uint32_t>(space.size()), count)) {
        // The port has gone: nothing to read until the router rebinds; do not spin.
        count = 0;
        host::sleep(100);
    }
    // A time-out, or a failed read after its 100 ms sleep, counts as silence.
    if (count == 0) {
        processSilence();
        return;
    }
    // The expiry check comes before framing. A reply framed after its deadline therefore finds the
    // request already cleared.
    expireParameterRequest(host::tick());
    framer_.received(count);
    scanHeld();
    // The letter is picked up after scanHeld returns, so the upload runs outside the framer's
    // callbacks and is run once.
    if (const std::uint8_t letter = pendingHexLetter_) {
        pendingHexLetter_ = 0;
        runIntelHexUpload(letter);
    }
}

void AhrsUnit::processReceived(const std::uint8_t* bytes, std::size_t count)
{
    expireParameterRequest(host::tick());
    // Bytes are fed to the framer in pieces no larger than its free space. For example, 300 bytes
    // with 256 free go in as 256 bytes and then the remaining 44, each piece scanned before the
    // next.
    while (count > 0) {
        const auto space = framer_.space();
        const std::size_t n = std::min(count, space.size());
        std::memcpy(space.data(), bytes, n);
        framer_.received(n);
        scanHeld();
        bytes += n;
        count -= n;
        if (const std::uint8_t letter = pendingHexLetter_) {
            pendingHexLetter_ = 0;
            runIntelHexUpload(letter);
        }
    }
}

void AhrsUnit::processSilence()
{
    // A silent unit is asked for its identification again once it talks; its pending request
    // expires here too, so that a silent unit never keeps the parameter mutex.
    expireParameterRequest(host::tick());
    // Resetting to -1 makes serviceLink read all four words again, in order, once the unit talks.
    unitIdentification.store(-1, kRelaxed);
    magnetometerIdentification.store(-1, kRelaxed);
    calibrationValidByte.store(-1, kRelaxed);
    calibrationStamp.store(-1, kRelaxed);
    bool listQueued;
    {
        std::lock_guard lock(uploadMutex_);
        listQueued = uploadList_ != nullptr;
    }
    // While an upload list is queued, every silent turn sends the boot start again.
    if (listQueued) sendBootStart();
}

void AhrsUnit::scanHeld()
{
    // scan calls back packetFramed and checksumFailed. Publishing once after it, rather than per
    // packet, gives one snapshot per batch.
    framer_.scan(*this);
    publishIfChanged();
}

void AhrsUnit::publishIfChanged()
{
    if (!dataChanged_) return;
    shared_.publish(data_);
    dataChanged_ = false;
}

bool AhrsUnit::extensionExpected() const
{
    // The framer expects extension bytes only from minor version 64 on.
    return versionAtLeast(64);
}

void AhrsUnit::checksumFailed()
{
    data_.lastChecksumErrorTick = host::tick();
    ++data_.checksumErrorCount;
    gAhrsBadChecksums.fetch_add(1, std::memory_order_relaxed);
    // Marking the record changed publishes the new error count at the end of the scan.
    dataChanged_ = true;
}

void AhrsUnit::packetFramed(const std::uint8_t* packet, std::size_t n, std::size_t e)
{
    // For example, n = 10 and e = 2 give a total of 15 logged and recorded bytes.
    const std::size_t total = n + 3 + e;
    // The raw log takes the packet before its dispatch, so that a state packet or request sent in
    // answer follows it in the log as on the wire. Boot-loader traffic is not logged.
    if (packet[2] != kAhrsBootLoader) recordRaw(packet, total, false);
    dispatchPacket(packet + 2, n, e);
    if (gDemoRecording.load(kRelaxed)) {
        if (DemoRecorder* recorder = gDemoRecorder)
            recorder->record(demoChannel(), packet, static_cast<std::uint32_t>(total));
    }
}

void AhrsUnit::dispatchPacket(const std::uint8_t* payload, std::size_t n, std::size_t e)
{
    // Every dispatched packet refreshes the port's last-data tick, which attachReader seeded.
    if (SerialPort* port = readPort_.load(std::memory_order_acquire)) port->lastDataTick.store(host::tick(), kRelaxed);
    const std::uint8_t type = payload[0];
    if (binaryUploadActive_.load(kRelaxed) && type != kAhrsBootLoader) {
        // The unit has left its boot loader: the upload is over (its deadline with it).
        binaryUploadActive_.store(0, kRelaxed);
        uploadDeadline_ = 0;
        if (binaryStatus_)
            binaryStatus_->store(binaryStatus_->load(kRelaxed) == 10 ? 12 : 9, kRelease);
        freeUploadImages(0);
    }
    const std::uint8_t* data = payload + 1;
    // Unknown packet types are ignored. The boot loader receives the type byte as well, while the
    // other decoders start after it.
    switch (type) {
    case kAhrsAttitude: decodeAttitudePacket(data, e); break;
    case kAhrsStatus: decodeStatusPacket(data); break;
    case kAhrsCalibration: decodeCalibrationReport(data); break;
    case kAhrsMagnetometer: decodeMagnetometerPacket(data); break;
    case kAhrsParameter: decodeParameterReply(data); break;
    case kAhrsAoa: decodeAoaPacket(data); break;
    case kAhrsBootLoader: onBootLoaderPacket(payload, n); break;
    default: break;
    }
}

// ---- link service -------------------------------------------------------------------------------

void AhrsUnit::expireParameterRequest(host::Tick now)
{
    // Example: a request sent at tick 1000 has deadline 3000. If no reply has come by 3000, the
    // request is cleared, the mutex is released and reads are refused until 13000.
    if (pendingRequest_.load(kRelaxed) && reached(now, requestDeadline_)) {
        pendingRequest_.store(0, kRelaxed);
        quietUntil_ = now + kQuietMs;
        quiet_ = true;
        parameterMutex_.release();
    }
    if (quiet_ && reached(now, quietUntil_)) quiet_ = false;
}

void AhrsUnit::serviceLink()
{
    const host::Tick now = host::tick();
    expireParameterRequest(now);
    // tryLock means the reader never waits on another thread's exchange; it simply skips this
    // turn. The Release object unlocks on every return below.
    if (!portMutex_.tryLock()) return;
    struct Release {
        host::Mutex& m;
        ~Release() { m.release(); }
    } release{portMutex_};
    if (!hasWritePort()) return;

    // While either recording is on, the maintenance-output request is forced back to 1.
    if (isRawRecording() || gDemoRecording.load(kRelaxed)) maintenanceOutputRequest.store(1, kRelaxed);
    const bool reportFresh = calibrationReportReceived_.load(kRelaxed) &&
                             host::ageMs(now, calibrationReportTick_.load(kRelaxed)) < kReportFreshMs;
    host::Tick gpsTick;
    {
        std::lock_guard lock(gGpsNavMutex);
        gpsTick = gGpsNav.tick;
    }
    const bool restart = restartRequest.load(kRelaxed) != 0;
    const bool afterChange = restartAfterChange.load(kRelaxed) != 0;
    // The unit is in step only when every echoed state bit matches its request and the last GPS
    // stamp sent is current. Example: restart set with afterChange clear is never in step, so a
    // state packet goes out every 467 ms.
    const bool inStep = !(magCalCommand.load(kRelaxed) && !data_.fineMagCalInProgress) &&
                        data_.maintenanceOutputEcho == (maintenanceOutputRequest.load(kRelaxed) != 0) &&
                        !(restart && !afterChange) && data_.aligning == restart &&
                        (calibrationReportRequest.load(kRelaxed) != 0) == reportFresh && gpsTick == lastGpsStampSent_;
    // The first state packet skips the spacing check.
    if (!inStep && (!stateSentOnce_ || host::ageMs(now, lastStateSent_) >= kStatePacketSpacingMs)) {
        sendStatePacket();
        return;
    }

    // Only one word is requested per turn, in this order, and each one only from the minor version
    // it needs. A refused request is retried on a later turn.
    if (unitIdentification.load(kRelaxed) < 0) {
        requestParameterRead(1993, 2);
    } else if (magnetometerIdentification.load(kRelaxed) < 0 && versionAtLeast(52)) {
        requestParameterRead(0xFFF9, 2);
    } else if (calibrationValidByte.load(kRelaxed) < 0 && versionAtLeast(42)) {
        requestParameterRead(443, 1);
    } else if (calibrationStamp.load(kRelaxed) < 0 && versionAtLeast(52)) {
        requestParameterRead(0xFFF7, 2);
    } else if (magCalPhase.load(kRelaxed) == 2) {
        magCalPhase.store(0, kRelaxed);
        startDelayedParameterRead();
    }
}

void AhrsUnit::sendStatePacket()
{
    const host::Tick now = host::tick();
    // The send time is recorded before the write, so a failed write still waits the full spacing.
    lastStateSent_ = now;
    stateSentOnce_ = true;

    GpsNavRecord nav;
    {
        std::lock_guard lock(gGpsNavMutex);
        nav = gGpsNav;
    }
    std::uint8_t p[kAhrsStatePacketLength];
    p[0] = kAhrsSync0;
    p[1] = kAhrsSync1;
    p[2] = kAhrsStatus;
    p[3] = static_cast<std::uint8_t>((restartRequest.load(kRelaxed) ? 0x01 : 0) |
                                     (restartAfterChange.load(kRelaxed) ? 0x02 : 0) |
                                     (maintenanceOutputRequest.load(kRelaxed) ? 0x04 : 0) |
                                     (magCalCommand.load(kRelaxed) ? 0x20 : 0) |
                                     (calibrationReportRequest.load(kRelaxed) ? 0x40 : 0));
    const bool noAiding = !gPositionValid.load(kRelaxed) || gPositionStale.load(kRelaxed);
    // Aiding is dropped when the position is invalid or stale.
    p[4] = noAiding ? 0x03 : 0x00;
    // Ground speed in 0.1 ft/s; magnetic track folded to -180..180 degrees in angle words.
    const double speed = std::clamp(static_cast<double>(nav.groundSpeed) * 6076.115 / 3600.0 * 10.0, 0.0, 65535.0);
    const auto speedWord = static_cast<std::uint16_t>(speed);
    const double track =
        std::fmod(static_cast<double>(nav.track) + nav.magneticVariation + 540.0, 360.0) - 180.0;
    const double trackWords = std::clamp(track * 32768.0 / 180.0, -32768.0, 32767.0);
    const auto trackWord = static_cast<std::uint16_t>(static_cast<std::int16_t>(trackWords));
    // Words are sent high byte first.
    p[5] = static_cast<std::uint8_t>(speedWord >> 8);
    p[6] = static_cast<std::uint8_t>(speedWord);
    p[7] = static_cast<std::uint8_t>(trackWord >> 8);
    p[8] = static_cast<std::uint8_t>(trackWord);
    // The sequence byte wraps from 255 to 0.
    p[9] = stateSequence_++;
    // The checksum covers the 8 bytes from the type byte through the sequence byte.
    p[10] = ahrsChecksum(p + 2, 8);
    // Remembering the stamp lets serviceLink's inStep tell whether newer GPS data is waiting to be
    // sent.
    lastGpsStampSent_ = nav.tick;
    recordRaw(p, sizeof p, true);
    writeLocked(p, sizeof p);
    statePacketsSent.fetch_add(1, kRelaxed);
}

bool AhrsUnit::requestParameterRead(std::uint16_t address, std::uint8_t count)
{
    if (pendingRequest_.load(kRelaxed) || quiet_) return false;
    if (!parameterMutex_.tryLock()) return false;
    requestDeadline_ = host::tick() + kRequestDeadlineMs;
    pendingRequest_.store(1, kRelaxed);
    // Draining leftover signals means a later wait counts only a reply to this request.
    while (parameterReplySemaphore_.wait(0) == host::WaitResult::Signalled) {
    }
    std::uint8_t p[7] = {kAhrsSync0, kAhrsSync1, kAhrsParameter, static_cast<std::uint8_t>(address >> 8),
                         static_cast<std::uint8_t>(address), count, 0};
    // The checksum covers the type byte, both address bytes and the count.
    p[6] = ahrsChecksum(p + 2, 4);
    recordRaw(p, sizeof p, true);
    std::lock_guard lock(portMutex_);
    parameterRequestsSent.fetch_add(1, kRelaxed);
    return writeLocked(p, sizeof p);
}

// Returns false when no port is bound, when the write fails, or when fewer bytes than count were
// written. Both callers in this file hold portMutex_ while calling it.
bool AhrsUnit::writeLocked(const std::uint8_t* bytes, std::size_t count)
{
    SerialPort* port = writePort_.load(std::memory_order_acquire);
    if (!port) return false;
    std::uint32_t written = 0;
    return port->write(bytes, static_cast<std::uint32_t>(count), written) && written == count;
}
