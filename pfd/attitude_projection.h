#pragma once
// Projection of points of the outside world (runway corners, HITS frames, obstacles) onto the
// attitude display: the pitch ladder's pitch scale, the heading tape's pixels per degree across,
// and the same roll rotation about (heading tape centre x, attitude centre y).
//
// Arguments: d the distance over the ground (feet), b the bearing relative to the display's
// reference direction (radians), a the point's altitude (feet). Both read gPitch, gRoll with its
// sine and cosine, gBaroAltitude, gDisplayDriftLimited and gTrackMarkerExcess (the frame's drift
// beyond the flight path marker's limit: while the marker is pinned every bearing is shifted by it).

#include "pfd/pfd_geometry.h"

// The lateral angle is compressed with the point's elevation.
void projectToAttitudeDisplay(const AttitudeGeometry& g, const HeadingTapeGeometry& h, float d, float b, float a,
                              int& x, int& y);
// The bearing itself is the lateral angle; points behind the aircraft are turned over.
void projectToAttitudeDisplaySimple(const AttitudeGeometry& g, const HeadingTapeGeometry& h, float d, float b,
                                    float a, int& x, int& y);
