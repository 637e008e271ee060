// unity: alone (its file-local names clash with its neighbours')
#include "pfd/pfd_runways.h"

#include "base/frame_flight_values.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "pfd/area_queries.h"
#include "pfd/attitude_projection.h"
#include "pfd/pfd_shared.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kNmPerFoot = 0.00016457884;
constexpr double kFeetPerNm = 6076.115234375;
// Multiplied by a distance in nautical miles and by kDegreesPerRadian to give the edge offset in
// degrees.
constexpr double kInverseRadius = 0.0002908882086657216;
constexpr double kDegreesPerRadian = 180.0 / kPi;
// Radius of the box around own position in which airports are queried.
constexpr float kSearchRadiusNm = 20.0f;

// The flight display's airport list, refreshed on every second call (UI thread only).
AirportRecord** gPfdRunwayAirports = nullptr;
// The number of entries in gPfdRunwayAirports; some entries may be null.
int gPfdRunwayAirportCount = 0;
// Counts the draw calls so the query runs on every second one.
int gPfdRunwayCallParity = 0;

// Brings fmod's result into [0, modulus). Example: -1 with modulus 2π gives 2π - 1.
double positiveModulo(double value, double modulus)
{
    double r = std::fmod(value, modulus);
    if (r < 0.0) r += modulus;
    return r;
}

}  // namespace

// A flat-earth range in nautical miles: the north offset, and the east offset scaled by the cosine
// of own latitude. The angle is atan2(north, east) in [0, 2π), counted counter-clockwise from
// east; an east of exactly 0 gives π/2 or 3π/2.
double computeFlatRangeBearing(double latitude, double longitude, double* angle)
{
    const double ownLat = gOwnLatRad.load(kRelaxed);
    const double ownLon = gOwnLonRad.load(kRelaxed);
    const double north = (latitude * kPi / 180.0 - ownLat) * kEarthRadiusNm;
    const double east = (longitude * kPi / 180.0 - ownLon) * gCosOwnLat.load(kRelaxed) * kEarthRadiusNm;
    if (angle) {
        if (east == 0.0) {
            *angle = north >= 0.0 ? kPi / 2.0 : 3.0 * kPi / 2.0;
        } else {
            *angle = positiveModulo(std::atan2(north, east), 2.0 * kPi);
        }
    }
    return std::sqrt(north * north + east * east);
}

void computeRunwayEndEdges(const RunwayEnd& end, float widthFeet, float& lat1, float& lon1, float& lat2, float& lon2)
{
    // Half the runway width, in nautical miles.
    const double half = widthFeet * 0.5 * kNmPerFoot;
    const double course = end.course() * kPi / 180.0;
    // The two edge points lie across the course. Example: for a course of 0 only the longitude
    // changes; for 90 only the latitude changes.
    const double dLat = std::sin(course) * half * kInverseRadius * kDegreesPerRadian;
    const double dLon = std::cos(course) * half * kInverseRadius * kDegreesPerRadian;
    lat1 = static_cast<float>(end.latitude() - dLat);
    lon1 = static_cast<float>(end.longitude() - dLon);
    lat2 = static_cast<float>(end.latitude() + dLat);
    lon2 = static_cast<float>(end.longitude() + dLon);
}

