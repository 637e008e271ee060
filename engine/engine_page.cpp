/*
 * Creates and destroys the single engine page and gives the rest of the program entry points into
 * it. The constructor seeds the page's atomics, allocates the fuel, tank, time, trend, dial,
 * bar-graph and flap and trim widgets, then creates the channel items and binds them to input
 * channels. The destructor deletes everything the page owns and nulls each pointer. Each free
 * function reads gEnginePage once into a local and does nothing, or returns 0, false or null, when
 * it is null, so it may be called before createEnginePage or after destroyEnginePage.
 */
#include "engine/engine_page.h"

#include "engine/alarm_flags.h"
#include "engine/bar_views.h"
#include "engine/cylinder_bar_graph.h"
#include "engine/dial_gauge.h"
#include "engine/engine_data.h"
#include "engine/fuel_entry.h"
#include "engine/fuel_power.h"
#include "engine/gauge_items.h"
#include "engine/trend_graph.h"
#include "engine/trim_flap_indicators.h"
#include "host/memory_order.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/engine_state_values.h"

#include <mutex>
#include <new>

EnginePage* gEnginePage = nullptr;
std::atomic<int> gFuelPressureOnAux{0};

namespace {

constexpr int kAuxFunctionTit1 = 11;
constexpr int kAuxFunctionTit2 = 12;

// CHT traces and bars: one per cylinder up to six, 12 - cylinders above.
int chtCount(int cylinders) { return cylinders <= 6 ? cylinders : 12 - cylinders; }

// Nulls the field after deleting, so a later read of a page field through gEnginePage finds null
// rather than a freed object.
template <class T>
void deleteAndClear(T*& p)
{
    delete p;
    p = nullptr;
}

}  // namespace

// TIT 2 outranks TIT 1, so the loop returns at the first TIT 2 but can only note a TIT 1 and keep
// looking. For example, functions {11, 0, 12, 0, 0, 0} give 2 at the third channel, {11, 0, 0, 0,
// 0, 0} give 1 and no 11 or 12 gives 0.
int auxTitCount()
{
    bool tit1 = false;
    for (const auto& function : gAuxFunction) {
        const int f = function.load(kRelaxed);
        if (f == kAuxFunctionTit2) return 2;
        if (f == kAuxFunctionTit1) tit1 = true;
    }
    return tit1 ? 1 : 0;
}

EnginePage::EnginePage()
{
    layoutChanged.store(0, kRelaxed);
    // The manifold-pressure source starts on the engine monitor's validity flag. bindInputChannels
    // puts back the same state whenever no channel carries manifold pressure.
    manifoldPressureValid.store(&gEngineDataValid, kRelaxed);
    manifoldPressure.store(0, kRelaxed);
    manifoldPressureDecimal.store(1, kRelaxed);
    manifoldPressureLow.store(0, kRelaxed);
    manifoldPressureHigh.store(0, kRelaxed);
    // Seeded with the present tick, so the first fuel integration measures from construction and
    // not from tick 0.
    fuelIntegrationTick.store(host::tick(), kRelaxed);

    fuelFlowItem = new FuelFlowItem(&fuelFlow);
    endurance = new EnduranceItem();
    fuelTotal = new FuelTotalItem();
    leftTank = new TankFuelItem(L"L Fuel", &gAlarmFlags.leftFuelAck, 0);
    rightTank = new TankFuelItem(L"R Fuel", &gAlarmFlags.rightFuelAck, 2);
    centerTank = new TankFuelItem(L"C Fuel", &gAlarmFlags.centerFuelAck, 1);
    flightTime = new FlightTimeItem();
    engineHours = new EngineHoursItem();

    tit1Raw.store(0, kRelaxed);
    tit2Raw.store(0, kRelaxed);
    laidOutCylinders.store(0, kRelaxed);
    laidOutTitCount.store(0, kRelaxed);
    // The TIT count comes from the aux functions of the moment, while both laid-out counts start
    // at 0.
    titCount.store(auxTitCount(), kRelaxed);

    const int cylinders = gNumberCylinders.load(kRelaxed);
    // The EGT trend gets one trace per cylinder. The CHT trend gets chtCount traces: 4 cylinders
    // give 4, 6 give 6 and 8 give 12 - 8 = 4.
    egtTrend = new TrendGraph(238, 120, 338, 239, cylinders);
    egtTrend->setTitle(L"EGT");
    chtTrend = new TrendGraph(133, 120, 233, 239, chtCount(cylinders));
    chtTrend->setTitle(L"CHT");

    // Must come before bindInputChannels, which configures the items made here through the page's
    // pointers and resets the ones left without a channel.
    createChannelItems();

    // The maximum fuel setting is in tenths: 500 gives a capacity of 50.0.
    fuelTotal->setCapacity(static_cast<float>(gMaxFuelTenths.load(kRelaxed)) * 0.1f);
    fuelTotal->setReserve(static_cast<float>(gMinFuel.load(kRelaxed)));
    bindInputChannels();

    // The rows and tank columns stay null until buildGaugeRows builds them under the mutex from
    // layout.
    barRowA = nullptr;
    for (GaugeRow*& column : tankColumns) column = nullptr;
    barRowB = nullptr;
    // One fixed array of the largest cylinder count, zeroed here and wherever the graphs are
    // rebuilt (a NORM on the key panel's thread may write it at any time).
    clearEgtNormReference();
    cornerPanel.store(0, kRelaxed);
    flap = new FlapIndicator(263, 20, 278, 68, 0);
    elevatorTrim = new ElevatorTrimIndicator(125, 41, 140, 89, 0);
    aileronTrim = new AileronTrimIndicator(105, 101, 153, 119, 0);
    rudderTrim = new RudderTrimIndicator(105, 121, 153, 139, 0);
    nextTrendTick.store(host::tick(), kRelaxed);
    for (DialGauge*& dial : dials) dial = new DialGauge();
    egtBars = new CylinderBarGraph();
    chtBars = new CylinderBarGraph();
    smoothedEndurance.store(0.0f, kRelaxed);
    // The first endurance step then starts its average at the present endurance instead of
    // smoothing up from 0.
    enduranceSeedDue.store(true, kRelaxed);
    monitorFuelTotalInUse.store(false, kRelaxed);
    smoothedEconomy.store(0.0f, kRelaxed);
    smoothedSpecificConsumption.store(0.0f, kRelaxed);
    halfSecondTick.store(0, kRelaxed);
}

