// The engine page's widgets per frame, each as a multiple of one full-screen copy ("copies") with
// its heap allocations per frame: a dial (face copy, needle, digits, keyed blit), the EGT bar graph
// in lean finding (face copy, numbers, boxes, bars, keyed blit) and a trend graph of 960 samples on
// 9 traces.
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "bench/support/allocation_counter.h"
#include "bench/support/screen_copy.h"
#include "engine/cylinder_bar_graph.h"
#include "engine/dial_gauge.h"
#include "engine/trend_graph.h"
#include "host/draw_context.h"
#include "host/picture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace engine_widgets_bench {

// One 400 x 240 context made on first call, with GDI resources and engine data marked valid, and
// shared by all three benchmarks; each widget is configured against it before timing.
host::DrawContext& widgetsContext()
{
    static std::unique_ptr<host::DrawContext> dc;
    if (!dc) {
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        gEngineDataValid.store(1);
    }
    return *dc;
}

// Calls step once untimed, then measures the copy and snapshots allocations so that neither is
// counted, times the loop itself, and reports ns per frame over copy ns and allocations over
// iterations.
template <class Step>
void perFrameAgainstCopy(benchmark::State& state, Step step)
{
    host::DrawContext& dc = widgetsContext();
    step(dc);
    const double copy = bench::fullScreenCopyNs();
    const std::uint64_t allocations = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        step(dc);
        benchmark::ClobberMemory();
    }
    const auto end = std::chrono::steady_clock::now();
    const double iterations = static_cast<double>(state.iterations());
    state.counters["copies"] = std::chrono::duration<double, std::nano>(end - start).count() / iterations / copy;
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocationCount() - allocations) / iterations;
}

void BM_DialGaugeDraw(benchmark::State& state)
{
    DialGauge dial;
    DialConfiguration c;
    c.caption = L"RPM";
    c.unit = L"x100";
    c.numberFormat = 2;
    c.maximum = 2700;
    c.majorStep = 500;
    c.minorStep = 100;
    c.greenLow = 700;
    c.greenHigh = 2400;
    c.redLow = 2500;
    c.redHigh = 2700;
    dial.configure(widgetsContext(), 10, 10, 109, 109, c);
    dial.setName(L"Left");
    int value = 0;
    perFrameAgainstCopy(state, [&](host::DrawContext& dc) {
        // Steps 37 per frame and wraps at 2900, so the value also passes above the configured
        // maximum of 2700: 2886 is followed by 2923 % 2900 = 23.
        dial.setValue(value = (value + 37) % 2900);
        dial.draw(dc);
    });
}
BENCHMARK(BM_DialGaugeDraw);

void BM_CylinderBarGraphDraw(benchmark::State& state)
{
    CylinderBarGraph graph;
    CylinderBarGraph::Configuration c;
    c.title = L"EGT";
    c.barCount = 6;
    c.cylinderCount = 6;
    c.minimum = 1000;
    c.maximum = 1800;
    c.labelStep = 200;
    c.tickStep = 100;
    c.redLine = 1650;
    graph.configure(widgetsContext(), 200, 20, 380, 200, c);
    selectLeanFind(graph);
    for (int i = 0; i < 6; ++i) graph.setValue(i, 1500);
    // Each bar is set to 1500 and then to 1480 - i, from 1480 for bar 0 down to 1475 for bar 5, so
    // every bar has had a higher value before its current one.
    for (int i = 0; i < 6; ++i) graph.setValue(i, 1480 - i);
    perFrameAgainstCopy(state, [&](host::DrawContext& dc) { graph.draw(dc); });
}
BENCHMARK(BM_CylinderBarGraphDraw);

void BM_TrendGraphDraw(benchmark::State& state)
{
    TrendGraph graph(10, 20, 390, 230, 9);
    graph.setScale(1000, 1800);
    // 2400 steps fill more than the 960 shown by setSpan; every sample lies inside the 1000 to
    // 1800 scale, ranging from 1200 up to 1200 + 320 + 199 = 1719 on trace 8, and trace 8 at step
    // 10 is 1200 + 320 + 110 = 1630.
    for (int i = 0; i < 2400; ++i) {
        for (int t = 0; t < 9; ++t) graph.setSample(t, 1200 + 40 * t + (i * (t + 3)) % 200);
        graph.advance();
    }
    graph.setSpan(960);
    perFrameAgainstCopy(state, [&](host::DrawContext& dc) { graph.draw(dc); });
}
BENCHMARK(BM_TrendGraphDraw);

}  // namespace engine_widgets_bench
