// test-label: threads
// The traffic merge against the ARINC reader: a thread refills the ARINC traffic table as the
// module's reader does while the UI thread merges and draws. The merge reads the table into a copy
// of its own and writes nothing back, so ThreadSanitizer sees no race and the table keeps none of
// the map's fields.

#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/time.h"
#include "io/arinc_labels.h"
#include "map/map_traffic.h"
#include "map/map_view.h"
#include "plan/map_view_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace map_traffic_merge_threads_test {

TEST(MapTrafficMergeThreads, ReaderRefillsWhileTheUiMerges)
{
    host::ManualClock clock(300000);
    auto dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
    createGdiResources(*dc);
    setCurrentPage(PageId::Map);
    initMapView(*dc, 0, 0, 399, 239);
    setOwnPosition(45.0f, 7.0f);
    resetArincData();
    for (RelativeTarget& t : gArincTrafficDisplay) t.clear();

    std::atomic<bool> stop{false};
    std::atomic<int> refills{0};
    std::thread reader([&] {
        constexpr auto relaxed = std::memory_order_relaxed;
        for (int round = 0; !stop.load(); ++round) {
            for (int i = 0; i < kArincTargetCount; ++i) {
                RelativeTarget& t = gArincTargets[i];
                t.range.store(1.0f + static_cast<float>((i + round) % 20) * 0.25f, relaxed);
                t.rangeValid.store(1, relaxed);
                t.relativeAltitude.store(100 * ((i * 7 + round) % 40 - 20), relaxed);
                t.altitudeValid.store(1, relaxed);
                t.bearing.store(static_cast<float>((i * 11 + round) % 360), relaxed);
                t.bearingValid.store(1, relaxed);
                t.threatLevel.store(static_cast<std::uint32_t>(round % 5), relaxed);
                t.updateTick.store(host::tick(), std::memory_order_release);
            }
            const host::Tick now = host::tick();
            gArincData.trafficStatusValid.store(1, relaxed);
            gArincData.trafficOperating.store(1u << 27, relaxed);
            gArincData.trafficStatusTick.store(now, std::memory_order_release);
            gArincData.targetsTick.store(now, std::memory_order_release);
            refills.fetch_add(1);
            std::this_thread::yield();
        }
    });
    int frames = 0;
    while (frames < 200 || refills.load() < 20) {
        updateArincFreshness();
        updateTrafficDisplayLists();
        drawTrafficTargets(*dc, 0.0f, 20.0f, 10.0f, 1, gMapView.centreX.load(), gMapView.centreY.load());
        ++frames;
    }
    stop = true;
    reader.join();
    // The last frame's merge: a loaded machine can hold the UI thread inside its last frame while
    // the reader does all its refills, so the frames above may never have seen one.
    updateArincFreshness();
    updateTrafficDisplayLists();

    EXPECT_EQ(gMapView.arincTrafficAvailable.load(), 1);
    int current = 0;
    for (const RelativeTarget& t : gArincTrafficDisplay) current += t.fresh.load() != 0 && t.updateTick.load() != 0;
    EXPECT_GT(current, 0);
    for (const RelativeTarget& t : gArincTargets) {
        EXPECT_EQ(t.fresh.load(), 0u);
        EXPECT_EQ(t.latitude.load(), 0.0f);
        EXPECT_EQ(t.trueBearing.load(), 0.0f);
    }
    resetArincData();
    for (RelativeTarget& t : gArincTrafficDisplay) t.clear();
    gMapView.arincTrafficAvailable = 0;
    freeMapView();
    deleteGdiResources();
    setCurrentPage(PageId::Boot);
}

}  // namespace map_traffic_merge_threads_test
