// test-label: threads
// The link's reader and writer threads: the writer sends its hello as soon as it starts, marks and
// queued messages from several threads while it runs reach the port whole and in order per thread,
// and both threads stop when their ports are unbound.
#include "dulink/du_link.h"

#include "dulink/link_frame.h"
#include "settings/ahrs_settings.h"
#include "support/recording_port.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>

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
