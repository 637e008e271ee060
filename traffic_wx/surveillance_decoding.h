#pragma once
// UAT basic and long reports (GDL 90 ids 30 and 31) and raw 1090ES extended squitters (id 106)
// into traffic targets. A report cut short throws bit_stream_eof from the BitReader; the fields
// decoded before it stay.
#include "traffic_wx/bit_reader.h"

#include <cstddef>
#include <cstdint>

class ADSB;
struct TrafficTarget;

// Payload type (5 bits, returned) and the key: 3-bit address qualifier in bits 24-31 and the
// 24-bit address.
std::uint32_t decodeUatHeaderAddress(BitReader& bits, std::uint32_t& key);
// The state vector; returns the altitude type (0 barometric, 1 geometric).
std::uint32_t decodeUatStateVector(BitReader& bits, TrafficTarget& target);
void decodeUatModeStatus(BitReader& bits, TrafficTarget& target);
// The auxiliary state vector: its secondary altitude stands in for a geometric primary one.
void decodeUatAuxState(BitReader& bits, TrafficTarget& target, std::uint32_t primaryAltitudeType);

// A 12-bit 1090ES altitude field in feet, or false for none.
bool decode1090Altitude(std::uint32_t field, std::int32_t& feet);
// A Mode C (Gillham) code of 11 bits (C1 A1 C2 A2 C4 A4 B1 B2 D2 B4 D4, D1 absent) in hundreds of
// feet (-12..1013), or false for a code outside the Gillham set.
bool decodeGillham(std::uint32_t code11, std::int32_t& hundreds);

// Speed (knots) and track (256ths of a circle) of north and east velocity components in knots.
void velocityToSpeedTrack(double north, double east, std::uint32_t& speed, std::uint32_t& track);

// One 1090ES frame (the bytes after the message id). Takes the receiver's data mutex around each
// target update. Returns false when the frame was cut short.
bool decode1090Frame(ADSB& adsb, const std::uint8_t* bytes, std::size_t count);
