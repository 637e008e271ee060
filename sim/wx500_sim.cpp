/*
 * Simulates a unit that sends a framed text message every period and takes framed commands back on
 * one serial link. A single sender thread does both jobs. Between due times it reads the link,
 * splits out commands with Wx500CommandDecoder and applies them in handle(). At each due time it
 * builds groups from the mode, heading, fault codes and pages asked for, adds strike reports
 * around a cell fixed near the simulated flight, and frames them with a byte-sum checksum. mutex_
 * guards what handle() changes and the sender reads.
 */
#include "sim/wx500_sim.h"

#include "sim/traffic_scene.h"

#include "host/time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

constexpr char kWxSimStx = 0x02;
constexpr char kWxSimEtx = 0x03;
constexpr std::size_t kWxSimMaxCommandBody = 256;
constexpr double kWxSimPi = 3.14159265358979323846;

// Gives a zero-padded decimal of the given width, so 45 at width 3 gives "045"; a value with more
// digits is printed in full.
std::string wxSimDigits(unsigned value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*u", width, value);
    return text;
}

}  // namespace

// ---- command decoder ----------------------------------------------------------------------------

void Wx500CommandDecoder::feed(const std::uint8_t* bytes, std::size_t count, std::vector<Wx500SimCommand>& out)
{
    for (std::size_t i = 0; i < count; ++i) {
        const char c = static_cast<char>(bytes[i]);
        // STX always starts a new message and drops any unfinished one; bytes before the first STX
        // are ignored.
        if (c == kWxSimStx) {
            inMessage_ = true;
            body_.clear();
        } else if (!inMessage_) {
            continue;
        } else if (c == kWxSimEtx) {
            finish(out);
            inMessage_ = false;
        } else if (body_.size() < kWxSimMaxCommandBody) {
            body_.push_back(c);
        } else {
            // Everything up to the next STX, including its ETX, is then skipped.
            inMessage_ = false;  // far too long for any command message
        }
    }
}

void Wx500CommandDecoder::finish(std::vector<Wx500SimCommand>& out)
{
    // body: commands each ending in CR, then '.', two hexadecimal digits.
    bool ok = body_.size() >= 3 && body_[body_.size() - 3] == '.';
    // Without a '.' three bytes from the end, the whole body still yields commands, each marked as
    // having a bad checksum.
    const std::string commands = ok ? body_.substr(0, body_.size() - 3) : body_;
    if (ok) {
        unsigned sum = 0;
        // The sum covers only the commands, not the '.', and must match in upper-case hex: "WA\r"
        // sums 0x57+0x41+0x0D = 0xA5, so the body is "WA\r.A5".
        for (unsigned char c : commands) sum += c;
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", sum & 0xFF);
        ok = body_.compare(body_.size() - 2, 2, digits) == 0;
    }
    std::size_t start = 0;
    // Each CR-ended piece becomes a command carrying the message's checksum result. A final CR
    // adds no empty command, but two CRs in a row do.
    while (start < commands.size()) {
        std::size_t cr = commands.find('\r', start);
        if (cr == std::string::npos) cr = commands.size();
        out.push_back({commands.substr(start, cr - start), ok});
        start = cr + 1;
    }
}

// ---- messages -----------------------------------------------------------------------------------

std::string Wx500Sim::frame(const std::string& groups, int sumOffset)
{
    // The sum covers the groups only, not STX; a nonzero sumOffset makes the sent checksum
    // deliberately wrong.
    unsigned sum = 0;
    for (unsigned char c : groups) sum += c;
    sum = (sum + static_cast<unsigned>(sumOffset)) & 0xFF;
    char tail[8];
    std::snprintf(tail, sizeof tail, ".%02X%c", sum, kWxSimEtx);
    return std::string(1, kWxSimStx) + groups + tail;
}

std::string Wx500Sim::strikeGroup(unsigned firstRange, unsigned relativeBearing, unsigned secondRange)
{
    // Ranges are clamped to 299 and 499 and the bearing is taken modulo 360, so (45, 370, 600)
    // gives "%S045010499\r".
    return "%S" + wxSimDigits(std::min(firstRange, 299u), 3) + wxSimDigits(relativeBearing % 360, 3) +
           wxSimDigits(std::min(secondRange, 499u), 3) + "\r";
}

std::string Wx500Sim::systemDataPage(char page)
{
    static const char* const kVersions[] = {"Main Software 2.10", "DSP Software 1.04", "Boot 1.00", "Serial 9600 8N1"};
    static const char* const kConfig[] = {"Heading Source Serial", "Antenna Top", "Stabilization On", "Jumper A open"};
    static const char* const kEnvironment[] = {"Supply 27.9 V", "Temperature 31 C", "Antenna OK", "Power-on hours 412"};
    static const char* const kFaultLog[] = {"No faults logged"};
    std::vector<std::string> lines;
    switch (page) {
    case 'V': lines.assign(std::begin(kVersions), std::end(kVersions)); break;
    case 'C': lines.assign(std::begin(kConfig), std::end(kConfig)); break;
    case 'E': lines.assign(std::begin(kEnvironment), std::end(kEnvironment)); break;
    case 'F': lines.assign(std::begin(kFaultLog), std::end(kFaultLog)); break;
    default: lines.push_back(std::string("Unknown page ") + page); break;
    }
    std::string out;
    // Every page has 14 lines of exactly 24 characters, padded with spaces or cut short, each
    // ending in CR, so every page is 350 bytes.
    for (int i = 0; i < 14; ++i) {
        std::string line = i < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(i)] : std::string();
        line.resize(24, ' ');
        out += line + "\r";
    }
    return out;
}

