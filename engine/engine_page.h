#pragma once
// The engine page: one object that owns everything the page shows (the gauge items of every
// channel, two trend graphs, four dials, two cylinder bar graphs, the bar rows and tank columns,
// the flap and trim widgets and the smoothed fuel-economy values), with its display modes, the
// DATA soft key and the SCROLL and TIME knob functions (engine/engine_menu_actions.h).
//
// Threads: the mutex guards the object between the UI thread (draw, layout, key and knob
// handlers), the thread that accepts engine data (update) and the analog input board's reader
// (refreshAnalogGauges, refreshAnalogReadouts). layout, update and the two refreshes hold it for
// their whole run; the draw takes no lock: what it reads are relaxed atomics written under the
// mutex. The layout-changed flag is stored without the mutex by anybody who wants the page laid
// out again; the next draw clears it and lays the page out first.
//
// The page's code is split by concern: engine_page.cpp (the object and its entry points),
// engine_page_channels.cpp (the items and their binding to input channels),
// engine_page_layout.cpp, engine_page_update.cpp (data update, fuel statistics, dial values) and
// engine_page_draw.cpp.

#include "engine/flap_trim_positions.h"
#include "engine/fuel_power.h"

#include "host/mutex.h"
#include "host/time.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace host { class DrawContext; }
class AnalogGaugeItem;
class BandAlarmGaugeItem;
class CylinderBarGraph;
class DialGauge;
class EngineHoursItem;
class EnduranceItem;
class FlightTimeItem;
class FuelFlowItem;
class FuelTotalItem;
class GaugeRow;
class RangeGaugeItem;
class TankFuelItem;
class TrendGraph;
class BarViewFactory;
class VpxGaugeItem;
class FlapIndicator;
class ElevatorTrimIndicator;
class AileronTrimIndicator;
class RudderTrimIndicator;

// The DATA soft key's choices (gEngineDisplayMode).
enum EngineDisplayMode : int {
    kEngineTemps = 0,
    kEngineEgt = 1,
    kEngineHist = 2,
    kEngineBars = 3,
    kEngineStats = 4,
    kEngineDials = 5,
};

class EnginePage {
public:
    static constexpr int kAuxItemCount = 6;
    static constexpr int kAnalogItemCount = 8;
    static constexpr int kBusItemCount = 3;
    static constexpr int kDialCount = 4;

    EnginePage();
    virtual ~EnginePage();
    EnginePage(const EnginePage&) = delete;
    EnginePage& operator=(const EnginePage&) = delete;

    void bindInputChannels();
    void layout(host::DrawContext& dc);
    void update();
    void draw(host::DrawContext& dc, int variant);
    // Refresh the gauge items and readouts fed by the analog inputs (the analog board's thread).
    void refreshAnalogGauges();
    void refreshAnalogReadouts();
    void refreshChannelItems();
    void refreshVpxGauges();
    // Sets the three display-bus voltage items.
    void setBusVoltages();
    // Rebuilds bar rows A and B and the three tank columns (under the mutex, from layout).
    void buildGaugeRows();
    // A new factory of the item a bar-graph code names; null for a code without an item.
    BarViewFactory* createBarFactory(int code);
    // Sets dial `index` (1 to 4) from its "Dial #n Source".
    void updateDialValue(DialGauge* const* dialArray, int index);
    // One split-screen data box: the value and label texts (each at least 32 characters), the
    // label's length, whether its alarm is active and acknowledged. Returns the value's length;
    // 0 with everything empty for code 0 or a code without a box.
    int formatDataBox(wchar_t* valueText, wchar_t* labelText, int& labelLength, int code, bool& alarmActive,
                      bool& acknowledged) const;
    // The corner-panel condition for the present settings (cylinders + TIT bars below 5, not in
    // EGT mode, not in DIALS mode with a fourth dial).
    static bool cornerPanelCondition();
    // Creates the channel items (constructor) and applies the settings of the fixed items (every
    // binding).
    void createChannelItems();
    void applyFixedItemSettings();

    // Asks for a new layout before the next draw (any thread, no lock).
    void requestLayout() { layoutChanged.store(1, std::memory_order_relaxed); }

    host::Mutex mutex;
    GaugeRow* barRowA = nullptr;
    std::atomic<host::Tick> nextTrendTick{0};
    std::atomic<std::int32_t> layoutChanged{0};

    // The channel items (null while not bound).
    RangeGaugeItem* oilPressure = nullptr;
    RangeGaugeItem* oilTemperature = nullptr;
    RangeGaugeItem* fuelPressure = nullptr;
    BandAlarmGaugeItem* carbTemperature = nullptr;
    RangeGaugeItem* coolantTemperature = nullptr;
    RangeGaugeItem* monitorVolts = nullptr;
    RangeGaugeItem* amps = nullptr;
    RangeGaugeItem* amps2 = nullptr;
    RangeGaugeItem* auxItems[kAuxItemCount] = {};
    RangeGaugeItem* analogItems[kAnalogItemCount] = {};
    AnalogGaugeItem* busVoltageItems[kBusItemCount] = {};
    RangeGaugeItem* gearboxTemperature = nullptr;
    RangeGaugeItem* waterPressure = nullptr;
    RangeGaugeItem* airPressure = nullptr;
    RangeGaugeItem* torque = nullptr;
    RangeGaugeItem* tit1 = nullptr;
    RangeGaugeItem* tit2 = nullptr;
    RangeGaugeItem* highestTit = nullptr;
    RangeGaugeItem* hydPressure1 = nullptr;
    RangeGaugeItem* hydPressure2 = nullptr;
    VpxGaugeItem* vpxVoltsA = nullptr;
    VpxGaugeItem* vpxVoltsB = nullptr;
    VpxGaugeItem* vpxVoltsAux = nullptr;
    VpxGaugeItem* vpxAmpsA = nullptr;
    VpxGaugeItem* vpxAmpsB = nullptr;

