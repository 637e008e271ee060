// The satellite METAR and TAF product decoders over arbitrary bytes, cut into chunks whose sizes
// come from the first byte. Checked: feeding in chunks gives the same arriving count as feeding
// whole; a commit makes a set whose lookups find what they search; every stored visibility has a
// usable denominator.
// fuzz-max-len: 8192

#include "fuzz_support.h"

#include "traffic_wx/metar_store.h"

namespace {

template <class Store>
std::size_t feedChunks(Store& store, const std::uint8_t* data, std::size_t size, std::size_t chunk)
{
    store.beginUpdate();
    for (std::size_t at = 0; at < size; at += chunk) store.feed(data + at, std::min(chunk, size - at));
    return store.arrivingCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 17;
    ++data;
    --size;
    {
        MetarStore whole, cut;
        const std::size_t n = feedChunks(whole, data, size, size ? size : 1);
        FUZZ_CHECK(feedChunks(cut, data, size, chunk) == n);
        cut.commit();
        FUZZ_CHECK(cut.count() == n);
        MetarReport* r = cut.find("KSEA");
        if (r) {
            FUZZ_CHECK(r->station == "KSEA");
            FUZZ_CHECK(r->visibilityKind == 0 || r->visibilityDenominator != 0);
            cut.release(r);
        }
    }
    {
        TafStore whole, cut;
        const std::size_t n = feedChunks(whole, data, size, size ? size : 1);
        FUZZ_CHECK(feedChunks(cut, data, size, chunk) == n);
        cut.commit();
        FUZZ_CHECK(cut.count() == n);
        TafReport* r = cut.find("KSEA");
        if (r) {
            FUZZ_CHECK(!r->groups.empty());
            cut.release(r);
        }
    }
    return 0;
}
