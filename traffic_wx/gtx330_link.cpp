// unity: alone (its file-local names clash with its neighbours')
#include "traffic_wx/gtx330_link.h"

#include "base/serial_port.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "traffic_wx/byte_order.h"

Gtx330Link* gGtx330Link = nullptr;

RelativeTarget gGtx330Targets[kGtx330TargetSlots];
// Odd while publish is rewriting gGtx330Targets, even otherwise; copyGtx330Targets compares it
// before and after its copy.
std::atomic<std::uint32_t> gGtx330TargetsSequence{0};
std::atomic<std::uint8_t> gGtx330TargetCount{0};
std::atomic<int> gGtx330Standby{0};
std::atomic<int> gGtx330ShowAge{0};
std::atomic<int> gGtx330Operating{0};
std::atomic<std::uint8_t> gGtx330DataAge{0};
std::atomic<host::Tick> gGtx330LastMessageTick{0};
std::atomic<std::uint32_t> gGtx330BadChecksums{0};

namespace {

constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kEtx = 0x03;
// Only frames with this id are parsed into records; any other id is only checksummed.
constexpr std::uint8_t kTrafficId = 140;
constexpr const char* kReaderName = "GTX330";
constexpr int kReaderRegionFirst = 36120;
constexpr int kReaderRegionLast = 36139;
constexpr std::size_t kHeaderBytes = 8;  // unused, status, age, count, four unused

}  // namespace

// ---- parser ------------------------------------------------------------------------------

void Gtx330Parser::reset()
{
    afterDle_ = false;
    state_ = 0;
    sum_ = 0;
    position_ = 0;
}

// Handles the framing. A lone DLE arms afterDle_, and the byte after it decides the case: an
// escaped DLE (data), ETX (end of frame), or the start of a frame with that byte as id. Bytes seen
// while idle (state 0) are dropped, so data after a rejected header is ignored until the next DLE
// and id.
bool Gtx330Parser::byte(std::uint8_t b)
{
    if (!afterDle_) {
        if (b == kDle) {
            afterDle_ = true;
            return false;
        }
        if (state_ != 0) data(b);
        return false;
    }
    afterDle_ = false;
    if (b == kEtx) {
        // A frame is good only if the parser reached state 2 and the 8-bit sum of id, data and
        // checksum byte wraps to 0. A stray DLE ETX while idle, or a frame ended early, is counted
        // as a bad checksum.
        const bool good = state_ == 2 && sum_ == 0;
        if (!good) gGtx330BadChecksums.fetch_add(1, kRelaxed);
        state_ = 0;
        return good;
    }
    if (b == kDle) {
        if (state_ != 0) data(b);
        return false;
    }
    // A new frame; one cut short before it is dropped without counting.
    sum_ = b;
    state_ = 1;
    position_ = 0;
    message_.id = b;
    message_.count = 0;
    // Non-traffic frames go straight to state 2: their data is only summed, and the sink sees just
    // the id.
    if (b != kTrafficId) state_ = 2;
    return false;
}

void Gtx330Parser::data(std::uint8_t b)
{
    // The sum runs in states 1 and 2 alike, so the checksum byte after the last record is added
    // too.
    sum_ = static_cast<std::uint8_t>(sum_ + b);
    if (state_ != 1) return;
    const std::size_t at = position_++;
    if (at < kHeaderBytes) {
        if (at == 1) message_.status = b;
        else if (at == 2) message_.age = b;
        else if (at == 3) {
            // A count above kGtx330MaxTargets abandons the frame (state 0), so records always fit
            // the 32-entry array.
            if (b > kGtx330MaxTargets) {
                state_ = 0;
                return;
            }
            message_.count = b;
        }
        // With no targets, the header's last byte completes the message, and the next data byte is
        // the checksum.
        if (at == kHeaderBytes - 1 && message_.count == 0) state_ = 2;
        return;
    }
    const std::size_t offset = at - kHeaderBytes;
    // Records are 8 bytes each: three raw bytes, distance, then bearing and altitude as
    // little-endian 16-bit values. Example: count 2 fills index 0 at offset 7 and index 1 at
    // offset 15, where state 2 is reached.
    const std::size_t index = offset / 8;
    recordBytes_[offset % 8] = b;
    if (offset % 8 == 7) {
        Record& r = message_.records[index];
        r.bytes[0] = recordBytes_[0];
        r.bytes[1] = recordBytes_[1];
        r.bytes[2] = recordBytes_[2];
        r.rawDistance = recordBytes_[3];
        r.rawBearing = static_cast<std::uint16_t>(bytes::le16(recordBytes_ + 4));
        r.rawAltitude = static_cast<std::int16_t>(bytes::signed16(bytes::le16(recordBytes_ + 6)));
        if (index + 1 >= message_.count) state_ = 2;
    }
}

