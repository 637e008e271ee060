#pragma once
// The Weather device object, created at start-up behind its pointer. Not built yet: an empty object
// with no port and no thread.

namespace host { class DrawContext; }

class Weather {
public:
    Weather() = default;
    virtual ~Weather() = default;
    Weather(const Weather&) = delete;
    Weather& operator=(const Weather&) = delete;
    // Makes the weather overlay's drawing resources (none yet).
    void createDrawingResources(host::DrawContext&, int /*width*/, int /*height*/) {}
    // True when a read port is attached (never yet).
    bool hasReader() const { return false; }
};

// The METAR reports received from the satellite weather receiver (none yet).
class MetarStore {
public:
    bool hasReports() const { return false; }
};
extern MetarStore gMetarStore;

extern Weather* gWeather;
