#include "pfd/pfd_drawing.h"

void drawAutopilotAnnunciators(host::DrawContext&, const PfdGeometry&, const AltitudeBox&) {}
void drawFlightTimer(host::DrawContext&, const PfdGeometry&) {}
