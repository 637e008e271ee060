// The weather overlays on the 400 x 240 map, each as a multiple of one full-screen copy
// ("copies"): the radar render pass with five new frames and the datalink picture, and with
// nothing new (it should draw nothing); Weather::drawRadarOnMap on a rotated map;
// Weather::drawTfrs composing ten groups; Weather::drawWinds over the whole view; and one whole
// map frame with every overlay on (within 100 copies). The products come from the simulated
// satellite weather receiver's own encoders.
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "base/raster/palette_table.h"
#include "bench/support/screen_copy.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "map/map_page.h"
#include "map/map_render_pass.h"
#include "map/map_view.h"
#include "settings/map_state_values.h"
#include "sim/sat_weather_sim.h"
#include "sim/sim_link.h"
#include "traffic_wx/satellite_stores.h"
#include "traffic_wx/tfr_store.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/winds_aloft_store.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace weather_overlays_bench {

// The own position: where the simulated receiver's storm cell lies (its TFRs and winds are around it).
float kWxBenchLat = 0.0f, kWxBenchLon = 0.0f;

// A link that reads nothing and reports itself stopped, so the simulator serves only as a source
// of encoded products.
class WxBenchNoLink final : public sim::SimLink {
public:
    std::size_t read(std::span<std::uint8_t>, std::uint32_t) override { return 0; }
    void write(std::span<const std::uint8_t>) override {}
    bool stopped() const override { return true; }
};

// The shared scene every benchmark draws into: the 400 x 240 drawing context, the weather overlays
// and the simulated receiver whose products fill the stores.
struct WxBenchScene {
    std::unique_ptr<host::DrawContext> dc;
    std::unique_ptr<Weather> weather;
    std::unique_ptr<sim::SatWeatherSim> receiver;
    // Advanced by one per added radar frame, so each committed frame carries a later time than the
    // one before.
    std::uint32_t nextTime = 1765800000;
};

WxBenchScene& scene()
{
    // Built once on the first call; every later call and every benchmark reuses the same context,
    // weather object and filled stores.
    static WxBenchScene s;
    if (s.dc) return s;
    sim::SatWeatherSimConfig config;
    config.periodMs = 0;
    config.tfrCount = 10;
    config.windColumns = 30;
    config.windRows = 24;
    s.receiver = std::make_unique<sim::SatWeatherSim>(std::make_unique<WxBenchNoLink>(), config);
    // The own position is taken from the storm centre before the map is set up, so the TFRs, winds
    // and radar around the cell lie around the map centre.
    kWxBenchLat = static_cast<float>(s.receiver->stormCentre().first);
    kWxBenchLon = static_cast<float>(s.receiver->stormCentre().second);
    loadSystemPalette();
    s.dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
    createGdiResources(*s.dc);
    setCurrentPage(PageId::Map);
    initMapView(*s.dc, 0, 0, 399, 239);
    gOwnLat = kWxBenchLat;
    gOwnLon = kWxBenchLon;
    // The radian and cosine forms are derived from the same degrees so all own-position globals
    // agree; updateMapCentre runs only after them and after the validity flags are set.
    gOwnLatRad = kWxBenchLat * static_cast<float>(M_PI / 180);
    gOwnLonRad = kWxBenchLon * static_cast<float>(M_PI / 180);
    gCosOwnLat = std::cos(kWxBenchLat * static_cast<float>(M_PI / 180));
    gPositionValid.store(1);
    gHeadingValid.store(1);
    updateMapCentre();
    s.weather = std::make_unique<Weather>();
    s.weather->initDrawing(*s.dc, 400, 240);
    // gWeather points at the scene's Weather, which lives as long as the static scene.
    gWeather = s.weather.get();
    const std::vector<sim::SatTfr> tfrs = s.receiver->tfrSet();
    // Each TFR record goes in its own beginUpdate, feed and commit, with the set's size and the
    // record's index in its payload.
    for (std::size_t i = 0; i < tfrs.size(); ++i) {
        const auto p = sim::SatWeatherSim::tfrPayload(config.productTime, static_cast<std::uint16_t>(tfrs.size()),
                                                      static_cast<std::uint16_t>(i), tfrs[i]);
        gTfrStore.beginUpdate();
        gTfrStore.feed(p.data(), p.size());
        gTfrStore.commit();
    }
    for (const sim::SatWindsRecord& r : s.receiver->windRecords()) {
        const auto p = sim::SatWeatherSim::windsPayload(r);
        gWindsAloftStore.beginUpdate();
        gWindsAloftStore.feed(p.data(), p.size());
        gWindsAloftStore.commit();
    }
    // Only the newest strike set is fed.
    const auto strikes = sim::SatWeatherSim::strikePayload(s.receiver->strikeSets().back());
    gLightningStore.beginUpdate();
    gLightningStore.feed(strikes.data(), strikes.size());
    gLightningStore.commit();
    const auto airmets = sim::SatWeatherSim::airmetPayload(s.receiver->airmetVersion(), s.receiver->airmets());
    gAirmetStore.beginUpdate();
    gAirmetStore.feed(airmets.data(), airmets.size());
    gAirmetStore.commit();
    return s;
}

