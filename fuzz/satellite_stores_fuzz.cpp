// The AIRMET, lightning and radar frame stores over arbitrary bytes. Input: byte 0 picks the store
// (low two bits) and the chunk size (the rest, plus 1); the remainder is fed as one product in
// chunks of that size and committed; a second product of the same bytes from offset 1 follows.
// Checked: the lightning sets and the frames stay in ascending time, at most five frames are held,
// the frame walk ends, and an AIRMET polygon holds the vertices it announced.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "traffic_wx/satellite_stores.h"

#include <algorithm>
#include <mutex>

namespace {

template <class Store>
void product(Store& store, const std::uint8_t* data, std::size_t size, std::size_t chunk)
{
    store.beginUpdate();
    for (std::size_t at = 0; at < size; at += chunk) store.feed(data + at, std::min(chunk, size - at));
    store.commit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const unsigned which = data[0] & 3u;
    const std::size_t chunk = (data[0] >> 2) + 1u;
    ++data;
    --size;
    for (int pass = 0; pass < 2; ++pass) {
        const std::size_t skip = pass == 0 ? 0 : std::min<std::size_t>(1, size);
        if (which == 0) product(gAirmetStore, data + skip, size - skip, chunk);
        else if (which == 1) product(gLightningStore, data + skip, size - skip, chunk);
        else product(gWeatherFrameStore, data + skip, size - skip, chunk);
    }
    {
        std::lock_guard lock(gAirmetStore.mutex);
        for (const AirmetPolygon* p : gAirmetStore.current()) FUZZ_CHECK(p->vertices.size() == p->vertexCount);
    }
    {
        std::lock_guard lock(gLightningStore.mutex);
        for (const StrikeSet* s = gLightningStore.oldest(); s && s->newer; s = s->newer) FUZZ_CHECK(s->time < s->newer->time);
    }
    FUZZ_CHECK(gWeatherFrameStore.frameCount() <= WeatherFrameStore::kMaxFrames);
    std::size_t walked = 0;
    std::uint32_t previous = 0;
    for (RadarFrame* f = gWeatherFrameStore.first(); f; f = gWeatherFrameStore.next(f)) {
        FUZZ_CHECK(walked == 0 || f->time < previous);
        previous = f->time;
        FUZZ_CHECK(++walked <= WeatherFrameStore::kMaxFrames);
    }
    return 0;
}
