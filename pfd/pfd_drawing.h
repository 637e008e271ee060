#pragma once
// The flight display's drawing routines the frame and the attitude indicator call.

#include "pfd/approach_deviation.h"
#include "pfd/attitude_indicator.h"
#include "pfd/heading_tape.h"
#include "pfd/pfd_geometry.h"
#include "pfd/pfd_runways.h"
#include "pfd/runway_advisory.h"
#include "pfd/wind_vector.h"
#include "pfd/autopilot_mode_strip.h"

namespace host { class DrawContext; }

void drawAirspeedTape(host::DrawContext& dc);
// drawAutopilotAnnunciators: pfd/autopilot_mode_strip.h
void drawSpeedBox(host::DrawContext& dc);
void drawAltitudeTape(host::DrawContext& dc, const AltitudeBox& ab);
void drawVerticalSpeedIndicator(host::DrawContext& dc, const VerticalSpeedBox& vb);
void drawAoaIndicator(host::DrawContext& dc, const PfdGeometry& g);
// The frame calls it after the instruments; nothing is defined for it to show, so it draws nothing.
void drawFlightTimer(host::DrawContext& dc, const PfdGeometry& g);
void drawSelectedValuePopup(host::DrawContext& dc);
void drawPfdMessages(host::DrawContext& dc);
// The g-meter; false when it has nothing to show (then the flap and trim widgets draw).
bool drawGMeter(host::DrawContext& dc, const AttitudeGeometry& g);
// The vertical speed bar's offset in pixels (upward positive) for a vertical speed in ft/min, the
// "Max indicator vertical speed" and the scale height.
int verticalSpeedBarOffset(float verticalSpeedFpm, int maximum, int height);
