// The GTX 330 reader's DLE framing and message 140 over arbitrary bytes. Checked: the target
// count stays at most 30; every entry filled by the last good message has a distance of raw / 8
// and an altitude flag that matches its relative altitude; the bad-checksum count only rises.
// fuzz-max-len: 1024

#include "fuzz_support.h"

#include "traffic_wx/gtx330_link.h"

#include "host/time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(90000);
    static Gtx330Link link;
    link.resetParser();
    const std::uint32_t bad = gGtx330BadChecksums.load();
    link.receive(data, size, nullptr);
    FUZZ_CHECK(gGtx330BadChecksums.load() >= bad);
    FUZZ_CHECK(gGtx330TargetCount.load() <= 30);
    Gtx330TargetValues v[kGtx330TargetSlots];
    copyGtx330Targets(v);
    for (int i = 0; i < kGtx330TargetSlots; ++i) {
        if (v[i].receivedTick == 0) continue;
        FUZZ_CHECK(i < gGtx330TargetCount.load());
        FUZZ_CHECK(v[i].distance == static_cast<float>(v[i].rawDistance) * 0.125f);
        FUZZ_CHECK(v[i].altitudeValid == (v[i].relativeAltitude != -32768 * 100 ? 1u : 0u));
    }
    return 0;
}
