// The Zaon detector's traffic relayed to a second display's map: the detector's frame (built by
// the simulator's own encoder) is read by the first display, which sends it on the link as
// message 0x12; the second display, without a detector of its own, holds the copy, merges it into
// its map's traffic and draws it (a reviewed golden). Both displays live in this process: the
// first one's detector is taken away before the second one merges.
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "dulink/du_link.h"
#include "dulink/link_device_messages.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "host/time.h"
#include "link_test_ring.h"
#include "map/map_page.h"
#include "map/map_traffic.h"
#include "map/map_view.h"
#include "plan/map_view_state.h"
#include "sensors/air_data_values.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/map_state_values.h"
#include "settings/port_settings.h"
#include "sim/zaon_sim.h"
#include "support/golden.h"
#include "traffic_wx/gtx330_link.h"
#include "traffic_wx/zaon_link.h"

#include <gtest/gtest.h>

#include <memory>

namespace zaon_relay_map_test {

using namespace linktest;

class ZaonRelayMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::clock::useManual(500000);
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        setCurrentPage(PageId::Map);
        initMapView(*dc, 0, 0, 399, 239);
        setMapLayout(*dc, 0, 0, 399, 239, 0);
        setOwnPosition(0.5f, 10.0f);
        gMapView.trackRotation = 0.0f;
        gMagneticVariation = 0.0f;
        gMagneticVariationDeg = 0.0f;
        gTrafficSourceFilter = 0;
        gTrafficAltitudeFilter = 0;
        gDistanceUnit = 0;
        gMapTrackUp = 0;
        gTrueHeading = 0.0f;
        for (RelativeTarget& t : gZaonTrafficDisplay) t.clear();
        clearGtx330Traffic();  // only the detector's targets on this map
        savedSendTraffic = gSendTraffic.exchange(1);
    }
    void TearDown() override
    {
        gDULink.store(nullptr);
        gZaonLink = nullptr;
        gZaonLastFrameTick = 0;
        gSendTraffic.store(savedSendTraffic);
        for (RelativeTarget& t : gZaonTrafficDisplay) t.clear();
        clearGtx330Traffic();
        gMapView.zaonTrafficAvailable = 0;
        gTrafficSourceFilter = 0;
        freeMapView();
        deleteGdiResources();
        setCurrentPage(PageId::Boot);
        host::clock::useReal();
    }

    static void clearGtx330Traffic()
    {
        for (RelativeTarget& t : gGtx330Targets) t.clear();
        for (RelativeTarget& t : gGtx330TrafficDisplay) t.clear();
        gGtx330TargetCount = 0;
        gGtx330LastMessageTick = 0;
    }

    std::unique_ptr<host::DrawContext> dc;
    int savedSendTraffic = 0;
};

TEST_F(ZaonRelayMapTest, DetectorTrafficOfOneDisplayIsDrawnOnTheOthersMap)
{
    // The detector's three targets: ahead 1.5 nm 500 ft above with a traffic alert, to the right
    // 3.0 nm 800 ft below, behind to the left 6.2 nm 1200 ft above.
    std::array<sim::ZaonSimTarget, 3> targets{};
    targets[0] = {15, 0, 5, true, 0, 1};
    targets[1] = {30, 0, 8, false, 9, 0};
    targets[2] = {62, 0, 12, true, 24, 0};
    const std::vector<std::uint8_t> frame =
        sim::ZaonSim::wireFrame(sim::ZaonSim::plainData(0, targets, {1, 2, 3, 4, 0x76, 0}));

    Ring ring({1, 2});
    ring.closeRing();
    // Display 1 reads its detector; the reader marks the detector's traffic for the link.
    ZaonLink detector;
    gZaonLink = &detector;
    gDULink.store(ring.links[0].get());
    detector.receive(frame.data(), frame.size(), nullptr);
    ASSERT_NE(gZaonLastFrameTick.load(), 0u);
    const std::vector<Bytes> sent = ofType(ring.turn(0), kLinkTrafficDetector);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), kLinkZaonMessage);

    // Display 2 has no detector: its map takes the relayed copy.
    gZaonLink = nullptr;
    gZaonLastFrameTick = 0;
    gDULink.store(ring.links[1].get());
    ASSERT_TRUE(ring.links[1]->deviceCopies().zaon().held);
    host::clock::advance(500);
    updateTrafficDisplayLists();
    ASSERT_EQ(gMapView.zaonTrafficAvailable.load(), 1);
    EXPECT_FLOAT_EQ(gZaonTrafficDisplay[0].range.load(), 1.5f);

    dc->fillSolid({0, 0, 400, 240}, host::rgb(0, 0, 0));
    drawTrafficTargets(*dc, 0.0f, 10.0f, 15.0f, 0, 200, 120);
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "dulink/zaon-relayed-map"));
}

}  // namespace zaon_relay_map_test
