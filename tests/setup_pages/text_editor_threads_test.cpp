// test-label: threads
// The name editor as the unit runs it: the key panel's thread presses the group keys through the
// menu engine while the frame's thread draws the page over and over; every cell ends as typed.
#include "setup_pages/text_editor_pages.h"

#include "host/draw_context.h"
#include "host/picture.h"
#include "menus/menu_engine.h"
#include "settings/item_list.h"
#include "settings/setting_name.h"
#include "settings/setup_list_page.h"
#include "settings/setup_menu_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

TEST(TextEditorThreads, KeysTypedOnThePanelThreadWhileTheFrameDraws)
{
    resetMenuEngine();
    SetupListPage home{new ItemList(true), 0, 0, 400, 240};
    AuxNameEditorPage aux{0, 0, 400, 240};
    gCurrentSetupPage.store(&home, std::memory_order_release);
    SettingName name("OIL T");
    aux.open(&name);
    ASSERT_EQ(gCurrentSetupPage.load(), &aux);

    std::atomic<bool> typing{true};
    std::thread panel([&typing] {
        // Keys 0,1,2,3,4,0,... once each: every new key moves on a cell and writes its first letter.
        for (int i = 0; i < 11; ++i) {
            const int key = i % 5;
            handlePanelEvent(4 + 2 * key, 0);
            handlePanelEvent(5 + 2 * key, 0);
            std::this_thread::yield();
        }
        typing = false;
    });
    host::DrawContext dc{host::Picture::makeRgb32(400, 240)};
    int frames = 0;
    while (typing.load() || frames < 3) {
        aux.draw(dc);
        ++frames;
    }
    panel.join();

    std::wstring expected;
    for (int i = 0; i < 11; ++i) expected.push_back(aux.groupText(i % 5)[0]);
    EXPECT_EQ(aux.cells(), expected);
    EXPECT_EQ(aux.cursor(), 10);
    EXPECT_EQ(name.get(), "OIL T") << "the name changes only on SAVE";

    gCurrentSetupPage.store(nullptr, std::memory_order_release);
    resetMenuEngine();
}

}  // namespace
