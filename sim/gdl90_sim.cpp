/*
 * Builds the GDL 90 messages for one period from the flight's state and the traffic scene, frames
 * each one with CRC and escapes, and writes them to the link followed by any raw frames queued by
 * the on-demand senders. The sender thread drives time: it advances the flight source, calls
 * messagesFor(), then frames and sends. mutex_ guards the queue pending_ and the last reported
 * targets and ownship, which other threads read. SimBits packs the bit-level UAT and 1090ES
 * payloads most significant bit first, and cprEncode() supplies their compact positions.
 */
#include "sim/gdl90_sim.h"

#include "sim/fisb_sim.h"
#include "sim/flight_path.h"

#include "host/time.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kPi = 3.141592653589793;

// Bits most significant first into bytes.
class SimBits {
public:
    // Each bit of value, from bit count-1 down, goes to the next free bit position, and a fresh
    // zero byte is opened every 8 bits. Example: put(17, 5) then put(5, 3) on an empty packer
    // gives 10001 101 = 0x8D.
    void put(std::uint64_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1u) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80u >> (used_ % 8)));
            ++used_;
        }
    }
    void padTo(int bits)
    {
        while (used_ < bits) put(0, 1);
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    int used_ = 0;
};

// Counts longitude zones for a latitude: 59 at the equator, 2 at exactly ±87 degrees and 1 beyond
// that, otherwise the closed form below. cprEncode() subtracts the format from this count.
double nlOf(double lat)
{
    if (lat == 0.0) return 59;
    if (std::fabs(lat) == 87.0) return 2;
    if (std::fabs(lat) > 87.0) return 1;
    const double a = 1.0 - std::cos(kPi / 30.0);
    const double c = std::cos(kPi / 180.0 * lat);
    return std::floor(2.0 * kPi / std::acos(1.0 - a / (c * c)));
}

// Unlike std::fmod, the result stays in [0, y) for negative x: modulo(-10, 6) = -10 - 6 *
// floor(-1.67) = 2, where fmod would give -4.
double modulo(double x, double y) { return x - y * std::floor(x / y); }

// Converts degrees to a 24-bit two's complement value with 180 degrees = 2^23. For example 90
// gives 0x400000, and -90 gives -4194304, which masks to 0xC00000.
std::uint32_t angle24(double deg)
{
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(deg * 8388608.0 / 180.0))) & 0xFFFFFFu;
}

// Sets code from c (letters 1..26, digits kept at their character value, anything else 32) and
// returns c unchanged; the caller uses only code.
char es6(char c, std::uint32_t& code)
{
    if (c >= 'A' && c <= 'Z') code = static_cast<std::uint32_t>(c - 'A' + 1);
    else if (c >= '0' && c <= '9') code = static_cast<std::uint32_t>(c);
    else code = 32;
    return c;
}

// Maps a character to base 40: digits give 0..9, letters 10..35 and anything else 37. Three such
// values combine as a*1600 + b*40 + c.
std::uint32_t base40Of(char c)
{
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A' + 10);
    return 37;  // a space
}

std::string padded(const std::string& s)
{
    std::string out = s.substr(0, 8);
    out.resize(8, ' ');
    return out;
}

// Expected message lengths by id; here they are used only to build the ShortMessage fault one byte
// short. Unlisted ids get 2.
std::size_t layoutLength(std::uint8_t id)
{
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
    default: return 2;
    }
}

// Always 14 bytes: 4 from the 5 + 3 + 24 header bits, the ME bits padded or truncated to 7 bytes,
// then 3 zero bytes.
std::vector<std::uint8_t> esFrame(std::uint32_t address, const SimBits& me)
{
    SimBits f;
    f.put(17, 5);
    f.put(5, 3);
    f.put(address, 24);
    std::vector<std::uint8_t> out = f.bytes();
    std::vector<std::uint8_t> body = me.bytes();
    body.resize(7, 0);
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), {0, 0, 0});  // parity, not checked by the display
    return out;
}