// ---- table -------------------------------------------------------------------------------

void copyGtx330Targets(Gtx330TargetValues (&out)[kGtx330TargetSlots])
{
    for (;;) {
        const std::uint32_t before = gGtx330TargetsSequence.load(kAcquire);
        // An odd sequence means publish is mid-write, so the reader yields and tries again rather
        // than copy a half table.
        if (before & 1) {
            host::sleep(0);
            continue;
        }
        for (int i = 0; i < kGtx330TargetSlots; ++i) {
            const RelativeTarget& t = gGtx330Targets[i];
            Gtx330TargetValues& v = out[i];
            v.valid = t.rangeValid.load(kRelaxed);
            v.altitudeValid = t.altitudeValid.load(kRelaxed);
            v.usable = t.bearingValid.load(kRelaxed);
            v.secondFlag = t.directionKnown.load(kRelaxed);
            v.distance = t.range.load(kRelaxed);
            v.rawDistance = t.rawRange.load(kRelaxed);
            v.relativeAltitude = t.relativeAltitude.load(kRelaxed);
            v.bearing = t.bearing.load(kRelaxed);
            v.rawBearing = t.rawBearing.load(kRelaxed);
            v.byte0 = t.threatLevel.load(kRelaxed);
            v.byte1 = t.status2.load(kRelaxed);
            v.byte2 = t.verticalTrend.load(kRelaxed);
            v.receivedTick = t.updateTick.load(kRelaxed);
        }
        // The acquire fence orders the relaxed entry loads before the second sequence load. A
        // changed sequence therefore means a publish overlapped the copy, and the loop starts
        // over.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (gGtx330TargetsSequence.load(kRelaxed) == before) return;
    }
}

// ---- link --------------------------------------------------------------------------------

Gtx330Link::Gtx330Link()
{
    for (RelativeTarget& t : gGtx330Targets) t.clear();
}

Gtx330Link::~Gtx330Link()
{
    detachReader();
    detachWriter();
}

void Gtx330Link::attachReader(SerialPort* port)
{
    // The binding starts the reader thread with run as its body, passing kDataTimeoutMs as the
    // data timeout.
    serial_.attachReader(port, kDataTimeoutMs, kReaderName, [this] { run(); });
}

void Gtx330Link::detachReader() { serial_.detachReader(); }

void Gtx330Link::attachWriter(SerialPort* port) { serial_.attachWriter(port); }

void Gtx330Link::detachWriter() { serial_.detachWriter(); }

