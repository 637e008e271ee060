/*
 * Defines drawFlightTimer with an empty body; both arguments are ignored.
 */
#include "pfd/pfd_drawing.h"

void drawFlightTimer(host::DrawContext&, const PfdGeometry&) {}
