// test-label: threads
// The selection replaced by the select page's knob on one thread while another draws the panel
// and the details page, a nearest loader running while the page polls and a key waits, SEND LISTS
// while the render thread replaces the navaid list or holds it past the key's wait, and the
// loaders' order, rows and SELECT on a writer-made nav.db.

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/event.h"
#include "host/thread.h"
#include "host/time.h"
#include "io/radio_link.h"
#include "io/serial_ports.h"
#include "map/frequency_lists.h"
#include "map/map_cursor.h"
#include "map/map_view.h"
#include "map/nearest_lists.h"
#include "map/object_details_page.h"
#include "map/selection_panel.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/navaid_record.h"
#include "navdb/writer/nav_db_writer.h"
#include "plan/map_object_list.h"
#include "plan/map_projection.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "support/recording_port.h"
#include "support/unit_root_fixture.h"
#include "support/writer_nav_db.h"

#include "map/map_record_bodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
    // Polls until the loader has ended (a generous limit, not a speed requirement).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (gNearestState.load() != 2 && std::chrono::steady_clock::now() < limit) drawNearestPage(dc, 0, 0, 399, 239);
    EXPECT_EQ(gNearestState.load(), 2);
    drawNearestPage(dc, 0, 0, 399, 239);
    key.wait();
    EXPECT_TRUE(keyDone.load());
    EXPECT_EQ(onNearestSelectKnob(0), 1);  // no list: nothing selected
    freeNearestLists();
    setCurrentPage(PageId::Boot);
    deleteGdiResources();
}

// A VOR record with a frequency, for the navaid list the render thread replaces.
NavaidRecord* sendListsThreadsVor(const char* ident, float mhz)
{
    std::vector<std::uint8_t> b = mapTestNavaidBody(ident, 1);
    b.back() = 1;  // has a frequency
    std::uint8_t f[4];
    std::memcpy(f, &mhz, 4);
    b.insert(b.end(), f, f + 4);
    return new NavaidRecord(0, 0, b.data(), static_cast<std::uint32_t>(b.size()), 2);
}