// s.target must point to a target. Altitude is altitudeFt / 25 + 41, so 1000 ft gives 81. Each
// velocity component is sent as a sign bit and its magnitude + 1, so track 90 at 120 kt gives
// north 1 and east 121. Vertical speed is sent in 64 fpm steps + 1, and as 0 on the ground.
std::vector<std::uint8_t> uatReport(const SceneTargetState& s, bool isLong)
{
    const SceneTarget& t = *s.target;
    SimBits b;
    b.put(isLong ? 1 : 0, 5);
    b.put(t.addressType, 3);
    b.put(t.address, 24);
    b.put(angle24(s.latitudeDeg) & 0x7FFFFF, 23);
    b.put(angle24(s.longitudeDeg), 24);
    b.put(0, 1);
    b.put(static_cast<std::uint32_t>(std::lround(s.altitudeFt / 25.0)) + 41, 12);
    b.put(8, 4);
    b.put(s.onGround ? 2 : 0, 2);
    b.put(0, 1);
    if (s.onGround) {
        b.put(0, 1);
        b.put(static_cast<std::uint32_t>(std::lround(s.speedKt)) + 1, 10);
        b.put(1, 2);
        b.put(static_cast<std::uint32_t>(std::lround(s.trackDeg)) % 360, 9);
    } else {
        const double north = s.speedKt * std::cos(s.trackDeg * kPi / 180.0);
        const double east = s.speedKt * std::sin(s.trackDeg * kPi / 180.0);
        b.put(north < 0 ? 1 : 0, 1);
        b.put(static_cast<std::uint32_t>(std::lround(std::fabs(north))) + 1, 10);
        b.put(east < 0 ? 1 : 0, 1);
        b.put(static_cast<std::uint32_t>(std::lround(std::fabs(east))) + 1, 10);
    }
    b.put(0, 1);
    b.put(s.verticalSpeedFpm < 0 ? 1 : 0, 1);
    b.put(s.onGround ? 0 : static_cast<std::uint32_t>(std::lround(std::fabs(s.verticalSpeedFpm) / 64.0)) + 1, 9);
    b.put(0, 4);
    // The fields above total 136 bits on either branch (99 + 22 + 15), so this pad only pins the
    // length; after it, short reports pad to 18 bytes and long ones to 34.
    b.padTo(18 * 8 - 8);  // 17 bytes of header and state vector
    if (isLong) {
        const std::string cs = padded(t.callsign);
        const std::uint32_t c[8] = {base40Of(cs[0]), base40Of(cs[1]), base40Of(cs[2]), base40Of(cs[3]),
                                    base40Of(cs[4]), base40Of(cs[5]), base40Of(cs[6]), base40Of(cs[7])};
        // The first group carries a fixed leading 1 and then callsign characters 0 and 1; the
        // other two groups carry characters 2..4 and 5..7.
        b.put(1 * 1600 + c[0] * 40 + c[1], 16);
        b.put(c[2] * 1600 + c[3] * 40 + c[4], 16);
        b.put(c[5] * 1600 + c[6] * 40 + c[7], 16);
        b.put(0, 3);
        b.put(0, 45);
        b.put(static_cast<std::uint32_t>(std::lround(s.altitudeFt / 25.0)) + 41, 12);
        b.padTo(34 * 8);
    } else {
        b.padTo(18 * 8);
    }
    std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(isLong ? 31 : 30), 0xFF, 0xFF, 0xFF};
    out.reserve(out.size() + b.bytes().size());
    out.insert(out.end(), b.bytes().begin(), b.bytes().end());
    return out;
}

}  // namespace

// The zone size dlat is z / (60 - format): 6 degrees for even airborne, 360 / 59 for odd airborne,
// 1.5 degrees for even surface. Example, even airborne at lat 3: modulo(3, 6) = 3, yz =
// floor(131072 * 0.5 + 0.5) = 65536, rlat = 3. The longitude zone count is taken from rlat rather
// than lat, and is held at 1 or more so dlon never divides by zero or by a negative count.
void cprEncode(double lat, double lon, int format, bool surface, std::uint32_t& encodedLat, std::uint32_t& encodedLon,
               int bits)
{
    const double z = surface ? 90.0 : 360.0;
    const double scale = std::ldexp(1.0, bits);
    const double dlat = z / (60.0 - format);
    const double yz = std::floor(scale * modulo(lat, dlat) / dlat + 0.5);
    const double rlat = dlat * (yz / scale + std::floor(lat / dlat));
    const double nl = nlOf(rlat) - format;
    const double dlon = z / std::max(nl, 1.0);
    const double xz = std::floor(scale * modulo(lon, dlon) / dlon + 0.5);
    // The mask keeps only the given bits, so a value that rounds up to 2^17 at a zone's edge wraps
    // to 0.
    const std::uint32_t mask = static_cast<std::uint32_t>(scale) - 1;
    encodedLat = static_cast<std::uint32_t>(yz) & mask;
    encodedLon = static_cast<std::uint32_t>(xz) & mask;
}

