#pragma once
// The synthetic approach's runway advisory: the destination, the runway candidates offered for the
// pilot's choice, the advised runway end and its final approach (threshold, aim point, final course,
// glide path, touchdown elevation), the per-frame geometry to it, the HITS frames along the glide
// path and the height above the runway under the flight path marker.
//
// UI thread. The advisory mutex (gRunwayAdvisoryMutex, made at start-up; lockRunwayAdvisory)
// guards the candidate list, the advised runway and its records: the approach runway data and the
// soft-key bar's candidate drawing take it too.

#include "host/mutex.h"
#include "host/time.h"
#include "pfd/approach_inputs.h"
#include "pfd/pfd_geometry.h"

#include <atomic>
#include <cstddef>
#include <mutex>

namespace host { class DrawContext; }
class AirportRecord;
class RunwayEnd;

// The advised airport (the advisory holds one reference), runway index (-1 none) and end (null
// none). Written under the advisory mutex; the map reads the words on their own.
extern std::atomic<const AirportRecord*> gAdvisedAirport;
extern std::atomic<int> gAdvisedRunwayIndex;
extern std::atomic<const RunwayEnd*> gAdvisedRunwayEnd;

// The advisory's status, 0 when it can be flown (the frame's gRunwayAdvisoryError), with the
// tick of its last change and its text (identifier or position, under the advisory mutex).
enum AdvisoryStatus : int {
    kAdvisoryOk = 0,
    kAdvisoryNoDestination = 1,
    kAdvisoryNoPosition = 2,
    kAdvisoryNoAirport = 3,
    kAdvisoryNoRunways = 4,
};
inline std::atomic<int>& gAdvisoryStatus = gRunwayAdvisoryError;
extern std::atomic<host::Tick> gAdvisoryStatusTick;
// The banner text of the status ("APP: No GPS destination" ...); empty for 0.
void advisoryStatusMessage(wchar_t* out, std::size_t size);

// Message slots of the flight display: a runway from the route was taken ("GPS Arrival using"),
// the stored glide path ("HITS Using ILS Glideslope Angle") and the localizer course ("HITS Using
// ILS Localizer Course") were applied.
extern std::atomic<host::Tick> gGpsArrivalTick;
extern std::atomic<host::Tick> gHitsGlideslopeTick;
extern std::atomic<host::Tick> gHitsLocalizerTick;

// The advisory mutex, held for the scope (a fallback mutex before start-up made the shared one).
std::unique_lock<host::Mutex> lockRunwayAdvisory();

// True while the synthetic approach is on (gSapState), no runway choice is pending
// (gRunwayChoiceState 0) and an end is advised.
bool isRunwayAdvisoryActive();

// The advised final approach, copied under the advisory mutex.
struct AdvisedFinalApproach {
    bool advised = false;
    float thresholdLat = 0, thresholdLon = 0;
    float aimLat = 0, aimLon = 0;
    float referenceLat = 0, referenceLon = 0;
    float touchdownElevation = 0;      // feet
    float glidePathAngle = 3.0f;       // degrees
    bool glidePathStored = false;
    bool ils = false;
    float localizerCourse = 0;         // degrees true
    bool alignmentPoint = false;
    float alignmentLat = 0, alignmentLon = 0;
    float runwayHeading = 0;           // degrees true
    float finalCourse = 0;             // degrees true
    double finalDirection = 0;         // direction angle from the reference out along the final
    char designator[8] = {};
    char label[32] = {};
    char endName[8] = {};
};
AdvisedFinalApproach advisedFinalApproach();

// Activation, destination, candidates, applying a choice and the HITS frames (page ids 1, 4, 5
// and 38 draw them). From the attitude indicator and, on pages without one, from the frame.
void updateRunwayAdvisory(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingBox& hb);
// The height above the advised runway under the flight path marker.
void drawRunwayHeight(host::DrawContext& dc, const AttitudeGeometry& g);

// The frame steps (k, ascending order of drawing: k = n + 1 down to n - 2, k >= 1) of the HITS
// frames at `distanceNm` from the reference (at most 20 nm); returns their number.
int hitsFrameSteps(double distanceNm, int (&steps)[4]);

// Shut-down and tests: drops the advised runway, the candidates and the destination.
void resetRunwayAdvisory();

// Guards the destination-runway advisory state.
extern std::atomic<host::Mutex*> gRunwayAdvisoryMutex;
