/*
 * Computes the packet checksum, the checked length of each received packet type, angle folding,
 * the heading dead band and the angle-word decoding that the packet decoders share.
 */
#include "sensors/ahrs_protocol.h"

#include <cmath>
#include <numbers>

std::uint8_t ahrsChecksum(const std::uint8_t* bytes, std::size_t n)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return static_cast<std::uint8_t>(~sum);
}

std::uint32_t ahrsPacketLength(std::uint8_t type)
{
    switch (type) {
    case kAhrsAttitude: return 20;
    case kAhrsStatus: return 18;
    case kAhrsCalibration: return 22;
    case kAhrsMagnetometer: return 37;
    case kAhrsParameter: return 4;
    case kAhrsAoa: return 12;
    case kAhrsBootLoader: return 3;
    default: return 0;
    }
}

float wrapAngle(double x)
{
    constexpr double pi = std::numbers::pi;
    // Adding 3 pi keeps fmod's argument positive for any x at or above -3 pi. For example, x = 4
    // gives fmod(4 + 3 pi, 2 pi) - pi = 4 - 2 pi, about -2.28.
    return static_cast<float>(std::fmod(x + 3.0 * pi, 2.0 * pi) - pi);
}

float followWithDeadBand(float held, float input, float band)
{
    const float d = wrapAngle(static_cast<double>(input) - held);
    if (d > band) return wrapAngle(static_cast<double>(input) - band);
    if (d < -band) return wrapAngle(static_cast<double>(input) + band);
    return held;
}

float ahrsAngle(const std::uint8_t* p)
{
    return static_cast<float>(readI16(p) * kAhrsAngleUnit);
}