// One new radar frame of the storm cell, committed.
void addFrame(WxBenchScene& s)
{
    // Copies the newest simulated frame, so the picture stays the storm cell; only its time and
    // position change.
    sim::SatWeatherSim::RadarFrameData f = s.receiver->radarFrames().back();
    f.time = s.nextTime++;
    // Placed 0.05 degrees of latitude and longitude away from the own position.
    f.latitudeDeg = kWxBenchLat + 0.05;
    f.longitudeDeg = kWxBenchLon + 0.05;
    const auto p = sim::SatWeatherSim::radarPayload(f);
    gWeatherFrameStore.beginUpdate();
    gWeatherFrameStore.feed(p.data(), p.size());
    gWeatherFrameStore.commit();
}

// Runs step per iteration; prepare (untimed) before each.
template <class Prepare, class Step>
void againstCopy(benchmark::State& state, Prepare prepare, Step step)
{
    WxBenchScene& s = scene();
    // One untimed prepare and step before the loop take any first-use costs out of the timed
    // passes.
    prepare(s);
    step(s);
    const double copy = bench::fullScreenCopyNs();
    double ns = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(s);
        state.ResumeTiming();
        // The step alone is clocked here, so only its time, not the paused prepare, enters ns.
        const auto start = std::chrono::steady_clock::now();
        step(s);
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        benchmark::ClobberMemory();
    }
    // Mean time per step over one full-screen copy: a 2 ms step against a 0.5 ms copy reports 4
    // copies.
    state.counters["copies"] = ns / static_cast<double>(state.iterations()) / copy;
}

void BM_RadarPassFiveNewFrames(benchmark::State& state)
{
    againstCopy(
        state,
        [](WxBenchScene& s) {
            // Five frames are committed untimed before each pass, so every timed render has five
            // new frames.
            for (int i = 0; i < 5; ++i) addFrame(s);
        },
        [](WxBenchScene& s) { s.weather->renderRadarPictures(kWxBenchLat, kWxBenchLon, 4.0); });
}
BENCHMARK(BM_RadarPassFiveNewFrames);

void BM_RadarPassNothingNew(benchmark::State& state)
{
    // No prepare: nothing is added between passes, so each pass after the warm-up has no new
    // frame.
    againstCopy(
        state, [](WxBenchScene&) {},
        [](WxBenchScene& s) { s.weather->renderRadarPictures(kWxBenchLat, kWxBenchLon, 4.0); });
}
BENCHMARK(BM_RadarPassNothingNew);

void BM_DrawRadarOnMapRotated(benchmark::State& state)
{
    againstCopy(
        state,
        [](WxBenchScene&) {
            // Reset untimed on every pass, since the page, radar background and radar flags are
            // globals that other benchmarks also set.
            setCurrentPage(PageId::Map);
            gMapBackground.store(kMapBackgroundRadar);
            gMapRadarShown.store(1);
            gRadarLoop.store(0);
        },
        [](WxBenchScene& s) {
            s.weather->drawRadarOnMap(*s.dc, kWxBenchLat, kWxBenchLon, 0, 0, 399, 239, 0, 4.0f);
        });
}
BENCHMARK(BM_DrawRadarOnMapRotated);

void BM_DrawTfrsTenGroups(benchmark::State& state)
{
    againstCopy(state, [](WxBenchScene&) {}, [](WxBenchScene& s) { s.weather->drawTfrs(*s.dc); });
    // Reports how many TFR records the store holds after the run.
    state.counters["records"] = static_cast<double>(gTfrStore.count());
}
BENCHMARK(BM_DrawTfrsTenGroups);

void BM_DrawWindsFullView(benchmark::State& state)
{
    againstCopy(state, [](WxBenchScene&) {}, [](WxBenchScene& s) { s.weather->drawWinds(*s.dc, 9, 0.3f); });
}
BENCHMARK(BM_DrawWindsFullView);

void BM_MapFrameEveryOverlay(benchmark::State& state)
{
    againstCopy(
        state,
        [](WxBenchScene&) {
            // Radar background with radar and lightning shown, so the whole map frame draws these
            // overlays as well.
            gMapBackground.store(kMapBackgroundRadar);
            gMapRadarShown.store(1);
            gMapLightningShown.store(1);
        },
        [](WxBenchScene& s) { renderMapContent(*s.dc); });
}
BENCHMARK(BM_MapFrameEveryOverlay);

}  // namespace weather_overlays_bench
