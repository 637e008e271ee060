#include "pfd/pfd_drawing.h"

void drawAutopilotAnnunciators(host::DrawContext&, const PfdGeometry&, const AltitudeBox&) {}
void drawVerticalSpeedIndicator(host::DrawContext&, const VerticalSpeedBox&) {}
void drawAoaIndicator(host::DrawContext&, const PfdGeometry&) {}
void drawFlightTimer(host::DrawContext&, const PfdGeometry&) {}
void drawPfdMessages(host::DrawContext&) {}
bool drawGMeter(host::DrawContext&, const AttitudeGeometry&) { return false; }
