// The flight recorder on the manual clock: the record header's exact bytes, records split over the
// 262144-byte chunk boundary with the next chunk's first-record offset, the bound on a record's
// size, what is not recorded (count 0, no recording, a save under way), the start time with and
// without a valid clock, and a recording that begins with every setting and state value.
#include "dulink/demo_recorder.h"

#include "base/clock/utc_clock.h"
#include "dulink/demo_select_page.h"
#include "host/time.h"
#include "menus/menu_engine.h"
#include "pfd/pfd_messages.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/pfd_state_values.h"
#include "settings/read_only_item.h"
#include "settings/settings_store.h"
#include "settings/state_saver.h"
#include "support/demo_records.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every test here records on a manual clock starting at tick 258, which encodes big-endian as 00
// 00 01 02. SetUp clears gDemoSaving and sets gDemoRecording to 1, so record() appends unless a
// test changes those flags.
class RecorderTest : public UnitRootFixture {
protected:
    host::ManualClock clock{258};
    std::unique_ptr<DemoRecorder> recorder;

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        gDemoSaving = 0;
        gDemoRecording = 1;
        recorder = std::make_unique<DemoRecorder>();
        // gDemoRecorder is set only after the recorder exists, and TearDown clears it before
        // reset(), so the global never points at a freed recorder.
        gDemoRecorder = recorder.get();
    }
    void TearDown() override
    {
        gDemoRecording = 0;
        gDemoSaving = 0;
        gDemoRecorder = nullptr;
        recorder.reset();
        UnitRootFixture::TearDown();
    }
    void record(int channel, const Bytes& bytes)
    {
        // The length goes in as a 32-bit count; the NotRecorded cases below show that record()
        // appends nothing on a count of 0, when gDemoRecording is 0, or when gDemoSaving is
        // nonzero.
        recorder->record(channel, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    // Appends as the save and the start of a recording do, with the recorder's lock held.
    void appendLocked(int channel, const Bytes& bytes)
    {
        std::lock_guard lock(recorder->mutex());
        // append() is called directly, so record()'s checks of gDemoRecording and gDemoSaving are
        // not made here; only the lock is taken.
        recorder->append(channel, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static Bytes filled(std::size_t n, std::uint8_t seed)
    {
        // Byte i is seed + 7*i, truncated to 8 bits, so seed 1 gives 1, 8, 15, ... and a byte out
        // of place shows up when records are compared.
        Bytes b(n);
        for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
        return b;
    }
};

TEST_F(RecorderTest, HeaderIsBigEndianChannelTickAndLength)
{
    // The header is 9 bytes: the channel, the tick 258 as 00 00 01 02, and the length 2 as 00 00
    // 00 02. With the 2 data bytes the record is 11 bytes, which is also the first chunk's used
    // count.
    record(3, {0xA5, 0x7E});
    EXPECT_EQ(recorder->copyRecordedBytes(), (Bytes{0x03, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x02, 0xA5, 0x7E}));
    EXPECT_EQ(recorder->recordedBytes(), 11u);
    EXPECT_EQ(recorder->capacity(), kDemoChunkSize);
    EXPECT_EQ(recorder->startTick(), 258u);
    const DemoChunk* first = recorder->firstChunk();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->used, 11u);
    EXPECT_EQ(first->firstRecordOffset, 0u);
    EXPECT_EQ(first->lastTick, 258u);

    // 258 + 0x01000000 = 16777474, which changes the tick's top byte, so the parsed tick shows
    // that all four tick bytes are read.
    clock.advance(0x01000000);
    record(20, {0x01});
    const std::vector<DemoRecordView> records = parseDemoRecords(recorder->copyRecordedBytes());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].tick, 258u + 0x01000000u);
    EXPECT_EQ(records[1].channel, 20);
    EXPECT_EQ(recorder->startTick(), 258u) << "only the first record starts the chunk list";
}

