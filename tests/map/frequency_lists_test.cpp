// Radio tuning from the map: the SET COMM and SET NAV FREQUENCY pages (recorded text and arrows),
// their knobs and keys, the navaid keys and SEND LISTS, checked by what reaches each radio link and
// what is repeated to the display-unit link.

#include "app/menus/main_menu.h"
#include "app/menus/menu_tables.h"
#include "app/menus/run_time_menus.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "dulink/du_link.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "io/radio_link.h"
#include "io/serial_ports.h"
#include "map/frequency_lists.h"
#include "map/map_pages.h"
#include "map/map_view.h"
#include "menus/menu_engine.h"
#include "menus/page_keys.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/geo_angle.h"
#include "navdb/navaid_record.h"
#include "navdb/obj_buf.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "sensors/air_data_values.h"
#include "settings/autopilot_state.h"
#include "settings/port_settings.h"
#include "support/recording_port.h"
#include "map_record_bodies.h"

#include "base/geo/geodesy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace frequency_lists_test {

// Double-precision conversion constants, so that airports placed for the distance cases land close
// to the 3.9, 4.0 and 10 nm boundaries.
constexpr double kFreqTestDeg = 0.017453292519943295;
constexpr double kFreqTestPi = 3.14159265358979323846;

// Everything the display-unit link is asked to repeat, one line per call.
class FreqListsDuRecorder : public DULink {
public:
    std::vector<std::string> calls;
    void sendComFrequency(int radio, int kHz, char mode) override
    {
        calls.push_back(host::format("com %d %d %c", radio, kHz, mode));
    }
    void sendNavFrequency(int radio, int kHz, char mode) override
    {
        calls.push_back(host::format("nav %d %d %c", radio, kHz, mode));
    }
    void sendAirportFrequencies(int radio, int list, const char* id, int count, const int* f, const int* k) override
    {
        std::string s = host::format("freqs %d %d %s %d", radio, list, id, count);
        for (int i = 0; i < count; ++i) s += host::format(" %d/%d", f[i], k[i]);
        calls.push_back(s);
    }
    void sendAirportNavaids(int radio, const char* id, int count, const char* const* ids, const int* f) override
    {
        std::string s = host::format("locs %d %s %d", radio, id, count);
        for (int i = 0; i < count; ++i) s += host::format(" %s=%d", ids[i], f[i]);
        calls.push_back(s);
    }
    void sendNearbyNavaids(int radio, int count, const char* const* ids, const int* f) override
    {
        std::string s = host::format("near %d %d", radio, count);
        for (int i = 0; i < count; ++i) s += host::format(" %s=%d", ids[i], f[i]);
        calls.push_back(s);
    }
};

// A frequency group of an airport: its type, an optional name shown on the row, and its
// frequencies in MHz. An empty list gives a group with no frequency, which is never listed.
struct FreqGroup {
    std::uint8_t type;
    const char* name;
    std::vector<float> mhz;
};

// Groups are added in the order given. The record is returned holding one reference for the
// caller, which select() releases.
AirportRecord* freqListsAirport(const char* ident, float lat, float lon, const std::vector<FreqGroup>& groups)
{
    auto* a = new AirportRecord(nullptr, "FIELD", ident, nullptr, nullptr, lat, lon, 0.0f, 100, 0, 0, 2);
    for (const FreqGroup& g : groups)
        a->addFrequency(std::make_unique<AirportFrequency>(g.type, g.name, g.mhz.data(), static_cast<std::uint8_t>(g.mhz.size())));
    return a;
}

// Builds the record body: the ident's length and characters, the type byte, four zero bytes, a
// flag of 1 for "has a frequency", then the float's raw bytes. Every such navaid is placed at
// 47.1, −122.0, about 6 nm north of own position.
NavaidRecord* freqListsNavaid(const char* ident, std::uint8_t type, float mhz)
{
    std::vector<std::uint8_t> b{static_cast<std::uint8_t>(std::strlen(ident))};
    b.insert(b.end(), ident, ident + std::strlen(ident));
    b.push_back(type);
    b.insert(b.end(), {0, 0, 0, 0});
    b.push_back(1);  // has a frequency
    std::uint8_t f[4];
    std::memcpy(f, &mhz, 4);
    b.insert(b.end(), f, f + 4);
    return new NavaidRecord(geoAngleFromLatitude(47.1), geoAngleFromLongitude(-122.0), b.data(),
                            static_cast<std::uint32_t>(b.size()), 2);
}

