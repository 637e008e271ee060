#pragma once
// The flight display's and autopilot's words that the per-frame flight logic reads and resets
// (synthetic approach, servo engage request, vertical modes, course knob), and the vertical part
// of the course-deviation output (from gCdi, pfd/navigation_source.h). The mode keys, the servo
// link and the runway advisory keep them; the SAP enable word and the vertical-suppression word
// have no writer in this system and keep their start values (1 and 0).

#include "host/time.h"
#include "sensors/approach_geometry.h"
#include "settings/autopilot_state.h"

#include <atomic>

// The SAP enable word (1 at start).
extern std::atomic<int> gSapEnable;
// The frame's names of the servo link's hold words: its servo engage-request flag is the heading
// hold (settings/autopilot_state.h; the frame ends it as a lateral mode change does), its servo
// changed-byte the autopilot status flag (pfd/servo_link.h).
extern std::atomic<int> gAutopilotStatusChanged;
inline std::atomic<int>& gServoEngageRequest = gHeadingHoldMode;
inline std::atomic<int>& gServoChanged = gAutopilotStatusChanged;
// Non-zero while the altitude tape shows no armed vertical mode.
extern std::atomic<int> gVerticalSuppression;
// gVerticalRateSelection's value before the approach: the vertical mode VNAV returns to.
extern std::atomic<int> gVerticalRatePreApproach;
inline std::atomic<int>& gVerticalModeBeforeVnav = gVerticalRatePreApproach;
// The navigation source of the approach (0 GPS1, 2 NAV1, 3 NAV2, 4 GPS2), kept by
// updateNavigationAndSteering: while an approach is captured the source of the record it captured;
// otherwise the receiver of the stable localizer (NAV2 or NAV1), the radio a new approach is set up on.
extern std::atomic<int> gApproachNavSource;
// The tick of the last course or altitude knob action on this display (0 none).
extern std::atomic<host::Tick> gLastCourseKnobTick;
// The runway advisory's error state (0 none).
extern std::atomic<int> gRunwayAdvisoryError;

// The vertical part of the course-deviation output.
struct CdiVertical {
    int deviation = 0;      // signed, hundredths of a dot
    bool shown = false;     // the deviation is shown on the flight display's scales
    bool valid = false;     // the vertical deviation is valid
    bool radio = false;     // the chosen record is a NAV receiver's
    int kind = 0;           // source kind (NavSourceKind); 2 a GPS record
    bool guidance = false;  // the chosen record carries a vertical deviation
    bool found = false;     // a record was chosen this frame
};
// This frame's values from gCdi (the mapping is beside the definition). UI thread, after
// updateNavigationAndSteering.
CdiVertical readCdiVertical();

// Recomputes the advised runway's geometry (sensors/approach_geometry.h) from the advised runway
// and the present position and keeps the copy the other threads read; false (nothing changed)
// while no runway end is advised.
bool updateAdvisedRunwayGeometry(AdvisedRunwayGeometry& out);
// The steering test of the synthetic approach turn: isTurnAnticipationReached
// (sensors/lateral_steering.h).
#include "sensors/lateral_steering.h"