void Gtx330Link::run()
{
    WatchdogClient client(kReaderName, host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    // The watchdog client is registered before this check, so it exists even when the binding has
    // already stopped.
    if (!serial_.running()) return;
    runGuardedRegion(kReaderRegionFirst, kReaderRegionLast, [&] { readLoop(client); });
}

void Gtx330Link::readLoop(WatchdogClient& client)
{
    SerialPort* port = serial_.readPort();
    parser_.reset();
    std::uint8_t block[kReadMax];
    while (port && serial_.running()) {
        client.kick(15000, 0);
        std::uint32_t count = 0;
        // A failed read ends the thread; the router's next binding starts a new one.
        if (!port->read(block, sizeof block, count)) break;
        // A reported count larger than the buffer is clamped, so recording and parsing never read
        // past block.
        if (count > sizeof block) count = sizeof block;
        // Raw bytes go to the demo recorder before parsing, so a recording holds exactly what
        // arrived, good frames or not.
        if (count > 0 && gDemoRecording.load(kRelaxed)) {
            if (DemoRecorder* recorder = gDemoRecorder) recorder->record(kDemoChannel, block, count);
        }
        receive(block, count, port);
    }
}

void Gtx330Link::receive(const std::uint8_t* bytes, std::size_t count, SerialPort* port)
{
    parser_.feed(bytes, count, [&](const Gtx330Parser::Message& m) {
        const host::Tick now = host::tick();
        // Only good frames, of any id, refresh the port's last-data tick; malformed bytes do not.
        if (port) port->lastDataTick.store(now, kRelaxed);
        if (m.id == kTrafficId) publish(m, now);
    });
}

void Gtx330Link::publish(const Gtx330Parser::Message& m, host::Tick now)
{
    const std::uint32_t seq = gGtx330TargetsSequence.load(kRelaxed);
    gGtx330TargetsSequence.store(seq + 1, kRelaxed);
    // The release fence after the odd store keeps the entry stores below from being seen before
    // the sequence turns odd.
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < kGtx330TargetSlots; ++i) {
        RelativeTarget& t = gGtx330Targets[i];
        if (i >= m.count) {
            // Slots past the message's count keep their old values and only lose their tick;
            // receivedTick 0 tells readers the slot was not filled.
            t.updateTick.store(0, kRelaxed);
            continue;
        }
        const Gtx330Parser::Record& r = m.records[i];
        t.rangeValid.store(1, kRelaxed);
        t.altitudeValid.store(r.rawAltitude == kGtx330NoAltitude ? 0 : 1, kRelaxed);
        t.bearingValid.store(1, kRelaxed);
        t.directionKnown.store(1, kRelaxed);
        // rawDistance counts eighths, so 40 becomes 5.0. The altitude below is in hundreds of
        // feet, so 12 becomes 1200.
        t.range.store(static_cast<float>(r.rawDistance) * 0.125f, kRelaxed);
        t.rawRange.store(r.rawDistance, kRelaxed);
        t.relativeAltitude.store(static_cast<std::int32_t>(r.rawAltitude) * 100, kRelaxed);
        t.bearing.store(static_cast<float>(r.rawBearing), kRelaxed);
        t.rawBearing.store(r.rawBearing, kRelaxed);
        t.threatLevel.store(r.bytes[0], kRelaxed);
        t.status2.store(r.bytes[1], kRelaxed);
        t.verticalTrend.store(r.bytes[2], kRelaxed);
        // A tick of 0 is reserved for unfilled slots, so a real tick of 0 is stored as 1.
        t.updateTick.store(now == 0 ? 1 : now, kRelaxed);
    }
    // Making the sequence even again lets copyGtx330Targets accept the table. The status words
    // that follow are outside this sequence.
    gGtx330TargetsSequence.store(seq + 2, kRelease);
    gGtx330TargetCount.store(m.count, kRelaxed);
    gGtx330Standby.store(m.status == 0 ? 1 : 0, kRelaxed);
    gGtx330ShowAge.store(m.status == 3 ? 1 : 0, kRelaxed);
    gGtx330Operating.store(m.status == 4 ? 1 : 0, kRelaxed);
    gGtx330DataAge.store(m.age, kRelaxed);
    // Stored last with release, after the table and status words.
    gGtx330LastMessageTick.store(now, kRelease);
    // The display link, if one is registered, is told that the traffic changed.
    if (DULink* link = gDULink.load(kAcquire)) link->markGtx330TrafficDirty();
}
