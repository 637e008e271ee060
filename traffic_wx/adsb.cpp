/*
 * Receives a byte stream from a serial port on its own reader thread, splits it into frames,
 * checks each frame's 16-bit CRC and dispatches on the first byte. The handlers update atomic
 * counters, ownship, the traffic list, device status records and the heartbeat time. attachReader
 * stores port_ before setting running_, and detachReader clears running_ and cancels the blocking
 * read before waiting for the thread. Ownship and the traffic targets are changed under dataMutex.
 * Reports set gAdsbTrafficChanged, and the next heartbeat turns it into one DULink dirty mark.
 * Ownship can also be republished as GPS side 1 or 2, and remote reports from the link are ignored
 * while local frames keep arriving.
 */
#include "traffic_wx/adsb.h"

#include "base/clock/calendar_time.h"
#include "base/clock/utc_clock.h"
#include "base/geo/geodesy.h"
#include "base/serial_port.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "io/autopilot_gps_writer.h"
#include "sensors/gps_receiver.h"
#include "sensors/wind_estimate.h"
#include "settings/port_settings.h"
#include "traffic_wx/byte_order.h"
#include "traffic_wx/surveillance_decoding.h"
#include "traffic_wx/traffic_store.h"
#include "traffic_wx/weather.h"

#include <cmath>

ADSB* gAdsb = nullptr;

std::atomic<std::uint32_t> gGdl90FramingErrors{0};
std::atomic<std::uint32_t> gGdl90CrcErrors{0};
std::atomic<std::uint32_t> gGdl90FramesOk{0};
std::atomic<std::uint32_t> gAdsbShortMessages{0};
// Set by every traffic or ownship update and cleared by heartbeat(), which marks the link dirty at
// most once per heartbeat.
std::atomic<std::uint32_t> gAdsbTrafficChanged{0};
AdsbStatus204 gAdsbStatus204;
SharedAdsbRecord<AdsbVendorStatus> gAdsbVendorStatus;
SharedAdsbRecord<AdsbDeviceStatus> gAdsbDeviceStatus;
AdsbGpsRecord gAdsbGpsRecord;

namespace {

constexpr const char* kReaderName = "ADSB::reader";
// The range of guarded-region numbers passed to runGuardedRegion for the reader thread.
constexpr int kReaderRegionFirst = 36100;
constexpr int kReaderRegionLast = 36119;
// This timeout is written into the port each time the reader is attached.
constexpr std::uint32_t kDataTimeoutMs = 10000;
constexpr double kPi = 3.14159265358979323846;
// Speeds computed from positions at or above this value are discarded, and the previous average is
// kept.
constexpr float kMaxXgpsSpeed = 661.4786f;
// One step of an 8-bit track value: 360 / 256 = 1.40625 degrees.
constexpr float kTrackStep = 1.40625f;

// Valid-until stamps: 0 means never set; otherwise current while now is before the stamp.
bool current(host::Tick now, host::Tick validUntil) { return validUntil != 0 && host::isAhead(now, validUntil); }

// The shortest layout of each message id the dispatcher reads (0: not checked here).
std::size_t minimumLength(std::uint8_t id)
{
    // Lengths count the id byte and exclude the two CRC bytes that receive() strips. Message 11,
    // for example, needs 5 bytes to reach p[4]. Ids that return 0, such as 106, pass any non-empty
    // message.
    switch (id) {
    case 0: return 7;
    case 7: return 4;
    case 10:
    case 20:
    case 127: return 28;
    case 11: return 5;
    case 30:
    case 31: return 4;
    case 83: return 29;
    case 101: return 21;
    case 204: return 2;
    default: return 0;
    }
}

void markTrafficDirty()
{
    if (DULink* link = gDULink.load(kAcquire)) link->markAdsbTrafficDirty();
}

double angleDiff(double a, double b)
{
    // Gives the smaller angle between two headings: for 350 and 10, d is 340, so the result is 20.
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

}  // namespace

ADSB::ADSB()
{
    // Only the key is set here; the other ownship fields come from the first decoded report.
    ownship.key = 0;
}

// Stops and joins the reader thread before the members it uses are destroyed.
ADSB::~ADSB() { detachReader(); }

// ---- router side -------------------------------------------------------------------------

void ADSB::attachReader(SerialPort* port)
{
    // Attaching again replaces the current port. If port is null or its input cannot start, the
    // object is left detached.
    if (hasInputPort()) detachReader();
    buildCrcTable();
    if (!port || !port->startInput()) return;
    framer_.reset();
    // Sets the data timeout, then publishes the port before the run flag, using release stores.
    // The reader loads them with acquire.
    port->lastDataTick.store(host::tick(), kRelaxed);
    port->dataTimeoutMs.store(kDataTimeoutMs, kRelaxed);
    port_.store(port, kRelease);
    running_.store(true, kRelease);
    if (reader_.start(kReaderName, [this] { run(); }, host::kPriorityAboveNormal)) {
        // The weather renderer starts only if the reader thread actually started.
        if (Weather* weather = gWeather) weather->startRenderer();
    }
}

void ADSB::detachReader()
{
    SerialPort* port = port_.load(kAcquire);
    if (!port) return;
    // The run flag is cleared before the read is cancelled, so the loop sees false as soon as the
    // blocked read returns.
    running_.store(false, kRelease);
    if (reader_.started()) {
        if (port) port->cancelRead();
        reader_.wait(host::kInfinite);
        reader_.close();
    }
    // Input is stopped only after the thread has finished, so the reader never reads from a
    // stopped port.
    port->stopInput();
    port_.store(nullptr, kRelease);
    if (Weather* weather = gWeather) weather->stopRendererIfIdle();
}

void ADSB::buildCrcTable()
{
    // Entry 1 is nonzero once the table is built, so later calls return at once.
    if (crcTable_[1] != 0) return;
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i << 8;
        // Builds a table for the 16-bit CRC with polynomial 0x1021, processed most significant bit
        // first.
        for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        crcTable_[i] = static_cast<std::uint16_t>(crc);
    }
}

