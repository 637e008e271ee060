#include "navdb/nav_record_factory.h"

#include "navdb/nav_database.h"

#include <array>
#include <atomic>

namespace {
std::array<std::atomic<NavRecordDecoder>, kNavRecordKindCount> gDecoders{};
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
