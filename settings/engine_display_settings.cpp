/*
 * Defines the storage of the engine display settings declared in the header, each holding the
 * starting value shown here until it is written.
 */
#include "settings/engine_display_settings.h"

// The initialisers follow the struct's field order, and the bug arrays are zeroed by {}. For
// example, the second dial is source 1, scale x100, label "x100", 1000 to 3000 labelled every 200
// and ticked every 100, green 1300 to 2700 and red 2700 to 3000.
EngineDialSettings gEngineDials[kEngineDialCount] = {
    {3, 3, 2, 100, 400, 50, 10, 0, 0, 0, 0, 0, 0, {}, {}},
    {1, 2, 1, 1000, 3000, 200, 100, 1300, 2700, 0, 0, 2700, 3000, {}, {}},
    {5, 0, 4, 0, 100, 10, 5, 0, 0, 0, 0, 0, 0, {}, {}},
    {4, 3, 0, 0, 360, 50, 10, 0, 0, 0, 0, 0, 0, {}, {}},
};
// Both pointer tables start null, so any code that writes through them must run after the page
// builder has filled them.
SetupItem* gEngineDialItems[kEngineDialCount][kEngineDialItemCount] = {};
ChoiceItem* gBarGraphItems[kBarGraphItemCount] = {};

std::atomic<int> gPerformanceFuelBox2{1};
std::atomic<int> gFuelFlowData{1};
std::atomic<int> gNumberCylinders{4};
std::atomic<int> gEgtVerticalGraphMin{1000};
std::atomic<int> gEgtVerticalGraphMax{1800};
std::atomic<int> gEgtVerticalGraphIncrement{200};
std::atomic<int> gEgtVerticalGraphTicks{100};
std::atomic<int> gShowTitEgt{1};
std::atomic<int> gChtVerticalGraphMin{100};
std::atomic<int> gChtVerticalGraphMax{500};
std::atomic<int> gChtVerticalGraphIncrement{100};
std::atomic<int> gChtVerticalGraphTicks{100};
std::atomic<int> gOkuVoltGraphMin{0};
std::atomic<int> gOkuVoltGraphMax{35};
std::atomic<int> gEfisVoltGraphMin[3] = {0, 0, 0};
std::atomic<int> gEfisVoltGraphMax[3] = {35, 35, 35};
std::atomic<int> gUseOkuFuelTotal{2};
// 200 tenths is 20.0 gallons.
std::atomic<int> gFuelFlowMaxFuel{200};
std::atomic<int> gFlowRateBarGraphMax{36};
std::atomic<int> gPromptFuelAdded{0};

// None of these defaults is 4, so every aux option of the engine lists starts unavailable. In
// DataBoxChoices, aux 1 to 3 are usable and aux 4 to 6 are not.
std::atomic<int> gAuxFunction[kAuxInputCount] = {1, 2, 3, 0, 0, 0};
SettingName gAuxName[kAuxInputCount] = {
    SettingName("OKU Aux1"), SettingName("OKU Aux2"), SettingName("OKU Aux3"),
    SettingName("OKU Aux4"), SettingName("OKU Aux5"), SettingName("OKU Aux6"),
};
std::atomic<int> gAuxIntegerDecimal[kAuxInputCount] = {1, 0, 0, 0, 0, 0};
// {} value-initialises every level to 0.
std::atomic<int> gAuxGraphMinLevel[kAuxInputCount] = {};
std::atomic<int> gAuxGraphMaxLevel[kAuxInputCount] = {};
std::atomic<int> gAnalogGraphMinLevel[8] = {};
std::atomic<int> gAnalogGraphMaxLevel[8] = {};

std::atomic<int> gOilPressureGraphMin{0};
std::atomic<int> gOilPressureGraphMax{0};
std::atomic<int> gOilTemperatureGraphMin{0};
std::atomic<int> gOilTemperatureGraphMax{0};
std::atomic<int> gCarbTemperatureGraphMin{0};
std::atomic<int> gCarbTemperatureGraphMax{0};
std::atomic<int> gCoolantTemperatureGraphMin{0};
std::atomic<int> gCoolantTemperatureGraphMax{0};
std::atomic<int> gVp200VoltGraphMin{0};
// 320 tenths is 32.0 V, and 1000 tenths below is 100.0 A.
std::atomic<int> gVp200VoltGraphMax{320};
std::atomic<int> gVp200VoltBGraphMin{0};
std::atomic<int> gVp200VoltBGraphMax{320};
std::atomic<int> gVp200VoltAuxGraphMin{0};
std::atomic<int> gVp200VoltAuxGraphMax{320};
std::atomic<int> gVp200AmpGraphMin{0};
std::atomic<int> gVp200AmpGraphMax{1000};
std::atomic<int> gVp200AmpBGraphMin{0};
std::atomic<int> gVp200AmpBGraphMax{1000};
// Every starting value is below 11, the bar graphs' aux base, so no default bar graph is an aux
// option that could be unavailable.
std::atomic<int> gBarGraphA[6] = {1, 2, 8, 25, 9, 0};
std::atomic<int> gBarGraphB[11] = {};
// The same holds for the split boxes: each default is below their base of 16.
std::atomic<int> gSplitBox[11] = {1, 5, 6, 0, 0, 7, 0, 0, 0, 0, 0};

