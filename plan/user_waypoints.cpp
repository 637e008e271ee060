/*
 * Keeps the user waypoint table: a vector of owned records, searched linearly by identifier, whose
 * capacity grows eight entries at a time through growTable. An insert replaces the record with the
 * same identifier or appends a new one. A delete erases the record, pulls the list cursor and
 * first row back inside the table, then writes WP.dat. addUserWaypoint, deleteUserWaypoint,
 * clearUserWaypoints and applyUserWaypointPosition take gUserWaypoints.mutex; the other functions
 * expect the caller to hold it. resolvePosition recomputes a relative waypoint from its reference
 * and writes the result back into the record.
 */
#include "plan/user_waypoints.h"

#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "base/test_hooks.h"
#include "host/memory_order.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/ident_lookup.h"
#include "navdb/navaid_record.h"
#include "plan/plan_waypoint.h"
#include "plan/user_waypoint_file.h"
#include "settings/units.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

UserWaypointTable gUserWaypoints;
std::atomic<int> gUserWaypointCursor{0};
std::atomic<int> gUserWaypointFirstRow{0};

namespace {

// Compares identifiers byte for byte over the whole table and returns -1 when the identifier is
// absent. It takes no lock, because its callers run under the table mutex.
int indexOf(const char* ident)
{
    const int count = gUserWaypoints.count();
    for (int i = 0; i < count; ++i)
        if (std::strcmp(gUserWaypoints.entries[static_cast<std::size_t>(i)]->ident, ident) == 0) return i;
    return -1;
}

// Grows the table by 8 entries; false when it cannot.
bool growTable()
{
    if (!tableGrowthAllowed("gUserWaypoints")) return false;
    try {
        // Capacity changes only here, so the push_back in insertUserWaypoint never has to
        // allocate. A failed reserve leaves the table as it was and yields false.
        gUserWaypoints.entries.reserve(gUserWaypoints.entries.capacity() + 8);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

}  // namespace

bool UserWaypoint::sameContents(const UserWaypoint& other) const
{
    // The identifiers are not compared, because insertUserWaypoint calls this only on the record
    // found under the new one's identifier. Bearing type, range, bearing and reference identifier
    // count only when hasReference is set.
    if (latitude != other.latitude || longitude != other.longitude || elevation != other.elevation ||
        hasReference != other.hasReference)
        return false;
    if (!hasReference) return true;
    return magneticBearing == other.magneticBearing && range == other.range && bearing == other.bearing &&
           std::strcmp(referenceIdent, other.referenceIdent) == 0;
}

int insertUserWaypoint(std::unique_ptr<UserWaypoint> record)
{
    if (!record) return kUserWaypointDropped;
    const int i = indexOf(record->ident);
    if (i >= 0) {
        std::unique_ptr<UserWaypoint>& slot = gUserWaypoints.entries[static_cast<std::size_t>(i)];
        const bool identical = slot->sameContents(*record);
        // This assignment frees the old record, so any pointer to it from findUserWaypoint is
        // invalid afterwards; the comparison is made just before it.
        slot = std::move(record);
        return identical ? kUserWaypointUnchanged : kUserWaypointStored;
    }
    if (gUserWaypoints.entries.size() == gUserWaypoints.entries.capacity() && !growTable())
        return kUserWaypointDropped;  // the record is freed here
    gUserWaypoints.entries.push_back(std::move(record));
    return kUserWaypointStored;
}

int addUserWaypoint(std::unique_ptr<UserWaypoint> record)
{
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    return insertUserWaypoint(std::move(record));
}

UserWaypoint* findUserWaypoint(const char* ident)
{
    if (!ident) return nullptr;
    const int i = indexOf(ident);
    return i < 0 ? nullptr : gUserWaypoints.entries[static_cast<std::size_t>(i)].get();
}

void deleteUserWaypoint(const char* ident)
{
    bool removed = false;
    {
        std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
        // A null identifier removes nothing and writes no file.
        const int i = ident ? indexOf(ident) : -1;
        if (i >= 0) {
            gUserWaypoints.entries.erase(gUserWaypoints.entries.begin() + i);
            removed = true;
            const int count = gUserWaypoints.count();
            int cursor = gUserWaypointCursor.load(kRelaxed);
            int firstRow = gUserWaypointFirstRow.load(kRelaxed);
            // Keeps the cursor on an existing row. With count 2 after the erase, cursor 2 and
            // first row 2 become 1 and 1; an emptied table leaves both at 0.
            while (cursor > 0 && cursor >= count) {
                --cursor;
                if (cursor < firstRow) firstRow = cursor;
            }
            if (cursor < 0) cursor = 0;
            if (firstRow > cursor) firstRow = cursor;
            gUserWaypointCursor.store(cursor, kRelaxed);
            gUserWaypointFirstRow.store(firstRow, kRelaxed);
        }
    }
    // The file is written after the lock is released, because the file writer takes gPlanFileMutex
    // before the table mutex.
    if (removed) saveUserWaypoints();
}

void sortUserWaypoints()
{
    std::stable_sort(gUserWaypoints.entries.begin(), gUserWaypoints.entries.end(),
                     [](const std::unique_ptr<UserWaypoint>& a, const std::unique_ptr<UserWaypoint>& b) {
                         return std::strcmp(a->ident, b->ident) < 0;  // strcmp compares as unsigned char
                     });
}

void clearUserWaypoints()
{
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    gUserWaypoints.entries.clear();
}

void UserWaypoint::resolvePosition(UserWaypoint& wp, unsigned depth)
{
    // A first character of NUL or blank means there is no reference, and the stored position
    // stays.
    if (wp.referenceIdent[0] == '\0' || wp.referenceIdent[0] == ' ') return;

    float refLat = 0.0f, refLon = 0.0f, variation = 0.0f;
    bool found = false;
    if (gNavDatabase.load(std::memory_order_acquire) != nullptr) {
        NavRecord* record = nullptr;
        // Uses the record of that identifier nearest the present position. It is released once its
        // position and variation have been read.
        if (findNearestRecordByIdent(record, wp.referenceIdent, gOwnLat.load(kRelaxed), gOwnLon.load(kRelaxed), 0.0f) &&
            record) {
            refLat = record->latitude();
            refLon = record->longitude();
            switch (static_cast<NavRecordKind>(record->kind())) {
            case NavRecordKind::Airport: variation = -static_cast<AirportRecord*>(record)->magneticVariation(); break;
            case NavRecordKind::Navaid: variation = -static_cast<NavaidRecord*>(record)->value(); break;
            default: variation = gMagneticVariationDeg.load(kRelaxed); break;
            }
            record->release();
            found = true;
        }
    }
    if (!found) {
        UserWaypoint* reference = findUserWaypoint(wp.referenceIdent);
        if (!reference) return;
        // A user-waypoint reference is resolved first, which updates its stored position. Limiting
        // depth to the table's count ends a loop of references (A from B, B from A) instead of
        // recursing without end.
        if (reference->hasReference && depth < static_cast<unsigned>(gUserWaypoints.count()))
            resolvePosition(*reference, depth + 1);
        refLat = reference->latitude;
        refLon = reference->longitude;
        variation = gMagneticVariationDeg.load(kRelaxed);
    }

    // Example: bearing 1234 is 123.4 degrees; as a magnetic bearing with variation 5 it becomes
    // 118.4.
    float b = static_cast<float>(wp.bearing) * 0.1f;
    if (wp.magneticBearing) b = std::fmod(b + 360.0f - variation, 360.0f);
    // Turns a compass bearing into an angle counter-clockwise from east, in radians: bearing 0
    // gives 90 degrees and bearing 90 gives 0.
    const double angle = std::fmod(450.0 - b, 360.0) * 0.017453292;
    const double distance = convertDistanceFromUser(static_cast<float>(wp.range) * 0.1f);
    computeDestination(distance, angle, &refLat, &refLon);
    wp.latitude = refLat;
    wp.longitude = refLon;
}

void applyUserWaypointPosition(PlanWaypoint& pw)
{
    // A plan waypoint with a database record keeps its own position.
    if (pw.navRecord) return;
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    UserWaypoint* user = findUserWaypoint(pw.ident);
    if (!user || !user->hasReference) return;
    UserWaypoint::resolvePosition(*user, 0);
    pw.lat = user->latitude;
    pw.lon = user->longitude;
}
