#pragma once
// The runway candidates of a synthetic approach that the pilot chooses from with the RUNWAY knob,
// and the runway the keys request. The candidate search is not built yet: the list stays empty
// (count 0), so RUNWAY steps select nothing.
#include <atomic>

struct RunwayCandidateList {
    std::atomic<int> count{0};
    std::atomic<int> selected{0};
};
extern RunwayCandidateList gRunwayCandidates;

// The runway requested for the synthetic approach; flag 0 means none.
struct RequestedRunway {
    std::atomic<int> flag{0};
};
extern RequestedRunway gRequestedRunway;
