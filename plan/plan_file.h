#pragma once
// Plan.dat: the whole plan store as 8-bit text, one line per item, LF-ended:
//
//   "3"                                  version (1 and 2 are read too)
//   "PLAN" | "DIRECT" | "INACTIVE"       mode (versions 2 and 3)
//   blocks -1 (direct-to), 0 (active plan), 1..25 (saved plans), each ended by "."
//     "%s\t%d\t%f\t%f\t%s\n"            identifier, -1, latitude, longitude, description
//     block -1: origin "000", history oldest first (the newest 25), the target
//     block 0:  origin "000", the nodes, "ACTIVE" after the active one
//     blocks 1..25: '"' + name (when named), the nodes
//   "CHECKTYPE=PLAN" "UPDATE=%u" "CHECKSIZE=%u" "CHECKSUM=%u"
//
// The reader and writer take gPlanFileMutex, then gPlanMutex. Backup and restore pass file sets of
// their own.

#include "plan/planning_file_write.h"

#include <cstdint>

class CheckedFileSet;

// Reads the open copy from its position to the trailer and checks it; the UPDATE value into
// *update when it reads one.
bool verifyPlanFile(CheckedFileSet& files, std::uint32_t* update);
// Opens copy rank 0 (newest) or 1, checks it and replaces the plan store with it.
bool readPlanFile(CheckedFileSet* files, int rank);
// Writes the plan store into the set's next copy (nothing before the plans are loaded, in demo
// playback, or without a set). A fault during the write is logged and the write abandoned.
PlanningFileWrite writePlanFile(CheckedFileSet* files);
