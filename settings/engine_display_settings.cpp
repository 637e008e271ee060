#include "settings/engine_display_settings.h"

SetupItem* gEngineDialItems[kEngineDialCount][kEngineDialItemCount] = {};
ChoiceItem* gBarGraphItems[kBarGraphItemCount] = {};
std::atomic<int> gAuxFunction[kAuxInputCount] = {1, 2, 3, 0, 0, 0};
