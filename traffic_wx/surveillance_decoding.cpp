// unity: alone (its file-local names clash with its neighbours')
#include "traffic_wx/surveillance_decoding.h"

#include "base/frame_flags.h"
#include "base/geo/own_position.h"
#include "host/memory_order.h"
#include "host/time.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/traffic_store.h"

#include <cmath>
#include <mutex>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Maps one base-40 digit used by decodeUatModeStatus: 0-9 give digits, 10-35 give 'A'-'Z' (10 →
// 'A', 35 → 'Z'), and 36-39 give a space.
char base40(std::uint32_t digit)
{
    if (digit <= 9) return static_cast<char>('0' + digit);
    if (digit <= 35) return static_cast<char>('A' + digit - 10);
    return ' ';
}

// Maps a 6-bit identification code: 1-26 give 'A'-'Z', 48-57 stand for themselves ('0'-'9'), and
// every other code, 32 included, gives a space.
char identificationChar(std::uint32_t c)
{
    if (c >= 1 && c <= 26) return static_cast<char>('A' + c - 1);
    if (c >= 48 && c <= 57) return static_cast<char>(c);
    return ' ';
}

std::uint32_t trackOfAngle(double angle)
{
    // angle * 256 / pi counts 512ths of a circle, and adding 1 before the shift rounds to 256ths:
    // pi/2 gives 128, then (1 + 128) >> 1 = 64. A negative atan2 result wraps by adding 256, so
    // -pi gives (1 - 256) >> 1 = -128, which becomes 128.
    const std::int32_t units = (1 + static_cast<std::int32_t>(angle * 256.0 / kPi)) >> 1;
    std::int32_t t = units;
    if (t < 0) t += 256;
    if (t > 255) t -= 256;
    return static_cast<std::uint32_t>(t) & 0xFF;
}

std::int32_t verticalRate(std::uint32_t sign, std::uint32_t value)
{
    // Code 1 means zero and each step above it adds 64 (5 → 256), capped at 32640. Callers pass
    // only nonzero codes, because 0 marks no rate.
    std::int32_t v = (static_cast<std::int32_t>(value) - 1) * 64;
    if (v > 32640) v = 32640;
    return sign ? -v : v;
}

// GDL 90 address type of a DF 18 frame.
std::uint32_t df18AddressType(std::uint32_t cf, std::uint32_t imf)
{
    // The result goes into bits 24-31 of the target key, so one 24-bit address sent under two
    // address types makes two targets.
    switch (cf) {
    case 1: return 1;
    case 2:
    case 3: return imf ? 3 : 2;
    case 5: return 3;
    case 6: return imf ? 1 : 0;
    default: return 0;
    }
}

std::uint8_t airborneNic(std::uint32_t tc, bool df17, std::uint32_t supplement)
{
    // Higher position type codes give lower NIC. For codes 11 and 16 the supplement bit raises the
    // NIC by one, and only on DF 17 frames.
    switch (tc) {
    case 9:
    case 20: return 11;
    case 10:
    case 21: return 10;
    case 11: return (df17 && supplement) ? 9 : 8;
    case 12: return 7;
    case 13: return 6;
    case 14: return 5;
    case 15: return 4;
    case 16: return (df17 && supplement) ? 3 : 2;
    case 17: return 1;
    default: return 0;
    }
}

std::uint32_t surfaceSpeed(std::uint32_t m)
{
    // Codes 0 and 125 and above mean no speed. The steps widen as speed rises and are integer
    // knots: codes 2-8 all give 1, 13 → 3, 39 → 16, 94 → 72, 109 → 105, and 124 gives
    // kTrafficMaxSpeed.
    if (m == 0 || m >= 125) return kTrafficNoSpeed;
    if (m == 1) return 0;
    if (m <= 8) return 1;
    if (m <= 12) return (m - 6) / 4 + 1;
    if (m <= 38) return (m - 11) / 2 + 2;
    if (m <= 93) return m - 23;
    if (m <= 108) return 2 * (m - 58);
    if (m <= 123) return 5 * (m - 88);
    return kTrafficMaxSpeed;
}