std::uint16_t Gdl90Sim::crc(const std::uint8_t* bytes, std::size_t count)
{
    std::uint16_t c = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Bit by bit: the register moves on 8 bits, then the byte enters its low end.
        for (int k = 0; k < 8; ++k) c = static_cast<std::uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
        c = static_cast<std::uint16_t>(c ^ bytes[i]);
    }
    return c;
}

// The CRC is computed over the unescaped message and appended low byte first. Message and CRC
// bytes are then escaped, but the two flags are not, so 0x7E becomes 7D 5E and 0x7D becomes 7D 5D.
std::vector<std::uint8_t> Gdl90Sim::frame(const std::vector<std::uint8_t>& message)
{
    std::vector<std::uint8_t> body = message;
    const std::uint16_t c = crc(message.data(), message.size());
    body.push_back(static_cast<std::uint8_t>(c & 0xFF));
    body.push_back(static_cast<std::uint8_t>(c >> 8));
    std::vector<std::uint8_t> out = {0x7E};
    for (std::uint8_t b : body) {
        if (b == 0x7E || b == 0x7D) {
            out.push_back(0x7D);
            out.push_back(static_cast<std::uint8_t>(b ^ 0x20));
        } else {
            out.push_back(b);
        }
    }
    out.push_back(0x7E);
    return out;
}

// Builds the 28-byte report. Altitude is (ft + 1000) / 25, clamped to 0..4094, so 2500 ft gives
// 140: byte 11 becomes 0x08, byte 12 gets high nibble 0xC, and its low nibble is 9 when airborne
// and 1 otherwise. Vertical speed is sent in 64 fpm steps as 12-bit two's complement, so -640 fpm
// gives 0xFF6. Track uses 256 steps per turn, so 90 degrees gives 64.
std::vector<std::uint8_t> Gdl90Sim::trafficReport(std::uint8_t id, std::uint32_t addressType, std::uint32_t address,
                                                  double lat, double lon, double altitudeFt, double speedKt,
                                                  double verticalFpm, double trackDeg, bool airborne,
                                                  const std::string& callsign)
{
    std::vector<std::uint8_t> m(28, 0);
    m[0] = id;
    m[1] = static_cast<std::uint8_t>(addressType & 0xF);
    m[2] = static_cast<std::uint8_t>(address >> 16);
    m[3] = static_cast<std::uint8_t>(address >> 8);
    m[4] = static_cast<std::uint8_t>(address);
    const std::uint32_t la = angle24(lat), lo = angle24(lon);
    m[5] = static_cast<std::uint8_t>(la >> 16);
    m[6] = static_cast<std::uint8_t>(la >> 8);
    m[7] = static_cast<std::uint8_t>(la);
    m[8] = static_cast<std::uint8_t>(lo >> 16);
    m[9] = static_cast<std::uint8_t>(lo >> 8);
    m[10] = static_cast<std::uint8_t>(lo);
    const long code = std::clamp<long>(std::lround((altitudeFt + 1000.0) / 25.0), 0, 4094);
    m[11] = static_cast<std::uint8_t>(code >> 4);
    m[12] = static_cast<std::uint8_t>(((code & 0xF) << 4) | (airborne ? 0x9 : 0x1));
    m[13] = 0x89;
    const long speed = std::clamp<long>(std::lround(speedKt), 0, 4094);
    const long vv = std::clamp<long>(std::lround(verticalFpm / 64.0), -2047, 2047) & 0xFFF;
    m[14] = static_cast<std::uint8_t>(speed >> 4);
    m[15] = static_cast<std::uint8_t>(((speed & 0xF) << 4) | (vv >> 8));
    m[16] = static_cast<std::uint8_t>(vv);
    m[17] = static_cast<std::uint8_t>(static_cast<long>(std::lround(trackDeg * 256.0 / 360.0)) & 0xFF);
    m[18] = 1;
    const std::string cs = padded(callsign);
    for (int i = 0; i < 8; ++i) m[19 + i] = static_cast<std::uint8_t>(cs[i]);
    return m;
}

Gdl90Sim::Gdl90Sim(std::unique_ptr<SimLink> link, Gdl90SimConfig config)
    : link_(std::move(link)), config_(std::move(config)), scene_(config_.ownModeS)
{
    sender_.start("Gdl90Sim::sender", [this] { senderLoop(); });
}

