#pragma once
// The per-packet flight-data computation and the per-frame calls into the flight-data sources
// that the frame makes.
//
// computeFlightData runs on the selected AHRS unit's reader thread after the combination and the
// air data, once per attitude packet of that unit, in a fixed order: steering profile, reference
// speeds, angle of attack, lateral target and roll steering, level-flight pitch, vertical
// steering, GPS roll steering, flight-director smoothing, the external-autopilot output, servo
// commands, the ARINC own-data block, the output writers, the lightning detector's heading and
// the angle-of-attack link mark. The outputs are in sensors/steering_outputs.h.

#include "sensors/air_data_values.h"
#include "sensors/steering_profile.h"
#include "sensors/wind_estimate.h"

#include <atomic>

namespace host { class DrawContext; }

void computeFlightData();

// The steering speeds of the last packet: the true airspeed floored at 25 kt (25 kt without a
// valid airspeed), and the true airspeed (whatever its validity) in ft/min and ft/s.
// Words of the selected unit's reader thread (another unit's thread takes over when the selection
// changes).
struct SteeringSpeeds {
    std::atomic<float> steeringKnots{25.0f};
    std::atomic<float> trueFeetPerMinute{0.0f};
    std::atomic<float> trueFeetPerSecond{0.0f};
};
extern SteeringSpeeds gSteeringSpeeds;

// Runs and draws the magnetometer calibration page.
void updateMagCalPage(host::DrawContext& dc);
// Draws page GpsStatus.
void drawGpsStatusPage(host::DrawContext& dc, int left, int top, int right, int bottom);

// 1 while the monitored angle changes by at most 0.3 degrees per second (pitch/roll: air data;
// track: the wind estimate). Both start at 1. gSteadyTrack is the wind estimate's gGpsSteadyTrack.
extern std::atomic<int> gSteadyFlight;
inline std::atomic<int>& gSteadyTrack = gGpsSteadyTrack;