// The position of a CPR frame into the target while the CPR state tracks.
void takeCpr(TrafficTarget& t, const TrafficReport& ownship, std::uint32_t format, std::uint32_t nbits, bool surface,
             std::int32_t speed, std::uint32_t lat, std::uint32_t lon)
{
    // The reference is refreshed from the current in-flight flag and own position before each
    // frame is added. The report and the target's sort place change only while the CPR state is
    // kTracking; otherwise the earlier position stays.
    t.cpr.setReference(static_cast<std::uint32_t>(gInFlight.load(kRelaxed) != 0), gOwnLat.load(kRelaxed),
                       gOwnLon.load(kRelaxed));
    t.cpr.addFrame(format, nbits, surface, speed, host::tick(), lon, lat);
    t.cpr.update();
    if (t.cpr.state == CprState::kTracking) {
        t.report.latitude = trafficAngleOfDegrees(t.cpr.positionLat);
        t.report.longitude = trafficAngleOfDegrees(t.cpr.positionLon);
        resortTarget(t, ownship);
    }
}

std::int32_t currentSpeed(const TrafficReport& r)
{
    // -1 tells the CPR filter that no speed is known yet.
    return r.speed == kTrafficNoSpeed ? -1 : static_cast<std::int32_t>(r.speed);
}

}  // namespace

void velocityToSpeedTrack(double north, double east, std::uint32_t& speed, std::uint32_t& track)
{
    // The speed is truncated and capped at kTrafficMaxSpeed. atan2(east, north) measures clockwise
    // from north, so north 0 and east 100 give speed 100 and angle pi/2, which becomes track 64.
    const double s = std::sqrt(north * north + east * east);
    speed = s >= kTrafficMaxSpeed ? kTrafficMaxSpeed : static_cast<std::uint32_t>(s);
    const double angle = (north == 0.0 && east == 0.0) ? 0.0 : std::atan2(east, north);
    track = trackOfAngle(angle);
}

// ---- UAT ---------------------------------------------------------------------------------

std::uint32_t decodeUatHeaderAddress(BitReader& bits, std::uint32_t& key)
{
    const std::uint32_t payloadType = bits.read(5);
    const std::uint32_t qualifier = bits.read(3);
    const std::uint32_t address = bits.read(24);
    // Putting the qualifier in the top byte keeps equal addresses under different qualifiers
    // apart: qualifier 1 with address 0xABCDEF gives key 0x01ABCDEF.
    key = (qualifier << 24) | address;
    return payloadType;
}

std::uint32_t decodeUatStateVector(BitReader& bits, TrafficTarget& target)
{
    TrafficReport& r = target.report;
    const std::uint32_t lat = bits.read(23);
    const std::uint32_t lon = bits.read(24);
    // Sign-extends the 23-bit latitude and 24-bit longitude as two's complement: a latitude of
    // 0x7FFFFF becomes -1 and 0x3FFFFF stays positive.
    r.latitude = (lat & 0x400000u) ? static_cast<std::int32_t>(lat) - 0x800000 : static_cast<std::int32_t>(lat);
    r.longitude = (lon & 0x800000u) ? static_cast<std::int32_t>(lon) - 0x1000000 : static_cast<std::int32_t>(lon);
    const std::uint32_t altitudeType = bits.read(1);
    const std::uint32_t altitude = bits.read(12);
    // Only a barometric code that is nonzero gives an altitude, in 25-ft steps offset by 41 (81 →
    // 1000 ft). Code 0, or a geometric altitude, leaves kTrafficNoAltitude, which
    // decodeUatAuxState may fill.
    r.altitude = (altitudeType == 0 && altitude != 0) ? (static_cast<std::int32_t>(altitude) - 41) * 25 : kTrafficNoAltitude;
    r.nic = static_cast<std::uint8_t>(bits.read(4));
    const std::uint32_t airGround = bits.read(2);
    bits.skip(1);
    // The high bit marks a ground target. The low bit multiplies airborne velocity steps by 4 and
    // is ignored on the ground.
    const bool onGround = (airGround & 2) != 0;
    const bool supersonic = (airGround & 1) != 0;
    r.misc = onGround ? 0 : kTrafficAirborne;
    if (onGround) {
        bits.skip(1);
        const std::uint32_t speed = bits.read(10);
        // Code 0 means no ground speed; any other code is one more than the speed, so 11 gives 10.
        r.speed = speed == 0 ? kTrafficNoSpeed : speed - 1;
        r.misc = static_cast<std::uint8_t>(r.misc | (bits.read(2) & kTrafficTrackTypeMask));
        // The 9-bit track in degrees is scaled to 256ths (90 → 64) and masked to 8 bits.
        r.track = (bits.read(9) * 256 / 360) & 0xFF;
    } else {
        const std::uint32_t nsSign = bits.read(1);
        const std::uint32_t ns = bits.read(10);
        const std::uint32_t ewSign = bits.read(1);
        const std::uint32_t ew = bits.read(10);
        const int factor = supersonic ? 4 : 1;
        // Both components must be present (nonzero), and each code is one more than its value: ns
        // 101 with factor 1 gives 100 north. With a vector the track type becomes 1.
        if (ns != 0 && ew != 0) {
            const double north = (nsSign ? -1.0 : 1.0) * (ns - 1) * factor;
            const double east = (ewSign ? -1.0 : 1.0) * (ew - 1) * factor;
            velocityToSpeedTrack(north, east, r.speed, r.track);
            r.misc = static_cast<std::uint8_t>((r.misc & ~kTrafficTrackTypeMask) | 1);
        } else {
            r.speed = kTrafficNoSpeed;
        }
    }
    bits.skip(1);
    const std::uint32_t vvSign = bits.read(1);
    const std::uint32_t vv = bits.read(9);
    // A vertical rate is set only for an airborne target with a nonzero code; ground targets
    // always get kTrafficNoVerticalSpeed.
    r.verticalSpeed = (!onGround && vv != 0) ? verticalRate(vvSign, vv) : kTrafficNoVerticalSpeed;
    bits.skip(1);
    bits.skip(3);
    return altitudeType;
}

