#include "pfd/autopilot_mode_strip.h"

void drawAutopilotModeStrip(host::DrawContext&, const AutopilotStripBox&) {}
