#pragma once
// The flight display's and autopilot's state words that the state saver keeps in State.dat. The
// pilot-set values and climb/descent targets (pfd/pilot_set_values.h, pfd/climb_descent_targets.h)
// change the altimeter setting, the stored altitudes and the targets; the mode keys
// (pfd/pfd_menu_actions.h, pfd/lateral_mode.h), the navigation-source logic and the servo link the
// autopilot words; the runway advisory the synthetic-approach target.

#include "settings/pfd_settings.h"  // gRequireExecuteApproach, read with the state values
#include "host/mutex.h"

#include <atomic>
#include <climits>

extern std::atomic<int> gLateralApMode;          // state key 25
extern std::atomic<int> gAutopilotModeB;         // 49
// The mode keys' names of the two lateral words: HDG mode (1) and GPS steering (GNAV, 1).
inline std::atomic<int>& gHeadingMode = gLateralApMode;
inline std::atomic<int>& gGpsSteering = gAutopilotModeB;
extern std::atomic<int> gExternalNavSelection;   // 24
extern std::atomic<float> gHeadingBug;           // 3, radians
// The missed-approach state, saved with key 4 as the altitude plus 200000: 0 none, 1 a missed
// approach flown without a missed-approach altitude, 2 climbing to the missed-approach altitude.
extern std::atomic<int> gMissedApproachState;
inline std::atomic<int>& gAltitudeCaptureFlag = gMissedApproachState;
// The decision, missed-approach and preset altitudes (keys 35, 36, 37), feet;
// kAltitudePresetUnset means not set.
inline constexpr int kAltitudePresetUnset = INT_MIN;
inline constexpr int kDecisionAltitude = 0;
inline constexpr int kMissedApproachAltitude = 1;
inline constexpr int kPresetAltitude = 2;
extern std::atomic<int> gAltitudePresets[3];
// Key 5 carries the flight director's cue switch (FLT DIR, gFlightDirectorOn, kept by the
// attitude indicator); stored files keep it under that key.
extern std::atomic<int> gFlightDirectorOn;
inline std::atomic<int>& gPfdOptionSwitch = gFlightDirectorOn;
// Key 7: the pilot's vertical mode and, as its companion word, the effective
// vertical mode gVerticalHoldMode that the steering flies (one variable, kept with the servo link).
extern std::atomic<int> gVerticalRateSelection;  // 1 AUTO, 3 ASPD, 4 VS, 5 VNAV
extern std::atomic<int> gVerticalHoldMode;
inline std::atomic<int>& gVerticalRateCompanion = gVerticalHoldMode;
extern std::atomic<int> gApproachMode;           // 32: 0 OFF, 1 LOC, 2 ILS, 3 LOC-REV, 4 GPSV
extern std::atomic<int> gApproachExecuted;       // 93, armed by the approach keys
extern std::atomic<int> gPfdLock;                // 9
extern std::atomic<float> gAltimeterSetting;     // 12, inches Hg
// The climb and descent targets (keys 13, 14, 30, 31): the climb airspeed (user speed unit), the
// descent rate (ft/min, positive, at least 100), the committed airspeed target (user speed unit)
// and the committed vertical-speed target (ft/min, negative for a descent).
inline constexpr int kClimbAirspeed = 0;
inline constexpr int kDescentRate = 1;
inline constexpr int kAirspeedTarget = 2;
inline constexpr int kVerticalSpeedTarget = 3;
extern std::atomic<int> gVerticalTargets[4];
// Keys 22 and 23 are the g-meter extremes gMinG and gMaxG, kept by the AHRS attitude decoding
// (settings/g_meter_values.h).

// The synthetic approach is on (0 off, 1 armed): the SAP keys' word, which key 6 carries in the
// synthetic-approach target below (its `state` is this same word).
extern std::atomic<int> gSapState;
// The synthetic-approach target (key 6), read and written under its mutex (the position mutex).
struct SapTarget {
    host::Mutex mutex;
    std::atomic<int>& state = gSapState;
    int active = 0;
    float first = 0.0f;
    float second = 0.0f;
    char name[8] = {};
};
extern SapTarget gSapTarget;
