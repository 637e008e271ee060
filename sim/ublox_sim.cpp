/*
 * Simulates a GPS receiver that speaks the UBX binary protocol and NMEA text over a SimLink. A
 * single thread in run() paces solutions at measurement period × navigation rate. For each
 * solution it takes a FlightState from the flight source, builds the UBX frames enabled for the
 * current port, appends the enabled NMEA sentences, and sends them in one write. Between solutions
 * the same thread reads incoming bytes, splits them into UBX frames and NMEA sentences, and
 * answers configuration polls and sets with ACK or NAK. settings_ and last_ are shared with
 * callers under mutex_, and atomic flags inject faults: silence, split or corrupted writes, wrong
 * or late ACKs, and refused sets.
 */
#include "sim/ublox_sim.h"

#include "host/time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {

constexpr std::uint8_t kAck = 0x05, kCfg = 0x06, kMon = 0x0A, kNmea = 0xF0;
constexpr double kFeetToMm = 304.8;
constexpr double kKnotsToCmS = 51.444444;

// Class in the high byte and id in the low byte, e.g. (0x06, 0x01) gives 0x0601; kOutputs and the
// rates map use the same packing.
std::uint16_t key(std::uint8_t messageClass, std::uint8_t id)
{
    return static_cast<std::uint16_t>(messageClass << 8 | id);
}

// Little-endian payload writer.
struct Writer {
    // Zero-filled so unwritten fields read as 0. bytes.at() throws std::out_of_range for any
    // offset past the buffer, so each payload size bounds its writes.
    explicit Writer(std::size_t n) : bytes(n, 0) {}
    void u8(std::size_t at, std::uint32_t v) { bytes.at(at) = static_cast<std::uint8_t>(v); }
    void u16(std::size_t at, std::uint32_t v) { u8(at, v & 0xFF), u8(at + 1, (v >> 8) & 0xFF); }
    // Low half first at each level gives little-endian order: 0x11223344 is stored as 44 33 22 11.
    void u32(std::size_t at, std::uint32_t v) { u16(at, v & 0xFFFF), u16(at + 2, v >> 16); }
    void i32(std::size_t at, std::int32_t v) { u32(at, static_cast<std::uint32_t>(v)); }
    // Copies the characters without the terminator; at plus the string length must fit in the
    // buffer.
    void text(std::size_t at, const char* s)
    {
        for (std::size_t i = 0; s[i]; ++i) u8(at + i, static_cast<unsigned char>(s[i]));
    }
    std::vector<std::uint8_t> bytes;
};

// The UBX messages the receiver can send each solution, in its output order.
constexpr std::uint16_t kOutputs[] = {
    0x0102, 0x0103, 0x0112, 0x0104, 0x0106, 0x0121, 0x0130, 0x0132, 0x0A01, 0x0A02, 0x0A08,
};

// The NMEA sentences it sends (ids of class 0xF0 it implements).
constexpr std::uint8_t kNmeaGga = 0, kNmeaGll = 1, kNmeaGsa = 2, kNmeaGsv = 3, kNmeaRmc = 4, kNmeaVtg = 5;

struct Satellite {
    std::uint8_t id, quality, flags, cno;
    std::int8_t elevation;
    std::int16_t azimuth;
};
constexpr Satellite kSatellites[] = {
    {4, 7, 0x0D, 46, 40, 83},   {5, 7, 0x0D, 41, 17, 308}, {9, 5, 0x0D, 39, 7, 344}, {12, 7, 0x0D, 45, 22, 228},
    {17, 6, 0x0D, 44, 60, 100}, {24, 4, 0x0D, 40, 33, 150}, {25, 1, 0x04, 0, -2, 270}, {29, 0, 0x00, 0, 0, 0},
    {31, 7, 0x0D, 47, 50, 45},  {133, 5, 0x0C, 38, 30, 200},
};

