// State records (0x02) and setting records (0x03) over the display link: the exact bytes the
// writer packs, the key order and gates of the state mask, the receive table with each row's gate
// off and on, the fuel on board received as an entry made here (against the engine page's update),
// and settings sets split, applied in order and acknowledged.
#include "dulink/du_link.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "dulink/link_message_builders.h"
#include "engine/engine_page.h"
#include "engine/fuel_power.h"
#include "engine/gauge_items.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "io/pic_controller.h"
#include "link_test_ring.h"
#include "pfd/servo_link.h"
#include "plan/plan_store.h"
#include "sensors/course_deviation.h"
#include "sensors/engine_data.h"
#include "sensors/gps_receivers.h"
#include "sensors/steering_outputs.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_state.h"
#include "settings/backlight_level.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_state_values.h"
#include "settings/general_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/port_settings.h"
#include "settings/setup_menu_state.h"
#include "settings/state_saver.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace linktest;

namespace {

// Sets a global for one scope.
template <class T>
struct Scoped {
    Scoped(std::atomic<T>& v, T value) : v_(v), old_(v.exchange(value)) {}
    ~Scoped() { v_.store(old_); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    std::atomic<T>& v_;
    T old_;
};

// The texts of the records of one state-record message.
std::vector<std::string> stateTexts(const Bytes& m)
{
    std::vector<std::string> out;
    std::string cur;
    for (std::size_t i = 4; i < m.size(); ++i) {
        if (m[i] == 0) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(m[i]));
        }
    }
    return out;
}

std::vector<unsigned> keysOf(const std::vector<Bytes>& messages)
{
    std::vector<unsigned> keys;
    for (const Bytes& m : messages)
        for (const std::string& t : stateTexts(m)) keys.push_back(static_cast<unsigned>(std::stoul(t)));
    return keys;
}

Bytes stateMessage(std::uint8_t source, std::initializer_list<std::string> records)
{
    Bytes m = header(source, 0x02);
    for (const std::string& r : records) {
        m.insert(m.end(), r.begin(), r.end());
        m.push_back(0);
    }
    return m;
}

// A state saver of its own (nothing on disk is read or written), in force as gStateSaver, and a
// link numbered 1 whose written messages the test reads. The state words the tests touch go back
// afterwards.
class LinkStateRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = gStateSaver;
        gStateSaver = &saver_;
        link_ = makeLink(1);
        ASSERT_TRUE(link_->bindWritePort(&port_));
        link_->writerStart();
        turn();  // the hello
    }
    void TearDown() override
    {
        link_.reset();
        gStateSaver = previous_;
    }

    // One writer turn after marking bits: the state-record messages written.
    std::vector<Bytes> send(std::uint32_t bits)
    {
        link_->markDirty(bits);
        return ofType(turn(), 0x02);
    }
    std::vector<Bytes> turn()
    {
        link_->markDirty(0);
        link_->writerTurn();
        return decode(port_.take());
    }
    // A message from unit 2, through the link's receive path.
    void receive(Bytes m) { link_->handleMessage(m.data(), m.size()); }
    void receive(std::initializer_list<std::string> records) { receive(stateMessage(2, records)); }

    host::ManualClock clock_{100000};
    StateSaver saver_{L"\\LinkTest\\State.dat", L"\\LinkTest\\State.bak"};
    StateSaver* previous_ = nullptr;
    RecordingPort port_;
    std::unique_ptr<DULink> link_;
    Scoped<std::uint8_t> backlight_{gBacklightLevel, 255};
    Scoped<int> approachMode_{gApproachMode, 0};
    Scoped<int> approachCaptured_{gApproachCaptured, 0};
    Scoped<int> navSource_{gNavSource, 0};
    Scoped<int> positionSource_{gPositionSource, 0};
    Scoped<float> heading_{gHeadingBug, 1.0f};
    Scoped<float> altimeter_{gAltimeterSetting, 29.92f};
    Scoped<int> holdFlags_{gHoldModeFlags, 0};
    Scoped<int> verticalMode_{gVerticalRateSelection, 1};
    Scoped<int> verticalHold_{gVerticalHoldMode, 1};
    Scoped<int> legSelection_{gSharedLegSelection, 3};
    Scoped<int> brightnessOrigin_{gBrightnessOrigin, 0};
    Scoped<int> targetAltitude_{gTargetAltitude, 0};
    Scoped<int> selectedAltitude_{gSelectedAltitude, 4500};
    Scoped<int> vsTarget_{gVerticalTargets[3], 0};
    Scoped<float> fuel_{gFuelRemaining, 10.0f};
    Scoped<float> nav1Course_{gNavSourceCourses[kCourseSlotNav1], 0.0f};
    Scoped<int> courseReminder_{gCdi.courseReminder, 0};
};

