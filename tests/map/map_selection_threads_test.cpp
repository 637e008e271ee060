// test-label: threads
// The selection replaced by the select page's knob on one thread while another draws the panel
// and the details page, and a nearest loader running while the page polls and a key waits.

#include "app/gdi_resources.h"
#include "app/page_id.h"
#include "host/draw_context.h"
#include "host/thread.h"
#include "map/map_cursor.h"
#include "map/map_object_list.h"
#include "map/map_selection.h"
#include "map/map_view.h"
#include "map/nearest_lists.h"
#include "map/object_details_page.h"
#include "map/selection_panel.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace map_selection_threads_test {

AirportRecord* selectionThreadsAirport(const char* ident)
{
    return new AirportRecord(nullptr, "FIELD", ident, nullptr, nullptr, 47.5f, -122.3f, 0.0f, 10, 0, 0, 2);
}

TEST(MapSelectionThreads, SelectPageKnobReplacesTheSelectionWhileTheUiThreadDraws)
{
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    int fakeDatabaseWord = 0;
    gNavDatabase.store(reinterpret_cast<NavDatabase*>(&fakeDatabaseWord));
    auto* list = new MapObjectList;
    for (const char* id : {"KAAA", "KBBB", "KCCC"}) {
        AirportRecord* a = selectionThreadsAirport(id);
        list->append(a);
        a->release();
    }
    replaceObjectsUnderCursor(list);
    selectMapRecord(list->at(0));
    setCurrentPage(PageId::SelectObjectAtCursor);
    gCursorCycle.selectRow = 0;
    std::atomic<bool> stop{false};
    host::Thread knob("select knob", [&] {
        for (int i = 0; i < 200; ++i) onMapSelectKnob(i % 4 < 2 ? 2 : 1);
        stop = true;
    });
    int frames = 0;
    while (!stop.load() || frames == 0) {
        drawSelectionMarker(dc);
        drawSelectionPanel(dc, 239);
        drawObjectDetailsPage(dc, 0, 0, 399, 239);
        drawSelectObjectPage(dc, 0, 0, 399, 239);
        ++frames;
    }
    knob.wait();
    EXPECT_GT(frames, 0);
    EXPECT_EQ(mapSelectionKind(), kSelectionRecord);
    freeMapCursor();
    gNavDatabase.store(nullptr);
    setCurrentPage(PageId::Boot);
    deleteGdiResources();
}

TEST(MapSelectionThreads, NearestLoaderRunsWhileThePagePollsAndAKeyWaits)
{
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    // The loader finds no database and ends; the key waits for the mutex meanwhile.
    gNavDatabase.store(nullptr);
    setCurrentPage(PageId::NearestAirports);
    gNearestState = 0;
    std::atomic<bool> keyDone{false};
    host::Thread key("nearest key", [&] {
        tuneNearestCtaf(0);
        keyDone = true;
    });
    for (int frame = 0; frame < 1000 && gNearestState.load() != 2; ++frame) drawNearestPage(dc, 0, 0, 399, 239);
    EXPECT_EQ(gNearestState.load(), 2);
    drawNearestPage(dc, 0, 0, 399, 239);
    key.wait();
    EXPECT_TRUE(keyDone.load());
    EXPECT_EQ(onNearestSelectKnob(0), 1);  // no list: nothing selected
    freeNearestLists();
    setCurrentPage(PageId::Boot);
    deleteGdiResources();
}

}  // namespace map_selection_threads_test