// The checksum is the XOR of every body character between '$' and '*', printed as two uppercase
// hex digits, with CRLF appended.
std::string nmea(const std::string& body)
{
    unsigned x = 0;
    for (unsigned char c : body) x ^= c;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x & 0xFF);
    return "$" + body + tail;
}

struct Utc {
    int year = 2024, month = 6, day = 14, hour = 12, minute = 0, second = 0, ms = 0;
};

// Treats seconds as time since 12:00. The hour wraps at 24 and the day advances once per 24 h;
// month and year never change. For example, 45000.25 s gives hour 0, day 15 and 250 ms.
Utc utcOf(double seconds)
{
    Utc u;
    const long total = static_cast<long>(seconds);
    u.hour = static_cast<int>((12 + total / 3600) % 24);
    u.minute = static_cast<int>((total / 60) % 60);
    u.second = static_cast<int>(total % 60);
    u.ms = static_cast<int>((seconds - std::floor(seconds)) * 1000);
    u.day = 14 + static_cast<int>((12 + total / 3600) / 24);
    return u;
}

// Formats degrees as NMEA degrees-and-minutes plus a hemisphere letter: -122.5 with three degree
// digits becomes "12230.0000,W".
std::string coordinate(double deg, int degreeDigits, char positive, char negative)
{
    const double a = std::fabs(deg);
    const int d = static_cast<int>(a);
    char b[32];
    std::snprintf(b, sizeof b, "%0*d%07.4f,%c", degreeDigits, d, (a - d) * 60.0, deg < 0 ? negative : positive);
    return b;
}

