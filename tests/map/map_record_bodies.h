#pragma once
// An airport built in memory as the writer stores it (the record is released), and navaid and fix
// record bodies for the map tests' writer-made databases: an identifier, a type or
// flags, and nothing else (navaid value 0.0 and no flags; fix with no pairs).

#include "navdb/airport_record.h"
#include "navdb/geo_angle.h"
#include "navdb/obj_buf.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Each body is sized whole first and filled in place.
inline std::vector<std::uint8_t> mapTestNavaidBody(const std::string& ident, std::uint8_t type)
{
    // Length, identifier, type, value 0.0 (four bytes), no flags.
    std::vector<std::uint8_t> b(1 + ident.size() + 6, 0);
    b[0] = static_cast<std::uint8_t>(ident.size());
    std::copy(ident.begin(), ident.end(), b.begin() + 1);
    b[1 + ident.size()] = type;
    return b;
}

inline std::vector<std::uint8_t> mapTestFixBody(const std::string& ident, std::uint8_t flags)
{
    // Length, identifier, flags, no pairs.
    std::vector<std::uint8_t> b(1 + ident.size() + 2, 0);
    b[0] = static_cast<std::uint8_t>(ident.size());
    std::copy(ident.begin(), ident.end(), b.begin() + 1);
    b[1 + ident.size()] = flags;
    return b;
}

inline std::vector<std::uint8_t> mapTestAirportBody(AirportRecord* record)
{
    std::vector<std::uint8_t> body(record->size());
    ObjBufWriter w(body.data());
    record->serialise(w);
    record->release();
    return body;
}

// A runway end read from its stream form: its course (degrees true), its position when it has
// one, a localizer on mhz when mhz is above 0 (on the same course, at the end's position or at
// 0/0), no lighting.
inline std::unique_ptr<RunwayEnd> mapTestRunwayEnd(const char* ident, float course, float mhz, bool positioned = false,
                                                   float lat = 0.0f, float lon = 0.0f)
{
    const std::int32_t latAngle = positioned ? geoAngleFromLatitude(lat) : 0;
    const std::int32_t lonAngle = positioned ? geoAngleFromLongitude(lon) : 0;
    std::uint8_t bytes[64] = {};
    ObjBufWriter w(bytes);
    w.writeString(ident);
    w.writeU16(static_cast<std::uint16_t>((positioned ? kEndHasPosition : 0) | (mhz > 0.0f ? kEndHasLocalizer : 0)));
    w.writeFloat(course);
    if (positioned) {
        w.writeI32(latAngle);
        w.writeI32(lonAngle);
    }
    if (mhz > 0.0f) {
        w.writeFloat(course);
        w.writeI32(latAngle);
        w.writeI32(lonAngle);
        w.writeFloat(mhz);
    }
    w.writeU8(0);
    w.writeU16(0);
    w.writeU16(0);
    auto end = std::make_unique<RunwayEnd>();
    ObjBufReader r(bytes, static_cast<std::uint32_t>(w.position() - bytes));
    end->read(r, 2, 0);
    return end;
}
