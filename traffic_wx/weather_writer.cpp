/*
 * Builds the escaped, CRC-checked frames sent to the weather receiver, and gathers the display
 * status inputs from shared globals. begin resets the builder and restarts the running CRC. Every
 * put call feeds the unescaped bytes to the CRC before escaping them. finish appends the CRC,
 * escaped but outside the checksum. The status and request builders each run begin, the puts and
 * finish in that order on one builder, overwriting whatever frame it held.
 */
#include "traffic_wx/weather_writer.h"

#include "base/clock/utc_clock.h"
#include "base/frame_flags.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "plan/map_view_state.h"
#include "sensors/air_data_values.h"
#include "settings/maintenance_settings.h"

#include <zlib.h>

// Example: 0x7E becomes 0x7D 0x5E and 0x20 becomes 0x7D 0x00, while any other byte is copied as
// is, so out needs room for two bytes.
std::size_t escapeWeatherByte(std::uint8_t b, std::uint8_t* out)
{
    if (b == 0x7E || b == 0x7D || b == 0x20) {
        out[0] = 0x7D;
        out[1] = static_cast<std::uint8_t>(b ^ 0x20);
        return 2;
    }
    out[0] = b;
    return 1;
}

void WeatherFrameBuilder::begin(std::uint8_t type, std::uint32_t length)
{
    size_ = 0;
    // crc32 with a null buffer returns zlib's initial value, so each frame's CRC starts fresh; the
    // flag written next goes through neither the CRC nor the escape.
    crc_ = crc32(0L, Z_NULL, 0);
    buffer_[size_++] = 0x7E;
    putByte(type);
    putU32(length);
}

void WeatherFrameBuilder::putEscaped(std::uint8_t b)
{
    // A byte that might not fit is dropped silently so writes stay inside the fixed buffer, and
    // the frame then lacks that byte.
    if (size_ + 2 > kCapacity) return;  // never for the frames built here
    size_ += escapeWeatherByte(b, buffer_ + size_);
}

void WeatherFrameBuilder::putByte(std::uint8_t b)
{
    // The CRC covers the byte before escaping, so the receiver checks it after removing the
    // escapes.
    crc_ = crc32(crc_, &b, 1);
    putEscaped(b);
}

void WeatherFrameBuilder::putU16(std::uint16_t v)
{
    putByte(static_cast<std::uint8_t>(v >> 8));
    putByte(static_cast<std::uint8_t>(v));
}

void WeatherFrameBuilder::putU32(std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) putByte(static_cast<std::uint8_t>(v >> shift));
}

void WeatherFrameBuilder::putBytes(const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0) return;
    // One crc32 call over the whole run gives the same value as feeding the bytes one at a time.
    crc_ = crc32(crc_, bytes, static_cast<uInt>(count));
    for (std::size_t i = 0; i < count; ++i) putEscaped(bytes[i]);
}

void WeatherFrameBuilder::finish()
{
    const auto crc = static_cast<std::uint32_t>(crc_);
    // The CRC goes out big-endian through putEscaped rather than putByte, so it is escaped but not
    // folded into itself.
    for (int shift = 24; shift >= 0; shift -= 8) putEscaped(static_cast<std::uint8_t>(crc >> shift));
}

namespace {

bool isWeatherMapPage(PageId page)
{
    switch (page) {
    case PageId::Map: case PageId::PfdMap: case PageId::MapEngine: case PageId::MapHsi:
    case PageId::ObjectDetails: case PageId::MapCircle: case PageId::MapNorthUp: case PageId::MapCursor:
    case PageId::PfdHsi:
        return true;
    default:
        return false;
    }
}

}  // namespace

void weatherViewCentre(float& latitudeDeg, float& longitudeDeg)
{
    if (isWeatherMapPage(gCurrentPage.load(std::memory_order_relaxed))) {
        latitudeDeg = gMapView.centreLatDeg.load(std::memory_order_relaxed);
        longitudeDeg = gMapView.centreLonDeg.load(std::memory_order_relaxed);
    } else {
        latitudeDeg = gOwnLat.load(std::memory_order_relaxed);
        longitudeDeg = gOwnLon.load(std::memory_order_relaxed);
    }
}

