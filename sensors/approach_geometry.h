#pragma once
// The synthetic approach's geometry that the flight display computes every frame and the steering
// and the autopilot outputs read on their own threads: the advised runway's geometry (computed by
// updateAdvisedRunwayGeometry, pfd/approach_inputs.h) and the approach's glide-path angle.

#include <atomic>

// The advised runway's geometry for the synthetic approach (pfd/runway_advisory.cpp).
struct AdvisedRunwayGeometry {
    float finalCourse = 0.0f;        // degrees true
    float referenceBearing = 0.0f;   // degrees true, aircraft to the final-course reference point
    float referenceDistance = 0.0f;  // nm
    float crossTrack = 0.0f;         // nm from the extended centreline
    float closureSpeed = 0.0f;       // knots towards the reference point
    float glidePathAngle = 3.0f;     // degrees
    int runwayEndElevation = 0;      // feet
    float runwayEndLat = 0.0f, runwayEndLon = 0.0f;
    bool hasLocalizer = false;
    bool hasGlideSlopeTransmitter = false;
    float glideSlopeLat = 0.0f, glideSlopeLon = 0.0f;
};
// The last geometry updateAdvisedRunwayGeometry computed, kept whole for the other threads (the
// autopilot outputs read it): stored and copied under its own mutex.
void storeAdvisedRunwayGeometry(const AdvisedRunwayGeometry& geometry);
AdvisedRunwayGeometry advisedRunwayGeometrySnapshot();

// The approach's glide-path angle (degrees) and whether the approach runway choice
// (pfd/approach_runway.h) found it stored with the runway end.
extern std::atomic<float> gApproachGlidePathAngle;
extern std::atomic<int> gApproachGlidePathKnown;
