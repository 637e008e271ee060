/*
 * Defines the auto start and stop ground-speed words, both starting at 0.
 */
#include "settings/auto_record_gps_settings.h"

std::atomic<int> gAutoStartGroundSpeed{0};
std::atomic<int> gAutoStopGroundSpeed{0};
