/*
 * Keeps the process-wide table that maps each record kind code to its decoder, lets callers swap
 * or look up entries, and resolves a decoded body's reference to a record stored in another cell.
 */
#include "navdb/nav_record_factory.h"

#include "navdb/airport_record.h"
#include "navdb/airspace_record.h"
#include "navdb/feature_record.h"
#include "navdb/fix_record.h"
#include "navdb/kind14_15_records.h"
#include "navdb/nav_database.h"
#include "navdb/navaid_record.h"
#include "navdb/obstacle_record.h"
#include "navdb/place_record.h"

#include <atomic>

namespace {
// The built-in decoders by kind; a kind without one gives no record.
std::atomic<NavRecordDecoder> gDecoders[kNavRecordKindCount] = {
    &decodeAirportRecord,   // 0
    &decodeNavaidRecord,    // 1
    &decodeObstacleRecord,  // 2
    &decodeAirspaceRecord,  // 3
    nullptr,                // 4
    &decodePlaceRecord,     // 5
    nullptr,                // 6
    nullptr,                // 7
    nullptr,                // 8
    &decodeFixRecord,       // 9
    &decodeWaterAreaRecord, // 10
    &decodeWaterLineRecord, // 11
    &decodeRoadRecord,      // 12
    &decodeRailroadRecord,  // 13
    &decodeKind14Record,    // 14
    &decodeKind15Record,    // 15
    &decodeKind16AreaRecord,  // 16
};
}

// The swap is atomic, so a lookup racing with a registration sees either the old or the new
// decoder. Codes 4, 6 to 8 and 17 and up return null and leave the table untouched.
NavRecordDecoder registerNavRecordDecoder(std::uint32_t kind, NavRecordDecoder decoder)
{
    if (!isNavRecordKind(kind)) return nullptr;
    return gDecoders[kind].exchange(decoder, std::memory_order_acq_rel);
}

NavRecordDecoder navRecordDecoder(std::uint32_t kind)
{
    if (!isNavRecordKind(kind)) return nullptr;
    return gDecoders[kind].load(std::memory_order_acquire);
}

NavRecord* NavDecodeContext::resolveReference(std::uint32_t targetCell, std::uint32_t targetIndex) const
{
    // Marks the context as referenced even when there is no database, then asks for the record of
    // the context's own kind.
    referenced = true;
    return database ? database->getRecord(targetCell, kind, targetIndex) : nullptr;
}
