/*
 * Runs a serial-output thread that feeds an autopilot GPS input with RMC, RMB and GGA NMEA
 * sentences, or with the aviation-format block. Producers either hold relayed receiver text (when
 * passthrough is on, rewriting the GN talker of RMC and GGA to GP) or compose their own, storing
 * it in a per-kind Held buffer under its mutex. They then release that kind's semaphore or event
 * together with wakeSemaphore_, and the thread wakes, checks each kind and writes. attachWriter
 * starts the thread on a port and detachWriter stops it. The global instance is made by
 * createAutopilotGpsWriter, and the router functions do nothing without it.
 */
#include "io/autopilot_gps_writer.h"

#include "base/frame_flags.h"
#include "base/serial_port.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "host/memory_order.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_output_settings.h"

#include <cmath>
#include <cstring>
#include <new>

std::atomic<AutopilotGpsWriter*> gAutopilotGpsWriter{nullptr};

namespace {

// Region bounds handed to runGuardedRegion around the writer loop.
constexpr int kWriterRegionFirst = 31910;
constexpr int kWriterRegionLast = 31919;
constexpr char kThreadName[] = "AutopilotGPS";

enum Kind { kRmb, kRmc, kGga };

// True when the position is still valid but stale, i.e. only dead-reckoned.
bool deadReckoned() { return gPositionValid.load(kRelaxed) && gPositionStale.load(kRelaxed); }

// A composer result of zero, a negative value, or more than kTextSize counts as no sentence.
bool fits(int length) { return length > 0 && static_cast<std::size_t>(length) <= AutopilotGpsWriter::kTextSize; }

}  // namespace

// ---- talker rewrite -----------------------------------------------------------------------------

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

char hexDigitChar(unsigned v) { return "0123456789ABCDEF"[v & 15u]; }

// Changes only a talker whose second letter is N (for example GNRMC to GPRMC) and patches the XOR
// checksum by 'N' ^ 'P' (0x1E), so "*4A" becomes "*54".
void rewriteGnTalker(char* sentence, std::size_t length)
{
    if (!sentence || length < 3 || sentence[2] != 'N') return;
    // Scans backward from length-3, so that the last '*' found has both checksum characters inside
    // the text.
    for (std::size_t i = length - 3 + 1; i-- > 0;) {
        if (sentence[i] != '*') continue;
        const int high = hexDigitValue(sentence[i + 1]);
        const int low = hexDigitValue(sentence[i + 2]);
        if (high < 0 || low < 0) return;  // not a checksum: leave the text alone
        const unsigned checksum = static_cast<unsigned>(high * 16 + low) ^ static_cast<unsigned>('N' ^ 'P');
        sentence[2] = 'P';
        sentence[i + 1] = hexDigitChar(checksum >> 4);
        sentence[i + 2] = hexDigitChar(checksum);
        return;
    }
}

// ---- object and binding -------------------------------------------------------------------------

AutopilotGpsWriter::AutopilotGpsWriter() = default;

AutopilotGpsWriter::~AutopilotGpsWriter()
{
    if (hasPort()) detachWriter();
}

bool AutopilotGpsWriter::attachWriter(SerialPort* port)
{
    // Sets running_ and resets stopEvent_ before publishing the port and starting the thread, so
    // the thread's first check sees it running; if the thread fails to start, all three steps are
    // undone.
    if (hasPort()) detachWriter();
    if (!port || !port->startOutput()) return false;
    running_.store(1, std::memory_order_release);
    stopEvent_.reset();
    port_.store(port, std::memory_order_release);
    if (!threadStartAllowed(kThreadName) ||
        !thread_.start(kThreadName, [this] { runWriterThread(); }, host::kPriorityHighest)) {
        running_.store(0, std::memory_order_release);
        port_.store(nullptr, std::memory_order_release);
        port->stopOutput();
        return false;
    }
    threadId_ = thread_.id();
    return true;
}

void AutopilotGpsWriter::detachWriter()
{
    if (!hasPort()) return;
    // Clears the flag first, then wakes both waits (stopEvent_ for pause, wakeSemaphore_ for the
    // main wait). The port stops output only after the thread has ended, and the exchange stops it
    // once.
    running_.store(0, std::memory_order_release);
    // Wake the thread from its waits so that it sees the cleared flag now.
    stopEvent_.set();
    wakeSemaphore_.release();
    if (thread_.started()) {
        thread_.wait(host::kInfinite);
        thread_.close();
    }
    threadId_ = 0;
    if (SerialPort* port = port_.exchange(nullptr, std::memory_order_acq_rel)) port->stopOutput();
}

void AutopilotGpsWriter::write(const void* bytes, std::size_t count)
{
    // Ignores the write result and the count written; with no port nothing is sent.
    SerialPort* port = port_.load(std::memory_order_acquire);
    if (!port || count == 0) return;
    std::uint32_t written = 0;
    (void)port->write(static_cast<const std::uint8_t*>(bytes), static_cast<std::uint32_t>(count), written);
}

// ---- hand-offs ----------------------------------------------------------------------------------

