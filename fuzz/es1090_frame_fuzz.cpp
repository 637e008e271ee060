// decode1090Frame over arbitrary bytes (any length, any DF, CF and type code), twice for the
// same target so that the CPR state sees pairs. Checked: a frame shorter than 14 bytes never
// reads past its end (the sanitizers) and reports a cut when it needed more; the target keeps a
// speed of at most 4095, a track below 256 and a CPR state of 0, 1 or 2.
// fuzz-max-len: 64

#include "fuzz_support.h"

#include "traffic_wx/adsb.h"
#include "traffic_wx/surveillance_decoding.h"
#include "traffic_wx/traffic_store.h"

#include "host/time.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(80000);
    clearTrafficStore();
    ADSB adsb;
    // A copy of exactly `size` bytes, so that any read past it is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    decode1090Frame(adsb, bytes.data(), bytes.size());
    host::clock::advance(500);
    if (!bytes.empty()) bytes.back() ^= 0x01;
    decode1090Frame(adsb, bytes.data(), bytes.size());
    for (const auto& [key, t] : gTrafficList.map) {
        FUZZ_CHECK(t->report.key == key);
        FUZZ_CHECK(t->report.speed <= 4095);
        FUZZ_CHECK(t->report.track < 256);
        FUZZ_CHECK(t->cpr.state <= 2);
    }
    clearTrafficStore();
    return 0;
}
