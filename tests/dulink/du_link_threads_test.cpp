// test-label: threads
// The link's reader and writer threads: the writer sends its hello as soon as it starts, marks and
// queued messages from several threads while it runs reach the port whole and in order per thread,
// and both threads stop when their ports are unbound. Three links in a ring on in-process lines
// number themselves and acknowledge a numbered set while other threads keep marking.
#include "dulink/du_link.h"

#include "base/serial_port.h"
#include "dulink/link_frame.h"
#include "link_test_ring.h"
#include "settings/ahrs_settings.h"
#include "support/recording_port.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Decoded {
    std::vector<std::vector<std::uint8_t>> messages;
    int bad = 0;
    void onFrame(const std::uint8_t* f, std::size_t n)
    {
        if (n == 0) return;  // the flag between two frames
        if (n < 3 || linkFcs(kLinkFcsInitial, f, n) != kLinkFcsResidue) {
            ++bad;
            return;
        }
        messages.emplace_back(f + 1, f + n - 2);
    }
    void onFrameError() { ++bad; }
};

TEST(DULinkThreads, ProducersOnSeveralThreadsWhileTheWriterRuns)
{
    gInterDisplayLinkId.store(1);
    DULink link;
    gInterDisplayLinkId.store(0);
    RecordingPort in(2);
    RecordingPort out;
    ASSERT_TRUE(link.attachReader(&in));
    ASSERT_TRUE(link.attachWriter(&out));
    EXPECT_TRUE(link.isConnected());
    EXPECT_EQ(in.dataTimeoutMs.load(), 25000u);

    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&link, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::uint8_t m[6] = {1, 0xFF, 10, 0x02, static_cast<std::uint8_t>(t),
                                           static_cast<std::uint8_t>(i)};
                link.queueMessage(m, sizeof m, 255);
                link.markDirty(1u << t);
            }
        });
    }
    for (std::thread& p : producers) p.join();
    // Everything queued is written within a few writer turns.
    for (int wait = 0; wait < 200 && link.queuedBytes() != 0; ++wait) host::sleep(5);
    link.detachWriter();
    link.detachReader();
    EXPECT_FALSE(link.isConnected());
    EXPECT_EQ(out.outputStops, 1);
    EXPECT_EQ(in.inputStops, 1);

    Decoded d;
    LinkDeframer deframer;
    const std::vector<std::uint8_t> bytes = out.sentBytes();
    deframer.feed(bytes.data(), bytes.size(), d);
    EXPECT_EQ(d.bad, 0);
    ASSERT_FALSE(d.messages.empty());
    // The writer's hello went out (a slow writer thread may find producers' messages queued
    // before its first turn).
    EXPECT_TRUE(std::any_of(d.messages.begin(), d.messages.end(), [](const auto& m) { return m[3] == 0x00; }));
    int next[kThreads] = {};
    for (const auto& m : d.messages) {
        if (m[3] != 0x02) continue;
        ASSERT_EQ(m.size(), 6u);
        EXPECT_EQ(m[5], next[m[4]]++);
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kEach);
}

}  // namespace

