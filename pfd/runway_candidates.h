#pragma once
// The runway candidates of a synthetic approach that the pilot chooses from with the RUNWAY knob,
// and the runway the keys and the saved state request.
//
// The list (`items`) and each candidate are guarded by the advisory mutex (lockRunwayAdvisory);
// the count and the selected index are single words the knob reads on its own.
#include "settings/pfd_state_values.h"

#include <atomic>

class AirportRecord;

// One runway end of the destination airport.
struct RunwayCandidate {
    AirportRecord* airport = nullptr;  // one reference, released with the candidate
    int runwayIndex = 0;
    int endSelector = 1;         // 1 the runway's first end record, 0 its second
    bool identMatch = false;     // one of the airport's identifiers is the destination's
    int windAngle = 0;           // |wind direction - end course|, units of 0.00001 rad
    int tailwind = 0;            // knots, negative for a headwind
    float distance = 0.0f;       // nm from the present position
    char label[32] = {};         // "%s %s": display identifier, end name
    char description[128] = {};  // identifier, end, usable length, surface, lights, crosswind
};

struct RunwayCandidateList {
    RunwayCandidate** items = nullptr;
    std::atomic<int> count{0};
    std::atomic<int> selected{0};
};
extern RunwayCandidateList gRunwayCandidates;

// Sorted insertion: identifier matches first, then ascending wind angle, then ascending distance;
// a new candidate goes after those it ties with. The array grows by one entry. False (nothing
// changed, the candidate still the caller's) when it cannot grow. Under the advisory mutex.
bool insertRunwayCandidate(RunwayCandidate* candidate);
// Frees every candidate (releasing its airport) and the array; count and selection 0. Under the
// advisory mutex.
void freeRunwayCandidates();

// The runway requested for the synthetic approach is state key 6's record: `active` is the
// request's flag, `name` the end name (empty: any end), `first` and `second` its latitude and
// longitude. Read and written under its mutex.
inline SapTarget& gRequestedRunway = gSapTarget;
// Clears the request's flag.
void clearRequestedRunway();