std::vector<std::uint8_t> payloadOf(const FlightState& s, std::uint16_t message)
{
    const std::uint32_t iTow = static_cast<std::uint32_t>(s.seconds * 1000.0) + 475200000u;  // Friday 12:00
    switch (message) {
    case 0x0102: {  // NAV-POSLLH
        Writer w(28);
        w.u32(0, iTow);
        w.i32(4, static_cast<std::int32_t>(std::lround(s.longitudeDeg * 1e7)));
        w.i32(8, static_cast<std::int32_t>(std::lround(s.latitudeDeg * 1e7)));
        // Millimetres from feet: 1000 ft gives 304800 mm above sea level and 287800 mm in the
        // field written 17000 mm lower.
        const double msl = s.altitudeFt * kFeetToMm;
        w.i32(12, static_cast<std::int32_t>(std::lround(msl - 17000.0)));  // geoid 17 m above the ellipsoid
        w.i32(16, static_cast<std::int32_t>(std::lround(msl)));
        w.u32(20, 2500);
        w.u32(24, 3800);
        return w.bytes;
    }
    case 0x0103: {  // NAV-STATUS: 3-D fix, fix OK, differential
        Writer w(16);
        w.u32(0, iTow);
        w.u8(4, 3);
        w.u8(5, 0x0F);
        w.u32(8, 28000);
        w.u32(12, static_cast<std::uint32_t>(s.seconds * 1000.0) + 60000);
        return w.bytes;
    }
    case 0x0112: {  // NAV-VELNED
        Writer w(36);
        // Ground speed in cm/s, split into north (cos) and east (sin) parts. Down velocity is
        // positive when descending, so a 500 fpm climb gives -254 cm/s.
        const double gs = s.groundSpeedKt * kKnotsToCmS;
        const double track = s.trackDeg * 3.141592653589793 / 180.0;
        const double vd = -s.verticalSpeedFpm * 30.48 / 60.0;
        w.u32(0, iTow);
        w.i32(4, static_cast<std::int32_t>(std::lround(gs * std::cos(track))));
        w.i32(8, static_cast<std::int32_t>(std::lround(gs * std::sin(track))));
        w.i32(12, static_cast<std::int32_t>(std::lround(vd)));
        w.u32(16, static_cast<std::uint32_t>(std::lround(std::sqrt(gs * gs + vd * vd))));
        w.u32(20, static_cast<std::uint32_t>(std::lround(gs)));
        w.i32(24, static_cast<std::int32_t>(std::lround(s.trackDeg * 1e5)));
        w.u32(28, 40);       // 0.4 m/s
        w.u32(32, 150000);   // 1.5 degrees
        return w.bytes;
    }
    case 0x0104: {  // NAV-DOP
        Writer w(18);
        w.u32(0, iTow);
        w.u16(4, 210), w.u16(6, 180), w.u16(8, 110), w.u16(10, 150), w.u16(12, 90), w.u16(14, 70), w.u16(16, 60);
        return w.bytes;
    }
    case 0x0106: {  // NAV-SOL
        Writer w(52);
        w.u32(0, iTow);
        w.u16(8, 2318);
        w.u8(10, 3);
        w.u8(11, 0x0F);
        w.u32(24, 320);  // 3.2 m
        w.u16(44, 180);
        w.u8(47, 8);
        return w.bytes;
    }
    case 0x0121: {  // NAV-TIMEUTC
        const Utc u = utcOf(s.seconds);
        Writer w(20);
        w.u32(0, iTow);
        w.u32(4, 30);
        w.i32(8, u.ms * 1000000);
        w.u16(12, static_cast<std::uint32_t>(u.year));
        w.u8(14, static_cast<std::uint32_t>(u.month));
        w.u8(15, static_cast<std::uint32_t>(u.day));
        w.u8(16, static_cast<std::uint32_t>(u.hour));
        w.u8(17, static_cast<std::uint32_t>(u.minute));
        w.u8(18, static_cast<std::uint32_t>(u.second));
        w.u8(19, 0x07);
        return w.bytes;
    }
    case 0x0130: {  // NAV-SVINFO
        // An 8-byte header and 12 bytes per satellite; with the ten table entries that is 128
        // bytes. The channel byte is the table index.
        const std::size_t n = std::size(kSatellites);
        Writer w(8 + 12 * n);
        w.u32(0, iTow);
        w.u8(4, static_cast<std::uint32_t>(n));
        w.u8(5, 1);
        for (std::size_t i = 0; i < n; ++i) {
            const Satellite& sv = kSatellites[i];
            const std::size_t at = 8 + 12 * i;
            w.u8(at, static_cast<std::uint32_t>(i));
            w.u8(at + 1, sv.id);
            w.u8(at + 2, sv.flags);
            w.u8(at + 3, sv.quality);
            w.u8(at + 4, sv.cno);
            w.u8(at + 5, static_cast<std::uint8_t>(sv.elevation));
            w.u16(at + 6, static_cast<std::uint16_t>(sv.azimuth));
        }
        return w.bytes;
    }
    case 0x0132: {  // NAV-SBAS: one WAAS satellite
        Writer w(24);
        w.u32(0, iTow);
        w.u8(4, 133);
        w.u8(5, 1);
        w.u8(6, 0);  // WAAS
        w.u8(7, 0x0B);
        w.u8(8, 1);
        w.u8(12, 133);
        return w.bytes;
    }
    case 0x0A01: {  // MON-SCHD
        Writer w(24);
        w.u16(16, 1200), w.u16(18, 3000);
        w.u16(20, 850);  // idle per mille
        return w.bytes;
    }
    case 0x0A02: {  // MON-IO: four 20-byte port blocks
        Writer w(80);
        for (std::uint32_t p = 0; p < 4; ++p) {
            // The first counter of each port grows with elapsed seconds, so successive reports
            // differ.
            w.u32(20 * p, 1000 * (p + 1) + static_cast<std::uint32_t>(s.seconds));
            w.u32(20 * p + 4, 50000 * (p + 1));
        }
        return w.bytes;
    }
    case 0x0A08: {  // MON-TXBUF
        Writer w(20);
        for (std::uint32_t p = 0; p < 4; ++p) {
            w.u16(2 * p, 10 * p);
            w.u8(8 + p, 5 + p);
            w.u8(12 + p, 20 + p);
        }
        w.u8(16, 12), w.u8(17, 30);
        return w.bytes;
    }
    default: return {};
    }
}

}  // namespace

