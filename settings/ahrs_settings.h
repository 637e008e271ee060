#pragma once
// Settings the AHRS driver and the two-unit combination read. Each holds the default its
// declaration gives until Settings.dat or its set-up item (declared by the page builders,
// settings/setup_page_builders.h) changes it.

#include <atomic>

// "Pitch ladder offset" (key 42): integer degrees -35..35. Default 0.
extern std::atomic<int> gPitchLadderOffset;
// "Collect recent AHRS data" (key 237): the initial raw-recording flag of each AHRS unit. Default 0.
extern std::atomic<int> gCollectRecentAhrsData;
// The AHRS log lines' name of the same switch.
inline std::atomic<int>& gCollectAhrsData = gCollectRecentAhrsData;
// "Airspeed Sensor Hardware" (key 318): 0 Low Speed, 1 High Speed. Default 0.
extern std::atomic<int> gAirspeedSensorHardware;
// "Inter-Display Link ID" (key 387): 0 Auto, 1 Primary, else the link identity. Default 0.
extern std::atomic<int> gInterDisplayLinkId;
