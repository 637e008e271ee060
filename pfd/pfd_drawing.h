#pragma once
// The flight display's drawing routines the frame and the attitude indicator call. Those of the
// instruments not built yet draw nothing.

#include "pfd/attitude_indicator.h"
#include "pfd/heading_tape.h"
#include "pfd/pfd_geometry.h"
#include "pfd/wind_vector.h"
#include "pfd/autopilot_mode_strip.h"

namespace host { class DrawContext; }

void drawAirspeedTape(host::DrawContext& dc);
// drawAutopilotAnnunciators: pfd/autopilot_mode_strip.h
void drawSpeedBox(host::DrawContext& dc);
void drawAltitudeTape(host::DrawContext& dc, const AltitudeBox& ab);
void drawVerticalSpeedIndicator(host::DrawContext& dc, const VerticalSpeedBox& vb);
void drawAoaIndicator(host::DrawContext& dc, const PfdGeometry& g);
void drawFlightTimer(host::DrawContext& dc, const PfdGeometry& g);
void drawSelectedValuePopup(host::DrawContext& dc);
void drawPfdMessages(host::DrawContext& dc);
// Runs the runway advisory while the position is valid on map pages.
void updateRunwayAdvisory(host::DrawContext& dc, const PfdGeometry& g, const HeadingBox& hb);
// The artificial runways on the attitude display.
void drawRunwaysOnPfd(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingTapeGeometry& hb);
// The height above the advised runway below the flight path marker.
void drawRunwayHeight(host::DrawContext& dc, const AttitudeGeometry& g);
// The approach deviation on the flight display's scales.
void drawApproachDeviation(host::DrawContext& dc, const AttitudeGeometry& g);
// The g-meter; false when it has nothing to show (then the flap and trim widgets draw).
bool drawGMeter(host::DrawContext& dc, const AttitudeGeometry& g);
