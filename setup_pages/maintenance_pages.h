#pragma once
// Set-up and maintenance calls the start-up and the frame make.

#include <atomic>
#include <vector>

namespace host { class DrawContext; }

// 0 not yet known, 1 the installed program matches its checksum file, -1 it does not (or it
// cannot be read). Set once by checkProgramIntegrity at start-up.
extern std::atomic<int> gProgramIntegrity;

void checkProgramIntegrity();
// The power-up status page (page Status), each frame (setup_pages/power_up_status_page.cpp).
void drawPowerUpStatusPage(host::DrawContext& dc);
// Forgets the page's intro state and first-frame tick (tests).
void resetPowerUpStatusPage();
// The pilot accepted the power-up status page: the damaged-file notices its last frame showed
// have been read (any thread).
void acceptPowerUpStatusNotices();
// Starts an upgrade from the USB drive on page UpgradeConsole (setup_pages/upgrade_engine.h).
void startUpgrade(host::DrawContext& dc);
// Sorts the airspeed calibration points into the published correction table
// (setup_pages/tas_corrections_page.h).
void rebuildTasCorrectionTable();
