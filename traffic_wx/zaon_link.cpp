/*
 * Receives the Zaon detector's serial stream, finds its frames and publishes their three targets
 * in a table guarded by a sequence number. The reader thread started by attachReader runs
 * readLoop, which appends each read to buffer_, records it for the demo when recording is on, and
 * calls scanNew; receive feeds the same search directly. scanNew decodes bytes in place, tests
 * each 21-byte window against the byte after it, and passes good windows to decodeFrame.
 * decodeFrame writes gZaonTargets while gZaonTargetsSequence is odd, and copyZaonTargets, the
 * matching reader, retries until the sequence is even and unchanged around its copy.
 */
#include "traffic_wx/zaon_link.h"

#include "base/serial_port.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"

#include <cstring>

ZaonLink* gZaonLink = nullptr;
RelativeTarget gZaonTargets[kZaonTargetSlots];
std::atomic<std::uint32_t> gZaonTargetsSequence{0};
std::atomic<host::Tick> gZaonLastFrameTick{0};
std::atomic<std::uint32_t> gZaonChecksumErrors{0};

namespace {

constexpr const char* kZaonReaderName = "Zaon";
constexpr int kZaonRegionFirst = 36140;
constexpr int kZaonRegionLast = 36159;
constexpr std::uint8_t kZaonMask = 0x76;

// The line coding is its own inverse: 0x00 and 0x76 travel as they are, every other byte XORed.
inline std::uint8_t zaonCode(std::uint8_t b)
{
    return b == 0x00 || b == kZaonMask ? b : static_cast<std::uint8_t>(b ^ kZaonMask);
}

}  // namespace

// ---- table -------------------------------------------------------------------------------

void copyZaonTargets(RelativeTarget (&out)[kZaonTargetSlots], ZaonTableCopy* extra)
{
    for (;;) {
        // An odd value means decodeFrame is between its two stores, so the copy would mix frames;
        // the loop yields and waits for an even value.
        const std::uint32_t before = gZaonTargetsSequence.load(kAcquire);
        if (before & 1) {
            host::sleep(0);
            continue;
        }
        for (int i = 0; i < kZaonTargetSlots; ++i) {
            const RelativeTarget& t = gZaonTargets[i];
            RelativeTarget& o = out[i];
            o.rangeValid.store(t.rangeValid.load(kRelaxed), kRelaxed);
            o.altitudeValid.store(t.altitudeValid.load(kRelaxed), kRelaxed);
            o.bearingValid.store(t.bearingValid.load(kRelaxed), kRelaxed);
            o.directionKnown.store(t.directionKnown.load(kRelaxed), kRelaxed);
            o.range.store(t.range.load(kRelaxed), kRelaxed);
            o.rawRange.store(t.rawRange.load(kRelaxed), kRelaxed);
            o.relativeAltitude.store(t.relativeAltitude.load(kRelaxed), kRelaxed);
            o.bearing.store(t.bearing.load(kRelaxed), kRelaxed);
            o.rawBearing.store(t.rawBearing.load(kRelaxed), kRelaxed);
            o.threatLevel.store(t.threatLevel.load(kRelaxed), kRelaxed);
            o.status2.store(t.status2.load(kRelaxed), kRelaxed);
            o.verticalTrend.store(t.verticalTrend.load(kRelaxed), kRelaxed);
            o.changeBearing.store(t.changeBearing.load(kRelaxed), kRelaxed);
            o.changeRange.store(t.changeRange.load(kRelaxed), kRelaxed);
            o.changeAltitude.store(t.changeAltitude.load(kRelaxed), kRelaxed);
            o.changeTick.store(t.changeTick.load(kRelaxed), kRelaxed);
            o.altitude.store(t.altitude.load(kRelaxed), kRelaxed);
            o.updateTick.store(t.updateTick.load(kRelaxed), kRelaxed);
        }
        // The header value and status bytes are read inside the same sequence check, so they
        // belong to the same frame as the targets.
        if (extra) {
            if (ZaonLink* link = gZaonLink) {
                extra->headerValue = link->headerValue();
                for (int i = 0; i < kZaonStatusBytes; ++i) extra->status[i] = link->statusByte(i);
            } else {
                *extra = ZaonTableCopy{};
            }
        }
        // The acquire fence orders the relaxed copies before the second sequence load; if the
        // value still equals `before`, no frame was published during the copy.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (gZaonTargetsSequence.load(kRelaxed) == before) return;
    }
}