TEST_F(LinkStateRecords, BrightnessRecordExactBytesAndLegReset)
{
    gBacklightLevel.store(128);
    const std::vector<Bytes> sent = send(kLinkDirtyBrightness);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Bytes{0x01, 0xFF, 0x0A, 0x02, 0x31, 0x38, 0x3D, 0x31, 0x32, 0x38, 0x00}));
    // The leg reset goes at once, without a mark: "108=0".
    link_->sendLegReset();
    const std::vector<Bytes> reset = ofType(turn(), 0x02);
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0], (Bytes{0x01, 0xFF, 0x0A, 0x02, '1', '0', '8', '=', '0', 0x00}));
}

TEST_F(LinkStateRecords, MasksSelectKeysInOrder)
{
    struct Case {
        const char* name;
        std::uint32_t bits;
        int approachMode;
        std::vector<unsigned> keys;
    };
    const std::vector<Case> cases = {
        {"approach executed and mode: 93 once", kLinkDirtyApproachExecuted | kLinkDirtyApproachMode, 0, {6, 32, 93}},
        {"key 7 twice", kLinkDirtyAltitudes | kLinkDirtyVerticalMode, 0, {4, 35, 36, 37, 7, 13, 14, 30, 31, 7}},
        {"courses: 54 once", kLinkDirtyGps1Course | kLinkDirtyGps2Course | kLinkDirtyNav1Course | kLinkDirtyNav2Course,
         0, {54, 26, 29, 27, 28}},
        {"heading without GPSV", kLinkDirtyHeading, 0, {3}},
        {"heading with GPSV: key 51", kLinkDirtyHeading, 4, {3, 51}},
        {"modes with GPSV: key 51", kLinkDirtyApModes, 4, {25, 49, 51}},
        {"modes without GPSV", kLinkDirtyApModes, 2, {25, 49}},
        {"navigation source: key 50", kLinkDirtyNavSource, 0, {2, 24, 50}},
        {"fuel", kLinkDirtyFuel, 0, {34, 11}},
        {"everything", kLinkStateRecordBits, 4,
         {18, 12, 3, 51, 4, 35, 36, 37, 7, 13, 14, 30, 31, 2, 24, 50, 25, 49, 51, 6, 7, 32, 93, 34, 11, 54, 26, 29, 27, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gApproachMode.store(c.approachMode);
        const std::vector<Bytes> sent = send(c.bits);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(keysOf(sent), c.keys);
    }
    // Keys 50 and 51 carry their words as integers.
    gApproachMode.store(4);
    gApproachCaptured.store(1);
    gPositionSource.store(4);
    const std::vector<std::string> texts = stateTexts(send(kLinkDirtyNavSource | kLinkDirtyApModes)[0]);
    EXPECT_EQ(texts[2], "50=4");
    EXPECT_EQ(texts[5], "51=1");
}

TEST_F(LinkStateRecords, GatedBitsAreConsumedAndNothingEmptyIsQueued)
{
    {
        Scoped<int> off(gShareSelectedHeading, 0);
        EXPECT_TRUE(send(kLinkDirtyHeading).empty());
        EXPECT_EQ(link_->pendingDirtyMask(), 0u);
    }
    gHeadingBug.store(2.5f);
    const std::vector<Bytes> sent = send(kLinkDirtyHeading);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<std::string> texts = stateTexts(sent[0]);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("3=2.5", 0), 0u) << texts[0];
    {
        Scoped<int> dimmer(gDimmerLink, 0);
        Scoped<int> nav(gShareNavMode, 0);
        Scoped<int> courses(gShareSelectedCourses, 0);
        EXPECT_TRUE(send(kLinkDirtyBrightness | kLinkDirtyNavSource | kLinkDirtyApModes | kLinkCourseBits).empty());
    }
    // Without bindings a bit finds nothing to send: no message of a header alone.
    gStateSaver = nullptr;
    EXPECT_TRUE(send(kLinkDirtyAltimeter).empty());
    gStateSaver = &saver_;
}

TEST_F(LinkStateRecords, RecordsSplitAt1500Bytes)
{
    std::uint8_t message[kLinkMaxMessage];
    std::memcpy(message, header(1, 0x02).data(), 4);
    std::size_t length = 4;
    int flushes = 0;
    for (int i = 0; i < 400; ++i) flushes += link_->packText(message, length, (std::string("18=").append(std::to_string(i))).c_str());
    link_->queueMessage(message, length, 255);
    const std::vector<Bytes> sent = ofType(turn(), 0x02);
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(flushes + 1));
    ASSERT_GE(sent.size(), 2u);
    int next = 0;
    for (const Bytes& m : sent) {
        EXPECT_LE(m.size(), 1500u);
        EXPECT_EQ(Bytes(m.begin(), m.begin() + 4), header(1, 0x02));
        for (const std::string& t : stateTexts(m)) EXPECT_EQ(t, std::string("18=").append(std::to_string(next++)));
    }
    EXPECT_EQ(next, 400);
    EXPECT_GT(sent[0].size(), 1500u - 8);  // full before it flushed
}

