#pragma once
// The GPS status page (page 31): a sky plot of the satellites in view and twenty lines of text on
// one receiver's state. It only reads: every record is taken as a whole copy under the mutex that
// guards it, never read bare while the reader threads write it.

#include "sensors/gps_receivers.h"

#include <array>
#include <optional>
#include <string>

namespace host {
class DrawContext;
}

// What the page reads of one receiver, copied at once.
struct GpsStatusPageData {
    int side = 0;  // 0 GPS1, 1 GPS2
    GpsNavRecord nav;
    GpsFixRecord fix;
    GpsSatelliteTable satellites;
    GpsSatelliteTable glonassSatellites;
    GpsDopRecord dop;
    GpsDopRecord glonassDop;
    GpsErrorRecord error;
    GpsSbasRecord sbas;
    GpsReceiverStatusReport status;  // copied under its own mutex
    // The u-blox reports (a receiver that never sent a UBX position report is an NMEA receiver).
    UbxMonitor monitor;
    host::Tick positionReportTick = 0;
    bool positionValid = false;  // gPositionValid
    bool gpsFixValid = false;    // gGpsFixValid
};

// The receiver shown: GPS1 (0) or GPS2 (1) by the navigation source; for a NAV source the one whose
// nav record feeds the present position.
int gpsStatusPageSide();
// Copies the receiver's records and the frame's validity words.
GpsStatusPageData takeGpsStatusPageData(int side);
// The twenty text lines at now; a line whose condition fails is empty (its place stays blank).
std::array<std::optional<std::wstring>, 20> gpsStatusPageLines(const GpsStatusPageData& data, host::Tick now);

// Draws the page into the rectangle (UI thread, every frame while the page is shown).
void drawGpsStatusPage(host::DrawContext& dc, int left, int top, int right, int bottom);
// The same from records already taken.
void drawGpsStatusPageFrom(host::DrawContext& dc, const GpsStatusPageData& data, host::Tick now, int left, int top,
                           int right, int bottom);