// Replaces each radio link and the display-unit link with ones the test can read, saving the
// originals for TearDown. The menus are registered fresh and the page starts on ObjectDetails,
// since the SET pages are entered from it and return to it.
class FrequencyListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
        // Only the address of an int is stored, so code that merely checks for a database sees
        // one. Tests that need it missing store nullptr.
        gNavDatabase.store(reinterpret_cast<NavDatabase*>(&fakeDatabaseWord_));
        gOwnLat = 47.0f;
        gOwnLon = -122.0f;
        gOwnLatRad = static_cast<float>(47.0 * kFreqTestDeg);
        gOwnLonRad = static_cast<float>(-122.0 * kFreqTestDeg);
        gCosOwnLat = static_cast<float>(std::cos(47.0 * kFreqTestDeg));
        gTrack = 0.0f;
        gNavSource = 0;
        for (int i = 0; i < 4; ++i) savedPaths_[i] = gRadioDataPaths[i].load();
        savedSl40Setting_ = gSendSl40Commands.load();
        usable(false, false, false);
        for (int i = 0; i < kRadioCount; ++i) {
            // A fresh link per radio index means sentHeads sees only this test's messages.
            links_[i] = std::make_unique<RadioLink>(i);
            savedLinks_[i] = gRadioLinks[i].exchange(links_[i].get());
        }
        savedDu_ = gDULink.exchange(&du_);
        resetMenuEngine();
        registerMenuTables();
        clearPageHistory();
        setCurrentPage(PageId::ObjectDetails);
        // The navaid-list mutex is created only once and then kept for later tests.
        if (!gMapView.navaidListMutex) gMapView.navaidListMutex = std::make_unique<host::Mutex>();
    }
    void TearDown() override
    {
        // The nearby list is emptied first, so that its records' references are released before
        // the rest of the state is torn down.
        setNearbyNavaids({});
        freeFrequencyLists();
        clearMapSelection();
        clearPageHistory();
        setCurrentPage(PageId::Boot);
        gNavSource = 0;
        gTrack = 0.0f;
        for (int i = 0; i < 4; ++i) gRadioDataPaths[i] = savedPaths_[i];
        gSendSl40Commands = savedSl40Setting_;
        for (int i = 0; i < kRadioCount; ++i) gRadioLinks[i] = savedLinks_[i];
        gDULink = savedDu_;
        gNavDatabase.store(nullptr);
        deleteGdiResources();
    }

    // Makes radios usable. The first two flags enable data paths 1 and 3, which the sends report
    // as radios 0 and 1. The third flag turns on the commands for the radio reported as 2. −1
    // leaves a path off.
    static void usable(bool sl30First, bool sl30Second, bool sl40)
    {
        gRadioDataPaths[1] = sl30First ? 15 : -1;
        gRadioDataPaths[3] = sl30Second ? 18 : -1;
        gSendSl40Commands = sl40 ? 1 : 0;
    }
    // Selects the record and releases the test's reference.
    static void select(NavRecord* r)
    {
        selectMapRecord(r);
        r->release();
    }
    // Replaces the navaid layer's list (the records' references move into it).
    static void setNearbyNavaids(const std::vector<NavRecord*>& records)
    {
        MapView& v = gMapView;
        for (int i = 0; i < v.navaidCount; ++i) v.navaidRecords[i]->release();
        delete[] v.navaidRecords;
        v.navaidRecords = records.empty() ? nullptr : new NavRecord*[records.size()];
        for (std::size_t i = 0; i < records.size(); ++i) v.navaidRecords[i] = records[i];
        v.navaidCount = static_cast<int>(records.size());
    }

    // The texts drawn by the page of gCurrentPage's kind.
    std::vector<std::wstring> draw(bool com = true)
    {
        recorder_->clear();
        if (com) drawSetComPage(*dc_, 0, 0, 399, 239);
        else drawSetNavPage(*dc_, 0, 0, 399, 239);
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : recorder_->calls())
            if ((c.name == "drawTextAt" || c.name == "drawTextInRect") && !c.text.empty() && c.text != L"W")
                out.push_back(c.text);
        return out;
    }
    // Whether the up and down arrows of the last drawing were filled (the first and last polygon
    // of three points at the left edge).
    std::pair<bool, bool> arrows() const
    {
        std::vector<bool> fills;
        for (const host::DrawCall& c : recorder_->calls())
            if (c.name == "polygon" && c.args.size() == 6 && c.args[2] == 0 && c.args[0] == 4)
                fills.push_back(c.brush == gGdi.brushes[4]);
        return fills.size() == 2 ? std::pair{fills[0], fills[1]} : std::pair{false, false};
    }
    // The message heads ("C04" ...) that radio's link sends in its next turn.
    std::vector<std::string> sentHeads(int radio)
    {
        RecordingPort port;
        links_[radio]->writeTurn(port);
        std::vector<std::string> heads;
        for (const std::string& s : port.take()) heads.push_back(s.substr(5, 3));
        return heads;
    }
    // Exchanging empties the recording, so each check sees only the calls made since the previous
    // take.
    std::vector<std::string> takeDuCalls() { return std::exchange(du_.calls, {}); }

    int fakeDatabaseWord_ = 0;
    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
    std::unique_ptr<RadioLink> links_[kRadioCount];
    RadioLink* savedLinks_[kRadioCount] = {};
    DULink* savedDu_ = nullptr;
    FreqListsDuRecorder du_;
    int savedPaths_[4] = {};
    int savedSl40Setting_ = 0;
};