TEST_F(LinkStateRecords, ReceiveNavigationSourceRows)
{
    struct Case {
        std::string record;
        int navSource;
        int positionSource;
    };
    // Start: navigation source 2 (NAV1), position source 0.
    const std::vector<Case> cases = {
        {"2=0", 0, 0}, {"2=2", 2, 0}, {"2=3", 3, 0}, {"2=4", 4, 4}, {"2=1", 2, 0},
        {"50=4", 2, 4}, {"50=0", 2, 0}, {"50=2", 2, 0},
    };
    for (int gate = 0; gate <= 1; ++gate) {
        Scoped<int> share(gShareNavMode, gate);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.record + (gate ? " shared" : " not shared"));
            gNavSource.store(2);
            gPositionSource.store(0);
            receive({c.record});
            EXPECT_EQ(gNavSource.load(), gate ? c.navSource : 2);
            EXPECT_EQ(gPositionSource.load(), gate ? c.positionSource : 0);
        }
    }
}

TEST_F(LinkStateRecords, ReceiveGatedRows)
{
    // 108: only with "Share NAV MODE", the internal plan as source and the value 0.
    for (int share = 0; share <= 1; ++share)
        for (int internal = 0; internal <= 1; ++internal)
            for (const char* value : {"108=0", "108=5"}) {
                SCOPED_TRACE(std::string(value) + " share " + std::to_string(share) + " internal " + std::to_string(internal));
                Scoped<int> s(gShareNavMode, share);
                Scoped<int> i(gInternalPlanIsSource, internal);
                gSharedLegSelection.store(3);
                receive({value});
                EXPECT_EQ(gSharedLegSelection.load(), share && internal && value[4] == '0' ? -1 : 3);
            }
    // 18: with "Dimmer Link" the level, the origin word 2.
    for (int dimmer = 0; dimmer <= 1; ++dimmer) {
        Scoped<int> d(gDimmerLink, dimmer);
        gBacklightLevel.store(255);
        gBrightnessOrigin.store(0);
        receive({"18=64"});
        EXPECT_EQ(gBacklightLevel.load(), dimmer ? 64 : 255);
        EXPECT_EQ(gBrightnessOrigin.load(), dimmer ? 2 : 0);
    }
    // 3 and 51: "Share Selected Heading".
    for (int share = 0; share <= 1; ++share) {
        Scoped<int> s(gShareSelectedHeading, share);
        gHeadingBug.store(1.0f);
        gApproachCaptured.store(0);
        receive({"3=2.000000", "51=1"});
        EXPECT_FLOAT_EQ(gHeadingBug.load(), share ? 2.0f : 1.0f);
        EXPECT_EQ(gApproachCaptured.load(), share);
    }
    // 27: "Share Selected Courses"; a waiting course reminder becomes synchronised.
    for (int share = 0; share <= 1; ++share) {
        Scoped<int> s(gShareSelectedCourses, share);
        gNavSourceCourses[kCourseSlotNav1].store(0.0f);
        gCdi.courseReminder.store(2);
        receive({"27=1.500000"});
        EXPECT_FLOAT_EQ(gNavSourceCourses[kCourseSlotNav1].load(), share ? 1.5f : 0.0f);
        EXPECT_EQ(gCdi.courseReminder.load(), share ? 1 : 2);
    }
    // 25: "Share NAV MODE".
    for (int share = 0; share <= 1; ++share) {
        Scoped<int> s(gShareNavMode, share);
        Scoped<int> lateral(gLateralApMode, 0);
        receive({"25=1"});
        EXPECT_EQ(gLateralApMode.load(), share);
    }
}

