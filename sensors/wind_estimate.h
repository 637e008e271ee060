#pragma once
// The wind estimate and the per-frame wind triangle: wind from the GPS track and ground speed
// against the true heading and true airspeed, the ground speed, drift and track it gives, dead
// reckoning between GPS fixes and the ground trip values.

struct GpsNavRecord;

// On the thread that publishes a GPS record, for the record that is selected: one wind estimate
// (smoothed a quarter of the way), the drift without airspeed and the GPS turn rate.
void updateWindFromGps(const GpsNavRecord* record);
// Per frame on the UI thread: ground speed, drift (gliding over at most 5 s to a new estimate),
// track, dead reckoning and the ground distance.
void updateWindTriangle();

// The true track that flying a heading makes good in the present wind (the heading itself without
// heading or airspeed).
float computeTrackForTrueHeading(float trueHeading);
float computeTrackForMagneticHeading(float magneticHeading);

// The wind triangle for a heading with the wind (direction from, speed) at a true airspeed:
// ground speed, and the drift (track - heading).
struct WindTriangle {
    float groundSpeed = 0.0f;
    float drift = 0.0f;
};
WindTriangle solveWindTriangle(float heading, float windDirection, float windSpeed, float trueAirspeed);