TEST_F(RecorderTest, RecordSpillsIntoTheNextChunk)
{
    // With 9 header bytes, this record fills the chunk up to 5 bytes short of its end. The next
    // record's 9-byte header therefore splits 5 and 4: the second chunk holds 4 header bytes plus
    // 10 data bytes, used 14. The first record that begins in the second chunk starts at offset
    // 14.
    const Bytes big = filled(kDemoChunkSize - 5 - kDemoHeaderSize, 1);
    const Bytes split = filled(10, 2);
    const Bytes after = filled(3, 3);
    record(1, big);
    clock.advance(7);
    record(11, split);  // 5 header bytes stay, 4 header bytes and the data move on
    const DemoChunk* first = recorder->firstChunk();
    ASSERT_NE(first, nullptr);
    const DemoChunk* second = first->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->used, kDemoChunkSize);
    // 265 is 258 + 7, the split record's tick. The first chunk's lastTick comes from a record
    // whose header begins in that chunk.
    EXPECT_EQ(first->lastTick, 265u);
    EXPECT_EQ(second->used, 14u);
    EXPECT_EQ(second->firstRecordOffset, 14u);
    EXPECT_EQ(second->capacity, kDemoChunkSize);
    EXPECT_EQ(recorder->currentChunk(), second);
    EXPECT_EQ(recorder->capacity(), 2 * kDemoChunkSize);

    record(9, after);
    // This record takes 9 + 3 = 12 bytes, directly after the 14 bytes carried over from the split
    // record.
    EXPECT_EQ(second->used, 14u + 12u);
    EXPECT_EQ(second->firstRecordOffset, 14u) << "the first record that begins there stays the first";
    EXPECT_EQ(recorder->recordedBytes(), kDemoChunkSize + 14u + 12u);

    // Parsing the copied stream joins the split record back together from both chunks.
    const std::vector<DemoRecordView> records = parseDemoRecords(recorder->copyRecordedBytes());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].data, std::string(big.begin(), big.end()));
    EXPECT_EQ(records[1].channel, 11);
    EXPECT_EQ(records[1].tick, 265u);
    EXPECT_EQ(records[1].data, std::string(split.begin(), split.end()));
    EXPECT_EQ(records[2].data, std::string(after.begin(), after.end()));
}

// A record that exactly fills a chunk leaves the next record to begin the following chunk: that
// chunk's first record begins at 0, none continues into it.
TEST_F(RecorderTest, RecordAfterAFullChunkBeginsTheNextAtZero)
{
    // 9 header bytes plus chunk size minus 9 data bytes fill the chunk exactly. No second chunk
    // exists until the next record arrives.
    record(2, filled(kDemoChunkSize - kDemoHeaderSize, 4));
    const DemoChunk* first = recorder->firstChunk();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->used, kDemoChunkSize);
    EXPECT_EQ(first->next, nullptr);
    record(2, {1, 2, 3});
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->used, 12u);
    EXPECT_EQ(first->next->firstRecordOffset, 0u);
    EXPECT_EQ(parseDemoRecords(recorder->copyRecordedBytes()).size(), 2u);
}

// A record never spans more than two chunks: one longer than the rest of the current chunk and a
// whole following one is dropped, and the list stays as it was.
TEST_F(RecorderTest, RecordLongerThanTwoChunksIsDropped)
{
    // This first record takes 9 + 1 = 10 bytes, which leaves room = chunk size minus 10.
    appendLocked(4, {9});
    const std::uint32_t room = kDemoChunkSize - 10;
    // The record needs 9 + room + chunk - 9 + 1 = room + chunk + 1 bytes. That is one more than
    // the rest of this chunk plus a whole second chunk, so it is dropped: 10 bytes stay and no
    // chunk is added.
    appendLocked(4, filled(room + kDemoChunkSize - kDemoHeaderSize + 1, 5));
    EXPECT_EQ(recorder->recordedBytes(), 10u);
    EXPECT_EQ(recorder->firstChunk()->next, nullptr);
    EXPECT_EQ(recorder->capacity(), kDemoChunkSize);

    // The record needs room + chunk bytes, exactly the rest of the first chunk plus the whole
    // second one. The second chunk's firstRecordOffset then equals its size, because no record
    // begins inside it.
    appendLocked(4, filled(room + kDemoChunkSize - kDemoHeaderSize, 6));  // fills both exactly
    EXPECT_EQ(recorder->recordedBytes(), 2 * kDemoChunkSize);
    ASSERT_NE(recorder->firstChunk()->next, nullptr);
    EXPECT_EQ(recorder->firstChunk()->next->used, kDemoChunkSize);
    EXPECT_EQ(recorder->firstChunk()->next->firstRecordOffset, kDemoChunkSize);
    EXPECT_EQ(parseDemoRecords(recorder->copyRecordedBytes()).size(), 2u);
}

