// The satellite weather receiver's receive machine with the winds aloft and TFR decoders behind it.
// Input: a chunk size byte (1 to 128 after reduction), then the byte stream, fed to the machine in
// reads of that size; then the same stream handed straight to the winds and to the TFR decoder as
// one payload each (begin, feed in pieces, commit), so that the decoders see bytes a CRC would
// otherwise stop. Checked: the machine's state stays in its eight states; the winds levels are
// ascending and unique with the count matching; the installed TFRs ascend by ID, every text is
// terminated within 255 bytes, point counts stay within 255 and kinds within 0..2.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "traffic_wx/tfr_store.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/winds_aloft_store.h"

#include <cstring>

namespace {

void checkWeatherStores()
{
    std::uint8_t levels[256];
    const std::size_t n = gWindsAloftStore.levels(levels, 256);
    FUZZ_CHECK(n == gWindsAloftStore.count());
    for (std::size_t i = 1; i < n; ++i) FUZZ_CHECK(levels[i - 1] < levels[i]);
    std::lock_guard lock(gTfrStore.mutex);
    for (std::uint32_t i = 0; i < gTfrStore.count(); ++i) {
        const TfrRecord* r = gTfrStore.records()[i];
        if (i > 0) FUZZ_CHECK(gTfrStore.records()[i - 1]->id <= r->id);
        for (const char* t : r->texts)
            if (t) FUZZ_CHECK(strnlen(t, 256) <= 255);
        FUZZ_CHECK(r->pointCount <= 255);
        for (std::uint32_t k = 0; k < r->pointCount; ++k) FUZZ_CHECK(r->points[k].kind() <= 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const std::size_t chunk = 1 + in.byte() % 128;
    const std::span<const std::uint8_t> stream = in.rest();
    {
        Weather weather;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            weather.receive(stream.data() + at, std::min(chunk, stream.size() - at));
            FUZZ_CHECK(weather.receiveState() <= Weather::kRxCrcEscaped);
        }
    }
    checkWeatherStores();
    for (int store = 0; store < 2; ++store) {
        if (store == 0) gWindsAloftStore.beginUpdate();
        else gTfrStore.beginUpdate();
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            const std::size_t n = std::min(chunk, stream.size() - at);
            if (store == 0) gWindsAloftStore.feed(stream.data() + at, n);
            else gTfrStore.feed(stream.data() + at, n);
        }
        if (store == 0) gWindsAloftStore.commit();
        else gTfrStore.commit();
    }
    checkWeatherStores();
    gWindsAloftStore.clear();
    gTfrStore.clear();
    return 0;
}
