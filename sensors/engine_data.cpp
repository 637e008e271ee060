/*
 * Defines the one current engine record, which starts never received.
 */
#include "sensors/engine_data.h"

SharedEngineData gEngineData;
