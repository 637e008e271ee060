/*
 * Runs the serial altitude-encoder outputs. Each AltEncWriter owns at most one port and one
 * "AltEnc" thread. On each signal the thread reads a fresh AHRS snapshot, builds a sentence in the
 * format setting it follows, and writes it, at most once per 500 ms. attachWriter must come before
 * any output, and detachWriter stops and joins the thread before it releases the port. The free
 * functions create, delete and signal the two global writers and the discrete encoder.
 */
#include "io/alt_enc_writer.h"

#include "base/frame_flags.h"
#include "base/serial_port.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "io/discrete_alt_encoder.h"
#include "io/peripheral_drivers.h"
#include "sensors/ahrs_data.h"

#include "host/format.h"
#include "host/memory_order.h"
#include "host/time.h"

#include <cmath>
#include <new>

std::atomic<int> gAltEncSerialFormat[2] = {1, 1};
std::atomic<AltEncWriter*> gAltEncWriters[2] = {nullptr, nullptr};
std::atomic<DiscreteAltEncoder*> gDiscreteAltEncoder{nullptr};

namespace {

constexpr std::uint32_t kSentencePeriodMs = 500;
// The guarded region of the "AltEnc" threads, as their fault records name it.
constexpr int kRegionFirst = 31310;
constexpr int kRegionLast = 31319;

}  // namespace

AltEncInputs AltEncInputs::read()
{
    // The AHRS data is copied once, so every field of a sentence comes from the same snapshot.
    const AhrsData ahrs = gAhrsData.snapshot();
    AltEncInputs in;
    in.ahrsCurrent = gAhrsCurrent.load(kRelaxed) != 0;
    in.altitudeValid = ahrs.altitudeValid;
    in.altimeterFailed = ahrs.altimeterSensorFailed;
    in.temperatureFailed = ahrs.internalTemperatureSensorFailed;
    in.altitude = ahrs.pressureAltitude;
    in.outsideAirTempF = ahrs.outsideAirTemp;
    return in;
}