TEST_F(LinkStateRecords, ReceiveVerticalModePair)
{
    struct Case {
        int lateral, vertical;
        const char* record;
        int flagBit;
    };
    const std::vector<Case> cases = {
        {1, 1, "7=4 4", 0}, {0, 1, "7=4 4", 2}, {1, 0, "7=4 4", 2}, {0, 0, "7=4 8", 0}, {0, 0, "7=5", 2}, {0, 0, "7=8", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        Scoped<int> l(gLateralAutopilotFunctions, c.lateral);
        Scoped<int> v(gVerticalAutopilotFunctions, c.vertical);
        gHoldModeFlags.store(0);
        receive({c.record});
        EXPECT_EQ(gHoldModeFlags.load() & 2, c.flagBit);
    }
    receive({"7=4 3"});
    EXPECT_EQ(gVerticalRateSelection.load(), 4);
    EXPECT_EQ(gVerticalHoldMode.load(), 3);
}

TEST_F(LinkStateRecords, ReceiveSideEffectsAndPlainKeys)
{
    gStateModified.store(0);
    receive({"31=-700"});
    EXPECT_EQ(gVerticalTargets[3].load(), -700);
    EXPECT_EQ(gTargetAltitude.load(), 4500);
    EXPECT_TRUE(saver_.hasSaveNowRequest());
    EXPECT_TRUE(saver_.isDirty());

    StateSaver other(L"\\LinkTest\\Other.dat", L"\\LinkTest\\Other.bak");
    gStateSaver = &other;
    gStateModified.store(0);
    receive({"11=22.5"});
    EXPECT_FLOAT_EQ(gFuelRemaining.load(), 22.5f);
    EXPECT_TRUE(other.hasSaveNowRequest());
    EXPECT_TRUE(other.isDirty());

    // Any other key: applied as a change (saved later), no save asked for now.
    StateSaver third(L"\\LinkTest\\Third.dat", L"\\LinkTest\\Third.bak");
    gStateSaver = &third;
    gStateModified.store(0);
    receive({"12=30.100000"});
    EXPECT_FLOAT_EQ(gAltimeterSetting.load(), 30.1f);
    EXPECT_TRUE(third.findValue(12)->isChanged());
    EXPECT_FALSE(third.hasSaveNowRequest());
    EXPECT_EQ(gStateModified.load(), 0);
    gStateSaver = &saver_;
}

TEST_F(LinkStateRecords, ReceiveScanIsBounded)
{
    // A record without '=' is skipped, the next applied.
    receive({"12", "12=28.500000"});
    EXPECT_FLOAT_EQ(gAltimeterSetting.load(), 28.5f);
    // A record whose NUL is not in the message is dropped.
    Bytes m = stateMessage(2, {"12=30.000000"});
    const std::string open = "12=31.0";
    m.insert(m.end(), open.begin(), open.end());
    receive(m);
    EXPECT_FLOAT_EQ(gAltimeterSetting.load(), 30.0f);
    // A message with no payload is not a state message.
    Bytes empty = header(2, 0x02);
    receive(empty);
    EXPECT_FLOAT_EQ(gAltimeterSetting.load(), 30.0f);
    // This unit's own message back is not applied again.
    receive(stateMessage(1, {"12=29.000000"}));
    EXPECT_FLOAT_EQ(gAltimeterSetting.load(), 30.0f);
}

// ---- The fuel on board entered on the other display.

// The link fixture with an engine page burning 10 per hour: its update runs each half second of the
// manual clock, and the endurance stands at 60 minutes for the 10 on board.
class LinkFuelRecord : public LinkStateRecords {
protected:
    void SetUp() override
    {
        LinkStateRecords::SetUp();
        createGdiResources(dc_);
        gUseOkuFuelTotal.store(0);
        gVolumeUnit.store(0);
        gEngineDataValid.store(1);
        createEnginePage();
        page_ = gEnginePage;
        page_->layout(dc_);
        halfSecond();
        halfSecond();
        ASSERT_NEAR(page_->endurance->minutes(), 60, 1);
        onBoard_ = getFuelRemaining();
        gStateModified.store(0);
    }
    void TearDown() override
    {
        destroyEnginePage();
        gEngineData.publish(EngineData{});
        deleteGdiResources();
        LinkStateRecords::TearDown();
    }
    // State messages of this unit's own in the next writer turn (the received one is relayed on).
    std::size_t ownStateMessages()
    {
        const std::vector<Bytes> messages = ofType(turn(), 0x02);
        return static_cast<std::size_t>(
            std::count_if(messages.begin(), messages.end(), [](const Bytes& m) { return m[0] == 1; }));
    }
    void halfSecond()
    {
        clock_.advance(500);
        data_.receiveTick = host::tick();
        gEngineData.publish(data_);
        page_->update();
    }

    host::DrawContext dc_{host::Picture::makeRgb32(400, 240)};
    EnginePage* page_ = nullptr;
    float onBoard_ = 0.0f;  // 10 less the fuel used by the two updates
    EngineData data_ = [] {
        EngineData d;
        d.fuelFlow = 10.0f;
        return d;
    }();
    Scoped<int> monitorTotal_{gUseOkuFuelTotal, 0};
    Scoped<int> volumeUnit_{gVolumeUnit, 0};
    Scoped<int> engineValid_{gEngineDataValid, 0};
};

// 40 entered on the other display: this display's endurance and the range taken from it start
// from 40 at the next update (240 minutes), as after an entry made here, instead of climbing from
// 60 for a minute; the quantity is saved at once and nothing goes back over the link.
TEST_F(LinkFuelRecord, AReceivedQuantityRestartsTheEnduranceAtOnce)
{
    receive({"11=40.000000"});
    EXPECT_EQ(getFuelRemaining(), 40.0f);
    EXPECT_TRUE(saver_.hasSaveNowRequest());
    EXPECT_TRUE(saver_.isDirty());
    halfSecond();
    EXPECT_NEAR(page_->endurance->minutes(), 240, 1);
    EXPECT_NEAR(page_->smoothedEndurance.load(), 240.0f, 1.0f);
    EXPECT_EQ(ownStateMessages(), 0u) << "a received quantity is not sent on";

    // Above the "Fuel Total" capacity: the capacity rises with it, as for an entry made here.
    page_->fuelTotal->setCapacity(50.0f);
    receive({"11=62.5"});
    EXPECT_EQ(getFuelRemaining(), 62.5f);
    EXPECT_EQ(page_->fuelTotal->capacity(), 62.5f);
}

// A quantity received while the engine data's update is between reading the remaining fuel and
// writing back what is left of it waits for the update and is kept. The test thread stands for the
// update halfway through its fuel step; no timing: it goes on once the link's thread either waits
// for the page's mutex or has stored the quantity.
TEST_F(LinkFuelRecord, AQuantityReceivedDuringTheUpdatesFuelStepIsKept)
{
    {
        std::unique_lock update(page_->mutex);
        const float read = page_->fuelTotal->remaining();
        std::atomic<bool> received{false};
        std::thread reader([&] {
            receive({"11=15.000000"});
            received.store(true);
        });
        while (!received.load() && page_->mutex.waiting() == 0 && getFuelRemaining() == read)
            std::this_thread::yield();
        page_->fuelTotal->setRemaining(read - 0.0014f);  // half a second at 10 per hour
        update.unlock();
        reader.join();
    }
    EXPECT_EQ(getFuelRemaining(), 15.0f);
    halfSecond();
    EXPECT_NEAR(page_->endurance->minutes(), 90, 1) << "15 at 10 per hour";
}

// A record that carries no usable quantity leaves the fuel on board and the endurance as they were.
TEST_F(LinkFuelRecord, ARecordWithoutAUsableQuantityIsDropped)
{
    for (const char* record : {"11=", "11=abc", "11=-5.0", "11=1e39", "11=nan", "11=inf"}) {
        SCOPED_TRACE(record);
        receive({record});
        EXPECT_EQ(getFuelRemaining(), onBoard_);
        EXPECT_FALSE(saver_.hasSaveNowRequest());
    }
    halfSecond();
    EXPECT_NEAR(page_->endurance->minutes(), 60, 1);
}

// The quantity read from State.dat at power-up is the saved one: it is stored as saved, asks for no
// save and leaves the endurance's average alone.
TEST_F(LinkFuelRecord, TheStateFilesQuantityIsLoadedAsBefore)
{
    saver_.applyValue(11, "12.5", 0);
    EXPECT_EQ(getFuelRemaining(), 12.5f);
    EXPECT_FALSE(saver_.findValue(11)->isChanged());
    EXPECT_FALSE(saver_.hasSaveNowRequest());
    EXPECT_FALSE(page_->enduranceSeedDue.load());
    EXPECT_EQ(ownStateMessages(), 0u);
}

// ---- Settings sets.

class LinkSettingRecords : public ::testing::Test {
protected:
    host::ManualClock clock_{100000};
    Scoped<int> modified_{gSettingsModified, 0};
};

TEST_F(LinkSettingRecords, SetSplitOverMessagesAppliedInOrder)
{
    LinkSettingItems items(LinkSettingItems::range(100, 200));
    ComparedLimits limits(&items.list);
    auto link = makeLink(2);
    hearHello(*link, 1, 1201);
    const std::vector<Bytes> set = textRecordSet(1, 0x03, 7, 200, 40);
    ASSERT_EQ(set.size(), 5u);
    // The second message first: out of order, nothing applied.
    Bytes m = set[1];
    link->handleMessage(m.data(), m.size());
    for (int r = 40; r < 80; ++r) EXPECT_EQ(items.values[static_cast<std::size_t>(r)].load(), 0);
    for (std::size_t i = 0; i < set.size(); ++i) {
        EXPECT_FALSE(items.store.isDirty()) << "marked before the last record";
        m = set[i];
        link->handleMessage(m.data(), m.size());
    }
    for (int r = 0; r < 200; ++r) EXPECT_EQ(items.values[static_cast<std::size_t>(r)].load(), r) << r;
    EXPECT_TRUE(items.store.isDirty());
    EXPECT_EQ(gSettingsModified.load(), 1);

    // A gap: the records after it wait for the set to come round whole again.
    for (auto& v : items.values) v.store(0);
    const std::vector<Bytes> again = textRecordSet(1, 0x03, 8, 200, 40);
    for (std::size_t i : {0u, 2u, 3u, 4u}) {
        m = again[i];
        link->handleMessage(m.data(), m.size());
    }
    EXPECT_EQ(items.values[39].load(), 39);
    EXPECT_EQ(items.values[120].load(), 0);
    EXPECT_EQ(items.values[199].load(), 0);
}

TEST_F(LinkSettingRecords, ReceiveWalkIsBounded)
{
    LinkSettingItems items({569, 391});
    ComparedLimits limits(&items.list);
    auto link = makeLink(2);
    hearHello(*link, 1, 1201);
    // Record 0 complete, record 1 without its NUL: only the first applies; no mark.
    Bytes m = header(1, 0x03);
    putBe16(m, 1);
    putBe16(m, 2);
    putBe16(m, 0);
    for (char c : std::string("569=1")) m.push_back(static_cast<std::uint8_t>(c));
    m.push_back(0);
    putBe16(m, 1);
    for (char c : std::string("391=1")) m.push_back(static_cast<std::uint8_t>(c));
    link->handleMessage(m.data(), m.size());
    EXPECT_EQ(items.values[0].load(), 1);
    EXPECT_EQ(items.values[1].load(), 0);
    EXPECT_FALSE(items.store.isDirty());
    // A record number cut in half at the end.
    m.resize(m.size() - 6);
    m.push_back(0);
    link->handleMessage(m.data(), m.size());
    EXPECT_FALSE(items.store.isDirty());
}

TEST_F(LinkSettingRecords, BuilderPacksTheKeyListAndFreesItWhenAcknowledged)
{
    LinkSettingItems items(LinkSettingItems::range(100, 200));
    for (std::size_t i = 0; i < items.values.size(); ++i) items.set(i, static_cast<int>(i) * 100);
    Ring ring({1, 2});
    ring.closeRing();
    for (SettingKey k = 100; k < 300; ++k) ring.links[0]->queueSettingKey(k);
    ring.turn(0);
    const std::vector<Bytes> sent = ofType(ring.written[0], 0x03);
    ASSERT_GE(sent.size(), 2u);
    int next = 0;
    for (const Bytes& m : sent) {
        EXPECT_LE(m.size(), 1500u);
        EXPECT_EQ(m[4] << 8 | m[5], 1);    // set number
        EXPECT_EQ(m[6] << 8 | m[7], 200);  // count
        std::size_t pos = 8;
        while (pos < m.size()) {
            EXPECT_EQ(m[pos] << 8 | m[pos + 1], next);
            const std::string text(reinterpret_cast<const char*>(&m[pos + 2]));
            EXPECT_EQ(text, std::to_string(100 + next) + "=" + std::to_string(next * 100));
            pos += 2 + text.size() + 1;
            ++next;
        }
    }
    EXPECT_EQ(next, 200);
    EXPECT_EQ(ring.links[0]->pendingSettingKeys(), 200u);
    // Unit 2 relays it; unit 1 sees it whole: acknowledged, and the list is freed.
    ring.turn(1);
    EXPECT_EQ(ring.links[0]->acknowledgedSet(LinkSetKind::Settings), 1u);
    ring.turn(0);
    EXPECT_EQ(ring.links[0]->pendingSettingKeys(), 0u);
    clock_.advance(6000);
    ring.round();
    EXPECT_EQ(ofType(ring.written[0], 0x03).size(), sent.size()) << "not sent again";
}

TEST_F(LinkSettingRecords, OneRecordExactBytes)
{
    LinkSettingItems items({569});
    items.set(0, 1);
    RecordingPort port;  // outlives the link
    auto link = makeLink(1);
    ASSERT_TRUE(link->bindWritePort(&port));
    link->writerStart();
    link->queueSettingKey(569);
    link->writerTurn();
    const std::vector<Bytes> sent = ofType(decode(port.take()), 0x03);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Bytes{0x01, 0xFF, 0x0A, 0x03, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, '5', '6', '9', '=', '1', 0x00}));
}