namespace {

// One direction of an in-process line: bytes written at one end are read at the other.
struct Line {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::uint8_t> bytes;
};

// A port that writes into one line and reads from another (a read waits at most 2 ms, real time).
class LinePort final : public SerialPort {
public:
    LinePort(Line& in, Line& out) : in_(in), out_(out) {}
    bool startInput() override { return true; }
    bool stopInput() override { return true; }
    bool startOutput() override { return true; }
    bool stopOutput() override { return true; }
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override
    {
        std::unique_lock lock(in_.mutex);
        in_.cv.wait_for(lock, std::chrono::milliseconds(2), [this] { return !in_.bytes.empty(); });
        count = 0;
        while (count < maximum && !in_.bytes.empty()) {
            buffer[count++] = in_.bytes.front();
            in_.bytes.pop_front();
        }
        return true;
    }
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override
    {
        {
            std::lock_guard lock(out_.mutex);
            out_.bytes.insert(out_.bytes.end(), bytes, bytes + count);
        }
        out_.cv.notify_all();
        written = count;
        return true;
    }
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    void flush() override {}
    void setReadTimeout(std::uint32_t) override {}
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override { return 2; }

private:
    Line& in_;
    Line& out_;
};

TEST(DULinkThreads, ThreeUnitsInARingOnTheManualClock)
{
    host::ManualClock clock(100000);
    const std::uint32_t frameErrors = gLinkFrameErrorCount.load();
    const std::uint32_t fcsErrors = gLinkFcsErrorCount.load();
    // Unit k writes line k; unit k + 1 reads it.
    Line lines[3];
    std::unique_ptr<LinePort> ports[3];
    // The keys unit 1 queues are keys of registered items (outlives the links).
    linktest::LinkSettingItems items({50, 100, 150});
    std::unique_ptr<DULink> links[3];
    const int ids[3] = {1, 0, 0};
    for (int k = 0; k < 3; ++k) {
        ports[k] = std::make_unique<LinePort>(lines[(k + 2) % 3], lines[k]);
        gInterDisplayLinkId.store(ids[k]);
        links[k] = std::make_unique<DULink>();
    }
    gInterDisplayLinkId.store(0);
    // Unit 1 sends a settings set of 50 records; the test builder runs on its writer thread.
    std::atomic<int> built{0};
    links[0]->setSetBuilder(LinkSetKind::Settings, [&built](DULink& l, std::uint16_t set) {
        ++built;
        int n = 0;
        for (int first = 0; first < 50; first += 20, ++n) {
            std::vector<std::uint8_t> m = {static_cast<std::uint8_t>(l.unitNumber()), 0xFF, 10, 0x03,
                                           static_cast<std::uint8_t>(set >> 8), static_cast<std::uint8_t>(set), 0, 50};
            for (int r = first; r < first + 20 && r < 50; ++r) {
                m.insert(m.end(), {static_cast<std::uint8_t>(r >> 8), static_cast<std::uint8_t>(r), '1', '=', '2', 0});
            }
            l.queueMessage(m.data(), m.size(), 255);
        }
        return n;
    });
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(links[k]->attachReader(ports[k].get()));
        ASSERT_TRUE(links[k]->attachWriter(ports[k].get()));
    }

    // Producers mark and queue from several threads while the writers and readers run.
    std::atomic<bool> stop{false};
    std::vector<std::thread> producers;
    for (int t = 0; t < 3; ++t) {
        producers.emplace_back([&, t] {
            DULink& link = *links[t];
            for (int i = 0; !stop.load(); ++i) {
                link.markDirty(1u << (i % 8));
                link.markAutopilotDirty(1);
                link.sendAlarmAcknowledge(static_cast<std::uint32_t>(i + 1));
                link.sendComFrequency(i % 3, 118000 + i, '0');
                if (i < 200 && i % 50 == 0) link.queueSettingKey(static_cast<SettingKey>(i));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    // The clock runs on in 100 ms steps until every unit is numbered and unit 1's settings came
    // back, bounded in real time.
    auto done = [&] {
        return links[1]->unitNumber() == 2 && links[2]->unitNumber() == 3 && built.load() > 0 &&
               links[0]->acknowledgedSet(LinkSetKind::Settings) == links[0]->setNumber(LinkSetKind::Settings) &&
               links[0]->pendingSettingKeys() == 0;
    };
    for (int step = 0; step < 3000 && !done(); ++step) {
        clock.advance(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop.store(true);
    for (std::thread& p : producers) p.join();
    EXPECT_EQ(links[0]->unitNumber(), 1u);
    EXPECT_EQ(links[1]->unitNumber(), 2u);
    EXPECT_EQ(links[2]->unitNumber(), 3u);
    EXPECT_TRUE(links[0]->ringClosed());
    EXPECT_TRUE(done());
    for (int k = 0; k < 3; ++k) {
        links[k]->detachWriter();
        links[k]->detachReader();
    }
    EXPECT_EQ(gLinkFrameErrorCount.load(), frameErrors);
    EXPECT_EQ(gLinkFcsErrorCount.load(), fcsErrors);
}

}  // namespace