Gdl90Sim::~Gdl90Sim()
{
    running_.store(false);
    sender_.wait(host::kInfinite);
}

void Gdl90Sim::injectFault(Gdl90SimFault fault, std::uint8_t id)
{
    std::vector<std::uint8_t> bytes;
    switch (fault) {
    case Gdl90SimFault::BadCrc: {
        // A heartbeat whose CRC is off by one bit (bytes chosen so that nothing needs escaping).
        const std::vector<std::uint8_t> m = {0, 0x81, 0x01, 0x10, 0x20, 0, 0};
        const std::uint16_t c = static_cast<std::uint16_t>(crc(m.data(), m.size()) ^ 0x0101);
        bytes = {0x7E};
        for (std::uint8_t b : m) bytes.push_back(b);
        // The altered CRC bytes may themselves equal 0x7E or 0x7D, so they are escaped by the same
        // rule frame() uses.
        for (std::uint8_t b : {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>(c >> 8)}) {
            if (b == 0x7E || b == 0x7D) {
                bytes.push_back(0x7D);
                bytes.push_back(static_cast<std::uint8_t>(b ^ 0x20));
            } else {
                bytes.push_back(b);
            }
        }
        bytes.push_back(0x7E);
        break;
    }
    case Gdl90SimFault::FlagAfterEscape: bytes = {0x7E, 0x00, 0x81, 0x7D, 0x7E}; break;
    // 442 bytes with a flag at each end leaves 440 bytes of 0x55 between them.
    case Gdl90SimFault::OverlongFrame:
        bytes.assign(442, 0x55);
        bytes.front() = 0x7E;
        bytes.back() = 0x7E;
        break;
    case Gdl90SimFault::ShortMessage: {
        // Builds zeros one byte shorter than layoutLength(id), puts the id first and frames them
        // with a correct CRC; for an id of length 2 only the id remains.
        std::vector<std::uint8_t> m(layoutLength(id) - 1, 0);
        m[0] = id;
        bytes = frame(m);
        break;
    }
    case Gdl90SimFault::Garbage: bytes = {0x11, 0x22, 0x33, 0x44}; break;
    case Gdl90SimFault::ShortUplink:
    case Gdl90SimFault::UnusableSegment:
    case Gdl90SimFault::ShortNotamRecord: {
        const FisbFault f = fault == Gdl90SimFault::ShortUplink       ? FisbFault::ShortUplink
                            : fault == Gdl90SimFault::UnusableSegment ? FisbFault::UnusableSegment
                                                                      : FisbFault::ShortNotamRecord;
        // Each FIS-B fault payload becomes its own framed uplink message, and all of them are
        // appended back to back into one queued entry.
        for (const FisbBytes& p : fisbFaultPayloads(f)) {
            const auto framed = frame(uplinkMessage(p));
            bytes.insert(bytes.end(), framed.begin(), framed.end());
        }
        break;
    }
    }
    // Queued entries are raw bytes, sent after the next period's messages.
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(bytes));
}

void Gdl90Sim::sendVendorStatus()
{
    std::vector<std::uint8_t> m(29, 0);
    m[0] = 83;
    m[1] = 'X';
    m[2] = 1;
    m[3] = 1;
    for (std::size_t i = 4; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i);
    std::lock_guard lock(mutex_);
    pending_.push_back(frame(m));
}

void Gdl90Sim::sendDeviceStatus(bool gpsFix)
{
    std::vector<std::uint8_t> m(21, 0);
    m[0] = 101;
    m[3] = gpsFix ? '3' : '0';
    std::lock_guard lock(mutex_);
    pending_.push_back(frame(m));
}

void Gdl90Sim::sendStatus204(std::uint8_t status)
{
    std::lock_guard lock(mutex_);
    pending_.push_back(frame({204, status}));
}

std::vector<SceneTargetState> Gdl90Sim::lastTargets() const
{
    // The copy is taken under the lock, so readers never see the vector while messagesFor() is
    // replacing it.
    std::lock_guard lock(mutex_);
    return last_;
}

FlightState Gdl90Sim::lastOwn() const
{
    std::lock_guard lock(mutex_);
    return lastOwn_;
}