// ---- Who may set a setting: only a unit heard with its serial, and only the compared engine
// limits ("SEND LIMITS" sends nothing else).

// A settings set from `source`: records "key=value" numbered 0.. in one message.
Bytes settingSet(std::uint8_t source, std::uint16_t set, const std::vector<std::string>& records)
{
    Bytes m = header(source, 0x03);
    putBe16(m, set);
    putBe16(m, static_cast<unsigned>(records.size()));
    for (std::size_t r = 0; r < records.size(); ++r) {
        putBe16(m, static_cast<unsigned>(r));
        m.insert(m.end(), records[r].begin(), records[r].end());
        m.push_back(0);
    }
    return m;
}

// Items 146 (a compared limit), 147 (another) and 975 (a servo direction: not a limit).
struct SenderItems {
    LinkSettingItems items{{146, 147, 975}};
    ItemList compared{false};
    ComparedLimits limits{&compared};
    SenderItems()
    {
        compared.add(items.list.at(0));
        compared.add(items.list.at(1));
    }
    int value(std::size_t i) const { return items.values[i].load(); }
};

class LinkSettingSenders : public LinkSettingRecords {
protected:
    SenderItems s;
    std::unique_ptr<DULink> link = makeLink(2);

    void receive(Bytes m) { link->handleMessage(m.data(), m.size()); }
    int value(std::size_t i) const { return s.value(i); }
};