std::size_t AltEncWriter::formatSentence(int format, const AltEncInputs& in, char (&out)[kAltEncSentenceSize])
{
    // Emptied first, so a format value outside 0..3 leaves an empty string behind its zero return.
    out[0] = '\0';
    const std::int32_t h = in.altitude;
    if (format == 1 || format == 2) {
        int n;
        // %05d pads to five digits with the sign counted: 120 gives "ALT 00120" and -9999 gives
        // "ALT -9999".
        if (in.ahrsCurrent && in.altitudeValid && h >= -9999 && h <= 99999)
            n = host::formatTo(out, sizeof out, "ALT %05d\r", h);
        else
            n = host::formatTo(out, sizeof out, format == 1 ? "ALT 99900\r" : "ALT -2500\r");
        // A negative formatTo result is reported as length 0, so nothing is written.
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    if (format != 0 && format != 3) return 0;

    const char* head = format == 3 ? "$MGL" : "#AL ";
    // Fahrenheit to Celsius, (F - 32) * 5/9: 77 gives 25 and is sent as "T+25", the magnitude
    // rounded by %02.0f.
    const float t = static_cast<float>(in.outsideAirTempF - 32) * 0.5555556f;
    const char tSign = t >= 0.0f ? '+' : '-';
    const double tAbs = std::fabs(static_cast<double>(t));
    int n;
    if (!in.ahrsCurrent) {
        n = host::formatTo(out, sizeof out, "%s-09980T+00", head);
    } else if (in.altimeterFailed || in.temperatureFailed) {
        n = host::formatTo(out, sizeof out, "%s-09981T+00", head);
    } else if (!in.altitudeValid || h < -99999 || h > 99999) {
        // With the altitude invalid or out of range, the real temperature is still sent after the
        // -09982 marker.
        n = host::formatTo(out, sizeof out, "%s-09982T%c%02.0f", head, tSign, tAbs);
    } else {
        const unsigned magnitude = static_cast<unsigned>(h < 0 ? -h : h);
        // The sign is written explicitly and the magnitude zero-padded, so -120 becomes "-00120".
        n = host::formatTo(out, sizeof out, "%s%c%05uT%c%02.0f", head, h < 0 ? '-' : '+', magnitude, tSign, tAbs);
    }
    // The checksum adds four bytes (two hex digits, the CR and the NUL), and the body must leave
    // room for them.
    if (n <= 0 || static_cast<std::size_t>(n) + 4 > sizeof out) {
        out[0] = '\0';
        return 0;
    }
    // "$MGL" sums from the byte after "$", "#AL" from the "#" itself.
    unsigned sum = 0;
    // Only the low byte of the byte sum is sent, as two upper-case hex digits.
    for (int i = format == 3 ? 1 : 0; i < n; ++i) sum += static_cast<unsigned char>(out[i]);
    const int tail = host::formatTo(out + n, sizeof out - static_cast<std::size_t>(n), "%02X\r", sum & 0xFFu);
    return static_cast<std::size_t>(n + tail);
}

AltEncWriter::~AltEncWriter()
{
    detachWriter();
}

void AltEncWriter::attachWriter(SerialPort* port)
{
    // An existing port and thread are released first, so one writer never drives two ports.
    detachWriter();
    // If the port is missing or will not start output, the writer stays detached.
    if (!port || !port->startOutput()) return;
    port_.store(port, std::memory_order_release);
    running_.store(true, std::memory_order_release);
    // If the thread cannot start, the state set above is undone and the port's output is stopped
    // again.
    if (!threadStartAllowed("AltEnc") ||
        !thread_.start("AltEnc", [this] { threadMain(); }, host::kPriorityAboveNormal)) {
        running_.store(false, std::memory_order_release);
        port_.store(nullptr, std::memory_order_release);
        port->stopOutput();
    }
}

void AltEncWriter::detachWriter()
{
    // Cleared before the join: the thread checks the flag after each wait of at most 500 ms, so
    // the infinite wait below ends within about that time.
    running_.store(false, std::memory_order_release);
    if (thread_.started()) {
        thread_.wait(host::kInfinite);
        thread_.close();
    }
    // The exchange makes a second detach, for example from the destructor, find null and do
    // nothing.
    if (SerialPort* port = port_.exchange(nullptr, std::memory_order_acq_rel)) port->stopOutput();
}

void AltEncWriter::threadMain()
{
    WatchdogClient client("AltEnc", host::currentThreadId(), host::currentThreadPseudoHandle());
    runGuardedRegion(kRegionFirst, kRegionLast, [&] {
        bool sent = false;
        host::Tick last = 0;
        char sentence[kAltEncSentenceSize];
        while (running_.load(std::memory_order_acquire)) {
            // The watchdog is kicked on every pass, including passes where the wait timed out, so
            // an idle output is not reported as stalled.
            client.kick(15000, 0);
            // A timeout only returns to the loop test, which is how a cleared running_ is noticed
            // without any signal.
            if (newData_.wait(kSentencePeriodMs) != host::WaitResult::Signalled) continue;
            if (sent) {
                const std::uint32_t age = host::ageMs(host::tick(), last);
                // Keeps the 500 ms spacing: a signal 200 ms after the last sentence sleeps 300 ms
                // before the next one.
                if (age < kSentencePeriodMs) host::sleep(kSentencePeriodMs - age);
            }
            last = host::tick();
            sent = true;
            // Inputs are read after the spacing sleep, so the sentence carries the newest data.
            const std::size_t length = formatSentence(format_.load(kRelaxed), AltEncInputs::read(), sentence);
            SerialPort* port = port_.load(std::memory_order_acquire);
            std::uint32_t written = 0;
            // The write result is ignored, so a failed or short write just loses that sentence.
            if (port && length > 0)
                (void)port->write(reinterpret_cast<const std::uint8_t*>(sentence), static_cast<std::uint32_t>(length),
                                  written);
        }
    });
}

void createAltEncOutputs()
{
    for (int i = 0; i < 2; ++i) {
        // Only missing writers are created, so repeated calls keep existing ones. With nothrow new
        // a failed allocation leaves the pointer null, and every user checks for that.
        if (!gAltEncWriters[i].load(std::memory_order_acquire))
            gAltEncWriters[i].store(new (std::nothrow) AltEncWriter(gAltEncSerialFormat[i]), std::memory_order_release);
    }
    if (!gDiscreteAltEncoder.load(std::memory_order_acquire))
        gDiscreteAltEncoder.store(new (std::nothrow) DiscreteAltEncoder, std::memory_order_release);
}

void destroyAltEncOutputs()
{
    // Each pointer is cleared before it is deleted, and the destructor detaches, which joins the
    // writer's thread.
    for (auto& writer : gAltEncWriters) delete writer.exchange(nullptr, std::memory_order_acq_rel);
    delete gDiscreteAltEncoder.exchange(nullptr, std::memory_order_acq_rel);
}

void signalAltEncOutputs()
{
    for (auto& pointer : gAltEncWriters) {
        if (AltEncWriter* writer = pointer.load(std::memory_order_acquire)) writer->signal();
    }
    // The discrete encoder is signalled together with the serial writers.
    signalDiscreteAltEncoder();
}

void signalDiscreteAltEncoder()
{
    if (DiscreteAltEncoder* encoder = gDiscreteAltEncoder.load(std::memory_order_acquire)) encoder->signal();
}
