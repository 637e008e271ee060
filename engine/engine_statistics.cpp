/*
 * Defines the one global instance of the engine statistics, with every figure starting at zero.
 */
#include "engine/engine_statistics.h"

EngineStatistics gEngineStatistics;
