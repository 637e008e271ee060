/*
 * Fetches every airport or navaid in a latitude/longitude box from the loaded navigation database
 * into a newly allocated array of referenced records. The caller's array is replaced only once the
 * new one is filled. Two small helpers compare airport records and recognise them. queryInBox
 * wraps the box's longitudes, runs the area query for one record kind, and hands the old array to
 * releaseQueriedRecords.
 */
#include "pfd/area_queries.h"

#include <cmath>
#include <cstring>
#include <new>

#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/geo_angle.h"
#include "navdb/nav_database.h"
#include "navdb/nav_query_result.h"
#include "navdb/navaid_record.h"

namespace {

// Longitudes a box built around a point near the date line can run past ±180: bring them back
// so that the box wraps instead of saturating at the line.
double wrapLongitude(double degrees)
{
    // Non-finite values pass through unchanged. Example: 181 gives fmod(361, 360) = 1, then -179;
    // -190 gives fmod(-10, 360) = -10, raised to 350, then 170.
    if (!std::isfinite(degrees)) return degrees;
    double wrapped = std::fmod(degrees + 180.0, 360.0);
    if (wrapped < 0.0) wrapped += 360.0;
    return wrapped - 180.0;
}

template <class Record>
void queryInBox(std::uint32_t kind, float north, float west, float south, float east, Record**& records, int& count)
{
    NavDatabase* db = gNavDatabase.load(std::memory_order_acquire);
    if (!db) return;
    NavQueryResultPtr result(db->queryArea(geoAngleFromLatitude(north), geoAngleFromLongitude(wrapLongitude(west)),
                                           geoAngleFromLatitude(south), geoAngleFromLongitude(wrapLongitude(east)),
                                           kind));
    // An empty result returns before anything is allocated, so the caller keeps its old records.
    if (!result || result->total() == 0) return;
    Record** fresh = new (std::nothrow) Record*[result->total()];
    if (!fresh) return;
    int kept = 0;
    NavQueryIterator it;
    // The array has total() slots and the count check stops at them; records the database does not
    // return are skipped, so count can end below total().
    for (it.begin(*result); !it.atEnd() && kept < static_cast<int>(result->total()); it.next()) {
        NavRecord* record = db->getRecord(it.cell(), kind, it.index());
        if (record) fresh[kept++] = static_cast<Record*>(record);
    }
    // The old array is released only at this point, after the new one exists.
    releaseQueriedRecords(records, count);
    records = fresh;
    count = kept;
}

}  // namespace

void queryAirportsInBox(float north, float west, float south, float east, AirportRecord**& records, int& count)
{
    // Kind 0 asks for airports; navaids below use kind 1.
    queryInBox<AirportRecord>(0, north, west, south, east, records, count);
}

void queryNavaidsInBox(float north, float west, float south, float east, NavaidRecord**& records, int& count)
{
    queryInBox<NavaidRecord>(1, north, west, south, east, records, count);
}

bool isSameAirport(const AirportRecord& a, const AirportRecord& b)
{
    if (&a == &b) return true;
    const char* ia = a.firstIdent();
    const char* ib = b.firstIdent();
    // A missing identifier compares as empty, so two records that both lack one match on position
    // alone.
    return a.latitude() == b.latitude() && a.longitude() == b.longitude() &&
           std::strcmp(ia ? ia : "", ib ? ib : "") == 0;
}

const AirportRecord* asAirport(const NavRecord* record)
{
    if (!record || record->kind() != static_cast<std::uint32_t>(NavRecordKind::Airport)) return nullptr;
    return static_cast<const AirportRecord*>(record);
}