EnginePage::~EnginePage()
{
    for (DialGauge*& dial : dials) deleteAndClear(dial);
    deleteAndClear(egtBars);
    deleteAndClear(chtBars);
    for (GaugeRow*& column : tankColumns) deleteAndClear(column);
    deleteAndClear(barRowB);
    // The NORM reference is zeroed here as well as in the constructor, and the rows are deleted
    // around it.
    clearEgtNormReference();
    deleteAndClear(barRowA);

    deleteAndClear(oilPressure);
    deleteAndClear(oilTemperature);
    deleteAndClear(fuelPressure);
    deleteAndClear(carbTemperature);
    deleteAndClear(coolantTemperature);
    deleteAndClear(monitorVolts);
    deleteAndClear(amps);
    deleteAndClear(amps2);
    for (RangeGaugeItem*& item : auxItems) deleteAndClear(item);
    for (RangeGaugeItem*& item : analogItems) deleteAndClear(item);
    for (AnalogGaugeItem*& item : busVoltageItems) deleteAndClear(item);
    deleteAndClear(gearboxTemperature);
    deleteAndClear(waterPressure);
    deleteAndClear(airPressure);
    deleteAndClear(torque);
    deleteAndClear(tit1);
    deleteAndClear(tit2);
    deleteAndClear(highestTit);
    deleteAndClear(hydPressure1);
    deleteAndClear(hydPressure2);
    deleteAndClear(vpxVoltsA);
    deleteAndClear(vpxVoltsB);
    deleteAndClear(vpxVoltsAux);
    deleteAndClear(vpxAmpsA);
    deleteAndClear(vpxAmpsB);

    deleteAndClear(egtTrend);
    deleteAndClear(chtTrend);
    deleteAndClear(endurance);
    deleteAndClear(fuelTotal);
    deleteAndClear(fuelFlowItem);
    deleteAndClear(leftTank);
    deleteAndClear(rightTank);
    deleteAndClear(centerTank);
    deleteAndClear(flightTime);
    deleteAndClear(engineHours);

    deleteAndClear(flap);
    deleteAndClear(elevatorTrim);
    deleteAndClear(aileronTrim);
    deleteAndClear(rudderTrim);
}

void createEnginePage()
{
    // The fuel-on-board setter is installed before the allocation, so it is registered even when
    // the page cannot be made.
    installFuelOnBoardSetter(&setFuelRemaining);
    // With nothrow, a failed allocation leaves gEnginePage null, and every entry point below then
    // does nothing.
    gEnginePage = new (std::nothrow) EnginePage();
}

void destroyEnginePage()
{
    delete gEnginePage;
    // Cleared after the delete, so later calls through the entry points see no page.
    gEnginePage = nullptr;
}

void drawEnginePage(host::DrawContext& dc, int variant)
{
    // The global is read once, so the null test and the call use the same pointer.
    if (EnginePage* page = gEnginePage) page->draw(dc, variant);
}

void updateEnginePage()
{
    if (EnginePage* page = gEnginePage) page->update();
}

std::int16_t enginePageEnduranceMinutes()
{
    const EnginePage* page = gEnginePage;
    // Either a missing page or a missing endurance item gives 0.
    return page && page->endurance ? page->endurance->minutes() : 0;
}

float enginePageFuelPressure()
{
    const EnginePage* page = gEnginePage;
    return page && page->fuelPressure ? page->fuelPressure->value() : 0.0f;
}

// Set by bindChannel when an aux or analog channel takes fuel pressure. bindInputChannels clears
// it first, so it reflects only the latest binding.
bool isFuelPressureFromInputChannel() { return gFuelPressureOnAux.load(kRelaxed) != 0; }

bool isFuelPressureDataValid()
{
    const EnginePage* page = gEnginePage;
    return page && page->fuelPressure && page->fuelPressure->isDataValid();
}

CylinderBarGraph* enginePageEgtBarGraph()
{
    EnginePage* page = gEnginePage;
    return page ? page->egtBars : nullptr;
}
