#pragma once
// "Graphical Engine Display" settings: the four dials, the performance and fuel boxes, the EGT,
// CHT and voltage graphs, the six aux inputs of the engine monitor, the graph levels of the analog
// inputs' aux channels, the power-distribution unit's graphs, the two bar-graph columns and the
// split layout's boxes. Each word is the bound variable of its set-up item.

#include "settings/setting_name.h"

#include <atomic>
#include <cstdint>

class SetupItem;
class ChoiceItem;

// One engine dial. The range and bug values are integers in the dial's units divided by its
// scale factor; the bug colours hold the RGB value of the chosen display colour.
struct EngineDialSettings {
    std::atomic<std::int32_t> source;      // a DialSourceChoices value; 0: the dial is off
    std::atomic<std::int32_t> scale;       // 0..4: x1, x10, x100, x0.1, x0.01
    std::atomic<std::int32_t> unitsLabel;  // 0..6: none, "x100", "in Hg", "100 mm Hg", "%", °F, °C
    std::atomic<std::int32_t> start;
    std::atomic<std::int32_t> end;
    std::atomic<std::int32_t> labelIncrement;
    std::atomic<std::int32_t> tickIncrement;
    std::atomic<std::int32_t> greenStart;
    std::atomic<std::int32_t> greenEnd;
    std::atomic<std::int32_t> yellowStart;
    std::atomic<std::int32_t> yellowEnd;
    std::atomic<std::int32_t> redStart;
    std::atomic<std::int32_t> redEnd;
    std::atomic<std::int32_t> bugPosition[6];
    std::atomic<std::int32_t> bugColor[6];
};
inline constexpr int kEngineDialCount = 4;
extern EngineDialSettings gEngineDials[kEngineDialCount];

// Per dial 25 items: source, scale, units label, start, end, label increment, tick increment,
// green start/end, yellow start/end, red start/end, then the six bug positions, then the six bug
// colours. Filled by the page builder; the settings migration writes through them.
inline constexpr int kEngineDialItemCount = 25;
extern SetupItem* gEngineDialItems[kEngineDialCount][kEngineDialItemCount];
// "Bar Graph A1" to "Bar Graph A6", then "Bar Graph B1" to "Bar Graph B11".
inline constexpr int kBarGraphItemCount = 17;
extern ChoiceItem* gBarGraphItems[kBarGraphItemCount];

// "Performance/Fuel Box 2" (734): 0 Off, 1 Carb, 2 TAS, 3 MPG/KPL. Default Carb.
extern std::atomic<int> gPerformanceFuelBox2;
// "Fuel Flow Data" (735): 0 Off, 1 On. Default On.
extern std::atomic<int> gFuelFlowData;
// "Number of cylinders" (58): 2, 4, 6 or 9. Default 4.
extern std::atomic<int> gNumberCylinders;
// The EGT and CHT bar graphs' scales.
extern std::atomic<int> gEgtVerticalGraphMin;        // 59, default 1000
extern std::atomic<int> gEgtVerticalGraphMax;        // 60, 1800
extern std::atomic<int> gEgtVerticalGraphIncrement;  // 623, 200
extern std::atomic<int> gEgtVerticalGraphTicks;      // 624, 100
// "Show TIT with EGT" (1247): 0 No, 1 Yes. Default Yes.
extern std::atomic<int> gShowTitEgt;
extern std::atomic<int> gChtVerticalGraphMin;        // 61, default 100
extern std::atomic<int> gChtVerticalGraphMax;        // 625, 500
extern std::atomic<int> gChtVerticalGraphIncrement;  // 626, 100
extern std::atomic<int> gChtVerticalGraphTicks;      // 627, 100
// The voltage graphs' scales: the engine monitor's (366, 367) and the three power buses'.
extern std::atomic<int> gOkuVoltGraphMin;
extern std::atomic<int> gOkuVoltGraphMax;
extern std::atomic<int> gEfisVoltGraphMin[3];
extern std::atomic<int> gEfisVoltGraphMax[3];
// "Use OKU Fuel Total" (1256): 2 Auto, 0 No. Default Auto.
extern std::atomic<int> gUseOkuFuelTotal;
// "Fuel Flow MAX FUEL" (547): tenths of a gallon 0..25000. Default 200.
extern std::atomic<int> gFuelFlowMaxFuel;
// "Flow Rate Bar Graph Max" (56): 2..500. Default 36.
extern std::atomic<int> gFlowRateBarGraphMax;
// "Prompt for Fuel Added" (736): 0 No, 1 Yes. Default No.
extern std::atomic<int> gPromptFuelAdded;

// The engine monitor's six aux inputs.
inline constexpr int kAuxInputCount = 6;
// "Aux1 Function" to "Aux6 Function" (64, 70, 76, 82, 88, 94): an AuxFunctionNames value.
// Defaults MAP (1), Fuel Pressure (2), Amp (3), None (0), None (0), None (0).
extern std::atomic<int> gAuxFunction[kAuxInputCount];
// "Aux1 Name" to "Aux6 Name" (659 to 664): up to 11 characters, "OKU Aux1" to "OKU Aux6".
extern SettingName gAuxName[kAuxInputCount];
// "%s Integer/Decimal" (65, 71, ...): 0 Integer, 1 Decimal. Aux 1 Decimal, the others Integer.
extern std::atomic<int> gAuxIntegerDecimal[kAuxInputCount];
// "%s Graph Min Level" / "%s Graph Max Level": -32000..32000, default 0.
extern std::atomic<int> gAuxGraphMinLevel[kAuxInputCount];
extern std::atomic<int> gAuxGraphMaxLevel[kAuxInputCount];
// The analog inputs' aux graph levels (433 to 448): -32000..32000, default 0.
extern std::atomic<int> gAnalogGraphMinLevel[8];
extern std::atomic<int> gAnalogGraphMaxLevel[8];

// The oil, carburettor and coolant graphs' scales (863 to 870), default 0.
extern std::atomic<int> gOilPressureGraphMin;
extern std::atomic<int> gOilPressureGraphMax;
extern std::atomic<int> gOilTemperatureGraphMin;
extern std::atomic<int> gOilTemperatureGraphMax;
extern std::atomic<int> gCarbTemperatureGraphMin;
extern std::atomic<int> gCarbTemperatureGraphMax;
extern std::atomic<int> gCoolantTemperatureGraphMin;
extern std::atomic<int> gCoolantTemperatureGraphMax;
// The power-distribution unit's graphs (890 to 899), tenths of a volt or amp.
extern std::atomic<int> gVp200VoltGraphMin;
extern std::atomic<int> gVp200VoltGraphMax;
extern std::atomic<int> gVp200VoltBGraphMin;
extern std::atomic<int> gVp200VoltBGraphMax;
extern std::atomic<int> gVp200VoltAuxGraphMin;
extern std::atomic<int> gVp200VoltAuxGraphMax;
extern std::atomic<int> gVp200AmpGraphMin;
extern std::atomic<int> gVp200AmpGraphMax;
extern std::atomic<int> gVp200AmpBGraphMin;
extern std::atomic<int> gVp200AmpBGraphMax;
// "Bar Graph A1" to "A6" (642 to 647) and "B1" to "B11" (648 to 658): BarGraphChoices values.
extern std::atomic<int> gBarGraphA[6];
extern std::atomic<int> gBarGraphB[11];
// "Split: Box 1" to "Split: Box 11" (634 to 641, 730 to 732): SplitBoxChoices values.
extern std::atomic<int> gSplitBox[11];

// "Reset Oil Hours on next SAVE" (gResetOilHoursOnNextSaveItem) is in unit_maintenance_items.h.
