#include "engine/engine_monitor_reader.h"

EngineData gEngineData;

void createEngineMonitorReader() {}
void destroyEngineMonitorReader() {}