void decodeUatModeStatus(BitReader& bits, TrafficTarget& target)
{
    TrafficReport& r = target.report;
    const std::uint32_t w1 = bits.read(16);
    const std::uint32_t w2 = bits.read(16);
    const std::uint32_t w3 = bits.read(16);
    // The first word's top base-40 digit (w1 / 1600) is the emitter category, and its other two
    // digits are the first call-sign characters. Each later word adds three characters, eight in
    // all.
    r.emitter = static_cast<std::uint8_t>(w1 / 1600);
    const std::uint32_t words[3] = {w1, w2, w3};
    char cs[9] = {};
    cs[0] = base40((w1 / 40) % 40);
    cs[1] = base40(w1 % 40);
    for (int k = 1; k < 3; ++k) {
        cs[2 + (k - 1) * 3] = base40(words[k] / 1600);
        cs[3 + (k - 1) * 3] = base40((words[k] / 40) % 40);
        cs[4 + (k - 1) * 3] = base40(words[k] % 40);
    }
    for (int i = 0; i < 8; ++i) r.callsign[i] = cs[i];
    r.priority = static_cast<std::uint8_t>(bits.read(3));
    // Skips the rest of the mode-status element by field width (45 bits), so the reader ends just
    // past it.
    for (std::uint32_t w : {3u, 2u, 6u, 2u, 4u, 3u, 1u, 2u, 3u, 1u, 1u, 17u}) bits.skip(w);
}

void decodeUatAuxState(BitReader& bits, TrafficTarget& target, std::uint32_t primaryAltitudeType)
{
    const std::uint32_t secondary = bits.read(12);
    // The secondary altitude replaces the primary one only when the primary was geometric (type
    // 1), using the same scale: 81 → 1000 ft.
    if (secondary != 0 && primaryAltitudeType == 1) target.report.altitude = (static_cast<std::int32_t>(secondary) - 41) * 25;
}

// ---- 1090ES ------------------------------------------------------------------------------

