#include "pfd/pfd_drawing.h"

void drawAutopilotAnnunciators(host::DrawContext&, const PfdGeometry&, const AltitudeBox&) {}
void drawFlightTimer(host::DrawContext&, const PfdGeometry&) {}
void updateRunwayAdvisory(host::DrawContext&, const PfdGeometry&, const HeadingBox&) {}
void drawRunwaysOnPfd(host::DrawContext&, const AttitudeGeometry&, const HeadingTapeGeometry&) {}
void drawRunwayHeight(host::DrawContext&, const AttitudeGeometry&) {}
void drawApproachDeviation(host::DrawContext&, const AttitudeGeometry&) {}
