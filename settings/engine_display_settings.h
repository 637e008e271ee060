#pragma once
// "Graphical Engine Display" settings that other code reaches now. The page's items are not built
// yet: the item tables stay empty (null) and each setting holds its declared default.

#include <atomic>

class SetupItem;
class ChoiceItem;

// Per dial 25 items: source, scale, units label, start, end, label increment, tick increment,
// green start/end, yellow start/end, red start/end, then the six bug positions, then the six bug
// colours.
inline constexpr int kEngineDialCount = 4;
inline constexpr int kEngineDialItemCount = 25;
extern SetupItem* gEngineDialItems[kEngineDialCount][kEngineDialItemCount];
// "Bar Graph A1" to "Bar Graph A6", then "Bar Graph B1" to "Bar Graph B11".
inline constexpr int kBarGraphItemCount = 17;
extern ChoiceItem* gBarGraphItems[kBarGraphItemCount];

// "Aux1 Function" to "Aux6 Function" (keys 64, 70, 76, 82, 88, 94): defaults MAP (1),
// Fuel Pressure (2), Amp (3), None (0), None (0), None (0).
inline constexpr int kAuxInputCount = 6;
extern std::atomic<int> gAuxFunction[kAuxInputCount];