bool decodeGillham(std::uint32_t code, std::int32_t& hundreds)
{
    // code bits, most significant first: C1 A1 C2 A2 C4 A4 B1 B2 D2 B4 D4.
    auto bit = [code](int fromTop) { return (code >> (10 - fromTop)) & 1u; };
    // D, A and B bits form an 8-bit Gray code counting 500-ft steps, and the C bits a 3-bit Gray
    // code for the 100-ft step. Each loop turns Gray into binary by XOR-accumulating from the top
    // bit.
    const std::uint32_t c1 = bit(0), a1 = bit(1), c2 = bit(2), a2 = bit(3), c4 = bit(4), a4 = bit(5), b1 = bit(6),
                        b2 = bit(7), d2 = bit(8), b4 = bit(9), d4 = bit(10);
    const std::uint32_t gray500[] = {d2, d4, a1, a2, a4, b1, b2, b4};
    std::int32_t fiveHundreds = 0;
    std::uint32_t b = 0;
    for (std::uint32_t g : gray500) {
        b ^= g;
        fiveHundreds = fiveHundreds * 2 + static_cast<std::int32_t>(b);
    }
    std::int32_t oneHundreds = 0;
    b = 0;
    for (std::uint32_t g : {c1, c2, c4}) {
        b ^= g;
        oneHundreds = oneHundreds * 2 + static_cast<std::int32_t>(b);
    }
    // C code 7 counts as step 5, and 0 or 6 are rejected.
    if (oneHundreds == 7) oneHundreds = 5;
    if (oneHundreds < 1 || oneHundreds > 5) return false;
    // On odd 500-ft counts the 100-ft sequence runs backwards, so it is mirrored. For example,
    // fiveHundreds 3 and oneHundreds 1 become 5, and h = 15 + 5 - 13 = 7, which is 700 ft.
    if (fiveHundreds % 2) oneHundreds = 6 - oneHundreds;
    const std::int32_t h = fiveHundreds * 5 + oneHundreds - 13;
    if (h < -12 || h > 1013) return false;
    hundreds = h;
    return true;
}

bool decode1090Altitude(std::uint32_t field, std::int32_t& feet)
{
    field &= 0xFFF;
    if (field == 0) return false;
    // Drops the Q bit (0x10) and shifts the bits above it down one place. Field 0xB0 has Q set and
    // gives eleven = 0x50 = 80, so 80 * 25 - 1000 = 1000 ft; with Q clear the eleven bits are a
    // Gillham code.
    const std::uint32_t eleven = ((field & 0xFE0) >> 1) | (field & 0xF);
    if (field & 0x10) {
        feet = static_cast<std::int32_t>(eleven) * 25 - 1000;
        return true;
    }
    std::int32_t hundreds = 0;
    if (!decodeGillham(eleven, hundreds)) return false;
    feet = hundreds * 100;
    return true;
}

