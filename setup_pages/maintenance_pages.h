#pragma once
// Set-up and maintenance calls the start-up and the frame make. Not built yet: the program is
// not checked (gProgramIntegrity stays 0, "not checked"), the status and upgrade pages draw
// nothing, and there is no TAS correction table.

#include <atomic>

namespace host { class DrawContext; }

extern std::atomic<int> gProgramIntegrity;

void checkProgramIntegrity();
void drawPowerUpStatusPage(host::DrawContext& dc);
// Starts an upgrade (not yet: the page stays as it is).
void startUpgrade(host::DrawContext& dc);
void rebuildTasCorrectionTable();
