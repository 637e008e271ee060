#pragma once
// The recogniser of the u-blox binary frames mixed into a receiver's NMEA stream. Not built yet:
// the bytes are looked at by the NMEA recogniser only.

#include <cstddef>
#include <cstdint>

class GpsReceiver;

class UbxParser {
public:
    explicit UbxParser(GpsReceiver& handler) : handler_(&handler) {}
    void parse(const std::uint8_t* bytes, std::size_t count) { (void)bytes, (void)count; }
    void reset() {}

private:
    [[maybe_unused]] GpsReceiver* handler_;
};
