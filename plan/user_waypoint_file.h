#pragma once
// WP.dat: the user waypoint table as 8-bit text, LF-ended:
//
//   "1"                                                  version
//   "%s\t%f\t%f\t%d\t%u\t%s\t%u\t%u\n"                   identifier, latitude, longitude, elevation,
//                                                        flags (1 reference, 2 magnetic), reference,
//                                                        range, bearing; one line per waypoint
//   "CHECKTYPE=UWP" "UPDATE=%u" "CHECKSIZE=%u" "CHECKSUM=%u"
//
// The reader and writer take gPlanFileMutex, then the table mutex.

#include "plan/planning_file_write.h"

#include <cstdint>

class CheckedFileSet;

// Writes the whole table into the set's next copy (nothing before the plans are loaded, in demo
// playback, or without a set).
PlanningFileWrite writeUserWaypointFile(CheckedFileSet* files);
// writeUserWaypointFile(gUserWaypointFiles); a write that fails sets
// lastUserWaypointSaveFailed() (plan/flight_plan_files.h), a good one clears it.
void saveUserWaypoints();
// Reads the open copy to its trailer and checks it; the UPDATE value into *update when read.
int verifyUserWaypointFile(CheckedFileSet& files, std::uint32_t* update);
// Opens copy 0 (newest) or 1, checks it and replaces the table with its records; 1 on success.
int readUserWaypointFile(CheckedFileSet* files, int copy);
// Fills the table at start-up from the newest good copy, else the storage card's; 1 when read.
int loadUserWaypoints();