namespace {

struct Es1090Frame {
    std::uint32_t df = 0;
    std::uint32_t cf = 0;
    std::uint32_t address = 0;
    std::uint32_t tc = 0;
    bool coarse = false;
};

// The IMF bit of a DF 18 frame, read ahead on a copy of the reader (at the start of the ME
// field after the type code, or at its very start for a coarse position).
std::uint32_t peekImf(BitReader bits, const Es1090Frame& f)
{
    // The reader is taken by value, so these skips leave the caller's position at the end of the
    // type code. Type codes not listed, 28 included, give IMF 0.
    if (f.coarse) return bits.read(1);
    if (f.tc >= 1 && f.tc <= 4) return 0;
    if (f.tc >= 5 && f.tc <= 8) {
        bits.skip(15);
        return bits.read(1);
    }
    if (f.tc == 19) {
        bits.skip(3);
        return bits.read(1);
    }
    if ((f.tc >= 9 && f.tc <= 18) || (f.tc >= 20 && f.tc <= 22)) {
        bits.skip(2);
        return bits.read(1);
    }
    return 0;
}

bool handledTypeCode(const Es1090Frame& f)
{
    if (f.coarse) return true;
    const std::uint32_t tc = f.tc;
    // Type codes 1-22 are decoded on either DF, and 28 (status) only on DF 17. Other codes are
    // dropped before any target is created.
    if ((tc >= 1 && tc <= 22) && tc != 0) return true;
    return tc == 28 && f.df == 17;
}

void decodeIdentification(BitReader& bits, TrafficReport& r, std::uint32_t tc)
{
    const std::uint32_t category = bits.read(3);
    static constexpr std::uint32_t kBase[5] = {0, 32, 16, 8, 0};
    // Type codes 1-4 choose a base added to the 3-bit category: tc 1 adds 32, tc 2 adds 16
    // (category 5 → 21), tc 3 adds 8, and tc 4 adds 0. A 6-bit character is read into each
    // call-sign slot.
    r.emitter = static_cast<std::uint8_t>(category + kBase[tc]);
    for (char& c : r.callsign) c = identificationChar(bits.read(6));
}

void decodeAirbornePosition(BitReader& bits, TrafficTarget& t, const TrafficReport& ownship, const Es1090Frame& f)
{
    TrafficReport& r = t.report;
    bits.skip(2);
    const std::uint32_t supplement = bits.read(1);
    r.misc = static_cast<std::uint8_t>(r.misc | kTrafficAirborne);
    r.nic = airborneNic(f.tc, f.df == 17, supplement);
    std::int32_t feet = 0;
    // A field of zero, or a Gillham code outside the set, leaves kTrafficNoAltitude.
    r.altitude = decode1090Altitude(bits.read(12), feet) ? feet : kTrafficNoAltitude;
    bits.skip(1);
    const std::uint32_t format = bits.read(1);
    const std::uint32_t lat = bits.read(17);
    const std::uint32_t lon = bits.read(17);
    // 17-bit airborne CPR. The speed passed is whatever earlier velocity frames left in the
    // report, or -1.
    takeCpr(t, ownship, format, 17, false, currentSpeed(r), lat, lon);
}

void decodeSurfacePosition(BitReader& bits, TrafficTarget& t, const TrafficReport& ownship, const Es1090Frame& f)
{
    TrafficReport& r = t.report;
    // The track that follows is doubled into 256ths (7-bit 32 → 64).
    r.speed = surfaceSpeed(bits.read(7));
    const std::uint32_t trackStatus = bits.read(1);
    // The track is taken as sent; with the status clear the track type 0 says it means nothing.
    r.track = bits.read(7) * 2;
    bits.skip(1);
    static constexpr std::uint8_t kNic[4] = {11, 10, 8, 0};
    // Dispatch sends only type codes 5-8 here, so tc - 5 indexes the table: tc 5 → NIC 11 and tc 8
    // → 0.
    r.nic = kNic[f.tc - 5];
    // Clears the airborne flag and sets track type 2 when the track status bit is set, else 0.
    r.misc = static_cast<std::uint8_t>((r.misc & ~(kTrafficAirborne | kTrafficTrackTypeMask)) | (trackStatus ? 2 : 0));
    const std::uint32_t format = bits.read(1);
    const std::uint32_t lat = bits.read(17);
    const std::uint32_t lon = bits.read(17);
    takeCpr(t, ownship, format, 17, true, currentSpeed(r), lat, lon);
}

void decodeVelocity(BitReader& bits, TrafficReport& r, const Es1090Frame& f)
{
    const std::uint32_t subtype = bits.read(3);
    // Other subtypes return before any field of the report changes.
    if (subtype < 1 || subtype > 4) return;
    // Subtypes 2 and 4 multiply each velocity step by 4.
    const int factor = (subtype == 2 || subtype == 4) ? 4 : 1;
    bits.skip(1);  // IMF
    bits.skip(4);
    // Subtypes 1-2 give east then north components, coded as in the UAT state vector; 3-4 give a
    // heading and an airspeed.
    if (subtype <= 2) {
        const std::uint32_t ewSign = bits.read(1);
        const std::uint32_t ew = bits.read(10);
        const std::uint32_t nsSign = bits.read(1);
        const std::uint32_t ns = bits.read(10);
        if (ew != 0 && ns != 0) {
            const double east = (ewSign ? -1.0 : 1.0) * (ew - 1) * factor;
            const double north = (nsSign ? -1.0 : 1.0) * (ns - 1) * factor;
            velocityToSpeedTrack(north, east, r.speed, r.track);
            r.misc = static_cast<std::uint8_t>((r.misc & ~kTrafficTrackTypeMask) | 1);
        } else {
            r.speed = kTrafficNoSpeed;
        }
    } else {
        // With the status set, heading >> 2 scales the 10-bit heading to 256ths (512 → 128) and
        // the track type is 2. With it clear, the type is 0 and the earlier track value stays.
        const std::uint32_t headingStatus = bits.read(1);
        const std::uint32_t heading = bits.read(10);
        r.misc = static_cast<std::uint8_t>(r.misc & ~kTrafficTrackTypeMask);
        if (headingStatus) {
            r.track = heading >> 2;
            r.misc = static_cast<std::uint8_t>(r.misc | 2);
        }
        bits.skip(1);
        const std::uint32_t airspeed = bits.read(10);
        // Airspeed code 0 means none. Otherwise it is (code - 1) times the factor, capped below at
        // kTrafficMaxSpeed without touching kTrafficNoSpeed.
        r.speed = airspeed == 0 ? kTrafficNoSpeed : (airspeed - 1) * static_cast<std::uint32_t>(factor);
        if (r.speed > kTrafficMaxSpeed && r.speed != kTrafficNoSpeed) r.speed = kTrafficMaxSpeed;
    }
    const std::uint32_t source = bits.read(1);
    const std::uint32_t sign = bits.read(1);
    const std::uint32_t rate = bits.read(9);
    r.verticalSpeed = rate == 0 ? kTrafficNoVerticalSpeed : verticalRate(sign, rate);
    // Only on DF 18 with source bit 0: for heading subtypes, a clear low bit in the 3-bit field
    // turns track type 2 into 3.
    if (f.df == 18) {
        bits.skip(1);
        if (source == 0) {
            const std::uint32_t three = bits.read(3);
            bits.skip(2);
            if (subtype >= 3 && (three & 1) == 0 && (r.misc & kTrafficTrackTypeMask) == 2) r.misc = static_cast<std::uint8_t>(r.misc | 3);
        }
    }
}

void decodeStatus(BitReader& bits, TrafficReport& r)
{
    // Only status subtype 1 carries the priority; other subtypes leave the report as it is.
    if (bits.read(3) != 1) return;
    r.priority = static_cast<std::uint8_t>(bits.read(3));
    bits.skip(12);
}

void decodeCoarse(BitReader& bits, TrafficTarget& t, const TrafficReport& ownship)
{
    TrafficReport& r = t.report;
    bits.skip(1);  // IMF
    bits.skip(2);
    bits.skip(4);
    r.misc = static_cast<std::uint8_t>(r.misc | kTrafficAirborne);
    r.nic = 0;
    // Coarse altitude has no absent code: 25-ft steps offset by 40, so 80 gives 1000 ft.
    r.altitude = (static_cast<std::int32_t>(bits.read(12)) - 40) * 25;
    const std::uint32_t trackStatus = bits.read(1);
    const std::uint32_t track = bits.read(5);
    // The 5-bit track times 8 gives 256ths. The track status sets type 1, else 0.
    r.track = track * 8;
    r.misc = static_cast<std::uint8_t>((r.misc & ~kTrafficTrackTypeMask) | (trackStatus ? 1 : 0));
    bits.skip(6);
    r.speed = kTrafficNoSpeed;
    const std::uint32_t format = bits.read(1);
    const std::uint32_t lat = bits.read(12);
    const std::uint32_t lon = bits.read(12);
    // 12-bit coarse CPR with no speed (-1); any earlier speed is cleared to kTrafficNoSpeed.
    takeCpr(t, ownship, format, 12, false, -1, lat, lon);
}

}  // namespace