TEST_F(LinkSettingRecords, EachRuleOfWhoMaySetWhat)
{
    struct Case {
        const char* name;
        int helloSerial;  // -1: no hello heard from unit 1
        std::uint8_t source;
        std::vector<std::string> records;
        int want146, want147, want975;
        std::uint32_t refused;
        bool saved;
    };
    const Case cases[] = {
        {"unknown sender, limit key", -1, 1, {"146=2700"}, 0, 0, 0, 1, false},
        {"unknown sender, servo direction", -1, 1, {"975=1"}, 0, 0, 0, 1, false},
        {"hello without serial", 0, 1, {"146=2700", "975=1"}, 0, 0, 0, 2, false},
        {"heard unit, another unit's number", 1201, 3, {"146=2700"}, 0, 0, 0, 1, false},
        {"heard unit, servo direction", 1201, 1, {"975=1"}, 0, 0, 0, 1, false},
        {"heard unit, limit key", 1201, 1, {"146=2700"}, 2700, 0, 0, 0, true},
        // The limit after the refused record still applies: the set stays in order.
        {"heard unit, mixed set", 1201, 1, {"146=2700", "975=2", "147=80"}, 2700, 80, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SenderItems s;
        auto link = makeLink(2);
        if (c.helloSerial >= 0) hearHello(*link, 1, static_cast<std::uint16_t>(c.helloSerial));
        const std::uint32_t before = link->settingRecordsRefused();
        Bytes m = settingSet(c.source, 1, c.records);
        link->handleMessage(m.data(), m.size());
        EXPECT_EQ(s.value(0), c.want146);
        EXPECT_EQ(s.value(1), c.want147);
        EXPECT_EQ(s.value(2), c.want975);
        EXPECT_EQ(link->settingRecordsRefused() - before, c.refused);
        EXPECT_EQ(s.items.store.isDirty(), c.saved) << "saved only when something applied";
    }
}

TEST_F(LinkSettingSenders, AStrangersRecordsLeaveAKnownUnitsSetInOrder)
{
    hearHello(*link, 1, 1201);
    const Bytes whole = settingSet(1, 4, {"146=2700", "147=80"});
    // The known unit's record 0, then a stranger's record 1, then the known unit's record 1.
    Bytes first(whole.begin(), whole.begin() + 8 + 2 + 9);
    receive(first);
    EXPECT_EQ(value(0), 2700);
    const std::uint32_t before = link->settingRecordsRefused();
    Bytes stranger = header(9, 0x03);
    putBe16(stranger, 4);
    putBe16(stranger, 2);
    putBe16(stranger, 1);
    for (char ch : std::string("975=1")) stranger.push_back(static_cast<std::uint8_t>(ch));
    stranger.push_back(0);
    receive(stranger);
    EXPECT_EQ(link->settingRecordsRefused() - before, 1u);
    EXPECT_EQ(value(2), 0);
    Bytes second = header(1, 0x03);
    putBe16(second, 4);
    putBe16(second, 2);
    second.insert(second.end(), whole.begin() + 8 + 2 + 9, whole.end());
    receive(second);
    EXPECT_EQ(value(1), 80);
    EXPECT_TRUE(s.items.store.isDirty());
}

TEST_F(LinkSettingSenders, AUnitRenumberedOrDroppedFromTheTableIsNoLongerKnown)
{
    hearHello(*link, 5, 1201);
    EXPECT_TRUE(link->unitHeard(5));
    // The same serial now says hello as unit 4: unit 5 is no longer a unit heard.
    hearHello(*link, 4, 1201);
    EXPECT_TRUE(link->unitHeard(4));
    EXPECT_FALSE(link->unitHeard(5));
    // Eight other serials push it out of the table.
    for (std::uint16_t n = 1; n <= 8; ++n)
        hearHello(*link, static_cast<std::uint8_t>(10 + n), static_cast<std::uint16_t>(2000 + n));
    EXPECT_FALSE(link->unitHeard(4));
    EXPECT_TRUE(link->unitHeard(18));
    receive(settingSet(4, 1, {"146=2700"}));
    EXPECT_EQ(value(0), 0);
}

}  // namespace
