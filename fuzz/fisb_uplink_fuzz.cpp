// FIS-B uplinks over arbitrary bytes, on the manual clock: the input as one 432-byte uplink payload
// (cut or padded), then as a whole product file for each product decoder (NOTAM, NEXRAD, DLAC
// text). Checked: the segment store's age list holds exactly its segments, newest first in time;
// the NOTAM store's reports keep their overlays ordered by identifier with at most 64 elements; a
// NEXRAD row ring closes.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "traffic_wx/adsb.h"
#include "traffic_wx/bit_reader.h"
#include "traffic_wx/fisb_uplink.h"
#include "traffic_wx/nexrad_store.h"
#include "traffic_wx/notam_store.h"

#include "host/time.h"

#include <mutex>
#include <new>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(0xFFFFFFFFu - 5000u);
    static ADSB adsb;
    std::vector<std::uint8_t> payload(data, data + std::min<std::size_t>(size, kUplinkPayloadBytes));
    payload.resize(kUplinkPayloadBytes, 0);
    adsb.handleUplink(-1, payload.data(), payload.size());
    clock.advance(size * 7919u % 1000000u);
    adsb.handleUplink(-1, payload.data(), payload.size());
    ApduHeader h;
    h.expiry = host::tick() + 1000;
    try {
        decodeNotamProduct(data, size);
    } catch (const bit_stream_eof&) {
    } catch (const std::bad_alloc&) {
    }
    decodeNexradProduct(h, data, size);
    try {
        decodeDlacText(adsb, data, size);
    } catch (const bit_stream_eof&) {
    }

    std::size_t linked = 0;
    for (ApduSegment* s = gApduSegments.head; s; s = s->older) {
        FUZZ_CHECK(++linked <= gApduSegments.segmentCount());
        if (s->older) FUZZ_CHECK(s->older->newer == s);
    }
    FUZZ_CHECK(linked == gApduSegments.segmentCount());
    {
        std::lock_guard lock(gNotamStoreMutex);
        for (const auto& r : gNotamStore.reports) {
            std::uint32_t last = 0;
            bool first = true;
            for (const NotamOverlay* o = r.second->overlays; o; o = o->next) {
                FUZZ_CHECK(first || o->overlayId > last);
                FUZZ_CHECK(o->elementCount <= static_cast<std::uint32_t>(kNotamMaxElements));
                last = o->overlayId;
                first = false;
            }
        }
    }
    {
        std::lock_guard lock(gNexradStore.mutex);
        for (NexradBlock* row = gNexradStore.entry; row; row = row->up) {
            std::size_t n = 0;
            NexradBlock* b = row;
            do {
                FUZZ_CHECK(++n <= 450);
                b = b->next;
            } while (b != row);
        }
    }
    if (gNexradBlockCount.load() > 20000) gNexradStore.clear();
    if (gApduSegments.segmentCount() > 2000) gApduSegments.clear();
    return 0;
}
