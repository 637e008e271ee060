#include "pfd/runway_candidates.h"

RunwayCandidateList gRunwayCandidates;
RequestedRunway gRequestedRunway;
