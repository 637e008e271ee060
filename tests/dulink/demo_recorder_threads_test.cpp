// test-label: threads
// The flight recorder between threads: a reader never waits for the recorder's lock while a save
// is under way, waits at most 100 ms otherwise and then loses its bytes, and 17 reader threads
// recording while the UI thread records state changes leave every record whole and in tick order.
#include "dulink/demo_recorder.h"

#include "host/time.h"
#include "settings/pfd_state_values.h"
#include "settings/state_saver.h"
#include "support/demo_records.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds the recorder's lock on a thread of its own until released.
class LockHolder {
public:
    explicit LockHolder(host::Mutex& m)
        : thread_([this, &m] {
              m.wait(host::kInfinite);
              held_.set_value();
              release_.get_future().wait();
              m.release();
          })
    {
        held_.get_future().wait();
    }
    ~LockHolder() { release(); }
    void release()
    {
        if (!thread_.joinable()) return;
        release_.set_value();
        thread_.join();
    }

private:
    std::promise<void> held_;
    std::promise<void> release_;
    std::thread thread_;
};

class RecorderThreads : public UnitRootFixture {
protected:
    host::ManualClock clock{50000};
    std::unique_ptr<DemoRecorder> recorder;

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        gDemoSaving = 0;
        gDemoRecording = 1;
        recorder = std::make_unique<DemoRecorder>();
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
    // Waits (in real time, bounded) until a thread waits for the recorder's lock; the test goes
    // on either way, so its clock step still ends the reader's wait and nothing hangs.
    void untilAWaiterArrives()
    {
        for (int i = 0; i < 20000 && recorder->mutex().waiting() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_NE(recorder->mutex().waiting(), 0u) << "no reader came to wait for the lock";
    }
};

TEST_F(RecorderThreads, SaveUnderWayDropsWithoutWaiting)
{
    LockHolder holder(recorder->mutex());
    gDemoSaving = 2;
    const std::uint8_t bytes[] = {1, 2, 3};
    recorder->record(3, bytes, 3);  // the manual clock stands still: a wait would never end
    EXPECT_EQ(recorder->mutex().waiting(), 0u);
    holder.release();
    EXPECT_EQ(recorder->firstChunk(), nullptr);
}

TEST_F(RecorderThreads, ReaderLosesItsBytesAfter100Ms)
{
    LockHolder holder(recorder->mutex());
    std::thread reader([this] {
        const std::uint8_t bytes[] = {1, 2, 3};
        recorder->record(3, bytes, 3);
    });
    untilAWaiterArrives();
    clock.advance(kDemoRecordWaitMs);
    reader.join();
    holder.release();
    EXPECT_EQ(recorder->firstChunk(), nullptr);
}

TEST_F(RecorderThreads, ReaderRecordsWhenTheLockComesWithin100Ms)
{
    LockHolder holder(recorder->mutex());
    std::thread reader([this] {
        const std::uint8_t bytes[] = {1, 2, 3};
        recorder->record(3, bytes, 3);
    });
    untilAWaiterArrives();
    clock.advance(kDemoRecordWaitMs - 1);
    holder.release();
    reader.join();
    const std::vector<DemoRecordView> records = parseDemoRecords(recorder->copyRecordedBytes());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].data, std::string("\x01\x02\x03", 3));
    EXPECT_EQ(records[0].tick, 50000u + kDemoRecordWaitMs - 1);
}

// A reader's record: its channel, a sequence number and a length that varies with it.
std::vector<std::uint8_t> readerRecord(int channel, int seq)
{
    std::vector<std::uint8_t> b(3 + (seq * 37) % 200);
    b[0] = static_cast<std::uint8_t>(channel);
    b[1] = static_cast<std::uint8_t>(seq >> 8);
    b[2] = static_cast<std::uint8_t>(seq);
    for (std::size_t i = 3; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(channel + seq + i);
    return b;
}

TEST_F(RecorderThreads, SeventeenReadersAndStateChangesStayWholeAndInOrder)
{
    constexpr int kRecordsPerReader = 300;
    constexpr int kStateChanges = 300;
    StateSaver saver(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
    gStateSaver = &saver;
    const int channels[] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    std::vector<std::thread> readers;
    for (int channel : channels) {
        readers.emplace_back([this, channel] {
            for (int seq = 0; seq < kRecordsPerReader; ++seq) {
                const std::vector<std::uint8_t> b = readerRecord(channel, seq);
                recorder->record(channel, b.data(), static_cast<std::uint32_t>(b.size()));
            }
        });
    }
    // The UI thread: state changes, the clock moving on a millisecond each.
    for (int i = 0; i < kStateChanges; ++i) {
        gLateralApMode = i % 3;
        recordStateChange(25);
        clock.advance(1);
    }
    for (std::thread& t : readers) t.join();
    gStateSaver = nullptr;

    const std::vector<std::uint8_t> stream = recorder->copyRecordedBytes();
    EXPECT_EQ(stream.size(), recorder->recordedBytes());
    const std::vector<DemoRecordView> records = parseDemoRecords(stream);
    std::size_t parsed = 0;
    for (const DemoRecordView& r : records) parsed += kDemoHeaderSize + r.data.size();
    EXPECT_EQ(parsed, stream.size()) << "the stream is nothing but whole records";

    std::map<int, int> lastSeq;
    std::map<int, int> counts;
    std::uint32_t lastTick = 0;
    int states = 0;
    for (const DemoRecordView& r : records) {
        EXPECT_GE(r.tick, lastTick);
        lastTick = r.tick;
        if (r.channel == kDemoState) {
            EXPECT_TRUE(r.data == "25=0" || r.data == "25=1" || r.data == "25=2") << r.data;
            ++states;
            continue;
        }
        ASSERT_GE(r.data.size(), 3u);
        const int seq = static_cast<std::uint8_t>(r.data[1]) << 8 | static_cast<std::uint8_t>(r.data[2]);
        const std::vector<std::uint8_t> expected = readerRecord(r.channel, seq);
        ASSERT_EQ(r.data, std::string(expected.begin(), expected.end())) << r.channel << " " << seq;
        auto last = lastSeq.find(r.channel);
        if (last != lastSeq.end()) {
            EXPECT_GT(seq, last->second) << r.channel;
        }
        lastSeq[r.channel] = seq;
        ++counts[r.channel];
    }
    // A reader that waited through 100 ms of the moving clock may have lost a record; most arrive.
    EXPECT_EQ(counts.size(), std::size(channels));
    EXPECT_GT(states, 0);
}

}  // namespace