// SEND LISTS on the key panel's thread copies the navaid layer's list under its mutex while the
// render thread replaces (and frees) it.
TEST(MapSelectionThreads, SendListsReadsTheNavaidListWhileTheRenderThreadReplacesIt)
{
    int fakeDatabaseWord = 0;
    gNavDatabase.store(reinterpret_cast<NavDatabase*>(&fakeDatabaseWord));
    MapView& v = gMapView;
    const bool ownMutex = !v.navaidListMutex;
    if (ownMutex) v.navaidListMutex.reset(new host::Mutex);
    const int savedPath = gRadioDataPaths[1].load();
    gRadioDataPaths[1] = 15;
    RadioLink link(0);
    RadioLink* savedLink = gRadioLinks[0].exchange(&link);
    std::atomic<bool> stop{false};
    std::atomic<int> sends{0};
    host::Thread render("render pass", [&] {
        // Replaces the list once the key has begun sending, so that the two overlap (a generous
        // bound: on a busy machine the key's thread may start late).
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (sends.load() == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        for (int round = 0; round < 300; ++round) {
            auto** fresh = new NavRecord*[3];
            for (int i = 0; i < 3; ++i) fresh[i] = sendListsThreadsVor(i == 0 ? "SEA" : i == 1 ? "PAE" : "OLM", 116.8f);
            v.navaidListMutex->wait();
            for (int i = 0; i < v.navaidCount; ++i) v.navaidRecords[i]->release();
            delete[] v.navaidRecords;
            v.navaidRecords = fresh;
            v.navaidCount = 3;
            v.navaidListMutex->release();
        }
        stop = true;
    });
    // A send may find the list still empty, or held past the key's wait while the render thread
    // is descheduled on a busy machine: such a send writes nothing, which is what the product does.
    RecordingPort port;
    while (!stop.load()) {
        sendFrequencyLists(0);
        link.writeTurn(port);
        sends.fetch_add(1);
    }
    render.wait();
    EXPECT_GT(sends.load(), 0);
    // The list the render thread left is free now: this send reaches the port.
    sendFrequencyLists(0);
    link.writeTurn(port);
    EXPECT_FALSE(port.take().empty());
    v.navaidListMutex->wait();
    for (int i = 0; i < v.navaidCount; ++i) v.navaidRecords[i]->release();
    delete[] v.navaidRecords;
    v.navaidRecords = nullptr;
    v.navaidCount = 0;
    v.navaidListMutex->release();
    if (ownMutex) v.navaidListMutex.reset();
    gRadioLinks[0] = savedLink;
    gRadioDataPaths[1] = savedPath;
    gNavDatabase.store(nullptr);
}

// SEND LISTS while the render thread holds the navaid list past the key's wait (100 ms on the
// manual clock): the nearby list is not sent this time; once the list is free, it is.
TEST(MapSelectionThreads, SendListsSkipsTheNearbyListWhileTheNavaidListIsHeld)
{
    host::ManualClock clock;
    int fakeDatabaseWord = 0;
    gNavDatabase.store(reinterpret_cast<NavDatabase*>(&fakeDatabaseWord));
    clearMapSelection();
    MapView& v = gMapView;
    const bool ownMutex = !v.navaidListMutex;
    if (ownMutex) v.navaidListMutex.reset(new host::Mutex);
    v.navaidListMutex->wait();
    v.navaidRecords = new NavRecord*[1]{sendListsThreadsVor("SEA", 116.8f)};
    v.navaidCount = 1;
    v.navaidListMutex->release();
    const int savedPath = gRadioDataPaths[1].load();
    gRadioDataPaths[1] = 15;
    RadioLink link(0);
    RadioLink* savedLink = gRadioLinks[0].exchange(&link);
    RecordingPort port;
    link.writeTurn(port);
    port.take();

    host::Event held(host::EventReset::Manual), letGo(host::EventReset::Manual);
    host::Thread render("render pass", [&] {
        v.navaidListMutex->wait();
        held.set();
        letGo.wait();
        v.navaidListMutex->release();
    });
    ASSERT_TRUE(host::acquired(held.wait(10000)));
    host::Thread keys("key panel", [] { sendFrequencyLists(0); });
    // The key's wait has begun (its start tick taken) once it counts as a waiter.
    while (v.navaidListMutex->waiting() == 0) std::this_thread::yield();
    clock.advance(100);
    ASSERT_TRUE(host::acquired(keys.wait(10000)));
    link.writeTurn(port);
    EXPECT_TRUE(port.take().empty()) << "nothing read from a list the key could not lock";
    letGo.set();
    render.wait();

    sendFrequencyLists(0);
    link.writeTurn(port);
    EXPECT_FALSE(port.take().empty());

    v.navaidListMutex->wait();
    for (int i = 0; i < v.navaidCount; ++i) v.navaidRecords[i]->release();
    delete[] v.navaidRecords;
    v.navaidRecords = nullptr;
    v.navaidCount = 0;
    v.navaidListMutex->release();
    if (ownMutex) v.navaidListMutex.reset();
    gRadioLinks[0] = savedLink;
    gRadioDataPaths[1] = savedPath;
    gNavDatabase.store(nullptr);
}

// ---- Nearest loaders on a writer-made nav.db ----

constexpr float kNearestTestLat = 47.0f;
constexpr float kNearestTestLon = -122.0f;

struct NearestTestAirport {
    const char* ident;
    double northNm;
    int weatherType;  // -1 none
};

class NearestLoaderTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        constexpr double deg = 0.017453292519943295;
        gOwnLat = kNearestTestLat;
        gOwnLon = kNearestTestLon;
        gOwnLatRad = static_cast<float>(kNearestTestLat * deg);
        gOwnLonRad = static_cast<float>(kNearestTestLon * deg);
        gCosOwnLat = static_cast<float>(std::cos(kNearestTestLat * deg));
        gPositionValid = 1;
        setCurrentPage(PageId::MapNorthUp);
        initMapView(*dc_, 0, 0, 399, 239);
        updateMapCentre();
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
    }
    void TearDown() override
    {
        freeNearestLists();
        clearMapSelection();
        gNavDatabase.store(nullptr);
        freeMapView();
        db_.reset();
        deleteGdiResources();
        gPositionValid = 0;
        gNearestState = 0;
        setCurrentPage(PageId::Boot);
        UnitRootFixture::TearDown();
    }
    void openAirports(const std::vector<NearestTestAirport>& airports)
    {
        NavDbWriter w;
        for (const NearestTestAirport& a : airports) {
            auto* r = new AirportRecord(nullptr, "FIELD", a.ident, nullptr, nullptr, 0.0f, 0.0f, 0.0f, 100, 0, 0, 2);
            if (a.weatherType >= 0) {
                const float mhz[] = {118.525f};
                r->addFrequency(std::make_unique<AirportFrequency>(static_cast<std::uint8_t>(a.weatherType), nullptr, mhz, 1));
            }
            w.addPointDegrees(0, kNearestTestLat + a.northNm / 60.0, kNearestTestLon, mapTestAirportBody(r));
        }
        installWriterNavDb(w, flash("nav.db"), db_);
    }
    // Draws the page until its list is shown, then once more; the texts of that last frame.
    std::vector<std::wstring> load(PageId page)
    {
        setCurrentPage(page);
        gNearestState = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (gNearestState.load() != 2 && std::chrono::steady_clock::now() < limit) drawNearestPage(*dc_, 0, 0, 399, 239);
        EXPECT_EQ(gNearestState.load(), 2);
        recorder_->clear();
        drawNearestPage(*dc_, 0, 0, 399, 239);
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : recorder_->calls())
            if ((c.name == "drawTextAt" || c.name == "drawTextInRect") && !c.text.empty()) out.push_back(c.text);
        return out;
    }
    static std::vector<std::string> listed()
    {
        std::vector<std::string> out;
        for (int i = 0; i < gNearestCount.load(); ++i) out.push_back(static_cast<const AirportRecord*>(gNearestList[i])->displayIdent());
        return out;
    }
    static bool has(const std::vector<std::wstring>& t, const std::wstring& s) { return std::find(t.begin(), t.end(), s) != t.end(); }

    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
    std::unique_ptr<NavDatabase> db_;
};

