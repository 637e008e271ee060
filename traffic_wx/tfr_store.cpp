#include "traffic_wx/tfr_store.h"

TfrStore gTfrStore;

void TfrPoint::position(float& lat, float& lon) const
{
    lat = lon = 0.0f;
}
TfrRecord::~TfrRecord() = default;
TfrStore::~TfrStore() = default;
void TfrStore::beginUpdate() {}
void TfrStore::feed(const std::uint8_t*, std::size_t) {}
void TfrStore::commit() {}
void TfrStore::clear() {}
const TfrRecord* TfrStore::find(std::uint32_t) const { return nullptr; }