    TrendGraph* egtTrend = nullptr;
    TrendGraph* chtTrend = nullptr;

    EnduranceItem* endurance = nullptr;
    FuelTotalItem* fuelTotal = nullptr;
    FuelFlowItem* fuelFlowItem = nullptr;
    TankFuelItem* leftTank = nullptr;
    TankFuelItem* rightTank = nullptr;
    TankFuelItem* centerTank = nullptr;
    FlightTimeItem* flightTime = nullptr;
    EngineHoursItem* engineHours = nullptr;

    // The manifold-pressure source: the raw value of the channel that carries it (in tenths while
    // the decimal flag is set), whether it is current (null: no channel) and its limits.
    std::atomic<const std::atomic<int>*> manifoldPressureValid{nullptr};
    std::atomic<std::int32_t> manifoldPressure{0};
    std::atomic<std::int32_t> manifoldPressureDecimal{1};
    std::atomic<std::int32_t> manifoldPressureLow{0};
    std::atomic<std::int32_t> manifoldPressureHigh{0};

    // Fuel flow in the display volume unit per hour, and the tick of the last fuel integration.
    std::atomic<float> fuelFlow{0.0f};
    std::atomic<host::Tick> fuelIntegrationTick{0};

    // The counts the trend graphs were last built for.
    std::atomic<std::int32_t> laidOutCylinders{0};
    std::atomic<std::int32_t> laidOutTitCount{0};
    // 2 when an auxiliary channel has the function TIT 2, else 1 with TIT 1, else 0.
    std::atomic<std::int32_t> titCount{0};
    std::atomic<std::int16_t> tit1Raw{0};
    std::atomic<std::int16_t> tit2Raw{0};
    // 1 while the flap and trim widgets sit in the lower-right corner.
    std::atomic<std::int32_t> cornerPanel{0};

    FlapIndicator* flap = nullptr;
    ElevatorTrimIndicator* elevatorTrim = nullptr;
    AileronTrimIndicator* aileronTrim = nullptr;
    RudderTrimIndicator* rudderTrim = nullptr;

    DialGauge* dials[kDialCount] = {};
    CylinderBarGraph* egtBars = nullptr;
    CylinderBarGraph* chtBars = nullptr;

    std::atomic<std::int32_t> leftTankPresent{0};
    std::atomic<std::int32_t> centerTankPresent{0};
    std::atomic<std::int32_t> rightTankPresent{0};
    // Top-left, split-left and split-right tank columns.
    GaugeRow* tankColumns[3] = {};
    GaugeRow* barRowB = nullptr;

    // Labels of the auxiliary and analog items (the "Aux1 Name" ... settings, copied by every
    // binding on the UI thread).
    wchar_t auxLabels[kAuxItemCount][16] = {};
    wchar_t analogLabels[kAnalogItemCount][16] = {};

    std::atomic<float> smoothedEndurance{0.0f};
    // The next endurance step starts the average at the present endurance instead of smoothing
    // towards it: set at the start, when the remaining fuel is set (setFuelRemaining) and when the
    // monitor's own fuel total is first taken.
    std::atomic<bool> enduranceSeedDue{true};
    // The monitor's fuel total was taken by the last update (step 9).
    std::atomic<bool> monitorFuelTotalInUse{false};
    std::atomic<float> smoothedEconomy{0.0f};
    std::atomic<float> smoothedSpecificConsumption{0.0f};
    std::atomic<host::Tick> halfSecondTick{0};
};

extern EnginePage* gEnginePage;
// 1 when an auxiliary or analog channel carries fuel pressure (the VP-X writer reads it).
extern std::atomic<int> gFuelPressureOnAux;

// Whether engine power is known: engine data valid, a usable power table and engine speed above 0.
bool isPowerAvailable();

// The TIT count of the "Aux1 Function" to "Aux6 Function" settings: 2 with a TIT 2 channel, else 1
// with a TIT 1 channel, else 0.
int auxTitCount();

void createEnginePage();
void destroyEnginePage();
// variant 0 full page, 1 the strip of MapEngine, 2 the strip of PfdEngine.
void drawEnginePage(host::DrawContext& dc, int variant);
// The engine page's endurance item: the endurance in minutes (shown as "%d:%02d"). No page: 0.
std::int16_t enginePageEnduranceMinutes();
// The engine page's fuel-pressure item, as the power unit's air-data frame reads it: its value
// (in the unit of gPressureUnits), whether the page's channel binding has it coming from an
// input channel, and whether that reports valid data. Not bound: no value, not bound.
float enginePageFuelPressure();
bool isFuelPressureFromInputChannel();
bool isFuelPressureDataValid();
// Runs the engine page's update with a new current engine record, on the thread that delivered it
// (acceptEngineData).
void updateEnginePage();
// The engine page's EGT bar graph, which the LEAN menu acts on. No page: null.
CylinderBarGraph* enginePageEgtBarGraph();
