#pragma once
// The approach deviation display inside the attitude area ("ILS Type": "Needles" or "Scales"),
// and the deviations it last drew for an analog source (its hysteresis memory, kept between
// frames; the map's HSI reads them too). Both are touched by the frame thread only.

#include "pfd/pfd_geometry.h"

namespace host { class DrawContext; }

extern int gCdiShownLateral;
extern int gCdiShownVertical;

// Draws gCdi's course and glide-path deviations with the source label; nothing while "ILS Type"
// is "Off". "Needles" is drawn as "Scales" while the flight director cue is shown.
void drawApproachDeviation(host::DrawContext& dc, const AttitudeGeometry& g);
