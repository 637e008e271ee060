#pragma once
// The AHRS serial protocol: packet layout, checksums and the helpers the decoders share.
//
// Every packet is 0x7F 0xFF, then n checked bytes (the type and n-1 data bytes), then the checksum,
// the bitwise NOT of the 8-bit sum of the n checked bytes. Multi-byte numbers are big-endian. An
// attitude packet of a unit at software 0.64 or later is followed by a 5-byte extension: 4 data
// bytes and a second checksum over the type, the 19 data bytes and the 4 extension bytes.

#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t kAhrsSync0 = 0x7F;
inline constexpr std::uint8_t kAhrsSync1 = 0xFF;

// Packet types (both directions where both use them).
inline constexpr std::uint8_t kAhrsAttitude = 254;
inline constexpr std::uint8_t kAhrsStatus = 253;        // received: unit status; sent: display state
inline constexpr std::uint8_t kAhrsCalibration = 252;   // altimeter calibration report / write
inline constexpr std::uint8_t kAhrsMagnetometer = 251;  // received: maintenance data; sent: write byte
inline constexpr std::uint8_t kAhrsParameter = 250;     // received: memory reply; sent: read command
inline constexpr std::uint8_t kAhrsAoa = 246;
inline constexpr std::uint8_t kAhrsBootLoader = 0;

// The most data bytes a parameter reply carries (and a read asks for).
inline constexpr std::uint32_t kAhrsMaxParameterBytes = 30;
// The extension after an attitude packet of software 0.64 or later.
inline constexpr std::uint32_t kAhrsExtensionLength = 5;
// The state packet the display sends.
inline constexpr std::size_t kAhrsStatePacketLength = 11;

// NOT of the 8-bit sum of n bytes (0xFF for none).
std::uint8_t ahrsChecksum(const std::uint8_t* bytes, std::size_t n);

// The checked length n (type and data bytes) of a received type; 0 for an unknown type. A parameter
// reply's 4 is its header; the reply's count (at most 30) adds to it. A boot-loader message carries
// its own length.
std::uint32_t ahrsPacketLength(std::uint8_t type);

// A unit's software version from its two version bytes: major.minor, minor in hundredths.
constexpr bool ahrsVersionAtLeast(std::uint8_t major, std::uint8_t minor, std::uint8_t wantMinor)
{
    return major != 0 || minor >= wantMinor;
}

// Folds an angle difference into [-pi, pi): fmod(x + 3 pi, 2 pi) - pi.
float wrapAngle(double x);

// The dead band: the output stays at `held` until `input` has moved more than `band` away from
// it, and then trails the input by the band. Angles in radians, folded into [-pi, pi).
float followWithDeadBand(float held, float input, float band);

// Big-endian field readers.
constexpr std::uint16_t readU16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
constexpr std::int16_t readI16(const std::uint8_t* p) { return static_cast<std::int16_t>(readU16(p)); }
constexpr std::int32_t readI24(const std::uint8_t* p)
{
    const std::int32_t v = (p[0] << 16) | (p[1] << 8) | p[2];
    return (v & 0x800000) ? v - 0x1000000 : v;
}

// An angle word (i16 x pi/32768) in radians.
float ahrsAngle(const std::uint8_t* p);

// Radians per angle-word unit.
inline constexpr double kAhrsAngleUnit = 3.14159265358979323846 / 32768.0;
