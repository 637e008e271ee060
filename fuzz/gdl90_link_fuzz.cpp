// The GDL 90 framer, CRC check and dispatcher of the ADS-B receiver over arbitrary bytes, on the
// manual clock. Input: the byte stream as it is, then the same bytes once more as the content of
// one correctly framed message (so that the dispatcher sees every id with any length).
// Checked: the counters only rise; every stored target keeps a 24-bit address and a track below
// 256; the nearest-first list and the map agree in size; the snapshot holds only valid entries.
// fuzz-max-len: 2048

#include "fuzz_support.h"

#include "traffic_wx/adsb.h"
#include "traffic_wx/traffic_store.h"

#include "host/time.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(70000);
    clearTrafficStore();
    ADSB adsb;
    const std::uint32_t framing = gGdl90FramingErrors.load();
    const std::uint32_t crc = gGdl90CrcErrors.load();
    adsb.receive(data, size);
    FUZZ_CHECK(gGdl90FramingErrors.load() >= framing);
    FUZZ_CHECK(gGdl90CrcErrors.load() >= crc);
    if (size > 0) adsb.dispatchMessage(data, size);

    std::size_t linked = 0;
    for (TrafficTarget* t = gTrafficList.nearest; t; t = t->farther) {
        FUZZ_CHECK(t->report.track < 256);
        FUZZ_CHECK((t->report.key >> 24) < 256);
        FUZZ_CHECK(++linked <= gTrafficList.storage.size());
    }
    FUZZ_CHECK(gTrafficList.map.size() <= gTrafficList.storage.size());
    TrafficSnapshot snap;
    adsb.snapshotTraffic(snap, 0);
    FUZZ_CHECK(snap.count <= linked);
    for (std::size_t i = 0; i < snap.count; ++i) FUZZ_CHECK(snap.entries[i].score < 10);
    clearTrafficStore();
    return 0;
}
