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
};

extern Weather* gWeather;