// seconds is scene time, counted from zero without startSeconds, while the heartbeat takes its
// time from own.seconds.
std::vector<std::vector<std::uint8_t>> Gdl90Sim::messagesFor(double seconds, const FlightState& own)
{
    std::vector<std::vector<std::uint8_t>> out;
    const std::vector<SceneTargetState> targets = scene_.at(seconds, own);
    // Heartbeat, its time of day the flight's.
    const std::uint32_t flightUtc = flightUtcSeconds(own.seconds);
    // The 17-bit seconds of day are split: bit 16 goes into bit 7 of byte 2, and the low 16 bits
    // follow low byte first. Example: 70000 = 0x11170 gives byte 2 = 0x81, then 0x70 and 0x11. The
    // target count keeps 10 bits, spread over bytes 5 and 6.
    const std::uint32_t utc = flightUtc % 86400;
    const std::uint32_t reports = static_cast<std::uint32_t>(targets.size());
    out.push_back({0, 0x81, static_cast<std::uint8_t>(0x01 | ((utc >> 16) ? 0x80 : 0)), static_cast<std::uint8_t>(utc & 0xFF),
                   static_cast<std::uint8_t>((utc >> 8) & 0xFF), static_cast<std::uint8_t>((reports >> 8) & 3),
                   static_cast<std::uint8_t>(reports & 0xFF)});
    // Ownship and its geometric altitude.
    out.push_back(trafficReport(10, 0, config_.ownshipAddress, own.latitudeDeg, own.longitudeDeg, own.altitudeFt,
                                own.groundSpeedKt, own.verticalSpeedFpm, own.trackDeg, !own.onGround, "OWNSHIP"));
    // Example: 1000 ft gives (1000 + 150) / 5 = 230, sent high byte first in bytes 1 and 2.
    const long geo = std::lround((own.altitudeFt + 150.0) / 5.0);
    out.push_back({11, static_cast<std::uint8_t>((geo >> 8) & 0xFF), static_cast<std::uint8_t>(geo & 0xFF), 0x00, 0x0A});

    if (config_.fisbUplinks)
        for (const FisbBytes& p : FisbScene::uplinks(flightUtc))
            out.push_back(uplinkMessage(p));

    // parity_ flips on each call, so the two position frames swap their even/odd order every
    // second.
    const int parity = static_cast<int>(parity_++ & 1);
    for (const SceneTargetState& s : targets) {
        const SceneTarget& t = *s.target;
        switch (t.route) {
        case TrafficRoute::TrafficReport:
        case TrafficRoute::VendorTraffic:
            out.push_back(trafficReport(t.route == TrafficRoute::TrafficReport ? 20 : 127, t.addressType, t.address,
                                        s.latitudeDeg, s.longitudeDeg, s.altitudeFt, s.speedKt, s.verticalSpeedFpm,
                                        s.trackDeg, !s.onGround, t.callsign));
            break;
        case TrafficRoute::UatBasic: out.push_back(uatReport(s, false)); break;
        case TrafficRoute::UatLong: out.push_back(uatReport(s, true)); break;
        case TrafficRoute::Es1090: {
            // Wraps one ME in an esFrame with the target's address and appends it as a message
            // 106.
            auto es = [&](const SimBits& me) {
                std::vector<std::uint8_t> m = {106};
                const std::vector<std::uint8_t> f = esFrame(t.address, me);
                m.insert(m.end(), f.begin(), f.end());
                out.push_back(std::move(m));
            };
            // Identification is 5 + 3 bits followed by 8 six-bit characters, 56 bits in all, which
            // fills the 7-byte ME exactly.
            SimBits id;
            id.put(4, 5);
            id.put(1, 3);
            const std::string cs = padded(t.callsign);
            for (char c : cs) {
                std::uint32_t code = 32;
                es6(c, code);
                id.put(code, 6);
            }
            es(id);
            // Two positions a second, even and odd alternating.
            for (int k = 0; k < 2; ++k) {
                const int format = (parity + k) & 1;
                std::uint32_t lat = 0, lon = 0;
                cprEncode(s.latitudeDeg, s.longitudeDeg, format, s.onGround, lat, lon);
                SimBits p;
                if (s.onGround) {
                    const long speed = std::lround(s.speedKt);
                    // Below 2 kt the code is 2. From 2 to 14 kt it is (speed - 2) * 2 + 11, so 10
                    // kt gives 27. Above 14 kt it is speed + 23, capped at 93, so 50 kt gives 73.
                    const long movement = speed < 2 ? 2 : (speed <= 14 ? (speed - 2) * 2 + 11 : std::min<long>(speed + 23, 93));
                    p.put(7, 5);
                    p.put(static_cast<std::uint32_t>(movement), 7);
                    p.put(1, 1);
                    p.put(static_cast<std::uint32_t>(std::lround(s.trackDeg * 128.0 / 360.0)) & 0x7F, 7);
                    p.put(0, 1);
                } else {
                    const long n = std::clamp<long>(std::lround((s.altitudeFt + 1000.0) / 25.0), 0, 2047);
                    // A set bit is inserted between the upper 7 bits and the low 4 bits of n: 2500
                    // ft gives n = 140 = 0x08C and alt = 0x100 | 0x10 | 0xC = 0x11C.
                    const std::uint32_t alt = static_cast<std::uint32_t>(((n & 0x7F0) << 1) | 0x10 | (n & 0xF));
                    p.put(11, 5);
                    p.put(0, 2);
                    p.put(0, 1);
                    p.put(alt, 12);
                    p.put(0, 1);
                }
                p.put(static_cast<std::uint32_t>(format), 1);
                p.put(lat, 17);
                p.put(lon, 17);
                es(p);
            }
            if (!s.onGround) {
                SimBits v;
                const double north = s.speedKt * std::cos(s.trackDeg * kPi / 180.0);
                const double east = s.speedKt * std::sin(s.trackDeg * kPi / 180.0);
                v.put(19, 5);
                v.put(1, 3);
                v.put(0, 5);
                v.put(east < 0 ? 1 : 0, 1);
                v.put(static_cast<std::uint32_t>(std::lround(std::fabs(east))) + 1, 10);
                v.put(north < 0 ? 1 : 0, 1);
                v.put(static_cast<std::uint32_t>(std::lround(std::fabs(north))) + 1, 10);
                v.put(0, 1);
                v.put(s.verticalSpeedFpm < 0 ? 1 : 0, 1);
                v.put(static_cast<std::uint32_t>(std::lround(std::fabs(s.verticalSpeedFpm) / 64.0)) + 1, 9);
                es(v);
                SimBits st;
                st.put(28, 5);
                st.put(1, 3);
                st.put(0, 3);
                es(st);
            }
            break;
        }
        }
    }
    std::lock_guard lock(mutex_);
    // Both are stored under one lock, so lastTargets() and lastOwn() describe the same period.
    last_ = targets;
    lastOwn_ = own;
    return out;
}

