#pragma once
// An airport built in memory as the writer stores it (the record is released), and navaid and fix
// record bodies for the map tests' writer-made databases: an identifier, a type or
// flags, and nothing else (navaid value 0.0 and no flags; fix with no pairs).

#include "navdb/airport_record.h"
#include "navdb/obj_buf.h"

#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> mapTestNavaidBody(const std::string& ident, std::uint8_t type)
{
    std::vector<std::uint8_t> b{static_cast<std::uint8_t>(ident.size())};
    b.insert(b.end(), ident.begin(), ident.end());
    b.push_back(type);
    b.insert(b.end(), {0, 0, 0, 0});  // value 0.0
    b.push_back(0);                   // no flags
    return b;
}

inline std::vector<std::uint8_t> mapTestFixBody(const std::string& ident, std::uint8_t flags)
{
    std::vector<std::uint8_t> b{static_cast<std::uint8_t>(ident.size())};
    b.insert(b.end(), ident.begin(), ident.end());
    b.push_back(flags);
    b.push_back(0);  // no pairs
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