// A message with no entry counts as off on every port, because all four rates are zero.
std::array<std::uint8_t, 4> UbloxSimSettings::ratesOf(std::uint8_t messageClass, std::uint8_t id) const
{
    const auto it = rates.find(key(messageClass, id));
    return it == rates.end() ? std::array<std::uint8_t, 4>{} : it->second;
}

// The thread is started in the body, after all members are initialized, because run() reads link_,
// config_ and settings_ at once.
UbloxSim::UbloxSim(std::unique_ptr<SimLink> link, UbloxSimConfig config)
    : link_(std::move(link)), config_(config), portNumber_(config.portNumber), settings_(startSettings())
{
    thread_.start("UbloxSim", [this] { run(); });
}

// Clearing running_ stops run() after its current read, which waits at most 50 ms; the wait keeps
// the thread from outliving the members.
UbloxSim::~UbloxSim()
{
    running_.store(false);
    thread_.wait(host::kInfinite);
}

// The rates map holds only NMEA entries, so no UBX output message is sent until the display
// enables one through CFG-MSG. The six NMEA sentences start at rate 1 on all four ports.
UbloxSimSettings UbloxSim::startSettings()
{
    UbloxSimSettings s;
    s.measurementPeriodMs = 1000;
    s.navigationRate = 1;
    s.timeReference = 1;
    // Navigation engine: a pedestrian model, values in every kept byte, and bytes the display
    // does not keep (1-3, 18-19, 29-39) set as well.
    for (std::size_t i = 0; i < s.navEngine.size(); ++i) s.navEngine[i] = static_cast<std::uint8_t>(0x10 + i);
    s.navEngine[0] = 3;
    s.navEngine[7] = 3;
    s.navEngine[17] = 0x10;
    // SBAS off, no channels, a scan mask.
    s.sbas = {0, 2, 0, 0, 0x00, 0xA8, 0x04, 0x00};
    for (std::uint8_t id : {kNmeaGga, kNmeaGll, kNmeaGsa, kNmeaGsv, kNmeaRmc, kNmeaVtg}) s.rates[key(kNmea, id)] = {1, 1, 1, 1};
    return s;
}

// Returns a copy taken under the lock, so callers never see a half-applied set from the run
// thread.
UbloxSimSettings UbloxSim::settings() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

void UbloxSim::factoryReset()
{
    std::lock_guard lock(mutex_);
    settings_ = startSettings();
    resets_.fetch_add(1);
}

