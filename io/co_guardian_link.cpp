/*
 * Binds a serial input port to a reader thread and an output port to a writer thread. The reader
 * feeds bytes through parser_ and stores each decoded sentence into the public atomics. The writer
 * sends the reset command each time resetEvent wakes it. Each attach detaches first, starts port
 * I/O, publishes the port and running flag, then starts the thread, undoing all three if the start
 * fails. Each detach clears the flag, unblocks and joins the thread, then stops the port. Both
 * threads run inside guarded regions, and freshness is judged by comparing the stored ticks with
 * now.
 */
#include "io/co_guardian_link.h"

#include "base/serial_port.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"

// Null until something assigns it.
CoGuardianLink* gCoGuardianLink = nullptr;

namespace {

constexpr const char* kReaderName = "COGuardian";
constexpr const char* kWriterName = "COGuardian::writer";
// The guarded regions of the reader and writer threads, as their fault records name them.
constexpr int kReaderRegionFirst = 32210;
constexpr int kReaderRegionLast = 32229;
constexpr int kCoWriterRegionFirst = 32230;
constexpr int kCoWriterRegionLast = 32239;

// Keeps the bit pattern of a signed parser field, so -1 becomes 0xFFFFFFFF.
std::uint32_t u32(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// A tick stamp of 0 means never received.
bool freshFor(host::Tick now, host::Tick stamp, std::uint32_t ms) { return stamp != 0 && host::isWithin(now, stamp, ms); }
// "While the tick count is below validUntil", wrap-safe.
bool before(host::Tick now, host::Tick validUntil) { return validUntil != 0 && host::isAhead(now, validUntil); }

// Does nothing while no DULink is published.
void markDirty()
{
    if (DULink* link = gDULink.load(kAcquire)) link->markCoGuardianDirty(0);
}

}  // namespace

CoGuardianLink::CoGuardianLink() = default;

// Both threads call members through this, so they are joined before any member is destroyed.
CoGuardianLink::~CoGuardianLink()
{
    detachReader();
    detachWriter();
}

// ---- router side -------------------------------------------------------------------------

void CoGuardianLink::attachReader(SerialPort* port)
{
    detachReader();
    if (!port || !port->startInput()) return;
    // Clears any partial sentence left from a previous port so it cannot join with the new stream.
    parser_.reset();
    // The data timeout counts from attach, not from the last byte of an earlier binding.
    port->lastDataTick.store(host::tick(), kRelaxed);
    port->dataTimeoutMs.store(kDataTimeoutMs, kRelaxed);
    // The port and flag are published before the thread starts: run returns at once without the
    // flag, and readLoop loads the port.
    readerPort_.store(port, kRelease);
    readerRunning_.store(true, kRelease);
    if (!reader_.start(kReaderName, [this] { run(); }, host::kPriorityHighest)) {
        readerRunning_.store(false, kRelease);
        readerPort_.store(nullptr, kRelease);
        port->stopInput();
    }
}

void CoGuardianLink::detachReader()
{
    // Nothing bound makes this a no-op, so a second detach is harmless.
    if (!readerPort_.load(kAcquire)) return;
    readerRunning_.store(false, kRelease);
    if (reader_.started()) {
        // Ends a pending read so the loop reaches its running check and the join can finish.
        if (SerialPort* port = readerPort_.load(std::memory_order_acquire)) port->cancelRead();
        reader_.wait(host::kInfinite);
        reader_.close();
    }
    // The exchange makes the port's input stop exactly once.
    if (SerialPort* port = readerPort_.exchange(nullptr, std::memory_order_acq_rel)) port->stopInput();
}

void CoGuardianLink::attachWriter(SerialPort* port)
{
    detachWriter();
    if (!port || !port->startOutput()) return;
    writerPort_.store(port, kRelease);
    // Drops any reset requested while no writer was bound.
    resetEvent.reset();
    writerRunning_.store(true, kRelease);
    if (!writer_.start(kWriterName, [this] { runWriter(); }, host::kPriorityHighest)) {
        writerRunning_.store(false, kRelease);
        writerPort_.store(nullptr, kRelease);
        port->stopOutput();
    }
}

void CoGuardianLink::detachWriter()
{
    if (!writerPort_.load(kAcquire)) return;
    writerRunning_.store(false, kRelease);
    // Wakes a writer blocked on the event; it then sees the cleared flag and exits.
    resetEvent.set();
    if (writer_.started()) {
        writer_.wait(host::kInfinite);
        writer_.close();
    }
    if (SerialPort* port = writerPort_.exchange(nullptr, std::memory_order_acq_rel)) port->stopOutput();
}

// ---- reader ------------------------------------------------------------------------------

void CoGuardianLink::run()
{
    WatchdogClient client(kReaderName, host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    if (!readerRunning_.load(kAcquire)) return;
    runGuardedRegion(kReaderRegionFirst, kReaderRegionLast, [&] { readLoop(client); });
}

void CoGuardianLink::readLoop(WatchdogClient& client)
{
    SerialPort* port = readerPort_.load(kAcquire);
    std::uint8_t block[kReadMax];
    while (port) {
        // Kicks the watchdog once before each read.
        client.kick(15000, 0);
        std::uint32_t count = 0;
        // A port that has gone ends the thread; the values age out through their ticks.
        if (!port->read(block, sizeof block, count)) break;
        // Caps a reported count at the buffer size so no later step reads past the block.
        if (count > sizeof block) count = sizeof block;
        // The raw bytes are recorded on channel 15 before parsing, only while demo recording is
        // on.
        if (count > 0 && gDemoRecording.load(kRelaxed)) {
            if (DemoRecorder* recorder = gDemoRecorder) recorder->record(kDemoChannel, block, count);
        }
        receive(block, count, port);
        // Checked after each block, so a cancelled read followed by detach ends the loop.
        if (!readerRunning_.load(kAcquire)) break;
    }
}

void CoGuardianLink::receive(const std::uint8_t* bytes, std::size_t count, SerialPort* port)
{
    // store runs once per complete sentence; bytes of an unfinished sentence wait in parser_ for
    // the next call.
    parser_.feed(bytes, count, [&](const CoSentence& sentence) { store(sentence, port); });
}

void CoGuardianLink::store(const CoSentence& s, SerialPort* port)
{
    // All fields of one sentence share a single arrival tick.
    const host::Tick now = host::tick();
    const std::int32_t* f = s.fields;
    switch (s.kind) {
    case CoSentenceKind::Co:
        coUnitFailed.store(u32(f[0]), kRelaxed);
        coAlarm.store(u32(f[1]), kRelaxed);
        coPpm.store(u32(f[2]), kRelaxed);
        // The tick is stored last with release, so a consumer that acquires it also sees this
        // sentence's fields.
        coTick.store(now, kRelease);
        // Only CO sentences and unit records refresh the port's lastDataTick; CP and CT sentences
        // do not.
        if (port) port->lastDataTick.store(now, kRelaxed);
        markDirty();
        break;
    case CoSentenceKind::Cp:
        cabinPressureAlarm.store(u32(f[0]), kRelaxed);
        cabinAltitudeFt.store(f[1], kRelaxed);
        cabinPressureTick.store(now, kRelease);
        markDirty();
        break;
    case CoSentenceKind::Ct:
        temperatureC[0].store(f[0], kRelaxed);
        temperatureC[1].store(f[1], kRelaxed);
        temperatureTick.store(now, kRelease);
        markDirty();
        break;
    case CoSentenceKind::Sn:
        model.store(u32(f[0]), kRelaxed);
        serialNumber.store(u32(f[1]), kRelaxed);
        // Example: a sentence at tick 10000 keeps the identity valid while the tick count is below
        // 15000.
        identityValidUntil.store(now + kValidForMs, kRelease);
        break;
    case CoSentenceKind::Sw:
        versionMajor.store(static_cast<std::uint8_t>(f[0]), kRelaxed);
        versionMinor.store(static_cast<std::uint8_t>(f[1]), kRelaxed);
        versionValidUntil.store(now + kValidForMs, kRelease);
        break;
    case CoSentenceKind::Unit: {
        if (s.unit != 1 && s.unit != 2) return;  // the parser reports only these
        const int u = s.unit - 1;
        // The slot order must match the unit record's field order after the unit number. The
        // static_assert ties the slot count to kMaxFields.
        std::atomic<std::uint32_t>* const slots[] = {
            lgSystemFailed, lgSensorFailed, lgFingerDetected, lgReminder, lgAlarm, lgHeartRate, lgBloodOxygen,
            lgValue3,       lgValue4,       lgValue5,         lgValue6,   lgValue7, lgPid,
        };
        static_assert(sizeof slots / sizeof slots[0] == CoSentence::kMaxFields);
        for (int i = 0; i < CoSentence::kMaxFields; ++i) slots[i][u].store(u32(f[i]), kRelaxed);
        lgTick[u].store(now, kRelease);
        if (port) port->lastDataTick.store(now, kRelaxed);
        markDirty();
        break;
    }
    }
}

// ---- writer ------------------------------------------------------------------------------

void CoGuardianLink::runWriter()
{
    if (!writerRunning_.load(kAcquire)) return;
    runGuardedRegion(kCoWriterRegionFirst, kCoWriterRegionLast, [&] { writeLoop(); });
}

void CoGuardianLink::writeLoop()
{
    SerialPort* port = writerPort_.load(kAcquire);
    while (port && writerRunning_.load(kAcquire)) {
        // The event is auto-reset, so several requests made before the wake-up produce one
        // command.
        resetEvent.wait(host::kInfinite);
        // Checked again after the wait because detachWriter sets the event only to wake the
        // thread.
        if (!writerRunning_.load(kAcquire)) break;
        std::uint32_t written = 0;
        // A failed write is not retried: the next request sends again.
        (void)port->write(reinterpret_cast<const std::uint8_t*>(kCoResetCommand), kCoResetCommandLength, written);
    }
}

// ---- freshness ---------------------------------------------------------------------------

bool CoGuardianLink::coFresh(host::Tick now) const { return freshFor(now, coTick.load(kAcquire), kValueFreshMs); }

bool CoGuardianLink::cabinPressureFresh(host::Tick now) const
{
    return freshFor(now, cabinPressureTick.load(kAcquire), kValueFreshMs);
}

bool CoGuardianLink::temperatureFresh(host::Tick now) const
{
    return freshFor(now, temperatureTick.load(kAcquire), kValueFreshMs);
}

bool CoGuardianLink::unitFresh(int unit, host::Tick now) const
{
    // Any unit other than 1 or 2 is never fresh.
    if (unit != 1 && unit != 2) return false;
    return freshFor(now, lgTick[unit - 1].load(kAcquire), kUnitFreshMs);
}

// A stored 0 means never received and gives false.
bool CoGuardianLink::identityValid(host::Tick now) const { return before(now, identityValidUntil.load(kAcquire)); }

bool CoGuardianLink::versionValid(host::Tick now) const { return before(now, versionValidUntil.load(kAcquire)); }