void AutopilotGpsWriter::signal(int kind)
{
    // Marks the kind, then releases the shared wake semaphore the thread blocks on.
    switch (kind) {
    case kRmb: rmbSemaphore_.release(); break;
    case kRmc: rmcSemaphore_.release(); break;
    default: ggaEvent_.set(); break;
    }
    wakeSemaphore_.release();
}

void AutopilotGpsWriter::holdRelayed(Held& held, const char* sentence, std::size_t length, bool rewriteTalker,
                                     int kind)
{
    // Empty or oversized text leaves the previous text held and sends no signal. ownSentences_ is
    // cleared either way, which marks the held text as relayed.
    const bool holdable = sentence && length > 0 && length <= kTextSize;
    {
        std::lock_guard lock(held.mutex);
        if (holdable) {
            std::memcpy(held.text, sentence, length);
            held.length = static_cast<int>(length);
            if (rewriteTalker) rewriteGnTalker(held.text, length);
        }
        ownSentences_.store(0, kRelaxed);
    }
    if (holdable) signal(kind);
}

void AutopilotGpsWriter::relayRmb(const char* sentence, std::size_t length)
{
    // With passthrough off the relayed text is ignored and a sentence is composed instead. While
    // dead-reckoned, relayed RMB and RMC are dropped, because the thread composes RMC itself; GGA
    // is relayed regardless.
    if (!gApgpsNmea0183Passthru.load(kRelaxed)) return buildRmb();
    if (deadReckoned()) return;
    holdRelayed(rmb_, sentence, length, false, kRmb);
}

void AutopilotGpsWriter::relayRmc(const char* sentence, std::size_t length)
{
    if (!gApgpsNmea0183Passthru.load(kRelaxed)) return buildRmc();
    if (deadReckoned()) return;
    holdRelayed(rmc_, sentence, length, true, kRmc);
}

void AutopilotGpsWriter::relayGga(const char* sentence, std::size_t length)
{
    if (!gApgpsNmea0183Passthru.load(kRelaxed)) return buildGga();
    holdRelayed(gga_, sentence, length, true, kGga);
}

void AutopilotGpsWriter::buildRmb()
{
    if (deadReckoned()) return;
    int length = 0;
    {
        std::lock_guard lock(rmb_.mutex);
        length = composeDestinationRmb(rmb_.text);
        // A result that does not fit leaves length 0, so the thread writes nothing from this
        // buffer, and no signal is sent.
        rmb_.length = fits(length) ? length : 0;
        ownSentences_.store(1, kRelaxed);
    }
    if (fits(length)) signal(kRmb);
}

void AutopilotGpsWriter::buildRmc()
{
    if (deadReckoned()) return;
    int length = 0;
    {
        std::lock_guard lock(rmc_.mutex);
        length = composeRmc(rmc_.text);
        rmc_.length = fits(length) ? length : 0;
        ownSentences_.store(1, kRelaxed);
    }
    if (fits(length)) signal(kRmc);
}

void AutopilotGpsWriter::buildGga()
{
    if (deadReckoned()) return;
    int length = 0;
    {
        std::lock_guard lock(gga_.mutex);
        length = composeGga(gga_.text);
        gga_.length = fits(length) ? length : 0;
        ownSentences_.store(1, kRelaxed);
    }
    if (fits(length)) signal(kGga);
}

std::size_t AutopilotGpsWriter::copyHeldText(char kind, char* out) const
{
    // 'B' selects RMB, 'C' RMC and anything else GGA; out needs room for kTextSize bytes, the most
    // a held length can be.
    const Held& held = kind == 'B' ? rmb_ : kind == 'C' ? rmc_ : gga_;
    std::lock_guard lock(held.mutex);
    const std::size_t length = static_cast<std::size_t>(held.length);
    std::memcpy(out, held.text, length);
    return length;
}

void AutopilotGpsWriter::writeHeld(Held& held, char* scratch)
{
    std::size_t length = 0;
    {
        std::lock_guard lock(held.mutex);
        length = static_cast<std::size_t>(held.length);
        // Text over 128 bytes is written while the lock is held. Shorter text is copied to scratch
        // and written after unlocking, so producers are not blocked during the serial write.
        if (length > 128) {
            write(held.text, length);
            return;
        }
        std::memcpy(scratch, held.text, length);
    }
    write(scratch, length);
}

// ---- the writer thread --------------------------------------------------------------------------

bool AutopilotGpsWriter::pause(std::uint32_t ms)
{
    // Waits on stopEvent_ for up to ms, so detachWriter cuts the wait short; the result tells
    // whether to keep running.
    if (ms > 0) stopEvent_.wait(ms);
    return running_.load(std::memory_order_acquire) != 0;
}