// The first word of each row ("TWR - 118.300" gives "TWR").
std::vector<std::wstring> rowTypes(const std::vector<std::wstring>& texts)
{
    std::vector<std::wstring> out;
    for (std::size_t i = 1; i < texts.size(); ++i) out.push_back(texts[i].substr(0, texts[i].find(L" - ")));
    return out;
}

// ---- Order. ----

struct OrderCase {
    const char* name;
    double distanceNm;
    double bearingDeg;  // true, from the aircraft (track north)
    bool towered;
    std::vector<std::wstring> expected;
};
// Gives gtest the case name to print instead of raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class FrequencyListOrder : public FrequencyListsTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(FrequencyListOrder, FollowsDistanceTrackAndTower)
{
    const OrderCase& c = GetParam();
    float lat = gOwnLat, lon = gOwnLon;
    // Turns the compass bearing, clockwise from north, into an angle counter-clockwise from east:
    // 90° − bearing, with 2π added and taken off again by fmod to keep it positive. Bearing 0
    // gives 0.5π (north), 180 gives 1.5π (south), and 89 gives almost 0 (east).
    computeDestination(c.distanceNm, std::fmod(2.5 * kFreqTestPi - c.bearingDeg * kFreqTestDeg, 2.0 * kFreqTestPi), &lat,
                       &lon);
    // The smallest step further when single precision put the airport just short of the distance.
    while (computeGreatCircleFromOwnship(lat, lon, nullptr) < c.distanceNm) lat = std::nextafter(lat, c.bearingDeg < 90 ? 90.0f : -90.0f);
    std::vector<FreqGroup> groups = {
        {kFreqFss, nullptr, {122.2f}}, {kFreqApp, nullptr, {119.2f}}, {kFreqTwr, nullptr, {118.3f}},
        {kFreqGnd, nullptr, {121.9f}}, {kFreqCld, nullptr, {128.0f}}, {kFreqAtis, nullptr, {127.75f}},
        {kFreqDep, nullptr, {120.4f}}, {kFreqAppDep, nullptr, {124.2f}}, {kFreqCtaf, nullptr, {122.8f}},
        {kFreqAwos, nullptr, {135.5f}},
    };
    // For the untowered case TWR is replaced by ASOS, and an RDO group with no frequency is added,
    // which must not appear.
    if (!c.towered) {
        groups[2] = {kFreqAsos, nullptr, {135.1f}};
        groups.insert(groups.begin() + 3, {kFreqRdo, nullptr, {}});  // no frequency: not listed
    }
    select(freqListsAirport("KORD", lat, lon, groups));
    showSetComPage();
    ASSERT_EQ(currentPage(), PageId::SetComFreq);
    EXPECT_EQ(rowTypes(draw()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrequencyListOrder,
    ::testing::Values(
        OrderCase{"towered_3_9_nm_ahead_departs", 3.9, 0.0, true,
                  {L"ATIS", L"CLD", L"GND", L"TWR", L"DEP", L"APP/DEP", L"CTAF", L"FSS", L"APP", L"AWOS"}},
        OrderCase{"towered_4_0_nm_ahead_arrives", 4.0, 0.0, true,
                  {L"ATIS", L"APP", L"APP/DEP", L"TWR", L"GND", L"CTAF", L"CLD", L"FSS", L"DEP", L"AWOS"}},
        OrderCase{"towered_4_0_nm_at_89_degrees_arrives", 4.0, 89.0, true,
                  {L"ATIS", L"APP", L"APP/DEP", L"TWR", L"GND", L"CTAF", L"CLD", L"FSS", L"DEP", L"AWOS"}},
        OrderCase{"towered_10_nm_behind_departs", 10.0, 180.0, true,
                  {L"ATIS", L"CLD", L"GND", L"TWR", L"DEP", L"APP/DEP", L"CTAF", L"FSS", L"APP", L"AWOS"}},
        OrderCase{"untowered_ctaf_first_then_stored_order", 10.0, 0.0, false,
                  {L"CTAF", L"ATIS", L"AWOS", L"ASOS", L"FSS", L"APP", L"GND", L"CLD", L"DEP", L"APP/DEP"}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST(FrequencyKinds, KindAndOrderTables)
{
    const std::pair<int, int> kinds[] = {{kFreqTwr, 0}, {kFreqGnd, 1},  {kFreqAtis, 2},    {kFreqCntr, 3},  {kFreqApp, 4},
                                         {kFreqAppDep, 4}, {kFreqArr, 5}, {kFreqAwos, 6},  {kFreqAwib, 6},  {kFreqAwis, 6},
                                         {kFreqCld, 7},  {kFreqCtaf, 8}, {kFreqDep, 9},    {kFreqFss, 10},  {kFreqUnicom, 12},
                                         {255, 14},      {kFreqRdo, 15}, {kFreqAsos, 15},  {kFreqMulticom, 15}, {kFreqAcc, 15},
                                         {19, 15},       {254, 15}};
    // The unknown type codes 19 and 254 fall into kind 15, the same kind as RDO, ASOS, MULTICOM
    // and ACC, while 255 has a kind of its own, 14.
    for (const auto& [type, kind] : kinds) EXPECT_EQ(comFrequencyKind(type), kind) << type;
    // The second argument picks an order table. Position 7 is FSS's place in the departing list of
    // the order cases, and positions 3 and 4 are ASOS and FSS in the untowered list.
    EXPECT_EQ(comFrequencyOrder(kFreqAsos, 2), 3);
    EXPECT_EQ(comFrequencyOrder(kFreqFss, 0), 7);
    EXPECT_EQ(comFrequencyOrder(kFreqFss, 2), 4);
}

// ---- Rows, arrows, knob, memory. ----

TEST_F(FrequencyListsTest, TwelveFrequenciesScrollOnTheEleventhRow)
{
    std::vector<float> mhz;
    // Twelve frequencies from 118.000 in steps of 0.025 MHz, all under one tower group.
    for (int i = 0; i < 12; ++i) mhz.push_back(118.0f + 0.025f * static_cast<float>(i));
    select(freqListsAirport("KBIG", 47.5f, -122.0f, {{kFreqTwr, nullptr, mhz}}));
    showSetComPage();
    std::vector<std::wstring> t = draw();
    ASSERT_EQ(t.size(), 11u);  // title and ten rows
    EXPECT_EQ(t[0], L"SET COMM FREQUENCY");
    EXPECT_EQ(t[1], L"TWR - 118.000");
    EXPECT_EQ(t[10], L"TWR - 118.225");
    // Ten rows fit on the page. At the top the up arrow is empty and the down arrow filled,
    // because more rows lie below.
    EXPECT_EQ(arrows(), (std::pair{false, true}));
    EXPECT_EQ(gComFrequencyList.rowCount.load(), 12);
    // Drawing selects the cursor row's frequency, so selectedKhz is set only after a draw.
    EXPECT_EQ(gComFrequencyList.selectedKhz.load(), 118000);
    // Knob value 2 moves down one row and returns 0, meaning the page stays. The tenth step
    // reaches row 10, the eleventh, and scrolls the first visible row to 1.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(onSetComListKnob(2), 0);
    EXPECT_EQ(gComFrequencyList.cursorRow.load(), 10);
    EXPECT_EQ(gComFrequencyList.firstVisibleRow.load(), 1);
    t = draw();
    EXPECT_EQ(t[1], L"TWR - 118.025");
    EXPECT_EQ(t[10], L"TWR - 118.250");
    EXPECT_EQ(arrows(), (std::pair{true, true}));
    // Row 10 is 118.000 + 10 × 0.025 = 118.250.
    EXPECT_EQ(gComFrequencyList.selectedKhz.load(), 118250);
    // The first knob turns the other way; up past the first visible row scrolls back.
    for (int i = 0; i < 10; ++i) onSetComListKnob1(2);
    EXPECT_EQ(gComFrequencyList.cursorRow.load(), 0);
    EXPECT_EQ(gComFrequencyList.firstVisibleRow.load(), 0);
    // At row 0 a further step up stays on row 0; there is no wrap-around.
    onSetComListKnob(1);
    EXPECT_EQ(gComFrequencyList.cursorRow.load(), 0);
}

TEST_F(FrequencyListsTest, NamedGroupsShowTheirNameExceptUnicomAndUnic)
{
    select(freqListsAirport("KNAM", 47.5f, -122.0f,
                            {{kFreqUnicom, "UNICOM", {122.95f}},
                             {kFreqUnicom, "UNIC", {122.7f}},
                             {kFreqUnicom, "FBO", {122.85f}},
                             {kFreqRdo, "SEATTLE RADIO", {122.2f}},
                             {kFreqTwr, nullptr, {118.3f}}}));
    showSetComPage();
    const std::vector<std::wstring> t = draw();
    // TWR comes first although it was added last, so the rows follow the frequency order and not
    // the order the groups were added in.
    EXPECT_EQ(t, (std::vector<std::wstring>{L"SET COMM FREQUENCY", L"TWR - 118.300", L"UNICOM - 122.950",
                                            L"UNICOM - 122.700", L"UNICOM - FBO - 122.850",
                                            L"RDO - SEATTLE RADIO - 122.200"}));
}

TEST_F(FrequencyListsTest, EmptyListsAndNoDatabaseShowTheirMessagesOrTheTitleAlone)
{
    // An RDO group without frequencies yields no rows, so the page shows its message and draws no
    // arrows.
    select(freqListsAirport("KNON", 47.5f, -122.0f, {{kFreqRdo, nullptr, {}}}));
    showSetComPage();
    EXPECT_EQ(draw(), (std::vector<std::wstring>{L"SET COMM FREQUENCY", L"No COMM frequencies available."}));
    EXPECT_EQ(arrows(), (std::pair{false, false}));
    EXPECT_EQ(draw(false), (std::vector<std::wstring>{L"SET NAV FREQUENCY", L"No NAV frequencies available."}));
    // Without the database only the title is drawn.
    gNavDatabase.store(nullptr);
    EXPECT_EQ(draw(), (std::vector<std::wstring>{L"SET COMM FREQUENCY"}));
    usable(true, false, false);
    sendFrequencyLists(0);
    EXPECT_TRUE(takeDuCalls().empty()) << "nothing is sent without the database";
}

TEST_F(FrequencyListsTest, MemoryKeepsTheHighlightForTheLastHundredAirports)
{
    std::vector<float> mhz = {118.0f, 118.1f, 118.2f, 118.3f, 118.4f};
    AirportRecord* remembered = freqListsAirport("KMEM", 47.5f, -122.0f, {{kFreqTwr, nullptr, mhz}});
    // select() releases one reference, so the test adds its own each time to keep the record alive
    // over the other selections, and releases it at the end.
    remembered->addRef();  // the test's own, kept over the re-selections
    select(remembered);
    showSetComPage();
    draw();
    for (int i = 0; i < 3; ++i) onSetComListKnob(2);
    draw();
    EXPECT_EQ(gComFrequencyList.selectedKhz.load(), 118300);
    auto listOthers = [&](int n) {
        for (int i = 0; i < n; ++i) {
            select(freqListsAirport("KOTH", 47.5f, -122.0f, {{kFreqCtaf, nullptr, {122.8f}}}));
            showSetComPage();
            draw();
        }
    };
    // The remembered airport plus 99 others makes 100 entries, so its cursor row is still
    // remembered.
    listOthers(99);
    remembered->addRef();
    select(remembered);
    showSetComPage();
    draw();
    EXPECT_EQ(gComFrequencyList.cursorRow.load(), 3) << "99 others leave the memory in place";
    EXPECT_EQ(gComFrequencyList.selectedKhz.load(), 118300);
    // A hundredth other airport pushes the oldest entry, KMEM, out, and the list reopens on row 0.
    listOthers(1);
    remembered->addRef();
    select(remembered);
    showSetComPage();
    draw();
    EXPECT_EQ(gComFrequencyList.cursorRow.load(), 0) << "the hundredth other replaced it";
    remembered->release();
}

// Fault 22: a remembered row beyond the tenth opens in view, so a push tunes it.
TEST_F(FrequencyListsTest, RememberedRowBeyondTheTenthOpensInView)
{
    std::vector<float> mhz;
    for (int i = 0; i < 15; ++i) mhz.push_back(118.0f + 0.025f * static_cast<float>(i));
    AirportRecord* a = freqListsAirport("KFAR", 47.5f, -122.0f, {{kFreqTwr, nullptr, mhz}});
    a->addRef();
    select(a);
    showSetComPage();
    draw();
    // Twelve steps down reach row 12, 118.000 + 12 × 0.025 = 118.300.
    for (int i = 0; i < 12; ++i) onSetComListKnob(2);
    draw();
    returnToObjectDetails();
    select(a);
    showSetComPage();
    // Reopening restores the cursor row, but selectedKhz stays 0 until the page is drawn.
    EXPECT_EQ(gComFrequencyList.selectedKhz.load(), 0);
    const std::vector<std::wstring> t = draw();
    EXPECT_EQ(gComFrequencyList.cursorRow.load(), 12);
    // With the first visible row at 3, row 12 is the tenth visible row, text index 10, so it is in
    // view when drawn.
    EXPECT_EQ(gComFrequencyList.firstVisibleRow.load(), 3);
    EXPECT_EQ(t[10], L"TWR - 118.300");
    EXPECT_EQ(gComFrequencyList.selectedKhz.load(), 118300);
    usable(false, false, true);
    // Value 3 is the push: the handler returns 3 and leaves the page after tuning. Only the radio
    // reported as 2 is usable, so it gets the frequency.
    EXPECT_EQ(onSetComListKnob(3), 3);
    EXPECT_EQ(takeDuCalls(), (std::vector<std::string>{"com 2 118300 0"}));
    EXPECT_EQ(currentPage(), PageId::ObjectDetails);
}

// ---- Tuning. ----

TEST_F(FrequencyListsTest, PushWithNav2TunesTheComSideOfSl30Two)
{
    usable(true, true, true);
    select(freqListsAirport("KTWR", 47.5f, -122.0f, {{kFreqTwr, nullptr, {118.3f}}}));
    showSetComPage();
    draw();
    // With nav source 3 the push goes to radio 1, although all three radios are usable.
    gNavSource = 3;
    EXPECT_EQ(onSetComListKnob(3), 3);
    EXPECT_EQ(takeDuCalls(), (std::vector<std::string>{"com 1 118300 0"}));
    // Only radio 1's link sends anything, and it sends exactly one message.
    EXPECT_TRUE(sentHeads(0).empty());
    EXPECT_TRUE(sentHeads(2).empty());
    const std::vector<std::string> heads = sentHeads(1);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_TRUE(heads[0] == "V42" || heads[0] == "V29") << heads[0] << ": an SL30's active or standby COM";
    EXPECT_EQ(currentPage(), PageId::ObjectDetails);
}

TEST_F(FrequencyListsTest, PushWithGpsSourceAndTwoUsableRadiosTunesNothingAndLeaves)
{
    usable(true, false, true);
    select(freqListsAirport("KTWR", 47.5f, -122.0f, {{kFreqTwr, nullptr, {118.3f}}}));
    showSetComPage();
    draw();
    // With nav source 0 and two usable radios no single radio is chosen, so nothing is tuned, but
    // the push still leaves the page.
    gNavSource = 0;
    EXPECT_EQ(onSetComListKnob(3), 3);
    EXPECT_TRUE(takeDuCalls().empty());
    for (int r = 0; r < kRadioCount; ++r) EXPECT_TRUE(sentHeads(r).empty()) << r;
    EXPECT_EQ(currentPage(), PageId::ObjectDetails);
}

TEST_F(FrequencyListsTest, PageKeysTuneTheirOwnRadio)
{
    usable(true, true, true);
    select(freqListsAirport("KTWR", 47.5f, -122.0f, {{kFreqTwr, nullptr, {118.3f}}}));
    showSetComPage();
    MenuItem* keys = gMenuEngine.softKeyMenu;
    ASSERT_EQ(menuLength(keys), 3);
    EXPECT_EQ(std::wstring(keys[2].label), L"SL40");
    keys[2].handler(0);
    // Before any row has been drawn nothing is selected, so the key sends nothing.
    EXPECT_TRUE(takeDuCalls().empty()) << "no row drawn yet: nothing selected";
    draw();
    keys[2].handler(0);
    // Each key tunes its own radio, key 2 to radio 2 and key 0 to radio 0, and unlike a push the
    // page stays.
    keys[0].handler(0);
    EXPECT_EQ(takeDuCalls(), (std::vector<std::string>{"com 2 118300 0", "com 0 118300 0"}));
    EXPECT_EQ(currentPage(), PageId::SetComFreq) << "the page stays";
    // Its exit returns to the details page with the frequency keys.
    gMenuEngine.exitItem->handler(0);
    EXPECT_EQ(currentPage(), PageId::ObjectDetails);
    EXPECT_EQ(std::wstring(gMenuEngine.softKeyMenu[0].label), L"SEND LISTS");
}

TEST_F(FrequencyListsTest, NavPageListsLocalizersSecondEndFirst)
{
    usable(true, false, false);
    auto* a = freqListsAirport("KILS", 47.5f, -122.0f, {});
    // Each runway end carries a localizer frequency, and 0.0 means none, so end "2" is not listed.
    a->addRunway(std::make_unique<Runway>("16/34", "ASP", 9000, 150, 1, mapTestRunwayEnd("16", 0.0f, 110.3f), mapTestRunwayEnd("34", 0.0f, 111.7f)));
    a->addRunway(std::make_unique<Runway>("2/20", "ASP", 4000, 75, 1, mapTestRunwayEnd("2", 0.0f, 0.0f), mapTestRunwayEnd("20", 0.0f, 109.9f)));
    select(a);
    showSetNavPage();
    ASSERT_EQ(currentPage(), PageId::SetNavFreq);
    // For each runway the second end is listed before the first: 34, then 16, then 20.
    EXPECT_EQ(draw(false),
              (std::vector<std::wstring>{L"SET NAV FREQUENCY", L"34 - 111.700", L"16 - 110.300", L"20 - 109.900"}));
    onSetNavListKnob(2);
    draw(false);
    EXPECT_EQ(gNavFrequencyList.selectedKhz.load(), 110300);
    // Only radio 0 is usable, so the push tunes it.
    EXPECT_EQ(onSetNavListKnob(3), 3);
    EXPECT_EQ(takeDuCalls(), (std::vector<std::string>{"nav 0 110300 0"}));
    const std::vector<std::string> heads = sentHeads(0);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_TRUE(heads[0] == "V27" || heads[0] == "V28") << heads[0] << ": an SL30's active or standby NAV";
    EXPECT_EQ(currentPage(), PageId::ObjectDetails);
}

TEST_F(FrequencyListsTest, SetNavOnAVorTunesTheOneUsableSl30AtOnceOrOffersBoth)
{
    usable(true, false, false);
    // Over a navaid, the NAV page tunes the one usable radio at once and stays on the details page
    // without opening a list.
    select(freqListsNavaid("SEA", 1, 116.8f));
    showFrequencyMenu();
    showSetNavPage();
    EXPECT_EQ(takeDuCalls(), (std::vector<std::string>{"nav 0 116800 0"}));
    EXPECT_EQ(currentPage(), PageId::ObjectDetails);
    EXPECT_EQ(sentHeads(0).size(), 1u);
    usable(false, true, false);
    showSetNavPage();
    EXPECT_EQ(takeDuCalls(), (std::vector<std::string>{"nav 1 116800 0"}));
    // With both radios usable there is no single choice, so nothing is sent and two keys are
    // offered instead.
    usable(true, true, true);
    showSetNavPage();
    EXPECT_TRUE(takeDuCalls().empty());
    MenuItem* keys = gMenuEngine.softKeyMenu;
    ASSERT_EQ(menuLength(keys), 2);
    EXPECT_EQ(std::wstring(keys[0].label), L"SL30-1");
    EXPECT_EQ(std::wstring(keys[1].label), L"SL30-2");
    keys[1].handler(0);
    EXPECT_EQ(takeDuCalls(), (std::vector<std::string>{"nav 1 116800 0"}));
    EXPECT_EQ(currentPage(), PageId::ObjectDetails);
}

// ---- SEND LISTS. ----

TEST_F(FrequencyListsTest, SendListsToTheSl40CarriesTheComListOnly)
{
    usable(false, false, true);
    setNearbyNavaids({freqListsNavaid("SEA", 1, 116.8f)});
    auto* a = freqListsAirport("KSEA", 47.5f, -122.0f, {{kFreqTwr, nullptr, {119.9f}}, {kFreqAtis, nullptr, {118.0f}}});
    a->addRunway(std::make_unique<Runway>("16/34", "ASP", 9000, 150, 1, mapTestRunwayEnd("16", 0.0f, 110.3f), mapTestRunwayEnd("34", 0.0f, 0.0f)));
    select(a);
    showFrequencyMenu();
    // Only the COM list is sent, with its frequency/kind pairs, though the airport also has a
    // localizer and a navaid is nearby.
    showSendListsMenu();  // one usable radio: sent at once
    EXPECT_EQ(takeDuCalls(), (std::vector<std::string>{"freqs 2 0 KSEA 2 119900/0 118000/2"}));
    const std::vector<std::string> heads = sentHeads(2);
    ASSERT_FALSE(heads.empty());
    for (const std::string& h : heads) EXPECT_EQ(h[0], 'C') << h;
    EXPECT_EQ(currentPage(), PageId::ObjectDetails);
    // A selected navaid has no COM list, so nothing goes to radio 2.
    select(freqListsNavaid("SEA", 1, 116.8f));
    sendFrequencyLists(2);
    EXPECT_TRUE(takeDuCalls().empty()) << "a navaid sends nothing to the SL40";
    EXPECT_TRUE(sentHeads(2).empty());
}

TEST_F(FrequencyListsTest, SendListsToAnSl30CarriesComLocalizerAndNearbyVorLists)
{
    usable(true, true, false);
    setNearbyNavaids({freqListsNavaid("SEA", 1, 116.8f), freqListsNavaid("BF", 5, 0.362f),
                      freqListsNavaid("PAE", 2, 110.6f), freqListsNavaid("NUW", 3, 113.8f),
                      freqListsNavaid("OLM", 4, 113.4f), freqListsNavaid("DME", 9, 112.0f)});
    auto* a = freqListsAirport("KSEA", 47.5f, -122.0f, {{kFreqTwr, nullptr, {119.9f}}});
    a->addRunway(std::make_unique<Runway>("16/34", "ASP", 9000, 150, 1, mapTestRunwayEnd("16", 0.0f, 110.3f), mapTestRunwayEnd("34", 0.0f, 111.7f)));
    select(a);
    showFrequencyMenu();
    showSendListsMenu();  // two usable radios: the keys
    MenuItem* keys = gMenuEngine.softKeyMenu;
    ASSERT_EQ(menuLength(keys), 2);
    EXPECT_EQ(std::wstring(keys[1].label), L"SL30-2");
    keys[1].handler(0);
    // Three lists go to radio 1: COM, the localizers with the second end first, and the nearby
    // navaids. Types 1, 2 and 4 are kept in list order, and types 3, 5 and 9 are left out.
    EXPECT_EQ(takeDuCalls(), (std::vector<std::string>{"freqs 1 0 KSEA 1 119900/0", "locs 1 KSEA 2 34=111700 16=110300",
                                                       "near 1 3 SEA=116800 PAE=110600 OLM=113400"}));
    std::set<char> letters;
    for (const std::string& h : sentHeads(1)) letters.insert(h[0]);
    EXPECT_EQ(letters, (std::set<char>{'C', 'V'}));
    EXPECT_EQ(currentPage(), PageId::ObjectDetails);
    EXPECT_EQ(std::wstring(gMenuEngine.softKeyMenu[0].label), L"SEND LISTS") << "back to the frequency keys";
    // With a navaid selected, or with nothing selected, only the nearby list is sent.
    select(freqListsNavaid("SEA", 1, 116.8f));
    sendFrequencyLists(0);
    EXPECT_EQ(takeDuCalls(), (std::vector<std::string>{"near 0 3 SEA=116800 PAE=110600 OLM=113400"}));
    clearMapSelection();
    sendFrequencyLists(0);
    EXPECT_EQ(takeDuCalls(), (std::vector<std::string>{"near 0 3 SEA=116800 PAE=110600 OLM=113400"}));
}

TEST_F(FrequencyListsTest, TwentyFiveFrequenciesSendTheFirstTwenty)
{
    usable(true, false, false);
    std::vector<float> first, second;
    for (int i = 0; i < 15; ++i) first.push_back(118.0f + 0.025f * static_cast<float>(i));
    for (int i = 0; i < 10; ++i) second.push_back(121.0f + 0.025f * static_cast<float>(i));
    select(freqListsAirport("KMNY", 47.5f, -122.0f, {{kFreqGnd, nullptr, first}, {kFreqTwr, nullptr, second}}));
    sendFrequencyLists(0);
    const std::vector<std::string> calls = takeDuCalls();
    ASSERT_EQ(calls.size(), 3u);
    // The sent list stops at 20 entries and follows the groups' stored order, ground then tower,
    // not the page's order. That gives all 15 ground (kind 1) and the first 5 tower (kind 0)
    // frequencies.
    std::string expected = "freqs 0 0 KMNY 20";
    for (int i = 0; i < 15; ++i) expected += host::format(" %d/1", 118000 + 25 * i);
    for (int i = 0; i < 5; ++i) expected += host::format(" %d/0", 121000 + 25 * i);
    EXPECT_EQ(calls[0], expected);
    // The localizer and nearby lists are still sent when empty, with a count of 0.
    EXPECT_EQ(calls[1], "locs 0 KMNY 0");
    EXPECT_EQ(calls[2], "near 0 0");
}

TEST_F(FrequencyListsTest, DetailsMapExitReturnsToTheMapOrTheCursor)
{
    gLastMapPage = PageId::MapNorthUp;
    // Leaving the details page returns to gLastMapPage, or to the map cursor while panning is
    // active.
    leaveObjectDetails();
    EXPECT_EQ(currentPage(), PageId::MapNorthUp);
    setCurrentPage(PageId::ObjectDetails);
    gMapView.panActive = 1;
    leaveObjectDetails();
    EXPECT_EQ(currentPage(), PageId::MapCursor);
    gMapView.panActive = 0;
    gLastMapPage = PageId::Map;
}

}  // namespace frequency_lists_test