// ---- the device ---------------------------------------------------------------------------------

Wx500Sim::Wx500Sim(std::unique_ptr<SimLink> link, Wx500SimConfig config)
    : link_(std::move(link)),
      config_(std::move(config)),
      antennaTop_(config_.antennaTop),
      stabilization_(config_.stabilization),
      requesting_(config_.requestHeading)
{
    // The sender thread starts at once and relies on the members initialized above.
    sender_.start("Wx500Sim::sender", [this] { senderLoop(); });
}

Wx500Sim::~Wx500Sim()
{
    // The sender checks running_ between short reads, so clearing it before the wait lets the
    // thread finish.
    running_.store(false);
    sender_.wait(host::kInfinite);
}

void Wx500Sim::injectFault(Wx500SimFault fault)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(fault);
}

void Wx500Sim::setFaults(std::vector<int> codes, char faultClass)
{
    std::lock_guard lock(mutex_);
    faultCodes_ = std::move(codes);
    faultClass_ = faultClass;
}

char Wx500Sim::modeLetter() const
{
    std::lock_guard lock(mutex_);
    return mode_;
}

std::vector<Wx500SimCommand> Wx500Sim::commands() const
{
    std::lock_guard lock(mutex_);
    return {log_.begin(), log_.end()};
}

std::uint64_t Wx500Sim::commandCount() const
{
    std::lock_guard lock(mutex_);
    return commandCount_;
}

std::uint32_t Wx500Sim::lastHeadingTenths() const
{
    std::lock_guard lock(mutex_);
    return headingTenths_;
}

void Wx500Sim::handle(const Wx500SimCommand& command)
{
    std::lock_guard lock(mutex_);
    // Every command is logged, bad checksum or not, keeping only the newest keptCommands; only
    // good, non-empty commands change any state.
    log_.push_back(command);
    ++commandCount_;
    while (log_.size() > config_.keptCommands) log_.pop_front();
    const std::string& t = command.text;
    if (!command.checksumOk || t.empty()) return;
    if (t == "II1") {
        requesting_ = false;
    } else if (t[0] == 'H' && t.size() == 5) {
        // strtoul stops at the first non-digit, so "H1234" gives 1234 tenths.
        headingTenths_ = static_cast<std::uint32_t>(std::strtoul(t.c_str() + 1, nullptr, 10));
        headingReceived_ = true;
    } else if (t.size() == 2) {
        switch (t[0]) {
        case 'W': {
            static constexpr char kCommands[] = "WNSDT";
            // The letter's position in "WNSDT" picks the mode counting from 'A', so "WS" gives
            // 'C'; the *at test rejects a match on the terminating null.
            if (const char* at = std::strchr(kCommands, t[1]); at && *at) mode_ = static_cast<char>('A' + (at - kCommands));
            break;
        }
        // Requested pages are queued and sent once, in the next message.
        case 'D': pagesAsked_.push_back(t[1]); break;
        case 'E':
            if (t[1] == 'E' || t[1] == 'D') stabilization_ = t[1] == 'E';
            break;
        case 'A':
            if (t[1] == 'T' || t[1] == 'B') antennaTop_ = t[1] == 'T';
            break;
        default: break;
        }
    }
}

std::string Wx500Sim::statusGroup() const
{
    // Runs with mutex_ held. Source 0 never counts as a valid heading, and source 3 does only
    // after an H command. The 0x40 base keeps both status bytes printable: source 3 with the
    // antenna on top gives 0x5A, and a valid heading with stabilization gives 0x54.
    const int source = config_.headingSource & 3;
    const bool headingValid = source != 0 && (source != 3 || headingReceived_);
    const char status1 = static_cast<char>(0x40 | (antennaTop_ ? 0x02 : 0) | (source << 3));
    const char status2 = static_cast<char>(0x40 | (headingValid ? 0x04 : 0) | (stabilization_ ? 0x10 : 0));
    return std::string("%I") + faultClass_ + mode_ + status1 + status2 + "\r";
}

