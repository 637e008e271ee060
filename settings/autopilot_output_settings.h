#pragma once
// The settings of the autopilot GPS output. Each holds the default its declaration gives until
// Settings.dat or its set-up item changes it.

#include <atomic>

// "APGPS NMEA0183 Passthru" (key 1315): 1 on (default), 0 off. While on, the sentences an NMEA-0183
// GPS sends are copied to the "Autopilot (NMEA0183)" output; while off, they are always recreated.
extern std::atomic<int> gApgpsNmea0183Passthru;
// "Autopilot Serial Output" (key 549): 0 "Normal" (default), 1 "GPS Coupler".
extern std::atomic<int> gAutopilotSerialOutput;
// "GPS Coupler Gain" (key 550): hundredths, 5 to 2000 in steps of 5, default 100.
extern std::atomic<int> gGpsCouplerGain;