TEST_F(NearestLoaderTest, AirportsNearestFirstAndWeatherStationsBeforeOthers)
{
    openAirports({{"KFAR", 12.0, -1}, {"KNEA", 3.5, -1}, {"KAWO", 40.0, kFreqAwos}});
    load(PageId::NearestAirports);
    EXPECT_EQ(listed(), (std::vector<std::string>{"KNEA", "KFAR", "KAWO"}));
    load(PageId::NearestWeatherFreq);
    EXPECT_EQ(listed(), (std::vector<std::string>{"KAWO", "KNEA", "KFAR"}));
}

TEST_F(NearestLoaderTest, RowsWithoutAPositionShowDashesAndAnEmptyBoxItsMessage)
{
    openAirports({{"KNEA", 3.5, -1}});
    gPositionValid = 0;
    std::vector<std::wstring> t = load(PageId::NearestAirports);
    EXPECT_TRUE(has(t, L"KNEA"));
    EXPECT_EQ(std::count(t.begin(), t.end(), std::wstring(L"---")), 2);
    freeNearestLists();
    gNavDatabase.store(nullptr);
    db_.reset();
    openAirports({{"KFAR", 600.0, -1}});
    gPositionValid = 1;
    t = load(PageId::NearestAirports);
    EXPECT_TRUE(has(t, L"No airports found."));
}

TEST_F(NearestLoaderTest, SelectDoesNothingWhileALoaderHoldsTheMutex)
{
    openAirports({{"KNEA", 3.5, -1}});
    load(PageId::NearestAirports);
    std::atomic<bool> held{false}, done{false};
    host::Thread loader("holding loader", [&] {
        gNearestMutex.wait();
        held = true;
        while (!done.load()) host::sleep(1);
        gNearestMutex.release();
    });
    while (!held.load()) host::sleep(1);
    EXPECT_EQ(onNearestSelectKnob(0), 0);
    EXPECT_EQ(currentPage(), PageId::NearestAirports);
    EXPECT_EQ(mapSelectionKind(), kSelectionNone);
    done = true;
    loader.wait();
    EXPECT_EQ(onNearestSelectKnob(0), 1);
    EXPECT_EQ(currentPage(), PageId::ObjectDetails);
    EXPECT_EQ(mapSelectionKind(), kSelectionRecord);
}

}  // namespace map_selection_threads_test
