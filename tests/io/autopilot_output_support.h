#pragma once
// The values the autopilot GPS output reads, put to a known state for its tests: GPS1 source,
// position valid and not stale, no destination, no autopilot mode, variation 0, and the records
// cleared. Each test then sets what it needs.

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/own_position.h"
#include "plan/desired_track.h"
#include "plan/route.h"
#include "sensors/air_data_values.h"
#include "sensors/approach_geometry.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "sensors/waypoint_hold.h"
#include "settings/autopilot_output_settings.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_state_values.h"

#include <mutex>
#include <string>
#include <vector>

namespace autopilot_test {

inline void resetInputs()
{
    gNavSource = kNavGps1;
    for (auto& c : gNavSourceCourses) c = 0.0f;
    gSelectedCourse = 0.0f;
    gHeadingBug = 0.0f;
    gDesiredTrack = 0.0f;
    gLateralApMode = 0;
    gApproachCaptured = 0;
    gSapCaptured = 0;
    gCdi.lateralDeviation = 0;
    gWaypointHoldState = 0;
    gInternalPlanActive = 0;
    gPositionValid = 1;
    gPositionStale = 0;
    gDestinationValid = 0;
    gGpsFixValid = 1;
    gApgpsNmea0183Passthru = 1;
    gAutopilotSerialOutput = 0;
    gGpsCouplerGain = 100;
    gMagneticVariation = 0.0f;
    gMagneticVariationDeg = 0.0f;
    gGroundSpeed = 120.0f;
    gTrack = 0.0f;
    setOwnPosition(45.0f, -90.0f);
    {
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav = GpsNavRecord{};
        gGpsNav.valid = true;
        gGpsNav.hour = 12, gGpsNav.minute = 34, gGpsNav.second = 56;
        gGpsNav.day = 14, gGpsNav.month = 6, gGpsNav.year = 24;
    }
    {
        std::lock_guard lock(gGpsFixMutex);
        gGpsFix = GpsFixRecord{};
    }
    {
        std::lock_guard lock(gGpsDestinationMutex);
        gGpsDestination = GpsWaypoint{};
    }
    {
        std::lock_guard lock(gActiveRoute);
        gActiveRoute.clear();
    }
    storeAdvisedRunwayGeometry(AdvisedRunwayGeometry{});
}

template <class F>
void editDestination(F f)
{
    std::lock_guard lock(gGpsDestinationMutex);
    f(gGpsDestination);
}

template <class F>
void editFix(F f)
{
    std::lock_guard lock(gGpsFixMutex);
    f(gGpsFix);
}

template <class F>
void editNav(F f)
{
    std::lock_guard lock(gGpsNavMutex);
    f(gGpsNav);
}

// The sentence's fields between "$" and "*" (the first is the name).
inline std::vector<std::string> fields(const std::string& sentence)
{
    std::vector<std::string> out;
    const std::size_t end = sentence.find('*');
    std::string body = sentence.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = body.find(',', start);
        out.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// True when the text is "$", a body, "*", the body's XOR as two upper-case digits, CR LF.
inline bool wellFormed(const std::string& s)
{
    if (s.size() < 6 || s[0] != '$' || s.substr(s.size() - 2) != "\r\n") return false;
    const std::size_t star = s.size() - 5;
    if (s[star] != '*') return false;
    unsigned x = 0;
    for (std::size_t i = 1; i < star; ++i) x ^= static_cast<unsigned char>(s[i]);
    static const char* digits = "0123456789ABCDEF";
    return s[star + 1] == digits[x >> 4] && s[star + 2] == digits[x & 15];
}

// "$" + body + "*hh\r\n" with the XOR checksum.
inline std::string sentence(const std::string& body)
{
    unsigned x = 0;
    for (unsigned char c : body) x ^= c;
    static const char* digits = "0123456789ABCDEF";
    return "$" + body + "*" + digits[(x >> 4) & 15] + digits[x & 15] + "\r\n";
}

}  // namespace autopilot_test
