#include "engine/engine_page.h"

namespace {

// "---", cut to the buffer and always terminated.
void writeNoTankValue(wchar_t* buffer, std::size_t size)
{
    if (size == 0)
        return;
    const wchar_t* text = L"---";
    std::size_t i = 0;
    for (; i + 1 < size && text[i] != L'\0'; ++i)
        buffer[i] = text[i];
    buffer[i] = L'\0';
}

}  // namespace

EnginePage* gEnginePage = nullptr;

void createEnginePage() {}

void destroyEnginePage()
{
    delete gEnginePage;
    gEnginePage = nullptr;
}

void drawEnginePage(host::DrawContext&, int) {}
float enginePageFuelTotal() { return 0.0f; }
std::int16_t enginePageEnduranceMinutes() { return 0; }
void formatLeftTankFuel(wchar_t* buffer, std::size_t size) { writeNoTankValue(buffer, size); }
void formatRightTankFuel(wchar_t* buffer, std::size_t size) { writeNoTankValue(buffer, size); }
void formatCenterTankFuel(wchar_t* buffer, std::size_t size) { writeNoTankValue(buffer, size); }
float enginePageFuelPressure() { return 0.0f; }
bool isFuelPressureFromInputChannel() { return false; }
bool isFuelPressureDataValid() { return false; }
CylinderBarGraph* enginePageEgtBarGraph() { return nullptr; }
void updateBusVoltageGauges() {}
void updateEnginePage() {}
