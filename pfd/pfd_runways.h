#pragma once
// The runways of the airports within 20 nm drawn in perspective over the attitude picture
// ("Artificial runways"), and the flat-earth geometry they use.

#include "pfd/pfd_geometry.h"

namespace host { class DrawContext; }
class AirportRecord;
class Runway;
class RunwayEnd;

// Flat-earth distance (nm) from the present position (gOwnLatRad, gOwnLonRad, gCosOwnLat) to the
// point; the direction angle (counter-clockwise from east, 0..2 pi) into *angle when not null.
double computeFlatRangeBearing(double latitude, double longitude, double* angle);
// The two edge points of a runway end across its course, half the width each side.
void computeRunwayEndEdges(const RunwayEnd& end, float widthFeet, float& lat1, float& lon1, float& lat2, float& lon2);
// Projects the end's two edge points at the end's elevation (never above the indicated altitude);
// true when both lie ahead (relative bearing in (-pi/2, pi/2]).
bool projectRunwayEnd(const AttitudeGeometry& g, const HeadingTapeGeometry& h, const AirportRecord& airport,
                      const Runway& runway, const RunwayEnd& end, int& x1, int& y1, int& x2, int& y2);
// The attitude indicator's runway drawing; the airport list is refreshed on every second call.
void drawRunwaysOnPfd(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingTapeGeometry& h);
// Shut-down and tests: releases the flight display's airport list and restarts the call parity.
void releasePfdRunwayAirports();
