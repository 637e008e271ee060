#pragma once
// The wind vector: a small arrow turned to the wind, with the wind speed, optionally its direction
// and on page Pfd the head and cross components, at the anchor of one of the three wind-arrow
// templates (page Pfd, the split pages, the map pages).

#include "pfd/pfd_geometry.h"

namespace host { class DrawContext; }

// Draws nothing while "Wind indicator mode" is "Off", the wind is not valid or the AHRS unit in
// use reports magnetic interference. Leaves an opaque background, black text, brush 3 and pen 1.
void drawWindVector(host::DrawContext& dc, const WindArrowGeometry& arrow);
