#pragma once
// Set-up and maintenance calls the start-up and the frame make. Not built yet: the program is
// not checked (gProgramIntegrity stays 0, "not checked"), the status page draws nothing,
// and there is no TAS correction table.

#include <atomic>
#include <vector>

namespace host { class DrawContext; }

extern std::atomic<int> gProgramIntegrity;
// Who last set the display brightness, for the status page's backlight rule: 0 nobody yet, 1 the
// rule itself, 2 another display over the link.
extern std::atomic<int> gBrightnessOrigin;

void checkProgramIntegrity();
void drawPowerUpStatusPage(host::DrawContext& dc);
// Starts an upgrade from the USB drive on page UpgradeConsole (setup_pages/upgrade_engine.h).
void startUpgrade(host::DrawContext& dc);
// Sorts the airspeed calibration points into the published correction table
// (setup_pages/tas_corrections_page.h).
void rebuildTasCorrectionTable();