bool projectRunwayEnd(const AttitudeGeometry& g, const HeadingTapeGeometry& h, const AirportRecord& airport,
                      const Runway& runway, const RunwayEnd& end, int& x1, int& y1, int& x2, int& y2)
{
    // The end's elevation when flagged, else the airport's. It is capped at the baro altitude so
    // the runway never projects above own altitude.
    float elevation = (end.flags() & kEndHasElevation) ? end.elevation() : static_cast<float>(airport.elevation());
    elevation = std::min(elevation, static_cast<float>(gBaroAltitude.load(kRelaxed)));
    // Measured against the track or the true heading, whichever the heading tape shows.
    const double reference =
        gHeadingTapeShowsTrack.load(kRelaxed) ? gTrack.load(kRelaxed) : gTrueHeading.load(kRelaxed);
    float lat[2], lon[2];
    computeRunwayEndEdges(end, runway.width(), lat[0], lon[0], lat[1], lon[1]);
    int* xs[2] = {&x1, &x2};
    int* ys[2] = {&y1, &y2};
    bool ahead = true;
    for (int i = 0; i < 2; ++i) {
        double angle = 0.0;
        const double distance = computeFlatRangeBearing(lat[i], lon[i], &angle);
        // 5π/2 minus the angle gives a compass bearing, which is then folded relative to the
        // reference into [-π, π). Example: due north with a reference of 0 gives 0.
        const double relative =
            positiveModulo(positiveModulo(5.0 * kPi / 2.0 - angle, 2.0 * kPi) + 3.0 * kPi - reference, 2.0 * kPi) - kPi;
        projectToAttitudeDisplay(g, h, static_cast<float>(distance * kFeetPerNm), static_cast<float>(relative),
                                 elevation, *xs[i], *ys[i]);
        // The end counts as ahead only if both edge points lie within 90 degrees either side of
        // the reference.
        if (!(relative > -kPi / 2.0 && relative <= kPi / 2.0)) ahead = false;
    }
    return ahead;
}

void drawRunwaysOnPfd(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingTapeGeometry& h)
{
    // Without a database or a valid altitude nothing is drawn and the list is left as it is.
    if (!gNavDatabase.load(std::memory_order_acquire)) return;
    if (!gAhrsData.snapshot().altitudeValid) return;

    float north = 0, west = 0, south = 0, east = 0;
    computeLatLonBox(kSearchRadiusNm, gOwnLat.load(kRelaxed), gOwnLon.load(kRelaxed), &north, &west, &south, &east);
    // Between queries the previous call's airport list is drawn again.
    if (++gPfdRunwayCallParity >= 2) {
        gPfdRunwayCallParity = 0;
        queryAirportsInBox(north, west, south, east, gPfdRunwayAirports, gPfdRunwayAirportCount);
    }

    // Made once: the drawing allocates nothing per frame.
    static const host::PenRef pen = host::Pen::solid(1, host::rgb(32, 32, 32));
    static const host::BrushRef brush = host::Brush::solid(host::rgb(32, 32, 32));
    const host::PenRef oldPen = dc.selectPen(pen);
    const host::BrushRef oldBrush = dc.selectBrush(brush);
    for (int a = 0; a < gPfdRunwayAirportCount; ++a) {
        const AirportRecord* airport = gPfdRunwayAirports[a];
        if (!airport) continue;
        for (std::uint32_t r = 0; r < airport->runwayCount(); ++r) {
            const Runway* runway = airport->runway(r);
            if (!runway) continue;
            const RunwayEnd* first = runway->firstEnd();
            const RunwayEnd* second = runway->secondEnd();
            if (!first || !second || !first->hasPosition() || !second->hasPosition()) continue;
            // The outline runs through the first end's two edges, then the second end's.
            std::array<host::Point, 4> outline{};
            const bool firstAhead =
                projectRunwayEnd(g, h, *airport, *runway, *first, outline[0].x, outline[0].y, outline[1].x, outline[1].y);
            const bool secondAhead = projectRunwayEnd(g, h, *airport, *runway, *second, outline[2].x, outline[2].y,
                                                      outline[3].x, outline[3].y);
            // The outline is drawn when either end is ahead.
            if (firstAhead || secondAhead) dc.drawPolygon(outline);
        }
    }
    dc.selectBrush(oldBrush);
    dc.selectPen(oldPen);
}

void releasePfdRunwayAirports()
{
    releaseQueriedRecords(gPfdRunwayAirports, gPfdRunwayAirportCount);
    // With the parity at 0, the query next runs on the second draw call after this.
    gPfdRunwayCallParity = 0;
}