void UbloxSim::setSettings(const UbloxSimSettings& settings)
{
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

FlightState UbloxSim::lastFlightState() const
{
    std::lock_guard lock(mutex_);
    return last_;
}

// Rate arrays have four entries, so any port number above 3 uses index 3.
int UbloxSim::portIndex() const
{
    return std::min<int>(portNumber_.load(), 3);
}

// Sync bytes 0xB5 0x62, class, id and a little-endian length, then two running 8-bit sums over
// everything from the class byte to the end of the payload; onBytes checks frames the same way.
UbloxSim::Bytes UbloxSim::frame(std::uint8_t messageClass, std::uint8_t id, const Bytes& payload)
{
    Bytes f{0xB5, 0x62, messageClass, id, static_cast<std::uint8_t>(payload.size() & 0xFF),
            static_cast<std::uint8_t>(payload.size() >> 8)};
    f.reserve(f.size() + payload.size());
    f.insert(f.end(), payload.begin(), payload.end());
    std::uint8_t a = 0, b = 0;
    for (std::size_t i = 2; i < f.size(); ++i) {
        a = static_cast<std::uint8_t>(a + f[i]);
        b = static_cast<std::uint8_t>(b + a);
    }
    f.push_back(a);
    f.push_back(b);
    return f;
}

// A message goes out on solutions where solution % rate == 0 for this port: rate 3 sends on
// solutions 0, 3, 6 and so on, and rate 0 never sends.
UbloxSim::Bytes UbloxSim::solutionFor(const FlightState& state, std::uint32_t solution, const UbloxSimSettings& settings,
                                      int portIndex)
{
    Bytes out;
    for (std::uint16_t message : kOutputs) {
        const std::uint8_t rate = settings.ratesOf(static_cast<std::uint8_t>(message >> 8),
                                                   static_cast<std::uint8_t>(message))[static_cast<std::size_t>(portIndex)];
        if (rate == 0 || solution % rate != 0) continue;
        const Bytes f = frame(static_cast<std::uint8_t>(message >> 8), static_cast<std::uint8_t>(message),
                              payloadOf(state, message));
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// Split mode writes the block as two halves with a sleep(0) between them, so it reaches the link
// in two writes.
void UbloxSim::send(const Bytes& bytes)
{
    if (silent_.load() || bytes.empty()) return;
    if (split_.load() && bytes.size() > 1) {
        const std::size_t half = bytes.size() / 2;
        link_->write({bytes.data(), half});
        host::sleep(0);
        link_->write({bytes.data() + half, bytes.size() - half});
        return;
    }
    link_->write(bytes);
}

void UbloxSim::sendFrame(std::uint8_t messageClass, std::uint8_t id, const Bytes& payload)
{
    Bytes f = frame(messageClass, id, payload);
    // Flipping bits in the last checksum byte makes the frame fail any checksum test at the far
    // end.
    if (corrupt_.load()) f.back() = static_cast<std::uint8_t>(f.back() ^ 0x5A);
    send(f);
}

// Sends ACK-ACK (id 1) or ACK-NAK (id 0) naming the request's class and id. previousAck_ and
// havePrevious_ are not atomic; they are used only from onFrame on the run thread.
void UbloxSim::answer(std::uint8_t messageClass, std::uint8_t id, bool ack)
{
    std::uint16_t acknowledged = key(messageClass, id);
    if (wrongAcks_.load()) {
        acknowledged = key(kCfg, 0x3E);  // a message nobody sent
    } else if (lateAcks_.load()) {
        // Late mode answers each request with the previous request's class and id, so the first
        // request after the mode is switched on gets no answer at all.
        const std::uint16_t previous = previousAck_;
        const bool had = havePrevious_;
        previousAck_ = acknowledged;
        havePrevious_ = true;
        if (!had) return;
        acknowledged = previous;
    }
    sendFrame(kAck, ack ? 0x01 : 0x00,
              {static_cast<std::uint8_t>(acknowledged >> 8), static_cast<std::uint8_t>(acknowledged & 0xFF)});
}

// f is a complete frame that passed its checksum: 6 header bytes, the payload and 2 checksum
// bytes, so the payload starts at offset 6. Messages outside the CFG class get no ACK, except an
// empty MON 0x04 poll, which is answered with a fixed version payload.
void UbloxSim::onFrame(const Bytes& f)
{
    frames_.add(f);
    const std::uint8_t cls = f[2], id = f[3];
    const std::size_t length = f.size() - 8;
    const std::uint8_t* p = f.data() + 6;
    const bool refuseSets = nakSets_.load();
    if (cls == kMon && id == 0x04 && length == 0) {
        Writer w(40);
        w.text(0, "6.02 (36023)");
        w.text(30, "00040007");
        sendFrame(kMon, 0x04, w.bytes);
        return;
    }
    if (cls != kCfg) return;
    // Each branch unlocks before sending, so no link write happens while mutex_ is held.
    std::unique_lock lock(mutex_);
    UbloxSimSettings& s = settings_;
    switch (id) {
    case 0x00:  // CFG-PRT
        // A payload of 0 or 1 bytes is a poll and gets a fixed port report. Longer payloads are
        // ACKed only when exactly 20 bytes, and nothing in them is stored.
        if (length <= 1) {
            Writer w(20);
            w.u8(0, portNumber_.load());
            w.u32(4, 0x08D0);
            w.u32(8, 38400);
            w.u16(12, 0x0003), w.u16(14, 0x0003);
            lock.unlock();
            sendFrame(kCfg, 0x00, w.bytes);
            answer(kCfg, 0x00, true);
        } else {
            lock.unlock();
            answer(kCfg, 0x00, !refuseSets && length == 20);
        }
        return;
    case 0x01:  // CFG-MSG
        // Two bytes poll one message's four port rates; six bytes set all four. Any other length,
        // or a set while refusing, is NAKed.
        if (length == 2) {
            const auto rates = s.ratesOf(p[0], p[1]);
            lock.unlock();
            sendFrame(kCfg, 0x01, {p[0], p[1], rates[0], rates[1], rates[2], rates[3]});
            answer(kCfg, 0x01, true);
        } else if (length == 6 && !refuseSets) {
            s.rates[key(p[0], p[1])] = {p[2], p[3], p[4], p[5]};
            lock.unlock();
            answer(kCfg, 0x01, true);
        } else {
            lock.unlock();
            answer(kCfg, 0x01, false);
        }
        return;
    case 0x08:  // CFG-RATE
        if (length == 0) {
            Writer w(6);
            w.u16(0, s.measurementPeriodMs), w.u16(2, s.navigationRate), w.u16(4, s.timeReference);
            lock.unlock();
            sendFrame(kCfg, 0x08, w.bytes);
            answer(kCfg, 0x08, true);
            return;
        } else {
            const std::uint16_t period = static_cast<std::uint16_t>(p[0] | p[1] << 8);
            const std::uint16_t rate = static_cast<std::uint16_t>(p[2] | p[3] << 8);
            // Accepted only with a 6-byte payload, a period of at least 50 ms and a rate of at
            // least 1: 200 ms at rate 1 is accepted, 40 ms is refused and leaves the settings
            // unchanged.
            const bool ok = !refuseSets && length == 6 && period >= 50 && rate >= 1;
            if (ok) {
                s.measurementPeriodMs = period;
                s.navigationRate = rate;
                s.timeReference = static_cast<std::uint16_t>(p[4] | p[5] << 8);
            }
            lock.unlock();
            answer(kCfg, 0x08, ok);
            return;
        }
    case 0x1A:  // navigation engine settings
        if (length == 0) {
            const Bytes report(s.navEngine.begin(), s.navEngine.end());
            lock.unlock();
            sendFrame(kCfg, 0x1A, report);
            answer(kCfg, 0x1A, true);
        } else {
            // Only a full 40-byte block is accepted, and it replaces every byte of navEngine.
            const bool ok = !refuseSets && length == 40;
            if (ok) std::copy(p, p + 40, s.navEngine.begin());
            lock.unlock();
            answer(kCfg, 0x1A, ok);
        }
        return;
    case 0x16:  // CFG-SBAS
        if (length == 0) {
            const Bytes report(s.sbas.begin(), s.sbas.end());
            lock.unlock();
            sendFrame(kCfg, 0x16, report);
            answer(kCfg, 0x16, true);
        } else {
            const bool ok = !refuseSets && length == 8;
            if (ok) std::copy(p, p + 8, s.sbas.begin());
            lock.unlock();
            answer(kCfg, 0x16, ok);
        }
        return;
    // Any other CFG id is NAKed.
    default:
        lock.unlock();
        answer(cls, id, false);
        return;
    }
}

// Every sentence is recorded; one starting with the "$PGRMO,,4" prefix also restores the start
// settings.
void UbloxSim::onSentence(const std::string& sentence)
{
    sentences_.add(sentence);
    if (sentence.rfind("$PGRMO,,4", 0) == 0) factoryReset();
}

// A byte-at-a-time parser: a non-empty pending_ means inside a UBX frame and a non-empty sentence_
// means inside an NMEA sentence; otherwise it hunts for 0xB5 or '$'. Bytes inside a frame are
// never taken as the start of a sentence.
void UbloxSim::onBytes(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        if (!pending_.empty()) {
            // Inside a UBX frame: sync, header, payload, checksum.
            if (pending_.size() == 1 && b != 0x62) {
                pending_.clear();
                if (b != 0xB5) continue;
                pending_.push_back(b);
                continue;
            }
            pending_.push_back(b);
            if (pending_.size() >= 6) {
                const std::size_t length = pending_[4] | static_cast<std::size_t>(pending_[5]) << 8;
                // A length over 512 is taken as a false sync and dropped at once, instead of
                // swallowing that many following bytes.
                if (length > 512) {
                    pending_.clear();
                    continue;
                }
                if (pending_.size() == length + 8) {
                    std::uint8_t a = 0, c = 0;
                    for (std::size_t k = 2; k < length + 6; ++k) {
                        a = static_cast<std::uint8_t>(a + pending_[k]);
                        c = static_cast<std::uint8_t>(c + a);
                    }
                    Bytes f;
                    f.swap(pending_);
                    // A frame with a bad checksum is dropped with no record and no NAK.
                    if (f[length + 6] == a && f[length + 7] == c) onFrame(f);
                }
            }
            continue;
        }
        if (!sentence_.empty()) {
            sentence_.push_back(static_cast<char>(b));
            if (b == '\n') {
                std::string s;
                s.swap(sentence_);
                onSentence(s);
            } else if (sentence_.size() > 90) {
                sentence_.clear();
            }
            continue;
        }
        if (b == 0xB5) pending_.push_back(b);
        else if (b == '$') sentence_.push_back('$');
    }
}

void UbloxSim::sendSolution(const FlightState& state, std::uint32_t solution)
{
    // Works from a copy of the settings, so the lock is not held while formatting and writing.
    // Corrupt mode flips only the final byte of the whole UBX block, the last frame's checksum;
    // the NMEA text is appended after it, and everything goes out in one send.
    const UbloxSimSettings s = settings();
    const int port = portIndex();
    Bytes out = solutionFor(state, solution, s, port);
    if (corrupt_.load() && !out.empty()) out.back() = static_cast<std::uint8_t>(out.back() ^ 0x5A);
    // NMEA sentences still switched on at this port.
    auto on = [&](std::uint8_t id) {
        const std::uint8_t rate = s.ratesOf(kNmea, id)[static_cast<std::size_t>(port)];
        return rate != 0 && solution % rate == 0;
    };
    const Utc u = utcOf(state.seconds);
    const std::string lat = coordinate(state.latitudeDeg, 2, 'N', 'S');
    const std::string lon = coordinate(state.longitudeDeg, 3, 'E', 'W');
    char b[200];
    std::string text;
    if (on(kNmeaRmc)) {
        // u.ms / 10 gives hundredths of a second: 250 ms prints as ".25".
        std::snprintf(b, sizeof b, "GPRMC,%02d%02d%02d.%02d,A,%s,%s,%.1f,%.1f,%02d%02d%02d,,,D", u.hour, u.minute, u.second,
                      u.ms / 10, lat.c_str(), lon.c_str(), state.groundSpeedKt, state.trackDeg, u.day, u.month, u.year % 100);
        text += nmea(b);
    }
    if (on(kNmeaVtg)) {
        std::snprintf(b, sizeof b, "GPVTG,%.1f,T,,M,%.1f,N,%.1f,K,D", state.trackDeg, state.groundSpeedKt,
                      state.groundSpeedKt * 1.852);
        text += nmea(b);
    }
    if (on(kNmeaGga)) {
        std::snprintf(b, sizeof b, "GPGGA,%02d%02d%02d.%02d,%s,%s,2,08,0.9,%.1f,M,-17.0,M,,", u.hour, u.minute, u.second,
                      u.ms / 10, lat.c_str(), lon.c_str(), state.altitudeFt * 0.3048);
        text += nmea(b);
    }
    if (on(kNmeaGsa)) text += nmea("GPGSA,A,3,04,05,09,12,17,24,31,,,,,,1.8,0.9,1.5");
    if (on(kNmeaGsv)) text += nmea("GPGSV,1,1,04,04,40,083,46,05,17,308,41,09,07,344,39,12,22,228,45");
    if (on(kNmeaGll)) {
        std::snprintf(b, sizeof b, "GPGLL,%s,%s,%02d%02d%02d.%02d,A,D", lat.c_str(), lon.c_str(), u.hour, u.minute, u.second,
                      u.ms / 10);
        text += nmea(b);
    }
    out.insert(out.end(), text.begin(), text.end());
    send(out);
}

void UbloxSim::run()
{
    // Falls back to a ScriptedFlight when the config gives no flight source.
    const std::shared_ptr<FlightSource> flight = config_.flight ? config_.flight : std::make_shared<ScriptedFlight>();
    const host::Tick start = host::tick();
    host::Tick nextSolution = start;
    host::Tick nextPgrmt = start;
    std::uint32_t solution = 0;
    std::uint8_t buffer[256];
    while (running_.load() && !link_->stopped()) {
        host::Tick now = host::tick();
        if (!host::isAhead(now, nextSolution)) {
            const UbloxSimSettings s = settings();
            // Solution period in ms is measurement period × navigation rate, e.g. 200 ms × 5 =
            // 1000 ms; a rate of 0 is treated as 1.
            const std::uint32_t period = static_cast<std::uint32_t>(s.measurementPeriodMs) * std::max<std::uint16_t>(s.navigationRate, 1);
            // Stepping from the previous deadline, not from now, keeps the cadence steady when a
            // pass runs late.
            nextSolution += period;
            // The first test says the deadline is not ahead of now under tick wraparound. If it is
            // more than ten periods behind, it is reset to one period from now.
            if (host::ageMs(now, nextSolution) < 0x80000000u && host::ageMs(now, nextSolution) > 10 * period)
                nextSolution = now + period;  // far behind (a long pause): no burst
            // Flight time is startSeconds plus real elapsed time × timeScale, so a scale of 2 runs
            // the flight at double speed.
            const double seconds = config_.startSeconds + host::ageMs(now, start) / 1000.0 * config_.timeScale;
            FlightState state = flight->advanceTo(seconds);
            state.seconds = seconds;
            {
                std::lock_guard lock(mutex_);
                last_ = state;
            }
            if (!silent_.load()) {
                sendSolution(state, solution);
                solutions_.fetch_add(1);
            }
            // last_ is updated and the counter advances even when silent, so the rate phase and
            // the last state continue through a silent spell.
            ++solution;
        }
        if (!host::isAhead(now, nextPgrmt)) {
            // The PGRMT sentence goes out once a second, and only while its flag is set.
            nextPgrmt = now + 1000;
            if (pgrmt_.load()) {
                const std::string text = nmea("PGRMT,GPS 17 VER 2.05,P,P,R,R,P,C,29,R");
                send(Bytes(text.begin(), text.end()));
            }
        }
        now = host::tick();
        const std::uint32_t wait =
            std::min<std::uint32_t>(host::isAhead(now, nextSolution) ? nextSolution - now : 0, 50);
        // Waits until the next solution is due, but at most 50 ms so running_ is checked often;
        // the timeout is never 0.
        const std::size_t n = link_->read({buffer, sizeof buffer}, wait == 0 ? 1 : wait);
        if (n > 0) onBytes(buffer, n);
    }
}

}  // namespace sim