void Gdl90Sim::send(const std::vector<std::uint8_t>& bytes) { link_->write({bytes.data(), bytes.size()}); }

void Gdl90Sim::senderLoop()
{
    // The flight is chosen once per run: the shared source from the config, or else a scripted
    // flight owned by this loop.
    std::shared_ptr<FlightSource> flight = config_.flight ? config_.flight : std::make_shared<ScriptedFlight>();
    const host::Tick start = host::tick();
    std::uint64_t n = 0;
    while (running_.load() && !link_->stopped()) {
        // Deadlines are counted from start + n * periodMs rather than from the last send, so a
        // late period does not shift the ones after it.
        const host::Tick due = start + static_cast<host::Tick>(n * config_.periodMs);
        const host::Tick now = host::tick();
        if (host::isAhead(now, due)) {
            // The wait is split into sleeps of at most 50, so running_ and the link are checked
            // again while waiting.
            host::sleep(std::min<std::uint32_t>(due - now, 50));
            continue;
        }
        // Flight time advances by periodMs / 1000 * timeScale each period, so 1000 ms at scale 2
        // gives 2 s. n is incremented afterwards, so the first period has elapsed 0.
        const double elapsed = static_cast<double>(n) * config_.periodMs / 1000.0 * config_.timeScale;
        ++n;
        FlightState own = flight->advanceTo(config_.startSeconds + elapsed);
        const auto messages = messagesFor(elapsed, own);
        std::vector<std::vector<std::uint8_t>> extra;
        {
            std::lock_guard lock(mutex_);
            // The queue is emptied even while silent, so anything queued during that time is
            // dropped rather than delayed.
            extra.swap(pending_);
        }
        // By this point messagesFor() has already run, so lastTargets(), lastOwn() and the parity
        // still advance while silent; only the send and the seconds_ count are skipped.
        if (silent_.load()) continue;
        std::vector<std::uint8_t> stream;
        for (const auto& m : messages) {
            const auto f = frame(m);
            stream.insert(stream.end(), f.begin(), f.end());
        }
        // The queued raw bytes follow this period's framed messages in the same write.
        for (const auto& e : extra) stream.insert(stream.end(), e.begin(), e.end());
        send(stream);
        seconds_.fetch_add(1);
    }
}

}  // namespace sim
