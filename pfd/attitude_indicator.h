#pragma once
// The attitude indicator in the middle of every flight-display page: sky and ground, pitch
// ladder, bank scale with roll pointer and standard-rate marks, slip ball, aircraft reference
// symbol, flight-director cue, GPS course-deviation strip, AHRS source label, the message box
// (alignment, failures, autopilot speed limits) and the flight path marker.
//
// Drawn on a picture already cleared to black. Only reads the flight data; writes the display
// flags below.

#include "pfd/pfd_geometry.h"
#include "settings/pfd_state_values.h"

#include <atomic>
#include <string>

namespace host { class DrawContext; }

// The flight-director cue was drawn in the last frame (the reference symbol waits a frame).
extern std::atomic<int> gFlightDirectorShown;
// The on/off state of the "FLT DIR" key (0 at start) is gFlightDirectorOn, settings/pfd_state_values.h.
// The last flight path marker position.
extern std::atomic<int> gFlightPathMarkerX;
extern std::atomic<int> gFlightPathMarkerY;

void drawAttitudeIndicator(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingTapeGeometry& heading);
void drawFlightDirectorCue(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingTapeGeometry& heading);
void drawFlightPathMarker(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingTapeGeometry& heading,
                          const VsiGeometry& vsi);

// The frame's forms: the heading and vertical-speed records matching the attitude record.
void drawAttitudeIndicator(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingBox& heading);
void drawFlightPathMarker(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingBox& heading,
                          const VerticalSpeedBox& vsi);

// The message the box above the attitude centre shows now ("" when none): the alignment
// count-down, the AHRS software loading, the attitude failure or the autopilot's speed limit.
std::wstring attitudeMessage();
// Where that box stands with its frame (empty while no message shows); readouts drawn later keep
// clear of it.
host::Rect attitudeMessageArea(host::DrawContext& dc, const AttitudeGeometry& g);
// The fixed reference the pilot flies by: the aircraft symbol in the style chosen, together with
// the flight director's fixed delta and side bars that replace it while the cue shows.
host::Rect attitudeReferenceArea(const AttitudeGeometry& g);
// The bank scale's zero-bank mark with the roll pointer under it as they stand with the wings
// level (their outlines included).
host::Rect attitudeRollMarksArea(const AttitudeGeometry& g);

// Parts of the drawing that tests check directly.
// The slip ball's offset in pixels for a slip angle in radians (-25..25).
int slipBallOffset(float slipRadians);
// The alignment text ("ALIGN m:ss" or "ALIGNING") for an aligning unit's data.
std::wstring alignmentText(int softwareMajor, int softwareMinor, unsigned countdownSeconds, unsigned startTick,
                           unsigned now);
// The ladder's top and bottom values for a pitch in degrees.
void ladderRange(float pitchDeg, int& top, int& bottom);