void AutopilotGpsWriter::runWriterThread()
{
    WatchdogClient client(kThreadName, host::currentThreadId(), host::currentThreadPseudoHandle());
    if (!running_.load(std::memory_order_acquire)) return;
    runGuardedRegion(kWriterRegionFirst, kWriterRegionLast, [&] {
        host::Tick due = 0;
        bool rmcSent = false, rmbSent = false, ggaSent = false;
        host::Tick cycleStart = 0;
        char scratch[kTextSize];
        while (running_.load(std::memory_order_acquire)) {
            // Each turn reports to the watchdog with a 15000 ms allowance, including turns that
            // time out.
            client.kick(15000, 0);

            // While only dead-reckoned: one composed GPRMC a second.
            if (deadReckoned()) {
                int length = 0;
                {
                    std::lock_guard lock(rmc_.mutex);
                    length = composeRmc(rmc_.text);
                    rmc_.length = fits(length) ? length : 0;
                    ownSentences_.store(1, kRelaxed);
                }
                if (fits(length)) signal(kRmc);
                host::Tick now = host::tick();
                // Paces the composed RMC at one a second. With due 5000 and now 4300 it pauses 700
                // ms and the next due is 6000. If now has already passed due+1000 (say 7200), the
                // next due becomes now+1000 = 8200.
                if (host::isAhead(now, due) && !pause(due - now)) break;
                now = host::tick();
                due = host::isAhead(now, due + 1000) ? due + 1000 : now + 1000;
            }

            // A one-second timeout still counts a turn and loops, so the running flag and the
            // watchdog are rechecked.
            if (wakeSemaphore_.wait(1000) != host::WaitResult::Signalled) {
                turns_.fetch_add(1, std::memory_order_release);
                continue;
            }
            const host::Tick now = host::tick();
            // For composed sentences RMC is rearmed only 900 ms after the last cycle started. For
            // relayed ones every wake rearms all three.
            if (ownSentences_.load(kRelaxed)) {
                if (host::ageMs(now, cycleStart) >= 900) rmcSent = false;
            } else {
                rmcSent = rmbSent = ggaSent = false;
            }
            const bool nmea = format_.load(kRelaxed) == 0;

            // RMC opens a cycle and rearms RMB and GGA. In NMEA format it is written, followed at
            // once by RMB when an internal plan is active or there is no destination. In format 1
            // the aviation block is sent instead.
            if (rmcSemaphore_.wait(0) == host::WaitResult::Signalled && !rmcSent) {
                rmcSent = true;
                rmbSent = ggaSent = false;
                cycleStart = now;
                if (nmea) {
                    writeHeld(rmc_, scratch);
                    if (gInternalPlanActive.load(kRelaxed) || !gDestinationValid.load(kRelaxed)) {
                        rmbSent = true;
                        sendRmb(scratch);
                    }
                } else {
                    sendAviationBlock();
                }
            }
            // A separate RMB goes out only with a valid destination, no internal plan, in NMEA
            // format, and once per cycle.
            if (rmbSemaphore_.wait(0) == host::WaitResult::Signalled && !rmbSent &&
                gDestinationValid.load(kRelaxed) && !gInternalPlanActive.load(kRelaxed) && nmea) {
                rmbSent = true;
                sendRmb(scratch);
            }
            // GGA goes out once per cycle, only with a valid fix and in NMEA format.
            if (ggaEvent_.wait(0) == host::WaitResult::Signalled && !ggaSent && gGpsFixValid.load(kRelaxed) && nmea) {
                ggaSent = true;
                writeHeld(gga_, scratch);
            }
            turns_.fetch_add(1, std::memory_order_release);
        }
    });
}

// ---- start-up, shut-down and the router -----------------------------------------------------------

void createAutopilotGpsWriter()
{
    if (gAutopilotGpsWriter.load(std::memory_order_acquire)) return;
    // A failed nothrow allocation stores null, which leaves every router function doing nothing.
    gAutopilotGpsWriter.store(new (std::nothrow) AutopilotGpsWriter, std::memory_order_release);
}

void destroyAutopilotGpsWriter()
{
    // The destructor detaches the writer before it is freed.
    delete gAutopilotGpsWriter.exchange(nullptr, std::memory_order_acq_rel);
}

void storeCouplerSteering(float radians, host::Tick tick)
{
    AutopilotGpsWriter* writer = gAutopilotGpsWriter.load(std::memory_order_acquire);
    if (!writer) return;
    // A non-finite command is stored as 0 with tick 0.
    const bool finite = std::isfinite(radians);
    writer->couplerSteering.store(finite ? radians : 0.0f, kRelaxed);
    writer->couplerTick.store(finite ? tick : 0, kRelaxed);
}

void attachAutopilotGpsOutput(int deviceCode, SerialPort* port)
{
    AutopilotGpsWriter* writer = gAutopilotGpsWriter.load(std::memory_order_acquire);
    if (!writer) return;
    // Device code 27 selects format 1 (the aviation block); every other code selects the NMEA
    // sentences.
    writer->setFormat(deviceCode == 27 ? 1u : 0u);
    writer->attachWriter(port);
}

void detachAutopilotGpsOutput()
{
    if (AutopilotGpsWriter* writer = gAutopilotGpsWriter.load(std::memory_order_acquire)) writer->detachWriter();
}
