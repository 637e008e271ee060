#include "engine/engine_page.h"

EnginePage* gEnginePage = nullptr;

void createEnginePage() {}

void destroyEnginePage()
{
    delete gEnginePage;
    gEnginePage = nullptr;
}

void drawEnginePage(host::DrawContext&, int) {}
float enginePageFuelTotal() { return getFuelRemaining(); }
std::int16_t enginePageEnduranceMinutes() { return 0; }
float enginePageFuelPressure() { return 0.0f; }
bool isFuelPressureFromInputChannel() { return false; }
bool isFuelPressureDataValid() { return false; }
CylinderBarGraph* enginePageEgtBarGraph() { return nullptr; }
void updateEnginePage() {}
