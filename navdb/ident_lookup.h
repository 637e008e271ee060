#pragma once
// Records by identifier: the nearest one to a position, or all of them with their distances.
//
// Candidates come from the identifier index and their positions from the point tables, so only
// a candidate nearer than the best so far is decoded. Without a database or an identifier index
// nothing is found. The forms without a database use gNavDatabase; the nav worker, which loads
// user airports before it publishes the database, passes the database it is loading.

class NavDatabase;
class NavRecord;

// Receives every record with the identifier (the record is released after the call: a visitor
// that keeps it adds a reference).
class NavIdentVisitor {
public:
    virtual void visit(NavRecord* record, float distanceNm) = 0;

protected:
    ~NavIdentVisitor() = default;
};

// The nearest record of any kind with the identifier, with one reference for the caller, or
// null. maxDistanceNm > 0 excludes records farther away; 0 or less means no limit. Equal
// distances keep the record found first.
bool findNearestRecordByIdent(NavDatabase* database, NavRecord*& out, const char* ident, float latitude,
                              float longitude, float maxDistanceNm);
bool findNearestRecordByIdent(NavRecord*& out, const char* ident, float latitude, float longitude,
                              float maxDistanceNm);
// The same for airports (kind 0), without a limit.
bool findNearestAirportByIdent(NavDatabase* database, NavRecord*& out, const char* ident, float latitude,
                               float longitude);
bool findNearestAirportByIdent(NavRecord*& out, const char* ident, float latitude, float longitude);
// Every record with the identifier, in the index's order, with its distance in nm.
void visitRecordsByIdent(NavDatabase* database, const char* ident, float latitude, float longitude,
                         NavIdentVisitor& visitor);
void visitRecordsByIdent(const char* ident, float latitude, float longitude, NavIdentVisitor& visitor);
