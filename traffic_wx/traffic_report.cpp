/*
 * Converts a TrafficReport to and from its packed 27-byte form, in which fields are packed as
 * nibbles and as 12- and 24-bit big-endian values. The encoder clamps values and writes reserved
 * codes for missing altitude and vertical speed, and the decoder maps those codes back to
 * kTrafficNoAltitude and kTrafficNoVerticalSpeed.
 */
#include "traffic_wx/traffic_report.h"

#include "traffic_wx/byte_order.h"

#include <cmath>
#include <cstring>

std::int32_t trafficAngleOfDegrees(double degrees)
{
    // 2^23 units per 180 degrees: 45 degrees gives 2097152, and the cast truncates toward zero.
    return static_cast<std::int32_t>(degrees * (8388608.0 / 180.0));
}

std::size_t encodeTrafficReport(std::uint8_t* out, const TrafficReport& r)
{
    out[0] = static_cast<std::uint8_t>(((r.alertStatus & 0xF) << 4) | (r.addressType() & 0xF));
    const std::uint32_t address = r.address();
    out[1] = static_cast<std::uint8_t>(address >> 16);
    out[2] = static_cast<std::uint8_t>(address >> 8);
    out[3] = static_cast<std::uint8_t>(address);
    // Only the low 24 bits are sent; decodeTrafficReport's signed24 restores negative values.
    const std::uint32_t lat = static_cast<std::uint32_t>(r.latitude) & 0xFFFFFFu;
    const std::uint32_t lon = static_cast<std::uint32_t>(r.longitude) & 0xFFFFFFu;
    out[4] = static_cast<std::uint8_t>(lat >> 16);
    out[5] = static_cast<std::uint8_t>(lat >> 8);
    out[6] = static_cast<std::uint8_t>(lat);
    out[7] = static_cast<std::uint8_t>(lon >> 16);
    out[8] = static_cast<std::uint8_t>(lon >> 8);
    out[9] = static_cast<std::uint8_t>(lon);
    std::uint32_t code = 0xFFF;
    if (r.altitude != kTrafficNoAltitude) {
        // Altitude is sent in 25-ft steps offset by 1000 ft. For example, 3500 ft gives (3500 +
        // 1000) / 25 = 180, sent as 0x0B followed by 4 in the high nibble of out[11], and it
        // decodes as (180 - 40) × 25 = 3500.
        const std::int64_t c = (static_cast<std::int64_t>(r.altitude) + 1000) / 25;
        code = static_cast<std::uint32_t>(c < 0 ? 0 : (c > 4094 ? 4094 : c));
    }
    out[10] = static_cast<std::uint8_t>(code >> 4);
    out[11] = static_cast<std::uint8_t>(((code & 0xF) << 4) | (r.misc & 0xF));
    out[12] = static_cast<std::uint8_t>(((r.nic & 0xF) << 4) | (r.nacp & 0xF));
    const std::uint32_t speed = r.speed > 0xFFF ? 0xFFF : r.speed;
    // 0x800 stays the no-data code because sent values are clamped to ±2047; it decodes to -2048 ×
    // 64, which is kTrafficNoVerticalSpeed.
    std::uint32_t vv = 0x800;
    if (r.verticalSpeed != kTrafficNoVerticalSpeed) {
        // Units of 64 ft/min: 1000 ft/min is sent as 15 and decodes as 960.
        std::int32_t units = r.verticalSpeed >> 6;
        units = units < -2047 ? -2047 : (units > 2047 ? 2047 : units);
        vv = static_cast<std::uint32_t>(units) & 0xFFF;
    }
    out[13] = static_cast<std::uint8_t>(speed >> 4);
    out[14] = static_cast<std::uint8_t>(((speed & 0xF) << 4) | (vv >> 8));
    out[15] = static_cast<std::uint8_t>(vv);
    out[16] = static_cast<std::uint8_t>(r.track);
    out[17] = r.emitter;
    std::memcpy(out + 18, r.callsign, 8);
    out[26] = static_cast<std::uint8_t>((r.priority & 0xF) << 4);
    return kTrafficReportSize;
}

std::uint32_t decodeTrafficAddress(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0] & 0xF) << 24) | bytes::be24(p + 1);
}

void decodeTrafficReport(const std::uint8_t* p, TrafficReport& r)
{
    r.alertStatus = static_cast<std::uint8_t>(p[0] >> 4);
    r.key = decodeTrafficAddress(p);
    r.latitude = bytes::signed24(bytes::be24(p + 4));
    r.longitude = bytes::signed24(bytes::be24(p + 7));
    const std::uint32_t code = (std::uint32_t{p[10]} << 4) | (p[11] >> 4);
    // The no-altitude code 0xFFF decodes to (4095 - 40) × 25 = 101375, which is
    // kTrafficNoAltitude.
    r.altitude = (static_cast<std::int32_t>(code) - 40) * 25;
    r.misc = static_cast<std::uint8_t>(p[11] & 0xF);
    r.nic = static_cast<std::uint8_t>(p[12] >> 4);
    r.nacp = static_cast<std::uint8_t>(p[12] & 0xF);
    r.speed = (std::uint32_t{p[13]} << 4) | (p[14] >> 4);
    std::uint32_t vv = (std::uint32_t{p[14] & 0xFu} << 8) | p[15];
    // Sign-extends the 12-bit field, so 0xFF0 becomes -16, which decodes to -1024 ft/min.
    const std::int32_t units = (vv & 0x800) ? static_cast<std::int32_t>(vv) - 0x1000 : static_cast<std::int32_t>(vv);
    r.verticalSpeed = units * 64;
    r.track = p[16];
    r.emitter = p[17];
    std::memcpy(r.callsign, p + 18, 8);
    r.priority = static_cast<std::uint8_t>(p[26] >> 4);
}
