/*
 * Defines the AHRS settings' words, each starting at its documented default.
 */
#include "settings/ahrs_settings.h"

std::atomic<int> gPitchLadderOffset{0};
std::atomic<int> gCollectRecentAhrsData{0};
std::atomic<int> gAirspeedSensorHardware{0};
std::atomic<int> gInterDisplayLinkId{0};
