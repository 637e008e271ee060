#pragma once
// One traffic or ownship record as the ADS-B receiver keeps it and hands it out (copied whole),
// and the 27-byte GDL 90 traffic report that carries it between the receiver and this unit and
// between display units.
#include "host/time.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::int32_t kTrafficNoAltitude = 101375;       // feet
inline constexpr std::uint32_t kTrafficNoSpeed = 4095;           // knots
inline constexpr std::uint32_t kTrafficMaxSpeed = 4094;          // 4094 kt or more
inline constexpr std::int32_t kTrafficNoVerticalSpeed = -131072;  // ft/min
inline constexpr std::uint32_t kTrafficValidMs = 12000;
inline constexpr std::size_t kTrafficReportSize = 27;
// Bits of `misc`: track type (0 none, 1 true track, 2 heading, 3 true heading), extrapolated,
// airborne.
inline constexpr std::uint8_t kTrafficTrackTypeMask = 0x3;
inline constexpr std::uint8_t kTrafficAirborne = 0x8;

struct TrafficReport {
    host::Tick validUntil = 0;
    // -1 not yet judged, 0..20; 10 or more hides the target (TIS-B ghost of the own aircraft).
    std::int32_t score = -1;
    // 24-bit address in bits 0-23, address type in bits 24-31 (0 ADS-B ICAO, 1 ADS-B
    // self-assigned, 2 TIS-B ICAO, 3 TIS-B other).
    std::uint32_t key = 0;
    std::int32_t latitude = 0;   // 180/2^23 degrees per unit
    std::int32_t longitude = 0;  // 180/2^23 degrees per unit
    std::int32_t altitude = kTrafficNoAltitude;
    std::uint32_t speed = kTrafficNoSpeed;
    std::int32_t verticalSpeed = kTrafficNoVerticalSpeed;
    std::uint32_t track = 0;  // 360/256 degrees per unit
    char callsign[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::uint8_t alertStatus = 0;
    std::uint8_t misc = 0;
    std::uint8_t nic = 0;
    std::uint8_t nacp = 0;
    std::uint8_t emitter = 0;
    std::uint8_t priority = 0;

    std::uint32_t address() const { return key & 0xFFFFFFu; }
    std::uint32_t addressType() const { return key >> 24; }
    bool hasAltitude() const { return altitude != kTrafficNoAltitude; }
    double latitudeDeg() const { return latitude * (180.0 / 8388608.0); }
    double longitudeDeg() const { return longitude * (180.0 / 8388608.0); }
};

// Degrees to the 24-bit angle unit (truncated) and back.
std::int32_t trafficAngleOfDegrees(double degrees);

// Writes the report's 27 bytes (without the message id); returns 27. The altitude code is clamped
// to 0..4094 (0xFFF only for no altitude), so a Gillham altitude of -1200 ft is sent as -1000 ft.
std::size_t encodeTrafficReport(std::uint8_t* out, const TrafficReport& report);
// The key of a 27-byte report.
std::uint32_t decodeTrafficAddress(const std::uint8_t* bytes);
// Every field of the report but validUntil and score.
void decodeTrafficReport(const std::uint8_t* bytes, TrafficReport& report);
