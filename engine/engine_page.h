#pragma once
// The engine page as the start-up and the frame use it. Not built yet: no page is created and
// drawEnginePage draws nothing.

#include "engine/flap_trim_positions.h"

#include <cstddef>
#include <cstdint>

namespace host { class DrawContext; }
class CylinderBarGraph;

class EnginePage {
public:
    virtual ~EnginePage() = default;
    void bindInputChannels() {}
    void layout(host::DrawContext&) {}
    // Refresh the gauge items and readouts fed by the analog inputs (nothing to refresh yet).
    void refreshAnalogGauges() {}
    void refreshAnalogReadouts() {}
};

extern EnginePage* gEnginePage;

void createEnginePage();
void destroyEnginePage();
// mode 0 full page, 1 the strip of MapEngine, 2 the strip of PfdEngine.
void drawEnginePage(host::DrawContext& dc, int mode);
// The value of the engine page's "Fuel Total" item: fuel remaining in the user's volume unit
// (read by the fuel/air output). No page yet: 0.
float enginePageFuelTotal();
// The engine page's endurance item: the endurance in minutes (shown as "%d:%02d"). No page yet: 0.
std::int16_t enginePageEnduranceMinutes();
// The texts of the engine page's left, right and centre tank fuel items, with their own format and
// unit, zero-terminated within `size` characters. No page yet: "---".
void formatLeftTankFuel(wchar_t* buffer, std::size_t size);
void formatRightTankFuel(wchar_t* buffer, std::size_t size);
void formatCenterTankFuel(wchar_t* buffer, std::size_t size);
// The engine page's fuel-pressure item, as the power unit's air-data frame reads it: its value
// (in the unit of gPressureUnits), whether the page's channel binding has it coming from an
// input channel, and whether that reports valid data. No page yet: no value, not bound.
float enginePageFuelPressure();
bool isFuelPressureFromInputChannel();
bool isFuelPressureDataValid();
// Runs the engine page's update with a new current engine record, on the thread that delivered it
// (acceptEngineData). No page yet: nothing.
void updateEnginePage();
// The engine page's EGT bar graph, which the LEAN menu acts on. No page yet: null.
CylinderBarGraph* enginePageEgtBarGraph();
// Sets the three display-bus voltage gauges from gBusVoltage (no gauges yet).
void updateBusVoltageGauges();
