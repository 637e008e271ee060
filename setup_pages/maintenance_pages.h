#pragma once
// Set-up and maintenance calls the start-up and the frame make.

#include <atomic>
#include <vector>

namespace host { class DrawContext; }

// 0 not yet known, 1 the installed program matches its checksum file, -1 it does not (or it
// cannot be read). Set once by checkProgramIntegrity at start-up.
extern std::atomic<int> gProgramIntegrity;
// Who last set the display brightness, for the status page's backlight rule: 0 nobody yet, 1 the
// rule itself, 2 another display over the link.
extern std::atomic<int> gBrightnessOrigin;

void checkProgramIntegrity();
// The power-up status page (page Status), each frame (setup_pages/power_up_status_page.cpp).
void drawPowerUpStatusPage(host::DrawContext& dc);
// Forgets the page's intro state and first-frame tick (tests).
void resetPowerUpStatusPage();
// Starts an upgrade from the USB drive on page UpgradeConsole (setup_pages/upgrade_engine.h).
void startUpgrade(host::DrawContext& dc);
// Sorts the airspeed calibration points into the published correction table
// (setup_pages/tas_corrections_page.h).
void rebuildTasCorrectionTable();
