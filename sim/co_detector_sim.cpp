/*
 * Encodes the detector's sentences and unit records, sends them in rounds and reads the display's
 * commands. The encoders are static and depend only on their arguments. sendRound copies state_
 * and unitLead_ under mutex_ and pushes each piece through write, whose writeMutex_ keeps the
 * sender thread and direct callers from interleaving bytes. The receiver thread assembles lines
 * from '$' to LF, logs each in commands_ and, on a reset, clears the alarm flags in state_ under
 * mutex_.
 */
#include "sim/co_detector_sim.h"

#include "host/time.h"

#include <algorithm>
#include <cstdio>

namespace sim {
namespace {

constexpr char kHeader[] = "$PCOG452";
constexpr std::size_t kLineMax = 80;

int clampTo(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }
char flag(bool b) { return b ? '1' : '0'; }

std::string line(const char* type, const char* fields)
{
    // Type "CO" with fields "01035" gives "$PCOG452CO 01035" and CR LF.
    return std::string(kHeader) + type + ' ' + fields + "\r\n";
}

}  // namespace

std::string CoDetectorSim::coSentence(const CoDetectorState& s)
{
    char b[32];
    // Not failed, alarmed, 35 ppm gives "01035"; ppm is cut to 0..999.
    std::snprintf(b, sizeof b, "%c%c%03d", flag(s.failed), flag(s.coAlarm), clampTo(s.ppm, 0, 999));
    return line("CO", b);
}

std::string CoDetectorSim::cpSentence(const CoDetectorState& s)
{
    char b[32];
    const int ft = clampTo(s.cabinAltitudeFt, -9999, 99999);
    // Negative altitudes use '-' and four digits so the field stays five wide: -250 ft without
    // alarm gives "0-0250".
    if (ft < 0) {
        std::snprintf(b, sizeof b, "%c-%04d", flag(s.pressureAlarm), -ft);
    } else {
        std::snprintf(b, sizeof b, "%c%05d", flag(s.pressureAlarm), ft);
    }
    return line("CP", b);
}

std::string CoDetectorSim::ctSentence(const CoDetectorState& s)
{
    char b[32];
    const int t0 = clampTo(s.temperatureC[0], -999, 999);
    const int t1 = clampTo(s.temperatureC[1], -999, 999);
    // Sign and magnitude per temperature: 21 and -5 give "+021-005".
    std::snprintf(b, sizeof b, "%c%03d%c%03d", t0 < 0 ? '-' : '+', t0 < 0 ? -t0 : t0, t1 < 0 ? '-' : '+',
                  t1 < 0 ? -t1 : t1);
    return line("CT", b);
}

std::string CoDetectorSim::snSentence(const CoDetectorState& s)
{
    char b[32];
    std::snprintf(b, sizeof b, "%03d %06d", clampTo(s.model, 0, 999), clampTo(s.serialNumber, 0, 999999));
    return line("SN", b);
}

std::string CoDetectorSim::swSentence(const CoDetectorState& s)
{
    char b[32];
    std::snprintf(b, sizeof b, "%d.%02d", clampTo(s.versionMajor, 0, 9), clampTo(s.versionMinor, 0, 99));
    return line("SW", b);
}

std::string CoDetectorSim::unitRecord(int unitNumber, const CoDetectorUnit& u, const std::string& lead)
{
    std::string r = lead + 'H';
    // The digit is clamped to 0..9, not to the units that exist, so a test can send unit 0 or 3.
    r += static_cast<char>('0' + clampTo(unitNumber, 0, 9));
    r += ' ';
    for (bool f : {u.systemFailed, u.sensorFailed, u.fingerDetected, u.reminder, u.alarm}) r += flag(f);
    char b[16];
    // Each number is cut to 0..999: a heart rate of 1200 goes out as 999.
    for (int v : {u.heartRate, u.bloodOxygen, u.values[0], u.values[1], u.values[2], u.values[3], u.values[4]}) {
        std::snprintf(b, sizeof b, "%03d", clampTo(v, 0, 999));
        r += b;
    }
    std::snprintf(b, sizeof b, "%04d", clampTo(u.pid, 0, 9999));
    r += b;
    return r + "\r\n";
}

bool CoDetectorSim::decodeCommand(const std::string& raw, CoDetectorCommand& out)
{
    // Cleared first, so a refused line still leaves its raw text and reset false.
    out = CoDetectorCommand{};
    out.raw = raw;
    // The header length without the terminating NUL, eight characters.
    const std::size_t header = sizeof kHeader - 1;
    // The shortest line accepted is the header plus CR LF, ten bytes.
    if (raw.size() < header + 2 || raw.compare(0, header, kHeader) != 0) return false;
    if (raw.compare(raw.size() - 2, 2, "\r\n") != 0) return false;
    // A reset only for exactly the header, "RS" and CR LF, twelve bytes; "$PCOG452RSX" with CR LF
    // is accepted but is not a reset.
    out.reset = raw.size() == header + 4 && raw.compare(header, 2, "RS") == 0;
    return true;
}

CoDetectorSim::CoDetectorSim(std::unique_ptr<SimLink> link, CoDetectorSimConfig config)
    : link_(std::move(link)), config_(config), split_(config.splitWrites), state_(config.state),
      unitLead_(config.unitLead)
{
    // With periodMs 0 no sender runs and rounds come only from sendRound; the receiver always
    // runs.
    if (config_.periodMs > 0) sender_.start("CoDetectorSim::sender", [this] { senderLoop(); });
    receiver_.start("CoDetectorSim::receiver", [this] { receiverLoop(); });
}

CoDetectorSim::~CoDetectorSim()
{
    running_.store(false);
    // The sender is waited for only if it was started.
    if (sender_.started()) sender_.wait(host::kInfinite);
    receiver_.wait(host::kInfinite);
}

CoDetectorState CoDetectorSim::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void CoDetectorSim::setState(const CoDetectorState& state)
{
    std::lock_guard lock(mutex_);
    state_ = state;
}

void CoDetectorSim::setUnitLead(const std::string& lead)
{
    std::lock_guard lock(mutex_);
    unitLead_ = lead;
}

void CoDetectorSim::write(const std::string& bytes)
{
    // Held across both halves so no other write lands between them.
    std::lock_guard lock(writeMutex_);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // An 18-byte sentence goes out as 9 and 9 bytes, 5 ms apart; a single byte is never split.
    if (split_.load() && bytes.size() > 1) {
        const std::size_t half = bytes.size() / 2;
        link_->write({data, half});
        host::sleep(5);
        link_->write({data + half, bytes.size() - half});
    } else {
        link_->write({data, bytes.size()});
    }
}

void CoDetectorSim::sendRaw(const std::string& bytes) { write(bytes); }

void CoDetectorSim::sendRound()
{
    CoDetectorState s;
    std::string lead;
    {
        std::lock_guard lock(mutex_);
        s = state_;
        lead = unitLead_;
    }
    for (const std::string& sentence : {coSentence(s), cpSentence(s), ctSentence(s), snSentence(s), swSentence(s)}) {
        write(sentence);
        // Counts sentences, not link writes, so a split sentence counts once.
        sent_.fetch_add(1);
    }
    // Units that are not present send nothing; the others go out numbered 1 and 2.
    for (int u = 0; u < 2; ++u) {
        if (!s.units[u].present) continue;
        write(unitRecord(u + 1, s.units[u], lead));
        sent_.fetch_add(1);
    }
}

void CoDetectorSim::senderLoop()
{
    while (running_.load() && !link_->stopped()) {
        sendRound();
        // Sleeps in 20 ms steps so shutdown waits about 20 ms at most; a period of 1010 ms takes
        // 51 steps, 1020 ms.
        for (std::uint32_t waited = 0; waited < config_.periodMs && running_.load(); waited += 20) host::sleep(20);
    }
}

void CoDetectorSim::receiverLoop()
{
    std::string pending;
    std::uint8_t buffer[64];
    while (running_.load() && !link_->stopped()) {
        const std::size_t n = link_->read(buffer, 100);
        for (std::size_t i = 0; i < n; ++i) {
            const char c = static_cast<char>(buffer[i]);
            // A '$' restarts the line and drops any partial one; bytes before the first '$' are
            // ignored.
            if (c == '$') pending.clear();
            if (pending.empty() && c != '$') continue;
            pending += c;
            // A line longer than 80 characters is thrown away, and the reader waits for the next
            // '$'.
            if (pending.size() > kLineMax) {
                pending.clear();
                continue;
            }
            if (c != '\n') continue;
            CoDetectorCommand command;
            // The result is not checked: every line ending in LF is logged, and reset is true only
            // for a decoded reset command.
            decodeCommand(pending, command);
            pending.clear();
            if (command.reset) {
                {
                    std::lock_guard lock(mutex_);
                    // Only the alarm flags are cleared; failure flags and readings stay as they
                    // were.
                    state_.coAlarm = false;
                    state_.pressureAlarm = false;
                    for (CoDetectorUnit& u : state_.units) u.alarm = false;
                }
                resets_.fetch_add(1);
            }
            commands_.add(command);
        }
    }
}

}  // namespace sim
