#include "pfd/approach_inputs.h"

#include "pfd/navigation_source.h"
#include "sensors/course_deviation.h"
#include "settings/autopilot_state.h"

std::atomic<int> gSapEnable{1};
std::atomic<int> gVerticalSuppression{0};
std::atomic<int> gVerticalRatePreApproach{1};
std::atomic<int> gApproachNavSource{0};
std::atomic<host::Tick> gLastCourseKnobTick{0};
std::atomic<int> gRunwayAdvisoryError{0};

// The CDI output block of this frame as the glideslope capture reads it, from gCdi:
//   deviation  <- verticalDeviation
//   valid      <- verticalValid
//   shown      <- showOnPfdScales (the flight display draws the deviation on its scales)
//   kind       <- kind (2 a GPS record; kept from an earlier frame while none is chosen)
//   radio      <- a record was chosen and its source is a NAV receiver (NAV1 or NAV2)
//   guidance   <- a record was chosen that carries a vertical deviation: a localizer (its
//                 glideslope, also while the glideslope is flagged, so that a captured glideslope
//                 waits in state 2 for it), or a GPS record with a valid vertical deviation (LNAV
//                 alone gives none); a VOR record never does
//   found      <- found (updateNavigationAndSteering chose a record this frame)
// Every field is written by updateNavigationAndSteering on this same thread earlier in the frame.
CdiVertical readCdiVertical()
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const CdiOutput& c = gCdi;
    CdiVertical v;
    v.found = c.found.load(relaxed);
    v.deviation = c.verticalDeviation.load(relaxed);
    v.valid = c.verticalValid.load(relaxed);
    v.shown = c.showOnPfdScales.load(relaxed);
    v.kind = c.kind.load(relaxed);
    const int source = c.source.load(relaxed);
    v.radio = v.found && (source == kNavNav1 || source == kNavNav2);
    v.guidance = v.found && (c.isLocalizer.load(relaxed) || (v.kind == kNavKindGps && v.valid));
    return v;
}
