// test-label: threads
// unity: alone (its helpers share names with other tests of the folder)
// The bezel to the menu engine below the port router: bezel bytes go through the simulated
// co-processor, the link, the multiplexer and the key panel's thread to handlePanelEvent; the
// soft-key bar draws the result and the DIM knob's level reaches the co-processor.
#include "support/coprocessor_link_support.h"

#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "io/backlight_knob.h"
#include "io/key_panel.h"
#include "io/pic_controller.h"
#include "menus/menu_engine.h"
#include "menus/soft_key_bar.h"
#include "settings/backlight_level.h"

#include "host/bezel.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<int> gHits{0};
int hit(int) { ++gHits; return 0; }

template <class Pred>
bool eventually(Pred pred)
{
    for (int i = 0; i < 5000; ++i) {
        if (pred()) return true;
        host::sleep(1);
    }
    return pred();
}

}  // namespace

TEST(PanelChain, BezelBytesWorkTheMenusAndTheDimKnobReachesTheCoprocessor)
{
    sim::CoprocessorConfig config;
    config.forwardBezel = true;
    CoprocessorLink link(config);
    createPicController();
    gPicController.load()->attachReader(&link.channel(6));
    gPicController.load()->attachWriter(&link.channel(6));

    setCurrentPage(PageId::Pfd);
    initSoftKeyBar(400, 239);
    static MenuItem soft[] = {MenuItem{kMenuButton, L"HIT", hit}, MenuItem{kMenuButton, L"OTHER", hit}, MenuItem{}};
    static MenuItem knobs[] = {MenuItem{kMenuKnob1Default, L"DIM", adjustBacklight}, MenuItem{}};
    setMenu(soft, knobs);
    setMenuMode(kMenuHidden);
    gHits = 0;
    gBacklightLevel = 255;

    KeyPanel panel;  // events go to handlePanelEvent
    panel.attachReader(&link.channel(0));
    ASSERT_TRUE(panel.running());

    host::Bezel bezel;
    bezel.tap(host::BezelControl::Key1);  // shows the keys
    ASSERT_TRUE(eventually([] { return menuMode() == kMenuShown; }));
    EXPECT_EQ(gHits.load(), 0);
    bezel.tap(host::BezelControl::Key1);
    ASSERT_TRUE(eventually([] { return gHits.load() == 1; }));

    auto dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
    createGdiResources(*dc);
    auto recorder = std::make_shared<host::DrawRecorder>();
    dc->attachRecorder(recorder);
    drawSoftKeyBar(*dc);
    bool drawnHit = false, drawnOther = false;
    for (const auto& c : recorder->calls()) {
        drawnHit = drawnHit || c.text == L"HIT";
        drawnOther = drawnOther || c.text == L"OTHER";
    }
    EXPECT_TRUE(drawnHit);
    EXPECT_TRUE(drawnOther);

    const std::size_t sentBefore = link.coprocessor->record().backlight.size();
    bezel.turn(host::BezelControl::Knob1, -1);  // DIM one step down: 255 -> 128
    ASSERT_TRUE(link.coprocessor->waitUntil(
        [&](const sim::CoprocessorRecord& r) { return r.backlight.size() > sentBefore && r.backlight.back() == 128; }, 5000));
    EXPECT_EQ(gBacklightLevel.load(), 128);
    // Turning the default function closes the keys once its handler (which sent the level) is done.
    EXPECT_TRUE(eventually([] { return menuMode() == kMenuHidden; }));

    panel.detachReader();
    destroyPicController();
    resetMenuEngine();
    deleteGdiResources();
    setCurrentPage(PageId::Boot);
    gBacklightLevel = 255;
}
