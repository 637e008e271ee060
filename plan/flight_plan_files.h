#pragma once
// The flight plan and user waypoint files as the database manager uses them: Plan.dat/Plan.bak and
// WP.dat/WP.bak on "\FlashFX Disk", two checked file sets on one shared file buffer, with the copies
// on "\Storage Card" as the fall-back when neither internal copy can be read.
//
// Start-up: initFlightPlanFiles (the database manager's initialisation), then, on the nav worker,
// loadUserWaypoints and loadFlightPlans (whether or not nav.db opened). Until loadFlightPlans has
// run, nothing is written. Shut-down: closeFlightPlanFiles waits (bounded) for running background
// saves and deletes both sets; saves asked for after it do nothing.

#include "base/persist/checked_file_set.h"
#include "plan/plan_file.h"
#include "plan/user_waypoint_file.h"

#include <atomic>

// The two sets (null before initFlightPlanFiles and after closeFlightPlanFiles). Read and replaced
// under gPlanFileMutex.
extern CheckedFileSet* gPlanFiles;
extern CheckedFileSet* gUserWaypointFiles;

void initFlightPlanFiles();
void closeFlightPlanFiles();
// Reads the newest good copy of Plan.dat (then the other, then the storage card's pair) into the
// plan store; sets gPlansLoaded in every case. True when a copy was read. Copies of the internal
// pair that exist but do not read are kept aside first ("<name>.bad", or the next free kept name;
// the pilot is told), so the saves that gPlansLoaded allows write a fresh pair and never over
// them. loadUserWaypoints does the same with WP.dat and WP.bak.
bool loadFlightPlans();
// writePlanFile(gPlanFiles) on the caller's thread; a write that fails sets
// lastPlanSaveFailed(), a good one clears it.
void savePlans();
// writePlanFile(gPlanFiles) on a short unnamed thread (on the caller's thread when none can start).
void savePlansInBackground();
// Background saves started and not yet ended (for shut-down and tests).
int runningPlanSaves();
// 1 when the last save of Plan.dat (savePlans) or of WP.dat (saveUserWaypoints) failed; 0 after a
// good one, and again at initFlightPlanFiles. The STATUS window reads them from the frame; the
// saves run on the nav worker, the key panel's thread and short save threads.
int lastPlanSaveFailed();
int lastUserWaypointSaveFailed();