void Wx500Sim::senderLoop()
{
    // Without a flight in the configuration, a ScriptedFlight is used.
    std::shared_ptr<FlightSource> flight = config_.flight ? config_.flight : std::make_shared<ScriptedFlight>();
    Wx500CommandDecoder decoder;
    const host::Tick start = host::tick();
    std::uint64_t n = 0;
    bool anchored = false;
    double cellLat = 0.0, cellLon = 0.0;
    while (running_.load() && !link_->stopped()) {
        // Due times count from start, so a late message goes out at once and the schedule does not
        // drift.
        const host::Tick due = start + static_cast<host::Tick>(n * config_.periodMs);
        const host::Tick now = host::tick();
        // Until the next message is due, each read waits at most min(due - now, 50), and commands
        // are applied as soon as they arrive.
        if (host::isAhead(now, due)) {
            std::uint8_t buffer[64];
            const std::size_t got = link_->read(buffer, std::min<std::uint32_t>(due - now, 50));
            std::vector<Wx500SimCommand> received;
            decoder.feed(buffer, got, received);
            for (const Wx500SimCommand& c : received) handle(c);
            continue;
        }
        // Simulated time runs at timeScale: with periodMs 1000 and timeScale 2, message 5 asks the
        // flight for startSeconds + 10 s.
        const double elapsed = static_cast<double>(n) * config_.periodMs / 1000.0 * config_.timeScale;
        const FlightState own = flight->advanceTo(config_.startSeconds + elapsed);
        if (!anchored) {
            // The cell stays where it was put, ahead and to the side of the first heading.
            const double b = (own.headingDeg + config_.cellBearingOffsetDeg) * kWxSimPi / 180.0;
            cellLat = own.latitudeDeg + config_.cellDistanceNm * std::cos(b) / 60.0;
            cellLon = own.longitudeDeg +
                      config_.cellDistanceNm * std::sin(b) / (60.0 * std::cos(own.latitudeDeg * kWxSimPi / 180.0));
            anchored = true;
        }
        std::string groups;
        std::vector<Wx500SimFault> faults;
        {
            std::lock_guard lock(mutex_);
            // Swapping takes every fault injected so far, so each one affects only this message.
            faults.swap(faults_);
            groups += statusGroup();
            const int source = config_.headingSource & 3;
            if (source != 0) {
                // Source 3 repeats the heading the display sent. Other sources round the flight's
                // heading to tenths, so 359.96 deg gives 3600, which modulo 3600 becomes 0.
                const std::uint32_t heading =
                    source == 3 ? headingTenths_
                                : static_cast<std::uint32_t>(std::lround(std::fmod(own.headingDeg + 360.0, 360.0) * 10.0)) % 3600;
                groups += "%H" + wxSimDigits(heading, 4) + "\r";
            }
            // The version on start, and again now and then for a display that came up later.
            if (n % 30 == 0) groups += "%VB2.10a\r";
            // Each code is sent as its last two decimal digits, in every message until setFaults
            // changes the codes.
            for (int code : faultCodes_) groups += "%E" + wxSimDigits(static_cast<unsigned>(code % 100), 2) + "\r";
            if (requesting_) groups += "%R\r";
            if (mode_ == 'A' || mode_ == 'D') {
                const double distance = sceneDistanceNm(own.latitudeDeg, own.longitudeDeg, cellLat, cellLon);
                const double bearing = sceneBearingDeg(own.latitudeDeg, own.longitudeDeg, cellLat, cellLon);
                const double relative = std::fmod(bearing - own.headingDeg + 720.0, 360.0);
                for (int k = 0; k < config_.strikesPerMessage && distance < 299.0; ++k) {
                    // A fixed pattern spreads strikes by -4 to +4 degrees, and half that in nm:
                    // with n 0, k 0 gives -4 and k 1 gives +3.
                    const double spread = static_cast<double>((k * 7 + n * 3) % 9) - 4.0;
                    const auto rel = static_cast<unsigned>(std::lround(std::fmod(relative + spread + 360.0, 360.0))) % 360;
                    const auto second = static_cast<unsigned>(std::lround(std::max(0.0, distance + spread / 2.0)));
                    // A cell beyond 200 nm gets a first range of 201, and from 299 nm on no
                    // strikes are sent.
                    const unsigned first = distance <= 200.0 ? static_cast<unsigned>(std::lround(distance)) : 201u;
                    groups += strikeGroup(first, rel, second);
                    strikes_.fetch_add(1);
                }
            } else if (mode_ == 'B') {
                groups += "%T" + wxSimDigits(static_cast<unsigned>((n * 37) % 100000), 5) + "\r";
            } else if (mode_ == 'C') {
                groups += "%A025045\r";
            }
            // Each queued page goes out once as a "%D" group.
            for (char page : pagesAsked_) groups += "%D" + systemDataPage(page) + "\r";
            pagesAsked_.clear();
        }
        // n advances before the silent check, so a silent period still uses up its due time and
        // the faults and pages taken for it.
        ++n;
        if (silent_.load()) continue;
        std::string stream;
        int sumOffset = 0;
        for (Wx500SimFault f : faults) {
            switch (f) {
            case Wx500SimFault::BadChecksum: sumOffset = 1; break;
            // A stray STX with a partial status group goes ahead of the real frame; a receiver
            // that restarts on STX discards it when the real frame's STX arrives.
            case Wx500SimFault::StxInside: stream += std::string(1, kWxSimStx) + "%IP"; break;
            // This is added before framing, so the checksum still covers it.
            case Wx500SimFault::EmptyLGroup: groups += "%L10000000\r"; break;
            }
        }
        stream += frame(groups, sumOffset);
        link_->write({reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()});
        sent_.fetch_add(1);
    }
}

}  // namespace sim