// recording and saving are stored into gDemoRecording and gDemoSaving. count is the length passed
// to record(), while the buffer always holds 16 bytes.
struct NotRecordedCase {
    const char* name;
    int recording, saving;
    std::uint32_t count;
};
void PrintTo(const NotRecordedCase& c, std::ostream* os) { *os << c.name; }

class RecorderNotRecorded : public RecorderTest, public ::testing::WithParamInterface<NotRecordedCase> {};

TEST_P(RecorderNotRecorded, AppendsNothing)
{
    const NotRecordedCase& c = GetParam();
    gDemoRecording = c.recording;
    gDemoSaving = c.saving;
    const Bytes data = filled(16, 7);
    recorder->record(3, data.data(), c.count);
    // Each case leaves the chunk list unallocated, not merely empty.
    EXPECT_EQ(recorder->firstChunk(), nullptr);
    EXPECT_EQ(recorder->recordedBytes(), 0u);
}

// Each case's name becomes its test name; PrintTo prints it in failure messages.
INSTANTIATE_TEST_SUITE_P(Cases, RecorderNotRecorded,
                         ::testing::Values(NotRecordedCase{"countZero", 1, 0, 0},
                                           NotRecordedCase{"notRecording", 0, 0, 16},
                                           NotRecordedCase{"waitingForUsb", 1, 1, 16},
                                           NotRecordedCase{"creatingFile", 1, 2, 16},
                                           NotRecordedCase{"writing", 1, 3, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// The recording's start time comes from the UTC clock, 0 while the clock holds no valid time.
class RecorderStartTime : public RecorderTest {
protected:
    // The system time is read when the fixture is built and restored in TearDown, and the UTC
    // clock is synced again so later tests see the restored time.
    host::SystemTime saved = host::systemTime();

    void TearDown() override
    {
        host::setSystemTime(saved);
        gUtcClock.syncFromSystem();
        RecorderTest::TearDown();
    }
    static void systemYear(int year)
    {
        // The system clock is set to noon on 1 June of the given year. The tests show that 2001
        // yields a start time of 0 and 2025 yields UTC seconds.
        host::SystemTime t;
        t.year = year;
        t.month = 6;
        t.day = 1;
        t.hour = 12;
        ASSERT_TRUE(host::setSystemTime(t));
        gUtcClock.syncFromSystem();
    }
};

TEST_F(RecorderStartTime, ZeroWhileTheClockIsNotValid)
{
    systemYear(2001);
    recorder->startRecording();
    // The start time stays 0 both after startRecording and after the first record.
    EXPECT_EQ(recorder->startTime(), 0u);
    record(3, {1});
    EXPECT_EQ(recorder->startTime(), 0u);
}

TEST_F(RecorderStartTime, UtcSecondsWhileTheClockIsValid)
{
    systemYear(2025);
    std::uint32_t now = 0;
    ASSERT_TRUE(gUtcClock.now(now));
    record(3, {1});  // the first record of a list starts it
    // The 2-second margin allows for the system clock moving between the reading and the record.
    // After freeChunks, startRecording sets the start time again.
    EXPECT_NEAR(static_cast<double>(recorder->startTime()), static_cast<double>(now), 2.0);
    recorder->freeChunks();
    recorder->startRecording();
    EXPECT_NEAR(static_cast<double>(recorder->startTime()), static_cast<double>(now), 2.0);
}

// A keyless read-only item that draws nothing. It sits between the two keyed settings, and only
// 875 and 876 show up as records.
class StatusLine : public ReadOnlyItem {
public:
    using ReadOnlyItem::ReadOnlyItem;
    void drawValue(host::DrawContext&, const host::Rect&) override {}
};

// A recording begins with every keyed setting (channel 7) and every state value (channel 8).
class RecorderStart : public RecorderTest {
protected:
    // These back the two IntegerItems, so the recording's first records read 875=6 and 876=0.
    std::atomic<int> speed{0}, limit{0};
    ItemList items{true};
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<StateSaver> saver;
    // The DEMO key's cachedChoice starts at 7. startRecording changes it to 0, stopRecording to 2,
    // and a start blocked by a save leaves it at 7.
    MenuItem keys[2] = {{kMenuDeferredChoice, L"DEMO", &demoMenuChoice}, {kMenuEnd}};

    void SetUp() override
    {
        RecorderTest::SetUp();
        // Recording is switched off again, so the record made before startRecording appends
        // nothing and startRecording alone turns recording on.
        gDemoRecording = 0;
        items.add(new IntegerItem(875, L"Max File Size (MB)", 1, 15, 6, &speed));
        items.add(new StatusLine(L"Status"));
        items.add(new IntegerItem(876, L"Max File Time (Minutes)", 0, 120, 0, &limit));
        settings = std::make_unique<SettingsStore>(L"\\FlashFX Disk\\Settings.dat", L"\\FlashFX Disk\\Settings.bak");
        settings->addItemList(&items);
        gSettingsStore = settings.get();
        saver = std::make_unique<StateSaver>(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
        gStateSaver = saver.get();
        speed = 6;
        limit = 0;
        gLateralApMode = 0;
        setMenu(keys, nullptr);
        keys[0].cachedChoice = 7;
        gDemoRecordingNoticeTick = 0;
    }
    void TearDown() override
    {
        gStateSaver = nullptr;
        gSettingsStore = nullptr;
        saver.reset();
        settings.reset();
        resetMenuEngine();
        gLateralApMode = 0;
        RecorderTest::TearDown();
    }
};

TEST_F(RecorderStart, SettingsAndStateComeFirst)
{
    record(3, {1, 2});  // not recording yet
    // 258 + 1000 = 1258 is the start tick, the notice tick and the tick of every state record.
    clock.advance(1000);
    recorder->startRecording();
    EXPECT_EQ(gDemoRecording.load(), 1);
    EXPECT_EQ(gDemoRecordingNoticeTick.load(), 1258u) << "the flight display's banner shows from now";
    EXPECT_EQ(keys[0].cachedChoice, 0) << "the DEMO key shows the recording";
    EXPECT_EQ(recorder->startTick(), 1258u);
    EXPECT_EQ(recorder->filePart(), 0u);
    record(3, {1, 2});

    const std::vector<DemoRecordView> records = parseDemoRecords(recorder->copyRecordedBytes());
    const std::size_t states = static_cast<std::size_t>(saver->bindingCount());
    // The two settings, one record per state binding and the one channel-3 record made after the
    // start. The channel-3 record made before the start is absent.
    ASSERT_EQ(records.size(), 2 + states + 1);
    EXPECT_EQ(records[0].channel, 7);
    EXPECT_EQ(records[0].data, "875=6");
    EXPECT_EQ(records[1].channel, 7);
    EXPECT_EQ(records[1].data, "876=0");
    for (std::size_t i = 0; i < states; ++i) {
        const DemoRecordView& r = records[2 + i];
        EXPECT_EQ(r.channel, 8);
        EXPECT_EQ(r.data.substr(0, r.data.find('=')), std::to_string(saver->bindings()[i]->key())) << i;
        EXPECT_EQ(r.tick, 1258u);
    }
    EXPECT_EQ(records.back().channel, 3);

    recorder->stopRecording();
    EXPECT_EQ(gDemoRecording.load(), 0);
    EXPECT_EQ(keys[0].cachedChoice, 2);
    // Stopping keeps the chunks, so the records can still be read afterwards.
    EXPECT_EQ(parseDemoRecords(recorder->copyRecordedBytes()).size(), records.size()) << "kept until saved";

    // A new recording frees the old one.
    settings->applyValue(875, "9");
    // The new start frees the old list, so there is no trailing channel-3 record, and the setting
    // record carries the current value, 9.
    recorder->startRecording();
    const std::vector<DemoRecordView> again = parseDemoRecords(recorder->copyRecordedBytes());
    ASSERT_EQ(again.size(), 2 + states);
    EXPECT_EQ(again[0].data, "875=9");
}

TEST_F(RecorderStart, NothingWhileASaveRuns)
{
    // Any nonzero gDemoSaving blocks the start. Recording stays off, no chunk is allocated and the
    // key keeps 7.
    gDemoSaving = 1;
    recorder->startRecording();
    EXPECT_EQ(gDemoRecording.load(), 0);
    EXPECT_EQ(recorder->firstChunk(), nullptr);
    EXPECT_EQ(keys[0].cachedChoice, 7);
}

TEST_F(RecorderStart, StateChangeReachesTheRecording)
{
    recorder->startRecording();
    // Freeing the chunks after the start drops the setting and state records while recording stays
    // on, so only the state change remains.
    recorder->freeChunks();
    gLateralApMode = 1;
    recordStateChange(25);
    const std::vector<std::string> states = demoTextRecords(*recorder, kDemoState);
    EXPECT_EQ(states, std::vector<std::string>{"25=1"});
}

TEST_F(RecorderTest, ConditionCountersArePairsOfTheirOwn)
{
    for (int i = 0; i < 3; ++i) {
        // Each call with true raises its own counter: three rounds give 3 each. The two calls with
        // false leave all three counters at 3.
        recorder->countEngineStart(true);
        recorder->countAirspeedStart(true);
        recorder->countGroundSpeedStop(true);
    }
    recorder->countGroundSpeedStart(false);  // a GPS record leaves the airspeed count alone
    recorder->countAirspeedStop(false);
    EXPECT_EQ(recorder->engineStartCount(), 3);
    EXPECT_EQ(recorder->airspeedStartCount(), 3);
    EXPECT_EQ(recorder->groundSpeedStopCount(), 3);
    // The second flag clears only the airspeed count. The first and third flags together clear the
    // engine count and the ground-speed-stop count.
    recorder->noteMissingSources(false, true, false);
    EXPECT_EQ(recorder->airspeedStartCount(), 0);
    EXPECT_EQ(recorder->engineStartCount(), 3);
    EXPECT_EQ(recorder->groundSpeedStopCount(), 3);
    recorder->noteMissingSources(true, false, true);
    EXPECT_EQ(recorder->engineStartCount(), 0);
    EXPECT_EQ(recorder->groundSpeedStopCount(), 0);
}

TEST_F(RecorderTest, FreeChunksEmptiesTheList)
{
    // A 9-byte header plus a full chunk of data is 9 bytes more than one chunk, so the record
    // spills into a second one.
    record(3, filled(kDemoChunkSize, 8));  // two chunks
    ASSERT_EQ(recorder->capacity(), 2 * kDemoChunkSize);
    recorder->freeChunks();
    EXPECT_EQ(recorder->firstChunk(), nullptr);
    EXPECT_EQ(recorder->currentChunk(), nullptr);
    EXPECT_EQ(recorder->capacity(), 0u);
    EXPECT_EQ(recorder->recordedBytes(), 0u);
    record(3, {1});
    // After freeChunks a record starts a fresh list: 9 header bytes plus 1 data byte.
    EXPECT_EQ(recorder->recordedBytes(), 10u);
}

}  // namespace
