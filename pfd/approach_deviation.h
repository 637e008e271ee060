#pragma once
// The approach deviation display inside the attitude area, and the deviations it last drew for an
// analog source (its hysteresis memory, kept between frames; the map's HSI reads them too).
// Both are touched by the frame thread only.

extern int gCdiShownLateral;
extern int gCdiShownVertical;
