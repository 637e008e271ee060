#pragma once
// (The tank texts and the bus-voltage gauges are engine/fuel_power.h's.)
// The engine page as the start-up and the frame use it. Not built yet: no page is created and
// drawEnginePage draws nothing.

#include "engine/flap_trim_positions.h"
#include "engine/fuel_power.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace host { class DrawContext; }
class CylinderBarGraph;

class FuelTotalItem;
class TankFuelItem;

class EnginePage {
public:
    virtual ~EnginePage() = default;
    void bindInputChannels() {}
    void layout(host::DrawContext&) {}
    // Refresh the gauge items and readouts fed by the analog inputs (nothing to refresh yet).
    void refreshAnalogGauges() {}
    void refreshAnalogReadouts() {}
    // Sets the three display-bus voltage items (none yet).
    void setBusVoltages() {}

    // What the fuel and power computations read of the page (not owned here: the page that
    // creates its items owns them; null until then). The fuel total and the three tanks.
    FuelTotalItem* fuelTotal = nullptr;
    TankFuelItem* leftTank = nullptr;
    TankFuelItem* centerTank = nullptr;
    TankFuelItem* rightTank = nullptr;
    // The manifold-pressure source: the raw value of the channel that carries it (in tenths while
    // the decimal flag is set) and whether it is current (null: no channel).
    std::atomic<const std::atomic<int>*> manifoldPressureValid{nullptr};
    std::atomic<std::int32_t> manifoldPressure{0};
    std::atomic<std::int32_t> manifoldPressureDecimal{1};
};

extern EnginePage* gEnginePage;

void createEnginePage();
void destroyEnginePage();
// mode 0 full page, 1 the strip of MapEngine, 2 the strip of PfdEngine.
void drawEnginePage(host::DrawContext& dc, int mode);
// The value of the engine page's "Fuel Total" item: fuel remaining in the user's volume unit
// (read by the fuel/air output): getFuelRemaining.
float enginePageFuelTotal();
// The engine page's endurance item: the endurance in minutes (shown as "%d:%02d"). No page yet: 0.
std::int16_t enginePageEnduranceMinutes();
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
