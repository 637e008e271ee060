/*
 * Looks records up by identifier through the database's identifier index, walking its matches for
 * one identifier in turn until find reports none. The nearest search ranks candidates by
 * great-circle distance from their point-table positions. It decodes a record only when the record
 * beats the best so far, and releases the one it replaces. The visitor walk decodes each match and
 * releases it after the visit.
 */
#include "navdb/ident_lookup.h"

#include "base/geo/geodesy.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"

#include <cstdint>

namespace {

NavDatabase* publishedDatabase() { return gNavDatabase.load(std::memory_order_acquire); }

NavRecord* findNearest(NavDatabase* database, const char* ident, float latitude, float longitude, float maxDistanceNm,
                       bool airportsOnly)
{
    if (!database || !ident) return nullptr;
    const NavIdentIndex* index = database->identIndex();
    if (!index) return nullptr;
    NavRecord* best = nullptr;
    double bestDistance = 0;
    for (std::uint32_t n = 0;; ++n) {
        const NavIdentMatch m = index->find(ident, n);
        if (!m.found()) break;
        if (airportsOnly && m.kind != static_cast<std::uint8_t>(NavRecordKind::Airport)) continue;
        GeoAngle32 lat = 0, lon = 0;
        // Candidates without a point position, such as boxed records, are skipped.
        if (!database->getRecordPosition(m.cell, m.kind, m.index, lat, lon)) continue;
        const double distance = computeGreatCircle(latitude, longitude, static_cast<float>(geoAngleToLatitude(lat)),
                                                   static_cast<float>(geoAngleToLongitude(lon)), nullptr);
        // A limit of 0 or below never excludes a candidate.
        if (maxDistanceNm > 0 && distance > maxDistanceNm) continue;
        // The negated test keeps the earlier record on a tie: when two candidates are both 12.5 nm
        // away, the first stays best.
        if (best && !(distance < bestDistance)) continue;
        NavRecord* record = database->getRecord(m.cell, m.kind, m.index);
        // A candidate that fails to decode is passed over, and the search goes on.
        if (!record) continue;
        // Only the best record keeps a reference, and the record it displaces gives its reference
        // back.
        if (best) best->release();
        best = record;
        bestDistance = distance;
    }
    return best;
}

}  // namespace

bool findNearestRecordByIdent(NavDatabase* database, NavRecord*& out, const char* ident, float latitude,
                              float longitude, float maxDistanceNm)
{
    out = findNearest(database, ident, latitude, longitude, maxDistanceNm, false);
    return out != nullptr;
}

bool findNearestRecordByIdent(NavRecord*& out, const char* ident, float latitude, float longitude, float maxDistanceNm)
{
    return findNearestRecordByIdent(publishedDatabase(), out, ident, latitude, longitude, maxDistanceNm);
}

bool findNearestAirportByIdent(NavDatabase* database, NavRecord*& out, const char* ident, float latitude,
                               float longitude)
{
    out = findNearest(database, ident, latitude, longitude, 0, true);
    return out != nullptr;
}

bool findNearestAirportByIdent(NavRecord*& out, const char* ident, float latitude, float longitude)
{
    return findNearestAirportByIdent(publishedDatabase(), out, ident, latitude, longitude);
}

void visitRecordsByIdent(NavDatabase* database, const char* ident, float latitude, float longitude,
                         NavIdentVisitor& visitor)
{
    if (!database || !ident) return;
    const NavIdentIndex* index = database->identIndex();
    if (!index) return;
    for (std::uint32_t n = 0;; ++n) {
        const NavIdentMatch m = index->find(ident, n);
        if (!m.found()) break;
        NavRecord* record = database->getRecord(m.cell, m.kind, m.index);
        // Matches that do not decode are not visited.
        if (!record) continue;
        // This distance comes from the decoded record's own float position, not from the point
        // table.
        const double distance =
            computeGreatCircle(latitude, longitude, record->latitude(), record->longitude(), nullptr);
        visitor.visit(record, static_cast<float>(distance));
        record->release();
    }
}

void visitRecordsByIdent(const char* ident, float latitude, float longitude, NavIdentVisitor& visitor)
{
    visitRecordsByIdent(publishedDatabase(), ident, latitude, longitude, visitor);
}
