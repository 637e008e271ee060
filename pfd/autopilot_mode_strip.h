#pragma once
// The autopilot annunciator strip drawn over the map pages. Not built yet: draws nothing.

namespace host { class DrawContext; }
struct AutopilotStripBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

void drawAutopilotModeStrip(host::DrawContext& dc, const AutopilotStripBox& box);
