#include "traffic_wx/winds_aloft_store.h"

WindsAloftStore gWindsAloftStore;

double WindsAloftRecord::longitudeDegrees(std::int32_t t)
{
    const double d = t / 1000.0;
    return d >= 180.0 ? d - 360.0 : d;
}
WindsAloftStore::WindsAloftStore() = default;
WindsAloftStore::~WindsAloftStore() = default;
void WindsAloftStore::beginUpdate() {}
void WindsAloftStore::feed(const std::uint8_t*, std::size_t) {}
void WindsAloftStore::commit() {}
void WindsAloftStore::clear() {}
std::size_t WindsAloftStore::selectMissing(const WindsInventoryEntry*, std::size_t, std::uint8_t** out) const
{
    *out = nullptr;
    return 0;
}
WindsAloftRecord* WindsAloftStore::findLevel(std::uint8_t) { return nullptr; }
void WindsAloftStore::release(WindsAloftRecord*) {}
std::size_t WindsAloftStore::levels(std::uint8_t*, std::size_t) const { return 0; }