// ---- link --------------------------------------------------------------------------------

ZaonLink::ZaonLink()
{
    // The table is global, so each new link starts from cleared entries rather than the previous
    // link's targets.
    for (RelativeTarget& t : gZaonTargets) t.clear();
}

ZaonLink::~ZaonLink()
{
    detachReader();
    detachWriter();
}

void ZaonLink::attachReader(SerialPort* port)
{
    serial_.attachReader(port, kDataTimeoutMs, kZaonReaderName, [this] { run(); });
}

void ZaonLink::detachReader() { serial_.detachReader(); }

void ZaonLink::attachWriter(SerialPort* port) { serial_.attachWriter(port); }

void ZaonLink::detachWriter() { serial_.detachWriter(); }

void ZaonLink::run()
{
    WatchdogClient client(kZaonReaderName, host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    if (!serial_.running()) return;
    runGuardedRegion(kZaonRegionFirst, kZaonRegionLast, [&] { readLoop(client); });
}

void ZaonLink::readLoop(WatchdogClient& client)
{
    SerialPort* port = serial_.readPort();
    resetSearch();
    while (port && serial_.running()) {
        client.kick(kWatchdogMs, 0);
        std::uint32_t count = 0;
        const std::uint32_t room = static_cast<std::uint32_t>(kBufferSize - held_);
        // A failed read ends the thread; the targets stay and age out at their readers.
        if (!port->read(buffer_ + held_, room, count)) break;
        // This clamp stops a read that reports more bytes than were asked for from pushing held_
        // past kBufferSize.
        if (count > room) count = room;
        if (count == 0) continue;
        // Recording happens before scanNew because scanNew decodes the bytes in place; the demo
        // therefore gets the bytes exactly as received.
        if (gDemoRecording.load(kRelaxed)) {
            if (DemoRecorder* recorder = gDemoRecorder) recorder->record(kDemoChannel, buffer_ + held_, count);
        }
        held_ += count;
        scanNew(port);
    }
}

void ZaonLink::resetSearch()
{
    held_ = windowStart_ = scan_ = 0;
    sum_ = 0;
}

void ZaonLink::receive(const std::uint8_t* bytes, std::size_t count, SerialPort* port)
{
    while (count > 0) {
        const std::size_t room = kBufferSize - held_;
        const std::size_t n = count < room ? count : room;
        std::memcpy(buffer_ + held_, bytes, n);
        held_ += n;
        bytes += n;
        count -= n;
        scanNew(port);
    }
}

void ZaonLink::scanNew(SerialPort* port)
{
    // sum_ is the 8-bit sum of the window's bytes as received. Each byte is added once and then
    // replaced by its decoded value, so scan_ also marks how far decoding has gone.
    while (scan_ < held_) {
        const std::uint8_t received = buffer_[scan_];
        if (scan_ < windowStart_ + kZaonDataBytes) {
            sum_ = static_cast<std::uint8_t>(sum_ + received);
            buffer_[scan_++] = zaonCode(received);
            continue;
        }
        // The byte after 21 data bytes: the check byte, compared as received.
        if (received == sum_) {
            if (port) port->lastDataTick.store(host::tick(), kRelaxed);
            std::uint8_t data[kZaonDataBytes];
            std::memcpy(data, buffer_ + windowStart_, kZaonDataBytes);
            decodeFrame(data);
            windowStart_ = ++scan_;
            sum_ = 0;
            continue;
        }
        gZaonChecksumErrors.fetch_add(1, kRelaxed);
        // Slide by one: the first byte leaves the window as it was received, and the candidate
        // becomes the window's last data byte.
        const std::uint8_t first = zaonCode(buffer_[windowStart_]);
        buffer_[windowStart_++] = first;
        sum_ = static_cast<std::uint8_t>(sum_ - first + received);
        buffer_[scan_++] = zaonCode(received);
    }
    // Every held byte ended up in frames, so the search starts again from an empty buffer.
    if (windowStart_ == held_) {
        resetSearch();
    } else if (held_ - windowStart_ < kZaonFrameBytes && windowStart_ > 0) {
        std::memmove(buffer_, buffer_ + windowStart_, held_ - windowStart_);
        held_ -= windowStart_;
        scan_ -= windowStart_;
        windowStart_ = 0;
    }
}

void ZaonLink::decodeFrame(const std::uint8_t (&data)[kZaonDataBytes])
{
    // A stamp of 0 means "not reported": a frame at tick 0 counts as tick 1.
    host::Tick now = host::tick();
    if (now == 0) now = 1;
    // This is the writer side of the sequence. Making the value odd, followed by a release fence,
    // ensures that a reader who sees any of the new stores also sees the odd value.
    const std::uint32_t seq = gZaonTargetsSequence.load(kRelaxed);
    gZaonTargetsSequence.store(seq + 1, kRelaxed);
    std::atomic_thread_fence(std::memory_order_release);
    // Frame layout: byte 0 is the signed header in hundreds; bytes 1+4k..4+4k are target k's
    // range, altitude, magnitude and bearing; byte 13 holds the above bits, byte 14 the alert
    // bits, and bytes 15..20 the status.
    headerValue_.store(static_cast<std::int8_t>(data[0]) * 100, kRelaxed);
    const std::uint8_t above = data[13];
    const std::uint8_t alerts = data[14];
    for (int k = 0; k < kZaonTargetSlots; ++k) {
        RelativeTarget& t = gZaonTargets[k];
        const std::uint8_t* d = data + 1 + 4 * k;
        t.rawRange.store(d[0], kRelaxed);
        t.range.store(static_cast<float>(d[0]) * 0.1f, kRelaxed);
        t.altitude.store(static_cast<std::int8_t>(d[1]) * 100, kRelaxed);
        // A magnitude byte of 0 marks the target as absent from this frame. A byte of 255 keeps
        // the target's stamp but gives a relative altitude of 0. For example, 12 gives 1200 ft,
        // made negative when bit k of byte 13 is clear.
        t.updateTick.store(d[2] != 0 ? now : 0, kRelaxed);
        const std::int32_t magnitude = d[2] == 255 ? 0 : d[2] * 100;
        t.rawBearing.store(d[3], kRelaxed);
        t.bearing.store(static_cast<float>(d[3]) * 10.0f, kRelaxed);
        t.rangeValid.store(1, kRelaxed);
        t.bearingValid.store(1, kRelaxed);
        t.altitudeValid.store(1, kRelaxed);
        t.relativeAltitude.store((above >> k) & 1 ? magnitude : -magnitude, kRelaxed);
        // Bit 2k takes precedence over bit 2k+1. For example, with alerts 0x08 and k = 1, bit 2 is
        // clear and bit 3 is set, so the level is 2.
        const unsigned level = (alerts >> (2 * k)) & 1 ? 1u : (alerts >> (2 * k + 1)) & 1 ? 2u : 0u;
        t.threatLevel.store(level, kRelaxed);
    }
    for (int i = 0; i < kZaonStatusBytes; ++i) status_[i].store(data[15 + i], kRelaxed);
    // Storing the even value with release publishes all of the entries and status bytes together.
    gZaonTargetsSequence.store(seq + 2, kRelease);
    gZaonLastFrameTick.store(now, kRelease);
    if (DULink* link = gDULink.load(kAcquire)) link->markZaonTrafficDirty();
}