// ---- reader ------------------------------------------------------------------------------

void ADSB::run()
{
    WatchdogClient client(kReaderName, host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    if (!running_.load(kAcquire)) return;
    runGuardedRegion(kReaderRegionFirst, kReaderRegionLast, [&] { readLoop(client); });
}

void ADSB::readLoop(WatchdogClient& client)
{
    SerialPort* port = port_.load(kAcquire);
    std::uint8_t block[kReadMax];
    while (port && running_.load(kAcquire)) {
        // The watchdog is kicked on every pass, including passes after a failed read, because the
        // loop keeps running until detachReader.
        client.kick(15000, 0);
        std::uint32_t count = 0;
        // A failed read ends nothing: the loop runs until the run flag is cleared.
        if (!port->read(block, sizeof block, count)) count = 0;
        // Clamps the count reported by the port to the buffer size before it is recorded or
        // framed.
        if (count > sizeof block) count = sizeof block;
        if (count > 0 && gDemoRecording.load(kRelaxed)) {
            if (DemoRecorder* recorder = gDemoRecorder) recorder->record(kDemoChannel, block, count);
        }
        receive(block, count);
    }
}

void ADSB::receive(const std::uint8_t* bytes, std::size_t count)
{
    // Built here too, so frames fed directly, without attachReader, are also checked against a
    // filled table.
    buildCrcTable();
    framer_.feed(bytes, count, [this](const std::uint8_t* frame, std::size_t length) {
        // The framer passes frames with their two trailing CRC bytes, and the dispatcher gets the
        // length without them.
        if (checkFrame(frame, length)) dispatchMessage(frame, length - 2);
    });
}

bool ADSB::checkFrame(const std::uint8_t* frame, std::size_t length)
{
    if (length < 3) return false;
    std::uint32_t crc = 0;
    // The CRC runs from 0 over every byte except the last two, which hold it little-endian.
    for (std::size_t i = 0; i + 2 < length; ++i) crc = (crcTable_[(crc >> 8) & 0xFF] ^ (crc << 8) ^ frame[i]) & 0xFFFF;
    if (crc != bytes::le16(frame + length - 2)) {
        gGdl90CrcErrors.fetch_add(1, kRelaxed);
        return false;
    }
    gGdl90FramesOk.fetch_add(1, kRelaxed);
    const host::Tick now = host::tick();
    // A good frame refreshes the port's data time and holds off remote reports for kRemoteHoldMs.
    if (SerialPort* port = port_.load(kAcquire)) port->lastDataTick.store(now, kRelaxed);
    remoteDataHold.store(now + kRemoteHoldMs, kRelaxed);
    return true;
}

// ---- dispatcher --------------------------------------------------------------------------

void ADSB::dispatchMessage(const std::uint8_t* p, std::size_t length)
{
    // A zero-length message would leave no id byte to read.
    if (length < 1) return;
    const std::uint8_t id = p[0];
    if (length < minimumLength(id)) {
        gAdsbShortMessages.fetch_add(1, kRelaxed);
        return;
    }
    const host::Tick now = host::tick();
    try {
        switch (id) {
        case 0: heartbeat(p); break;
        case 7: {
            uplinkCount.fetch_add(1, kRelaxed);
            const std::uint32_t t = bytes::le24(p + 1);
            // The 24-bit count is scaled by 80 to nanoseconds, so 12500 gives 1,000,000. All ones
            // means no time and is passed on as -1.
            const std::int64_t ns = t == 0xFFFFFF ? -1 : static_cast<std::int64_t>(t) * 80;
            handleUplink(ns, p + 4, length - 4);
            break;
        }
        case 10:
            ownshipCount.fetch_add(1, kRelaxed);
            {
                std::lock_guard lock(dataMutex);
                // The expiry is set before decoding, so a decode that throws part way still leaves
                // ownship current.
                ownship.validUntil = now + kTrafficValidMs;
                decodeTrafficReport(p + 1, ownship);
            }
            // publishOwnshipGps calls copyOwnship, which takes dataMutex itself, so it runs only
            // after this lock is released.
            if (gAdsbGpsAssignment.load(kRelaxed) != 0) publishOwnshipGps();
            gAdsbTrafficChanged.store(1, kRelaxed);
            break;
        case 11:
            // A signed 16-bit big-endian count times 5: 0x0100 gives 1280, and 0xFFFF gives -5.
            geometricAltitude.store(bytes::signed16(bytes::be16(p + 1)) * 5, kRelaxed);
            verticalWarning.store(static_cast<std::uint8_t>(p[3] >> 7), kRelaxed);
            // Bit 7 of p[3] is the warning. The low 7 bits of p[3] and all of p[4] form a 15-bit
            // value.
            verticalFigureOfMerit.store((std::uint32_t{p[3] & 0x7Fu} << 8) | p[4], kRelaxed);
            break;
        case 20:
        case 127: trafficReport(p); break;
        case 30: uatReport(p, length, false); break;
        case 31: uatReport(p, length, true); break;
        case 83:
            // Only this exact signature is decoded, and any other message 83 is ignored. The
            // 29-byte minimum covers the last byte read, p[28].
            if (p[1] == 'X' && p[2] == 1 && p[3] == 1) {
                AdsbVendorStatus s;
                for (int i = 0; i < 4; ++i) s.bytes4[i] = p[4 + i];
                s.word = bytes::le32(p + 8);
                s.halfA = static_cast<std::uint16_t>(bytes::be16(p + 12));
                for (int i = 0; i < 3; ++i) s.bytes3[i] = p[15 + i];
                s.halfB = static_cast<std::uint16_t>(bytes::be16(p + 18));
                s.halfC = static_cast<std::uint16_t>(bytes::be16(p + 20));
                s.halfD = static_cast<std::uint16_t>(bytes::be16(p + 22));
                s.halfE = static_cast<std::uint16_t>(bytes::be16(p + 24));
                s.signedHalf = static_cast<std::int16_t>(bytes::signed16(bytes::be16(p + 26)));
                s.lastByte = p[28];
                s.status204ValidUntil = gAdsbStatus204.validUntil.load(kRelaxed);
                gAdsbVendorStatus.publish(s);
            }
            break;
        case 101: {
            AdsbDeviceStatus s;
            s.validUntil = now + kStatusValidMs;
            s.byte1 = p[1];
            s.byte2 = p[2];
            s.gpsFix = p[3];
            s.value24 = bytes::le24(p + 4);
            for (int i = 0; i < 5; ++i) s.bytes5[i] = p[7 + i];
            s.half = static_cast<std::uint16_t>(bytes::le16(p + 12));
            s.word = bytes::le32(p + 16);
            s.lastByte = p[20];
            // 0 means never set for valid-until stamps, so a stamp that wraps to 0 is moved to 1.
            if (s.validUntil == 0) s.validUntil = 1;
            gAdsbDeviceStatus.publish(s);
            break;
        }
        case 106:
            raw1090Count.fetch_add(1, kRelaxed);
            reportCount.fetch_add(1, kRelaxed);
            // Counted as a report before decoding, and the traffic change is flagged whether or
            // not the decoder placed a target.
            decode1090Frame(*this, p + 1, length - 1);
            gAdsbTrafficChanged.store(1, kRelaxed);
            break;
        case 204: {
            gAdsbStatus204.status.store(p[1], kRelaxed);
            const host::Tick until = now + kStatusValidMs;
            gAdsbStatus204.validUntil.store(until == 0 ? 1 : until, kRelaxed);
            break;
        }
        default: break;
        }
    } catch (const bit_stream_eof&) {
        // The rest of the message is dropped; the fields decoded before stay.
    }
}

void ADSB::heartbeat(const std::uint8_t* p)
{
    const host::Tick now = host::tick();
    // 0 would read as never heard, so a tick of 0 is stored as 1.
    lastHeartbeat.store(now == 0 ? 1 : now, kRelaxed);
    heartbeatCount.fetch_add(1, kRelaxed);
    heartbeatStatus.store(std::uint32_t{p[1]} | (std::uint32_t{p[2]} << 8), kRelaxed);
    const bool utcOk = (p[2] & 0x01) != 0;
    const bool gpsValid = (p[1] & 0x80) != 0;
    std::int32_t time = -1;
    // The device's own time is used when its UTC flag is set and either its GPS flag is set or no
    // status 204 is current. Otherwise the local UTC clock's time of day is used, and the time
    // stays -1 if that clock has no time.
    if (utcOk && (gpsValid || !current(now, gAdsbStatus204.validUntil.load(kRelaxed)))) {
        // Bit 7 of p[2] is bit 16 of the seconds count: 10800 with that bit set gives 76336.
        time = static_cast<std::int32_t>(bytes::le16(p + 3) + ((p[2] & 0x80) ? 65536u : 0u));
    } else {
        std::uint32_t seconds = 0;
        if (gUtcClock.now(seconds)) {
            CalendarTime c;
            secondsToCalendar(seconds, c);
            time = c.hours * 3600 + c.minutes * 60 + c.seconds;
        }
    }
    heartbeatTime.store(time, kRelaxed);
    // The top 5 bits of p[5] count uplinks (0–31). Its low 2 bits and p[6] form a 10-bit report
    // count (0–1023): p[5] = 0x1A gives 3 uplinks and 512 + p[6] reports.
    const std::uint32_t uplinks = p[5] >> 3;
    const std::uint32_t reports = (std::uint32_t{p[5] & 3u} << 8) | p[6];
    uplinksLastSecond.store(uplinks, kRelaxed);
    reportsLastSecond.store(reports, kRelaxed);
    uplinkTotal.fetch_add(uplinks, kRelaxed);
    reportTotal.fetch_add(reports, kRelaxed);
    if (gAdsbTrafficChanged.exchange(0, kRelaxed)) markTrafficDirty();
}

void ADSB::trafficReport(const std::uint8_t* p)
{
    reportCount.fetch_add(1, kRelaxed);
    trafficReportCount.fetch_add(1, kRelaxed);
    std::uint8_t body[kTrafficReportSize];
    // The body is copied so that its first byte can be masked without changing the caller's frame.
    for (std::size_t i = 0; i < kTrafficReportSize; ++i) body[i] = p[1 + i];
    std::lock_guard lock(dataMutex);
    TrafficTarget* t = findOrCreateTarget(decodeTrafficAddress(body), ownship);
    if (!t) return;
    const host::Tick heard = lastHeartbeat.load(kRelaxed);
    const host::Tick until204 = gAdsbStatus204.validUntil.load(kRelaxed);
    // The upper nibble of the first byte is cleared only when a heartbeat has been heard and
    // status 204 was still current at that heartbeat.
    if (heard != 0 && current(heard, until204)) body[0] &= 0x0F;
    decodeTrafficReport(body, t->report);
    updateGhostScore(*t);
    resortTarget(*t, ownship);
    gAdsbTrafficChanged.store(1, kRelaxed);
}

void ADSB::uatReport(const std::uint8_t* p, std::size_t length, bool isLong)
{
    if (isLong) longReportCount.fetch_add(1, kRelaxed);
    else basicReportCount.fetch_add(1, kRelaxed);
    // The bit reader starts 4 bytes in, and the first 4 bytes are not decoded here.
    BitReader bits = BitReader::ofBytes(p + 4, length - 4);
    std::uint32_t key = 0;
    const std::uint32_t payloadType = decodeUatHeaderAddress(bits, key);
    // A basic message must carry payload type 0 and a long one type 1. Others are counted as basic
    // or long but not as reports.
    if (payloadType != (isLong ? 1u : 0u)) return;
    reportCount.fetch_add(1, kRelaxed);
    std::lock_guard lock(dataMutex);
    TrafficTarget* t = findOrCreateTarget(key, ownship);
    if (!t) return;
    try {
        // The altitude type from the state vector steers how the auxiliary state is decoded.
        const std::uint32_t altitudeType = decodeUatStateVector(bits, *t);
        if (isLong) {
            decodeUatModeStatus(bits, *t);
            decodeUatAuxState(bits, *t, altitudeType);
        }
    } catch (const bit_stream_eof&) {
        // Keep what was decoded; the target is placed as far as it got.
    }
    updateGhostScore(*t);
    resortTarget(*t, ownship);
    gAdsbTrafficChanged.store(1, kRelaxed);
}

// ---- ownship as a GPS --------------------------------------------------------------------

void ADSB::publishOwnshipGps()
{
    const int assignment = gAdsbGpsAssignment.load(kRelaxed);
    // Only assignments 1 and 2 map to a GPS side, and any other value publishes nothing.
    if (assignment != 1 && assignment != 2) return;
    const int type = gAdsbGpsType.load(kRelaxed);
    const host::Tick now = host::tick();
    TrafficReport own;
    copyOwnship(own);
    const AdsbDeviceStatus device = gAdsbDeviceStatus.snapshot();
    const bool deviceCurrent = current(now, device.validUntil);
    const bool noFix = device.gpsFix == 0 || device.gpsFix == '0';

    // Needs the heartbeat's position flag, a position other than exactly 0,0 and a nonzero nic.
    bool positionValid = (heartbeatStatus.load(kRelaxed) & 0x80) != 0 && !(own.latitude == 0 && own.longitude == 0) &&
                         own.nic != 0;
    // Type 0 drops the position only when current device status reports no fix. Type 2 requires
    // current status that has a fix. Other types skip the device check.
    if (type == 0) positionValid = positionValid && !(deviceCurrent && noFix);
    else if (type == 2) positionValid = positionValid && deviceCurrent && !noFix;

    AdsbGpsRecord& g = gAdsbGpsRecord;
    const float lat = static_cast<float>(own.latitudeDeg());
    const float lon = static_cast<float>(own.longitudeDeg());
    if (positionValid) {
        g.nav.latitude = lat;
        g.nav.longitude = lon;
    }
    const bool xgps = type == 3;
    const bool speedValid = xgps ? positionValid : positionValid && own.speed != kTrafficNoSpeed;
    const std::uint32_t trackType = own.misc & kTrafficTrackTypeMask;
    const bool trackValid = speedValid && (trackType == 1 || (xgps && trackType == 3));

    if (speedValid) {
        if (xgps) {
            // A first publish, or one less than 100 ms after the last, is treated as 1000 ms
            // apart.
            std::uint32_t elapsed = host::ageMs(now, g.lastPublishTick);
            if (g.lastPublishTick == 0 || elapsed < 100) elapsed = 1000;
            if (g.previousValid) {
                const double nm = computeGreatCircle(g.previousLat, g.previousLon, lat, lon, nullptr);
                // Converts distance to speed by dividing by hours: 0.05 over 1000 ms is 0.05 /
                // (1/3600) = 180. Each accepted speed is averaged with the last result.
                const float speed = static_cast<float>(nm / (elapsed / 3600000.0));
                if (speed < kMaxXgpsSpeed) {
                    g.averagedSpeed = (g.lastComputedSpeed + speed) / 2.0f;
                    g.lastComputedSpeed = g.averagedSpeed;
                }
                g.nav.groundSpeed = g.averagedSpeed;
            } else {
                g.nav.groundSpeed = 0.0f;
            }
        } else {
            g.nav.groundSpeed = static_cast<float>(own.speed);
        }
    }
    // Scales the 0–255 track to degrees with rounding.
    const float track = static_cast<float>((own.track * 360 + 128) / 256);
    if (g.nav.groundSpeed >= 10.0f && positionValid && g.previousValid) {
        const double angle = computeInitialCourse(g.previousLat, g.previousLon, lat, lon);
        // Turns the angle into degrees as 450 minus it, folded into 0–360. An angle of pi/2 gives
        // 360, which folds to 0.
        double course = std::fmod(450.0 - angle * 180.0 / kPi, 360.0);
        if (course < 0) course += 360.0;
        // The course from successive positions wins when the reported track is invalid or agrees
        // within one step. Otherwise the reported track is used.
        if (!trackValid || angleDiff(track, course) < kTrackStep) g.nav.track = static_cast<float>(course);
        else g.nav.track = track;
    } else if (trackValid) {
        // When moving slowly, the reported track replaces the held one only if it differs by at
        // least one step, so single-step jitter is ignored.
        if (angleDiff(track, g.nav.track) >= kTrackStep) g.nav.track = track;
    }
    g.lastTrack = g.nav.track;
    // The position is saved even when invalid, and the next publish uses it only if previousValid
    // is true.
    g.previousValid = positionValid;
    g.previousLat = lat;
    g.previousLon = lon;
    g.lastPublishTick = now;
    g.nav.valid = positionValid && speedValid && trackValid;
    g.nav.tick = now;
    g.fix.fixQuality = 1;
    g.fix.antennaAltitudePresent = own.hasAltitude() ? 1 : 0;
    g.fix.antennaAltitude = own.hasAltitude() ? static_cast<float>(own.altitude) : 0.0f;
    g.fix.altitudeUnit = 'F';
    g.fix.tick = now;

    const int side = assignment == 1 ? 0 : 1;
    GpsNavRecord& nav = side == 0 ? gGps1Nav : gGps2Nav;
    GpsFixRecord& fix = side == 0 ? gGps1Fix : gGps2Fix;
    GpsWaypoint& waypoint = side == 0 ? gGps1Waypoint : gGps2Waypoint;
    std::mutex& recordMutex = side == 0 ? gGps1RecordMutex : gGps2RecordMutex;
    GpsReceiver* receiver = gGpsReceivers[side];
    // Magnetic variation is added only for a valid fix on a side that has a receiver.
    if (g.nav.valid && receiver) receiver->computeMagneticVariation(g.nav, g.fix);
    {
        // The shared side records are replaced under their mutex, and publishing reads them after
        // the lock is released.
        std::lock_guard lock(recordMutex);
        nav = g.nav;
        fix = g.fix;
    }
    publishGpsNav(&nav, &waypoint, 1);
    publishGpsFix(&nav, &fix);
    updateWindFromGps(&nav);
    // A side with a receiver asks it whether it feeds the selection. Otherwise the selected record
    // pointer is compared with this side's record.
    if (receiver ? receiver->feedsSelection() : gSelectedGpsRecord.load(kRelaxed) == &nav) {
        if (AutopilotGpsWriter* writer = gAutopilotGpsWriter.load(kAcquire)) writer->buildRmc();
        if (DULink* link = gDULink.load(kAcquire)) link->markGpsDirty(1);
    }
}

// ---- store operations of the receiver ----------------------------------------------------

void ADSB::copyOwnship(TrafficReport& out) const
{
    std::lock_guard lock(dataMutex);
    out = ownship;
}

void ADSB::snapshotTraffic(TrafficSnapshot& out, std::size_t max) const
{
    // dataMutex is taken before the traffic list's mutex.
    std::lock_guard data(dataMutex);
    TrafficList& list = gTrafficList;
    std::lock_guard store(list.mutex);
    const host::Tick now = host::tick();
    // Walks from nearest to farthest, adding to whatever out already holds. A max of 0 means no
    // limit, and expired targets or those with a score of 10 or more are skipped.
    for (TrafficTarget* t = list.nearest; t; t = t->farther) {
        if (max != 0 && out.count >= max) break;
        if (!host::isAhead(now, t->report.validUntil) || t->report.score >= 10) continue;
        out.append(t->report);
    }
}

bool ADSB::remoteHeld() const
{
    // Remote reports are ignored while a port is attached and a good local frame arrived within
    // the hold time.
    return hasInputPort() && host::isAhead(host::tick(), remoteDataHold.load(kRelaxed));
}

void ADSB::applyRemoteOwnship(const std::uint8_t* report)
{
    if (!report || remoteHeld()) return;
    std::lock_guard lock(dataMutex);
    ownship.validUntil = host::tick() + kTrafficValidMs;
    decodeTrafficReport(report, ownship);
}

void ADSB::applyRemoteTraffic(const std::uint8_t* report)
{
    if (!report || remoteHeld()) return;
    std::lock_guard lock(dataMutex);
    TrafficTarget* t = findOrCreateTarget(decodeTrafficAddress(report), ownship);
    if (!t) return;
    decodeTrafficReport(report, t->report);
    resortTarget(*t, ownship);
}


void Gdl90Framer::overflow()
{
    gGdl90FramingErrors.fetch_add(1, std::memory_order_relaxed);
    // The partial frame is dropped, and the framer hunts for the next frame start.
    length_ = 0;
    state_ = State::Hunt;
}
