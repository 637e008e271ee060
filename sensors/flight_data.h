#pragma once
// Per-frame calls into the flight-data computation that the frame makes. Not built yet: each
// does nothing.

namespace host { class DrawContext; }

// The per-packet steering computation, run on the selected AHRS unit's reader thread after the
// combination (computes nothing yet).
void computeFlightData();
// Re-chooses the steering profile from the autopilot-type setting.
void selectSteeringProfile();
// Per-frame ground speed, drift and track, or dead reckoning.
void updateWindTriangle();
// Runs and draws the magnetometer calibration page.
void updateMagCalPage(host::DrawContext& dc);
// Draws page GpsStatus.
void drawGpsStatusPage(host::DrawContext& dc, int left, int top, int right, int bottom);

#include <atomic>

// 1 while the monitored angle changes by at most 0.3 degrees (pitch/roll: air data; track:
// the wind estimate). Both start at 1.
extern std::atomic<int> gSteadyFlight;
extern std::atomic<int> gSteadyTrack;
