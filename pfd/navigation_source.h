#pragma once
// The navigation source and the steering logic of the approach: the table of the 17 course
// deviation records this unit can see, the course-deviation indication chosen from them (gCdi),
// the approach capture and cancellation, the localizer intercept angle and reference heading, the
// synthetic-approach bias filters, and the operations that change the navigation source.
//
// Deviations are signed integers in hundredths of a dot; 200 is full scale (two dots).
//
// Threads: updateNavigationAndSteering runs on the UI thread once per frame and is the only
// writer of the table and of gCdi. The select/apply operations run on the key-panel reader, the
// display-link reader and the demo playback thread. Every shared value is one word (an atomic),
// read and written whole. The only lock taken is the menu engine's (recursive), briefly, when the
// capture actions and cancelGpsSteeringIfStale refresh the LAT A/P and NAV MODE choices; no other
// lock is held then.

#include "host/time.h"
#include "sensors/course_deviation.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_state_values.h"

#include <atomic>
#include <cstdint>

// The kind of a course-deviation record.
enum NavSourceKind : int { kNavKindLocalizer = 0, kNavKindVor = 1, kNavKindGps = 2 };

// One course-deviation record of the table (UI thread only).
struct NavSourceRecord {
    bool valid = false;
    int source = 0;  // NavSource
    int kind = 0;    // NavSourceKind
    bool analog = false;
    int lateralDeviation = 0;
    int verticalDeviation = 0;
    bool lateralValid = false;
    bool verticalValid = false;
    bool from = false;
    bool to = false;
    host::Tick validSince = 0;    // 0 unset
    host::Tick captureSince = 0;  // 0 unset
    host::Tick invalidSince = 0;  // 0 unset
    bool stable = false;
    bool captured = false;
    bool courseReminder = false;
    int frequency = 0;  // kHz
};

inline constexpr int kNavSourceRecordCount = 17;
// The table in its fixed order (slot n of the description is index n - 1).
extern NavSourceRecord gNavSourceRecords[kNavSourceRecordCount];

// What one SL30 radio's getters returned this frame; the SL30 slots are built from it.
struct Sl30NavReadings {
    // getNavRadio1Indications / getNavRadio2Indications: succeeded, and what they gave.
    bool indications = false;
    int lateral = 0;
    bool lateralValid = false;
    int vertical = 0;
    bool verticalValid = false;
    bool localizer = false;
    // The active NAV frequency (kHz) when the radio gave one.
    bool hasFrequency = false;
    int frequency = 0;
    // "SL30 NAV Head": the radio's own deviation (getNavRadio*Cdi) and its FROM/TO flags.
    bool cdi = false;
    int cdiDeviation = 0;
    bool fromTo = false;
    bool from = false;
    bool to = false;
    // "EFIS Course Knob": the radial from the station, tenths of a degree, and its validity.
    bool radials = false;
    int radialTenths = 0;
    bool radialValid = false;
};
// The SL30 localizer slot of a radio (source NAV1 or NAV2): valid while the radio reports a
// localizer tuned.
void buildSl30LocalizerRecord(NavSourceRecord& r, const Sl30NavReadings& in, int source);
// The SL30 VOR slot of gNavSource's radio by "SL30 OBS Source": the radio's own deviation doubled,
// or the radial against gSelectedCourse. Invalid while navSource is no NAV receiver.
void buildSl30VorRecord(NavSourceRecord& r, const Sl30NavReadings& in, int navSource);

// Approach and lateral state. gApproachMode (settings/pfd_state_values.h, kApproachOff ..
// kApproachGpsv); the approach's "armed" word is gApproachExecuted (state key 93); the
// lateral words are gLateralApMode (1 HDG, 0 NAV; key 25), gAutopilotModeB (GPS steering, key 49)
// and gExternalNavSelection (1 EXT1, 2 EXT2; key 24). gApproachCaptured: sensors/course_deviation.h.
// 0 the localizer or its source was lost, 1 the GPS approach guidance was lost.
extern std::atomic<int> gApproachCancelReason;
extern std::atomic<host::Tick> gApproachCancelTick;
extern std::atomic<int> gLocalizerStable;
extern std::atomic<int> gStableLocalizerSource;
// 0; 1 after HDG was chosen with the bug not yet moved; 2 after the HDG knob moved the bug.
extern std::atomic<int> gHeadingBugState;
extern std::atomic<host::Tick> gLateralModeTick;
extern std::atomic<host::Tick> gNavSourceAutoTick;
// A runway choice is pending (0 none, pfd/runway_advisory.h).
extern std::atomic<int> gRunwayChoiceState;

// Steering outputs for the flight-data computation (the localizer intercept's:
// sensors/course_deviation.h).
extern std::atomic<float> gSapLateralBias;   // degrees
extern std::atomic<float> gSapVerticalBias;  // degrees

// Once per frame on the UI thread, after the GPS source copy and before the page is drawn.
void updateNavigationAndSteering();

// Make GPS1 (GPS2) the position source; with userAction also the navigation source.
void applyNavSourceGps1(bool userAction);
void applyNavSourceGps2(bool userAction);
// Make NAV1 (NAV2) the navigation source.
void applyNavSourceNav1();
void applyNavSourceNav2();
// The NAV MODE menu handlers: the apply operation, the link's dirty bit 0x40, then
// cancelGpsSteeringIfStale. Each returns 0.
int selectNavSourceGps1();
int selectNavSourceGps2();
int selectNavSourceNav1();
int selectNavSourceNav2();
// The EXT1 and EXT2 menu handlers; return 0.
int selectExternalNavigator1();
int selectExternalNavigator2();
// Ends GPS steering (gAutopilotModeB) when no fresh roll-steering command exists for gNavSource.
void cancelGpsSteeringIfStale();
// True when a roll-steering command is fresh for the navigation source (ARINC label 121 for the
// configured source, or a channel relayed over the display link).
bool isRollSteeringFresh(int navSource);
// The source the external navigator reports (getArincNavSource, isArincNavSourceSelected):
// io/arinc_labels.h.

// The course slot of a source in gNavSourceCourses (-1 for none).
int courseSlotOf(int navSource);
// Folds an angle in radians to -pi..pi.
float foldAngle(float radians);
// The course (radians) in whole degrees (360 as 0), queued as OBS on the first NAV radio for NAV1
// and on the second for NAV2; returns the degrees.
int sendCourseToNavRadio(int navSource, float course);
