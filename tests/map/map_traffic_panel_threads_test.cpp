// test-label: threads
// The traffic panel's relayout on the UI thread against the map render thread's passes: the
// relayout replaces the view's regions, so it runs only under the render mutex, and a frame that
// cannot get the mutex keeps the old layout and tries again on the next frame.

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/mutex.h"
#include "map/map_page.h"
#include "map/map_render_pass.h"
#include "map/map_renderer.h"
#include "map/map_view.h"
#include "plan/map_view_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace map_traffic_panel_threads_test {

class TrafficPanelRelayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uiDc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        renderDc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*uiDc_);
        setCurrentPage(PageId::MapCircle);
        initMapView(*uiDc_, 0, 0, 399, 239);
        gMapView.trafficPanelShown = 1;
        setMapLayout(*uiDc_, 0, 0, 399, 239, kMapLayoutFullCircle);
        gMapRenderer.renderMutex = std::make_unique<host::Mutex>();
        gPositionValid = 0;  // without a position the frame removes a shown panel
    }
    void TearDown() override
    {
        gMapRenderer.renderMutex.reset();
        gMapView.trafficPanelShown = 0;
        freeMapView();
        deleteGdiResources();
        setCurrentPage(PageId::Boot);
    }
    std::unique_ptr<host::DrawContext> uiDc_;
    std::unique_ptr<host::DrawContext> renderDc_;
};

TEST_F(TrafficPanelRelayoutTest, RelayoutWaitsForTheRenderPass)
{
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::thread render([&] {
        while (!stop.load()) {
            gMapRenderer.renderMutex->wait();
            renderMapContent(*renderDc_);
            gMapRenderer.renderMutex->release();
            passes.fetch_add(1);
            std::this_thread::yield();
        }
    });
    while (passes.load() < 3) std::this_thread::yield();
    for (int frame = 0; frame < 20 && gMapView.trafficPanelShown.load() != 0; ++frame) drawMapPage(*uiDc_);
    const int shown = gMapView.trafficPanelShown.load();
    const int before = passes.load();
    while (passes.load() < before + 3) std::this_thread::yield();
    stop = true;
    render.join();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(gMapView.centreX.load(), 199);  // the full circle back in the middle
}

TEST_F(TrafficPanelRelayoutTest, BusyRenderMutexKeepsTheLayoutUntilTheNextFrame)
{
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        gMapRenderer.renderMutex->wait();
        held = true;
        while (!release.load()) std::this_thread::yield();
        gMapRenderer.renderMutex->release();
    });
    while (!held.load()) std::this_thread::yield();
    drawMapPage(*uiDc_);  // waits at most 100 ms, then keeps the old layout
    EXPECT_EQ(gMapView.trafficPanelShown.load(), 1);
    EXPECT_EQ(gMapView.centreX.load(), 259);
    release = true;
    holder.join();
    drawMapPage(*uiDc_);
    EXPECT_EQ(gMapView.trafficPanelShown.load(), 0);
}

}  // namespace map_traffic_panel_threads_test
