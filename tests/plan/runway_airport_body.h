#pragma once
// A test airport record body with one runway "16/34" whose end 16 lies at a given point and end
// 34 a little south of it.

#include "map/map_record_bodies.h"
#include "navdb/airport_record.h"

#include <cstdint>
#include <memory>
#include <vector>

inline std::vector<std::uint8_t> airportWithRunway16(const char* ident, float lat, float lon, float endLat, float endLon)
{
    auto* airport = new AirportRecord("", "FIELD", ident, nullptr, nullptr, lat, lon, 0.0f, 1000, 0, 0, 2);
    auto end = [](const char* name, float la, float lo) {
        return std::make_unique<RunwayEnd>(name, 1, 160.0f, la, lo, 100.0f, 0.0f, 0.0f, 0, 0.0f, nullptr, 0, 0);
    };
    airport->addRunway(std::make_unique<Runway>("16/34", "ASP", 5000, 100, 1, end("16", endLat, endLon),
                                                end("34", endLat - 0.02f, endLon)));
    return mapTestAirportBody(airport);
}
