#pragma once
// The Weather device object, created at start-up behind its pointer. Not built yet: an empty object
// with no port and no thread.

#include "traffic_wx/metar_store.h"

#include <cstdint>

namespace host { class DrawContext; }

// What the radar image drawing hands back: the image's time (UTC seconds, 0 when none) and the
// radar store's reference value for the age text (0 when none).
struct RadarImageResult {
    std::uint32_t time = 0;
    std::uint32_t reference = 0;
};

class Weather {
public:
    Weather() = default;
    virtual ~Weather() = default;
    Weather(const Weather&) = delete;
    Weather& operator=(const Weather&) = delete;
    // Makes the weather overlay's drawing resources (none yet).
    void createDrawingResources(host::DrawContext&, int /*width*/, int /*height*/) {}
    // True when a read port is attached (never yet).
    virtual bool hasReader() const { return false; }
    // Least form until the receiver's status records are built: the tick of the last status
    // message and the tick since which the receiver reports not ready (0: none, ready).
    virtual std::uint32_t statusTick() const { return 0; }
    virtual std::uint32_t notReadyTick() const { return 0; }
    // The render thread that also paints the FIS-B radar image. Not built yet: the ADS-B receiver
    // starts it when it is attached and stops it, when nothing feeds it any more, when it is
    // detached; both do nothing.
    void startRenderer() {}
    void stopRendererIfIdle() {}

    // The map's calls. Not built yet: nothing is drawn, no radar image, no winds, no product.
    // Wakes the overlay renderer so that it draws again for a new view.
    virtual void wakeRenderer() {}
    virtual void drawAirmets(host::DrawContext&) {}
    // The radar image over the map window (left, top, right, bottom) around the centre.
    virtual RadarImageResult drawRadarOnMap(host::DrawContext&, double /*centreLatDeg*/, double /*centreLonDeg*/,
                                            int /*left*/, int /*top*/, int /*right*/, int /*bottom*/,
                                            int /*centreOffsetY*/, float /*pixelsPerUnit*/)
    {
        return {};
    }
    // The winds aloft at a level (thousands of feet); false when none are held for it.
    virtual bool drawWinds(host::DrawContext&, int /*levelThousandsFt*/, float /*rotation*/) { return false; }
    virtual void drawLightning(host::DrawContext&, std::uint32_t /*radarReference*/) {}
    // The product overlay (TFRs and the other graphical products).
    virtual void drawTfrs(host::DrawContext&) {}
    // True while a radar product is being received.
    virtual bool isRadarLoading() const { return false; }
};


extern Weather* gWeather;
