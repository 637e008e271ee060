#pragma once
// The flight display's drawing routines the frame calls. Not built yet: each draws nothing.

#include "pfd/pfd_geometry.h"

namespace host { class DrawContext; }

void drawAttitudeIndicator(host::DrawContext& dc, const PfdGeometry& g, const HeadingBox& hb);
void drawWindVector(host::DrawContext& dc, const WindBox& wb);
void drawFlightPathMarker(host::DrawContext& dc, const PfdGeometry& g, const HeadingBox& hb, const VerticalSpeedBox& vb);
void drawAirspeedTape(host::DrawContext& dc);
void drawAutopilotAnnunciators(host::DrawContext& dc, const PfdGeometry& g, const AltitudeBox& ab);
void drawHeadingTape(host::DrawContext& dc, const HeadingBox& hb);
void drawSpeedBox(host::DrawContext& dc);
void drawAltitudeTape(host::DrawContext& dc, const AltitudeBox& ab);
void drawVerticalSpeedIndicator(host::DrawContext& dc, const VerticalSpeedBox& vb);
void drawAoaIndicator(host::DrawContext& dc, const PfdGeometry& g);
void drawFlightTimer(host::DrawContext& dc, const PfdGeometry& g);
void drawSelectedValuePopup(host::DrawContext& dc);
void drawPfdMessages(host::DrawContext& dc);
// Runs the runway advisory while the position is valid on map pages.
void updateRunwayAdvisory(host::DrawContext& dc, const PfdGeometry& g, const HeadingBox& hb);
