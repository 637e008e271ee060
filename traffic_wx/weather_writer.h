#pragma once
// Frames the display sends to the satellite weather receiver: the escaped frame builder, the
// display status payload (type 4, sent every writer turn) and the product request (type 3).
//
// A frame is the flag 0x7E, the type, the payload length (u32 big-endian), the payload and the
// CRC-32 (zlib's) of type, length and payload, all after the flag escaped: 0x7E, 0x7D and 0x20 go
// as 0x7D and the byte XOR 0x20. The builder's buffer is fixed and holds the largest frame (a
// 4096-byte upload block, every byte escaped), so building a frame never allocates.

#include "traffic_wx/weather_status.h"

#include <cstddef>
#include <cstdint>

class WeatherFrameBuilder {
public:
    // The largest payload: an upload block (subtype, block number, 4096 bytes).
    static constexpr std::size_t kMaxPayload = 4096 + 5;
    static constexpr std::size_t kCapacity = 1 + 2 * (1 + 4 + kMaxPayload + 4);

    // Starts a frame: the flag, then the type and the length (escaped, in the CRC).
    void begin(std::uint8_t type, std::uint32_t length);
    void putByte(std::uint8_t b);
    void putU16(std::uint16_t v);
    void putU32(std::uint32_t v);
    void putBytes(const std::uint8_t* bytes, std::size_t count);
    // Appends the CRC; the frame is then data()[0 .. size()).
    void finish();

    const std::uint8_t* data() const { return buffer_; }
    std::size_t size() const { return size_; }

private:
    void putEscaped(std::uint8_t b);
    std::uint8_t buffer_[kCapacity] = {};
    std::size_t size_ = 0;
    unsigned long crc_ = 0;
};

// Appends the transmit escape of one byte to out (one or two bytes); returns the count written.
std::size_t escapeWeatherByte(std::uint8_t b, std::uint8_t* out);

// The display status inputs, read from the globals by weatherDisplayStatusInputs.
struct WeatherDisplayStatusInputs {
    bool gpsTimeKnown = false;
    std::uint32_t gpsSeconds = 0;
    bool positionValid = false;
    bool activationMode = false;
    float latitudeDeg = 0.0f, longitudeDeg = 0.0f;
    float trackRad = 0.0f;
    int queryRadius = 0;
    int radiusPixels = 0;
};

// The centre the weather receiver and its imagery use: gMapView's centre on the map pages (Map,
// PfdMap, MapEngine, MapHsi, ObjectDetails, MapCircle, MapNorthUp, MapCursor, PfdHsi), the own
// position on every other page.
void weatherViewCentre(float& latitudeDeg, float& longitudeDeg);
WeatherDisplayStatusInputs weatherDisplayStatusInputs();

// Builds the display status frame (type 4, 19 bytes).
void buildWeatherDisplayStatus(WeatherFrameBuilder& out, const WeatherDisplayStatusInputs& in);
// Builds the request frame from the block and empties it; false (nothing built) when nothing is
// pending. Call under the request mutex.
bool buildWeatherRequest(WeatherFrameBuilder& out, WeatherRequestBlock& block);