WeatherDisplayStatusInputs weatherDisplayStatusInputs()
{
    WeatherDisplayStatusInputs in;
    // gpsSourceTime fills gpsSeconds and reports whether it is known; buildWeatherDisplayStatus
    // sends 0 seconds when it is not.
    in.gpsTimeKnown = gUtcClock.gpsSourceTime(in.gpsSeconds);
    in.positionValid = gPositionValid.load(std::memory_order_relaxed) != 0;
    in.activationMode = gActivationMode.load(std::memory_order_relaxed) != 0;
    weatherViewCentre(in.latitudeDeg, in.longitudeDeg);
    in.trackRad = gTrack.load(std::memory_order_relaxed);
    in.queryRadius = gMapView.queryRadius.load(std::memory_order_relaxed);
    in.radiusPixels = gMapView.roseRadius.load(std::memory_order_relaxed);
    return in;
}

namespace {

// Float to integer without undefined behaviour: truncated, NaN as 0, saturated at the range.
std::int32_t wxTruncateToInt32(float v)
{
    // Only NaN compares unequal to itself. The float 2147483647.0f rounds up to 2^31, so every
    // value that would overflow int32 saturates. The minimum is written as a sum because
    // 2147483648 alone would not be an int literal.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

std::uint16_t wxTrackWord(float track)
{
    const float turns = track * 10430.378f;
    // NaN, negative and too-large products give 0 instead of an undefined conversion; otherwise
    // only the low 16 bits of the truncated value are kept.
    if (!(turns == turns) || turns < 0.0f || turns >= 4294967296.0f) return 0;
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(turns) & 0xFFFFu);
}

}  // namespace

void buildWeatherDisplayStatus(WeatherFrameBuilder& out, const WeatherDisplayStatusInputs& in)
{
    // 19 payload bytes: flags 1, GPS seconds 4, latitude 4, longitude 4, then three u16 words
    // making 6.
    out.begin(4, 19);
    std::uint8_t flags = 0;
    if (in.gpsTimeKnown) flags |= 0x01;
    if (in.positionValid) flags |= 0x02;
    if (in.activationMode) flags |= 0x04;
    out.putByte(flags);
    out.putU32(in.gpsTimeKnown ? in.gpsSeconds : 0);
    out.putU32(static_cast<std::uint32_t>(wxTruncateToInt32(in.latitudeDeg * -23860930.0f)));
    out.putU32(static_cast<std::uint32_t>(wxTruncateToInt32(in.longitudeDeg * -11930465.0f)));
    out.putU16(wxTrackWord(in.trackRad));
    out.putU16(static_cast<std::uint16_t>(in.queryRadius));
    out.putU16(static_cast<std::uint16_t>(in.radiusPixels));
    out.finish();
}

bool buildWeatherRequest(WeatherFrameBuilder& out, WeatherRequestBlock& r)
{
    if (!r.anyPending()) return false;
    out.begin(3, static_cast<std::uint32_t>(r.payloadLength()));
    std::uint8_t flags = 0;
    if (r.radarCount) flags |= 0x01;
    if (r.lightningCount) flags |= 0x02;
    if (r.metarWanted) flags |= 0x04;
    if (r.airmetWanted) flags |= 0x08;
    if (r.windsCount) flags |= 0x10;
    if (r.tfrWanted) flags |= 0x20;
    if (r.tafWanted) flags |= 0x40;
    out.putByte(flags);
    // Only the radar, lightning and winds flags carry data after the flags byte. Each has a count
    // byte, then four-byte entries for radar and lightning or one byte each for winds.
    if (r.radarCount) {
        out.putByte(r.radarCount);
        for (std::size_t i = 0; i < r.radarCount; ++i) out.putU32(r.radar[i]);
    }
    if (r.lightningCount) {
        out.putByte(r.lightningCount);
        for (std::size_t i = 0; i < r.lightningCount; ++i) out.putU32(r.lightning[i]);
    }
    if (r.windsCount) {
        out.putByte(r.windsCount);
        out.putBytes(r.winds, r.windsCount);
    }
    // The block is emptied once its contents are copied into the frame, so a later call returns
    // false until new requests are pending.
    r.clear();
    out.finish();
    return true;
}
