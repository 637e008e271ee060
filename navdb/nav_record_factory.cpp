#include "navdb/nav_record_factory.h"

#include "navdb/airport_record.h"
#include "navdb/airspace_record.h"
#include "navdb/fix_record.h"
#include "navdb/kind14_15_records.h"
#include "navdb/nav_database.h"
#include "navdb/navaid_record.h"

#include <atomic>

namespace {
// The built-in decoders by kind; a kind without one gives no record.
std::atomic<NavRecordDecoder> gDecoders[kNavRecordKindCount] = {
    &decodeAirportRecord, &decodeNavaidRecord, nullptr, &decodeAirspaceRecord, nullptr, nullptr, nullptr, nullptr,
    nullptr,              &decodeFixRecord,    nullptr, nullptr,               nullptr, nullptr, &decodeKind14Record,
    &decodeKind15Record,
    &decodeKind16AreaRecord,
};
}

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
    referenced = true;
    return database ? database->getRecord(targetCell, kind, targetIndex) : nullptr;
}
