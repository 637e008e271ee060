#pragma once
// An airport built in memory as the writer stores it (the record is released), and navaid and fix
// record bodies for the map tests' writer-made databases: an identifier, a type or
// flags, and nothing else (navaid value 0.0 and no flags; fix with no pairs).

#include "navdb/airport_record.h"
#include "navdb/obj_buf.h"

#include <algorithm>
#include <cstdint>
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
