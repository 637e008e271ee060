#include "pfd/pfd_drawing.h"

void drawVerticalSpeedIndicator(host::DrawContext&, const VerticalSpeedBox&) {}
void drawAoaIndicator(host::DrawContext&, const PfdGeometry&) {}
void drawFlightTimer(host::DrawContext&, const PfdGeometry&) {}
void drawPfdMessages(host::DrawContext&) {}
void updateRunwayAdvisory(host::DrawContext&, const PfdGeometry&, const HeadingBox&) {}
void drawRunwaysOnPfd(host::DrawContext&, const AttitudeGeometry&, const HeadingTapeGeometry&) {}
void drawRunwayHeight(host::DrawContext&, const AttitudeGeometry&) {}
void drawApproachDeviation(host::DrawContext&, const AttitudeGeometry&) {}
bool drawGMeter(host::DrawContext&, const AttitudeGeometry&) { return false; }
