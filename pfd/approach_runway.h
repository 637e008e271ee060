#pragma once
// The approach runway choice: for a localizer approach (LOC, ILS, LOC-REV keys) the runway end
// whose ILS serves it (the active route's landing runway, else the one ILS end near the aircraft
// tuned on the approach radio); and the localizer frequency of the landing runway for the
// flight display's "TUNE LOC to %.3f" prompt.
//
// UI and key threads: each result is one word; the airport reference is swapped and released
// under the advisory mutex (the runway advisory takes it from there).

#include "host/time.h"

#include <atomic>

class AirportRecord;

struct ApproachRunwayRequest {
    int activeFrequency = 0;  // kHz; 0 none
    int secondFrequency = 0;  // kHz; 0 none
    float localizerCourse = 0.0f;  // degrees true
    float glidePathAngle = 3.0f;   // degrees
    bool glidePathKnown = false;
    AirportRecord* airport = nullptr;  // one reference
};

extern std::atomic<AirportRecord*> gApproachAirport;  // one reference, released when replaced
extern std::atomic<int> gApproachRunwayIndex;
extern std::atomic<int> gApproachRunwayFirstEnd;  // 1 the runway's first end record, 0 its second
extern std::atomic<bool> gApproachRunwaySelected;
extern std::atomic<host::Tick> gApproachRequestTick;
// Message slots: "LOC %s-Course Set to %03d", "Set Inbound Course", "TUNE LOC to %.3f".
extern std::atomic<host::Tick> gLocCourseSetTick;
extern std::atomic<host::Tick> gSetInboundCourseTick;
extern std::atomic<host::Tick> gTuneLocTick;
extern std::atomic<float> gLandingLocFrequency;  // MHz

// Run by the approach keys when an approach mode is chosen.
void selectApproachRunway();
bool findApproachRunway(ApproachRunwayRequest& request);
// The active route's landing runway: its landing waypoint (the route changed within 10 s) resolved
// to a runway end with ILS data whose localizer frequency is tuned (when one is).
bool findRouteLandingRunway(ApproachRunwayRequest& request);
// The one ILS runway end within 40 nm (tuned frequency) or 50 nm (none) of the map view.
bool searchIlsRunway(ApproachRunwayRequest& request);
// The landing runway's localizer frequency (the runway advisory's runway, else the active route's
// landing runway), kept every frame. The "TUNE LOC to %.3f" prompt is a notice like the others: it
// is raised once when that runway or its frequency changes (raised every frame it would stay at the
// head of the message queue and hold back "ILS Disconnect" and the notices after it), and again
// whenever a localizer approach key finds no stable localizer (`Now`).
enum class TuneLocPrompt { OnChange, Now };
void updateApproachRunwayData(TuneLocPrompt prompt = TuneLocPrompt::OnChange);
// Tests: the next landing runway is prompted as a new one.
void forgetLandingPrompt();
// True when the stored frequency (MHz) rounds to a non-zero kHz value equal to one of the two.
bool localizerFrequencyMatches(float storedMhz, int activeKhz, int secondKhz);
// The approach course (degrees true) for a localizer course: reversed for a back course.
float approachCourseFor(float localizerCourse, int approachMode);
// Shut-down and tests: releases the approach airport.
void releaseApproachAirport();
