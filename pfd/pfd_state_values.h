#pragma once
// The flight display's and autopilot's state words that the state saver keeps in State.dat. The
// flight display and autopilot logic that changes them is not built yet: each holds its start-up
// value.

#include "settings/pfd_settings.h"  // gRequireExecuteApproach, read with the state values
#include "host/mutex.h"

#include <atomic>
#include <climits>

extern std::atomic<int> gLateralApMode;          // state key 25
extern std::atomic<int> gAutopilotModeB;         // 49
extern std::atomic<int> gExternalNavSelection;   // 24
extern std::atomic<float> gHeadingBug;           // 3, radians
// 0 none, 1 or 2 while an altitude capture is pending (saved with key 4).
extern std::atomic<int> gAltitudeCaptureFlag;
// Keys 35, 36, 37; kAltitudePresetUnset means not set.
inline constexpr int kAltitudePresetUnset = INT_MIN;
extern std::atomic<int> gAltitudePresets[3];
extern std::atomic<int> gPfdOptionSwitch;        // 5
extern std::atomic<int> gVerticalRateSelection;  // 7, with its companion
extern std::atomic<int> gVerticalRateCompanion;
extern std::atomic<int> gApproachMode;           // 32: 0 OFF, 1 LOC, 2 ILS, 3 LOC-REV, 4 GPSV
extern std::atomic<int> gApproachExecuted;       // 93
extern std::atomic<int> gPfdLock;                // 9
extern std::atomic<float> gAltimeterSetting;     // 12, inches Hg
// Climb and descent airspeed targets, climb and descent vertical-speed targets (13, 14, 30, 31).
extern std::atomic<int> gVerticalTargets[4];
// Keys 22 and 23 are the g-meter extremes gMinG and gMaxG, kept by the AHRS attitude decoding
// (sensors/ahrs_data.h).

// The synthetic-approach target (key 6), read and written under its mutex (the position mutex).
struct SapTarget {
    host::Mutex mutex;
    int state = 0;
    int active = 0;
    float first = 0.0f;
    float second = 0.0f;
    char name[8] = {};
};
extern SapTarget gSapTarget;
