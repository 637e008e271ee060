#include "setup_pages/maintenance_pages.h"

std::atomic<int> gProgramIntegrity{0};
std::atomic<int> gBrightnessOrigin{0};

void checkProgramIntegrity() {}
void drawPowerUpStatusPage(host::DrawContext&) {}
