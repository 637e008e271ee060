#pragma once
// User waypoints: named points of the pilot's own, with a fixed position or one relative to a
// reference (a database record or another user waypoint) by range and bearing. One table in
// memory, guarded by its mutex; stored in WP.dat (plan/user_waypoint_file.h).
//
// The table mutex guards the table, every record and the list view's cursor words. Whoever holds
// it may take gPlanFileMutex only if it took that one first: the file operations take
// gPlanFileMutex, then the table mutex, never the other way round.

#include "host/mutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class PlanWaypoint;

struct UserWaypoint {
    char ident[8] = {};           // 1 to 5 characters, unique in the table, compared byte-wise
    float latitude = 0.0f;        // degrees, north positive
    float longitude = 0.0f;       // degrees, east positive
    std::int32_t elevation = 0;   // feet
    std::int32_t hasReference = 0;
    std::int32_t magneticBearing = 0;  // with a reference: the bearing is magnetic
    char referenceIdent[8] = {};  // up to 5 characters; empty without a reference
    std::int32_t range = 0;       // tenths of the distance unit in force, 0 to 99999
    std::int32_t bearing = 0;     // tenths of a degree, 0 to 9999

    // Caller holds the table mutex. Recomputes the position of a waypoint with a reference from
    // the reference's position: the database record of that identifier nearest to the present
    // position, else the user waypoint of that identifier (resolved first, depth + 1, while depth
    // is below the table's count). Nothing found: the stored position stays.
    static void resolvePosition(UserWaypoint& waypoint, unsigned depth);

    // Same identifier and the same contents (the reference fields only count with a reference).
    bool sameContents(const UserWaypoint& other) const;
};

struct UserWaypointTable {
    // In identifier order right after sortUserWaypoints; inserts append new identifiers.
    std::vector<std::unique_ptr<UserWaypoint>> entries;
    host::Mutex mutex;

    int count() const { return static_cast<int>(entries.size()); }
    // Entries allocated: grows 8 at a time.
    int capacity() const { return static_cast<int>(entries.capacity()); }
};
extern UserWaypointTable gUserWaypoints;

// The USER WAYPOINTS list's highlighted entry and first row shown (under the table mutex).
extern std::atomic<int> gUserWaypointCursor;
extern std::atomic<int> gUserWaypointFirstRow;

// insertUserWaypoint's and addUserWaypoint's results.
enum UserWaypointInsert : int {
    kUserWaypointDropped = -1,  // the table could not grow: the record was dropped, nothing changed
    kUserWaypointUnchanged = 0, // the identifier was there with identical contents (the new record took its place)
    kUserWaypointStored = 1,    // a new identifier, or new contents for an old one
};

// Caller holds the table mutex. Stores the record (the table takes it over): in the slot of the
// record with the same identifier, else appended.
int insertUserWaypoint(std::unique_ptr<UserWaypoint> record);
// insertUserWaypoint under the table mutex (the editor's SAVE, a waypoint from another display).
int addUserWaypoint(std::unique_ptr<UserWaypoint> record);
// Caller holds the table mutex. The record of exactly that identifier, or null.
UserWaypoint* findUserWaypoint(const char* ident);
// Removes that identifier (the list cursor kept within the table) and, when one was removed,
// writes WP.dat after releasing the table mutex.
void deleteUserWaypoint(const char* ident);
// Caller holds the table mutex. Sorts the table by identifier, byte by byte as unsigned characters.
void sortUserWaypoints();
// A plan waypoint without a database record takes the current position of the user waypoint of
// the same identifier when that one has a reference.
void applyUserWaypointPosition(PlanWaypoint& waypoint);
// The same; a null waypoint is none.
inline void applyUserWaypointPosition(PlanWaypoint* waypoint)
{
    if (waypoint) applyUserWaypointPosition(*waypoint);
}

// Frees every record (under the table mutex).
void clearUserWaypoints();