bool decode1090Frame(ADSB& adsb, const std::uint8_t* bytes, std::size_t count)
{
    try {
        BitReader bits = BitReader::ofBytes(bytes, count);
        Es1090Frame f;
        f.df = bits.read(5);
        f.cf = bits.read(3);
        f.address = bits.read(24);
        // Frames other than DF 17 or 18 count as decoded but are ignored; false means only a frame
        // cut short.
        if (f.df != 17 && f.df != 18) return true;
        // A DF 18 frame with CF 3 is a coarse position with no type code.
        f.coarse = f.df == 18 && f.cf == 3;
        if (!f.coarse) f.tc = bits.read(5);
        if (!handledTypeCode(f)) return true;
        std::uint32_t type = 0;
        // IMF is peeked because the address type must be in the key before the lookup, while
        // decoding continues from the current position.
        if (f.df == 18) type = df18AddressType(f.cf, peekImf(bits, f));
        const std::uint32_t key = (type << 24) | f.address;

        // The data mutex is held from lookup through every field write. A short frame throws
        // inside, the lock_guard releases the mutex as the exception leaves, and the fields
        // written before it stay.
        std::lock_guard lock(adsb.dataMutex);
        TrafficTarget* t = findOrCreateTarget(key, adsb.ownship);
        // With no target available the frame is dropped but still counts as decoded.
        if (!t) return true;
        if (f.coarse) decodeCoarse(bits, *t, adsb.ownship);
        else if (f.tc <= 4) decodeIdentification(bits, t->report, f.tc);
        else if (f.tc <= 8) decodeSurfacePosition(bits, *t, adsb.ownship, f);
        else if (f.tc == 19) decodeVelocity(bits, t->report, f);
        else if (f.tc == 28) decodeStatus(bits, t->report);
        else decodeAirbornePosition(bits, *t, adsb.ownship, f);
        return true;
    } catch (const bit_stream_eof&) {
        return false;
    }
}
