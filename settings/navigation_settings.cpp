/*
 * Defines the flight plan, virtual GPS2 and recorder start words; both airspeed words start at 1,
 * the airspeed sensor's own threshold.
 */
#include "settings/navigation_settings.h"

std::atomic<int> gGps1PlanSource{0};
std::atomic<int> gGps2PlanSource{0};
std::atomic<int> gVirtualGps2{0};
std::atomic<int> gAutomaticStartStop{0};
std::atomic<int> gAutoStartAirspeed{1};
std::atomic<int> gAutoStopAirspeed{1};
std::atomic<int> gOutsideAirTemperatureSource{0};
