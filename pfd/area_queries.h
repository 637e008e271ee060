#pragma once
// Area queries of the flight display and the nearest lists: the airport or navaid records whose
// position lies in a box, fetched whole from the navigation database.

#include "navdb/nav_record.h"

class AirportRecord;
class NavaidRecord;

// Replaces `records`/`count` with the airports in the box (degrees; west may exceed east across
// the date line). Each record kept holds one reference; the old array's records are released and
// the array freed. Nothing changes when no database is loaded, the box holds nothing, or the new
// array cannot be made.
void queryAirportsInBox(float north, float west, float south, float east, AirportRecord**& records, int& count);
// The same for navaids.
void queryNavaidsInBox(float north, float west, float south, float east, NavaidRecord**& records, int& count);

// Two records of one airport: each fetch from the database may give a record of its own, so the
// same position and first identifier count as the same airport.
bool isSameAirport(const AirportRecord& a, const AirportRecord& b);
// The airport a route waypoint resolved to (null when none or not an airport).
const AirportRecord* asAirport(const NavRecord* record);

// Releases every record of an array filled by the queries above, frees it and zeroes the holders.
template <class Record>
void releaseQueriedRecords(Record**& records, int& count)
{
    for (int i = 0; i < count; ++i) {
        if (records[i]) records[i]->release();
    }
    delete[] records;
    records = nullptr;
    count = 0;
}
