// FIS-B and the satellite weather stores: ADSB::handleUplink over the simulated receiver's recorded
// uplinks (text, NOTAM segments and text, NEXRAD) as a multiple of the 115200-baud line rate (the
// uplink arrives as a 438-byte GDL 90 frame, about 440 bytes with flags); the store feeds (AIRMET,
// lightning, a radar frame) as a multiple of the same line rate; and renderNexrad of a storm over
// a 400 x 240 picture as a ratio to a full-screen copy.
#include "base/raster/dib8.h"
#include "bench/support/screen_copy.h"
#include "sim/fisb_sim.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/fisb_uplink.h"
#include "traffic_wx/nexrad_store.h"
#include "traffic_wx/notam_store.h"
#include "traffic_wx/satellite_stores.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace {

// 115200 baud at ten line bits per byte gives 11520 bytes a second.
constexpr double kLineBytesPerSecond = 115200.0 / 10.0;

// Times the whole loop, converts it to seconds per call and reports bytesPerCall over that time
// against the line rate: 440 bytes in 10 microseconds is 44,000,000 bytes a second, about 3819
// times the line rate.
template <class F>
void lineRate(benchmark::State& state, std::size_t bytesPerCall, F call)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) call();
    const auto t1 = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count() / static_cast<double>(state.iterations());
    state.counters["x_line_rate"] = static_cast<double>(bytesPerCall) / seconds / kLineBytesPerSecond;
}

void BM_HandleUplink(benchmark::State& state)
{
    // Static, so one ADSB instance and whatever it accumulates persist across repetitions.
    static ADSB adsb;
    const auto uplinks = sim::FisbScene::uplinks(1765800000u);
    std::size_t i = 0;
    lineRate(state, 440, [&] {
        const auto& u = uplinks[i++ % uplinks.size()];
        adsb.handleUplink(-1, u.data(), u.size());
    });
    // Empties the NOTAM store under its mutex after the run, so that what handleUplink left there
    // does not remain for later benchmarks.
    std::lock_guard lock(gNotamStoreMutex);
    gNotamStore.clear();
}

// Big-endian encoding of the low n bytes of v: be(0x1234, 2) is {0x12, 0x34} and be(100, 4) is {0,
// 0, 0, 100}.
std::vector<std::uint8_t> be(std::uint64_t v, int n)
{
    std::vector<std::uint8_t> out;
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}
void append(std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) { a.insert(a.end(), b.begin(), b.end()); }

void BM_AirmetFeed(benchmark::State& state)
{
    // A 4-byte 100 and a 2-byte 40, followed by 40 groups of a 1, a 20 and twenty pairs of 4-byte
    // values: 6 + 40 x 162 = 6486 bytes per call.
    std::vector<std::uint8_t> p = be(100, 4);
    append(p, be(40, 2));
    for (int k = 0; k < 40; ++k) {
        p.push_back(1);
        p.push_back(20);
        for (int v = 0; v < 20; ++v) {
            append(p, be(static_cast<std::uint32_t>(170000 + v * 100), 4));
            append(p, be(static_cast<std::uint32_t>(-430000 + k * 50), 4));
        }
    }
    AirmetStore store;
    std::uint32_t version = 100;
    lineRate(state, p.size(), [&] {
        store.beginUpdate();
        // Rewrites only the low byte of the leading 4-byte field, so each feed sees a different
        // value there.
        p[3] = static_cast<std::uint8_t>(++version);
        store.feed(p.data(), p.size());
        store.commit();
    });
}

void BM_LightningFeed(benchmark::State& state)
{
    // Two 4-byte fields, then 500 pairs of 4-byte values: 8 + 500 x 8 = 4008 bytes.
    std::vector<std::uint8_t> p = be(1000, 4);
    append(p, be(500, 4));
    for (int k = 0; k < 500; ++k) {
        append(p, be(static_cast<std::uint32_t>(-1000000000 + k), 4));
        append(p, be(static_cast<std::uint32_t>(1000000000 + k), 4));
    }
    LightningStore store;
    std::uint32_t t = 1000;
    lineRate(state, p.size(), [&] {
        store.beginUpdate();
        ++t;
        // The whole of t goes big-endian into the first four bytes, so the leading field differs
        // on every call.
        p[0] = static_cast<std::uint8_t>(t >> 24), p[1] = static_cast<std::uint8_t>(t >> 16);
        p[2] = static_cast<std::uint8_t>(t >> 8), p[3] = static_cast<std::uint8_t>(t);
        store.feed(p.data(), p.size());
        store.commit();
    });
}

void BM_RadarFrameFeed(benchmark::State& state)
{
    std::vector<std::uint8_t> p;
    append(p, be(1000, 4));
    append(p, be(1, 4));
    append(p, be(2, 4));
    append(p, be(1, 2));
    append(p, be(1000, 2));
    append(p, be(1000, 2));
    append(p, be(256, 2));
    append(p, be(256, 2));
    append(p, be(0, 4));
    // 26 header bytes, from nine fields of 4, 4, 4, 2, 2, 2, 2, 2 and 4 bytes, then 256 x 128 =
    // 32768 bytes of 0x35, for 32794 bytes in all.
    p.resize(p.size() + 256 * 128, 0x35);
    WeatherFrameStore store;
    std::uint32_t t = 1000;
    lineRate(state, p.size(), [&] {
        store.beginUpdate();
        ++t;
        // Only the low 16 bits of t are written, into bytes 2 and 3 of the leading field.
        p[2] = static_cast<std::uint8_t>(t >> 8), p[3] = static_cast<std::uint8_t>(t);
        store.feed(p.data(), p.size());
        store.commit();
    });
}

void BM_RenderNexrad(benchmark::State& state)
{
    gNexradStore.clear();
    ApduHeader h;
    h.expiry = 1000000;
    const std::uint32_t base = sim::nexradBlockAt(47.0, -123.0);
    // Decodes 30 rows of 6 blocks, stepping 450 block numbers per row from the block at 47.0,
    // -123.0; each block's first run-length value cycles from 1 to 7 with r + c.
    for (std::uint32_t r = 0; r < 30; ++r)
        for (std::uint32_t c = 0; c < 6; ++c) {
            const auto b = sim::nexradRunLength(base + r * 450 + c, false, {{static_cast<int>((r + c) % 7) + 1, 128}});
            decodeNexradProduct(h, b.data(), b.size());
        }
    // Aggregate initialisation leaves entries 8 to 15 at zero.
    const std::uint8_t colours[16] = {0, 1, 2, 3, 4, 5, 6, 7};
    Dib8 dib(400, 240);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        renderNexradAtScale(dib, 48.0, -120.6, colours, 240.0 / 2.0);
        benchmark::DoNotOptimize(dib.bits());
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());
    // The copy is measured after the timed loop, so it is not part of the render timing.
    state.counters["x_screen_copy"] = ns / bench::fullScreenCopyNs();
    gNexradStore.clear();
}

}  // namespace

BENCHMARK(BM_HandleUplink);
BENCHMARK(BM_AirmetFeed);
BENCHMARK(BM_LightningFeed);
BENCHMARK(BM_RadarFrameFeed);
BENCHMARK(BM_RenderNexrad);
