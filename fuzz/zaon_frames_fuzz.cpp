// The Zaon detector's frame search and decoding over arbitrary bytes, fed in pieces of a size the
// input's first byte picks. Checked: the search never holds more than one window; every target
// has a range of raw / 10 and a bearing of raw × 10; a target with a report tick has a relative
// altitude of a whole hundred within ±25400 feet, one without it 0; the error count only rises.
// fuzz-max-len: 2048

#include "fuzz_support.h"

#include "traffic_wx/zaon_link.h"

#include "host/time.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(90000);
    static ZaonLink link;
    link.resetSearch();
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    const std::uint32_t errors = gZaonChecksumErrors.load();
    for (std::size_t at = 0; at < size; at += piece) {
        link.receive(data + at, size - at < piece ? size - at : piece, nullptr);
        FUZZ_CHECK(link.heldBytes() <= kZaonFrameBytes);
    }
    FUZZ_CHECK(gZaonChecksumErrors.load() >= errors);
    RelativeTarget t[kZaonTargetSlots];
    copyZaonTargets(t);
    for (const RelativeTarget& e : t) {
        FUZZ_CHECK(e.range.load() == static_cast<float>(e.rawRange.load()) * 0.1f);
        FUZZ_CHECK(e.bearing.load() == static_cast<float>(e.rawBearing.load()) * 10.0f);
        const std::int32_t a = e.relativeAltitude.load();
        FUZZ_CHECK(a % 100 == 0 && std::abs(a) <= 25400);
        if (e.updateTick.load() == 0) FUZZ_CHECK(a == 0);
        FUZZ_CHECK(e.threatLevel.load() <= 2);
    }
    return 0;
}
