// The display-unit link relay in process, pumped by the test (no threads): its own frame codec
// against the link's worked vectors and the display's de-framer, the ring of three units, each
// fault on a hop, the phantom unit, the command lines and the log file read back.
#include "sim/link_relay.h"
#include "sim/relay_frame_codec.h"
#include "sim/sim_link_pair.h"

#include "dulink/link_frame.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(RelayFrameCodec, EncodesTheWorkedFramesAndDecodesThemBack)
{
    struct Case {
        Bytes message;
        Bytes frame;
    };
    const Case cases[] = {
        {{0x01, 0xFF, 0x0A, 0x00, 0x01, 0x12, 0x34}, {0x7E, 0x5B, 0x01, 0xFF, 0x0A, 0x00, 0x01, 0x12, 0x34, 0x9B, 0xBF, 0x7E}},
        {{0x01, 0xFF, 0x0A, 0x01}, {0x7E, 0x5B, 0x01, 0xFF, 0x0A, 0x01, 0x48, 0xCB, 0x7E}},
        {{0x02, 0xFF, 0x0A, 0x00, 0x01, 0x00, 0x5E},
         {0x7E, 0x5B, 0x02, 0xFF, 0x0A, 0x00, 0x01, 0x00, 0x5E, 0x88, 0x7D, 0x5D, 0x7E}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::relayEncodeFrame(c.message), c.frame);
        Bytes unescaped;
        ASSERT_TRUE(sim::relayUnescape(Bytes(c.frame.begin() + 1, c.frame.end() - 1), unescaped));
        const sim::RelayFrame f = sim::relayDecodeFrame(unescaped);
        EXPECT_TRUE(f.startByte);
        EXPECT_TRUE(f.fcsGood);
        EXPECT_EQ(f.message, c.message);
    }
    // Flags and escapes in the message are escaped; the display's codec frames the same bytes.
    const Bytes message{0x03, 0xFF, 0x0A, 0x11, 0x7E, 0x7D, 0x00, 0x7E};
    std::uint8_t display[kLinkFrameBufferSize];
    const std::size_t n = encodeLinkFrame(message.data(), message.size(), display);
    EXPECT_EQ(sim::relayEncodeFrame(message), Bytes(display, display + n));
}

// Three units in a ring, each end the test's: what unit k writes goes into units_[k], what it
// reads comes out of units_[k].
class LinkRelayTest : public ::testing::Test {
protected:
    void make(sim::LinkRelayConfig config = {})
    {
        std::vector<std::unique_ptr<sim::SimLink>> relaySide;
        for (int k = 0; k < 3; ++k) {
            auto [a, b] = sim::simLinkPair();
            relaySide.push_back(std::move(a));
            units_.push_back(std::move(b));
        }
        relay_ = std::make_unique<sim::LinkRelay>(std::move(relaySide), config);
    }
    void send(int unit, const Bytes& message) { units_[static_cast<std::size_t>(unit - 1)]->write(sim::relayEncodeFrame(message)); }
    void sendRaw(int unit, const Bytes& bytes) { units_[static_cast<std::size_t>(unit - 1)]->write(bytes); }
    // Everything unit `unit` has received so far.
    Bytes received(int unit)
    {
        for (int i = 0; i < 4; ++i) relay_->pump();  // a pump reads at most 4096 bytes a hop
        Bytes out;
        std::uint8_t buffer[8192];
        while (std::size_t n = units_[static_cast<std::size_t>(unit - 1)]->read(buffer, 0)) out.insert(out.end(), buffer, buffer + n);
        return out;
    }
    // What the display's de-framer makes of a unit's input.
    struct Seen {
        std::vector<Bytes> good;  // messages with a good FCS
        int fcsErrors = 0;
        int frameErrors = 0;
    };
    Seen deframe(const Bytes& line)
    {
        struct Sink {
            Seen& seen;
            void onFrame(const std::uint8_t* f, std::size_t n)
            {
                if (n == 0) return;
                if (n < 3) return void(++seen.frameErrors);
                if (linkFcs(kLinkFcsInitial, f, n) != kLinkFcsResidue) return void(++seen.fcsErrors);
                seen.good.emplace_back(f + 1, f + n - 2);
            }
            void onFrameError() { ++seen.frameErrors; }
        };
        Seen seen;
        Sink sink{seen};
        deframer_.feed(line.data(), line.size(), sink);
        return seen;
    }
    std::vector<sim::RelayLogRecord> on(int hop)
    {
        std::vector<sim::RelayLogRecord> out;
        for (const auto& r : relay_->records())
            if (r.hop == hop) out.push_back(r);
        return out;
    }

    std::vector<std::unique_ptr<sim::SimLink>> units_;
    std::unique_ptr<sim::LinkRelay> relay_;
    LinkDeframer deframer_;
};

const Bytes kHello1{0x01, 0xFF, 0x0A, 0x00, 0x01, 0x12, 0x34};
const Bytes kHello2{0x02, 0xFF, 0x0A, 0x00, 0x01, 0x00, 0x5E};

TEST_F(LinkRelayTest, PassesEachUnitsFramesToTheNextAndLogsThem)
{
    make();
    send(1, kHello1);
    send(3, kHello2);
    sendRaw(2, {0x7E, 0x7E});  // flags alone: no frame
    const Seen at2 = deframe(received(2));
    ASSERT_EQ(at2.good.size(), 1u);
    EXPECT_EQ(at2.good[0], kHello1);
    EXPECT_TRUE(deframe(received(3)).good.empty());
    LinkDeframer fresh;
    deframer_ = fresh;
    const Seen at1 = deframe(received(1));
    ASSERT_EQ(at1.good.size(), 1u);
    EXPECT_EQ(at1.good[0], kHello2);

    ASSERT_EQ(on(1).size(), 1u);
    const sim::RelayLogRecord r = on(1)[0];
    EXPECT_EQ(r.action, "fwd");
    EXPECT_TRUE(r.fcsGood && r.startByte && r.hasHeader);
    EXPECT_EQ(r.source, 1);
    EXPECT_EQ(r.destination, 0xFF);
    EXPECT_EQ(r.hops, 10);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.length, 7u);
    EXPECT_EQ(r.payload, (Bytes{0x01, 0x12, 0x34}));
    EXPECT_TRUE(on(2).empty());
    ASSERT_EQ(on(3).size(), 1u);
    EXPECT_EQ(on(3)[0].source, 2);
}

TEST_F(LinkRelayTest, DropsAndCorruptsTheChosenFramesOnly)
{
    make();
    relay_->dropFrames(1, 1, {.type = 0x0F, .source = -1});
    relay_->corruptFrames(1, 1, {.type = -1, .source = 2});
    const Bytes engine{0x01, 0xFF, 0x0A, 0x0F, 0x55};
    const Bytes fromTwo{0x02, 0xFF, 0x09, 0x00, 0x01, 0x00, 0x5E};
    for (const Bytes& m : {kHello1, engine, fromTwo, engine, fromTwo}) send(1, m);
    const Seen seen = deframe(received(2));
    EXPECT_EQ(seen.fcsErrors, 1);
    EXPECT_EQ(seen.frameErrors, 0);
    EXPECT_EQ(seen.good, (std::vector<Bytes>{kHello1, engine, fromTwo}));
    std::vector<std::string> actions;
    for (const auto& r : on(1)) actions.push_back(r.action);
    EXPECT_EQ(actions, (std::vector<std::string>{"fwd", "drop", "corrupt", "fwd", "fwd"}));
    // The log says how the frame arrived, not how it left.
    EXPECT_TRUE(on(1)[2].fcsGood);
}

TEST_F(LinkRelayTest, PassesARunWithoutFlagsAsItComes)
{
    make();
    send(1, kHello1);
    Bytes run(5000, 0x41);
    run.insert(run.begin(), 0x5B);
    sendRaw(1, run);
    const Bytes line = received(2);
    EXPECT_EQ(line.size(), sim::relayEncodeFrame(kHello1).size() + run.size());
    sendRaw(1, {0x7E});
    send(1, kHello2);
    const Bytes rest = received(2);
    EXPECT_EQ(deframe(rest).good, std::vector<Bytes>{kHello2});
    ASSERT_EQ(on(1).size(), 3u);
    EXPECT_EQ(on(1)[1].action, "long");
    EXPECT_EQ(on(1)[1].length, run.size());
}

TEST_F(LinkRelayTest, InsertsAnAbortAndALongRunBetweenFrames)
{
    make();
    send(1, kHello1);
    Bytes line = received(2);
    relay_->insertAbort(1);
    relay_->insertLongRun(1, 1600);
    const Bytes inserted = received(2);  // an idle hop after a frame: at once
    EXPECT_EQ(inserted.size(), 2u + 1600u);
    line.insert(line.end(), inserted.begin(), inserted.end());
    send(1, kHello1);
    send(1, kHello1);
    const Bytes rest = received(2);
    line.insert(line.end(), rest.begin(), rest.end());
    const Seen seen = deframe(line);
    EXPECT_EQ(seen.frameErrors, 2);  // the abort and the 1504th byte
    EXPECT_EQ(seen.fcsErrors, 0);
    EXPECT_EQ(seen.good.size(), 3u);
}

TEST_F(LinkRelayTest, ACutHopLosesWholeFramesAndComesBackAtAFrameBoundary)
{
    host::ManualClock clock;
    make();
    const Bytes frame = sim::relayEncodeFrame(kHello1);
    // The cut comes in the middle of a frame: it is lost whole; so is everything while cut, and
    // the frame under way when the hop comes back.
    sendRaw(1, Bytes(frame.begin(), frame.begin() + 5));
    Bytes line = received(2);
    relay_->cut(1, 3000);
    sendRaw(1, Bytes(frame.begin() + 5, frame.end()));
    send(1, kHello1);
    sendRaw(1, Bytes(frame.begin(), frame.begin() + 4));
    EXPECT_TRUE(received(2).empty());
    EXPECT_TRUE(relay_->isCut(1));
    clock.advance(3000);
    sendRaw(1, Bytes(frame.begin() + 4, frame.end()));
    send(1, kHello2);
    const Bytes rest = received(2);
    EXPECT_FALSE(relay_->isCut(1));
    line.insert(line.end(), rest.begin(), rest.end());
    const Seen seen = deframe(line);
    EXPECT_EQ(seen.fcsErrors, 0);  // a frame is passed whole at its closing flag, or not at all
    EXPECT_EQ(seen.frameErrors, 0);
    ASSERT_EQ(seen.good.size(), 1u);
    EXPECT_EQ(seen.good[0], kHello2);
    std::vector<std::string> actions;
    for (const auto& r : on(1)) actions.push_back(r.action);
    EXPECT_EQ(actions, (std::vector<std::string>{"cut", "cut", "cut", "fwd"}));

    relay_->cut(1);
    send(1, kHello1);
    EXPECT_TRUE(deframe(received(2)).good.empty());
    relay_->restore(1);
    send(1, kHello1);
    EXPECT_EQ(deframe(received(2)).good.size(), 1u);
}

TEST_F(LinkRelayTest, PhantomInjectsItsMessagesAndHoldsThemBackWhenTheyReturn)
{
    make({.logPath = {}, .phantomUnit = 9, .phantomHop = 2});
    EXPECT_TRUE(relay_->command("inject 255 0x1F C0FFEE"));
    EXPECT_TRUE(relay_->command("hello 0x0102"));
    const Seen at3 = deframe(received(3));
    ASSERT_EQ(at3.good.size(), 2u);
    EXPECT_EQ(at3.good[0], (Bytes{9, 0xFF, 10, 0x1F, 0xC0, 0xFF, 0xEE}));
    EXPECT_EQ(at3.good[1], (Bytes{9, 0xFF, 10, 0x00, 0x01, 0x01, 0x02}));
    // Back around the ring from unit 2: held back; another unit's message passes.
    send(2, {9, 0xFF, 8, 0x1F, 0xC0, 0xFF, 0xEE});
    send(2, kHello2);
    const Seen later = deframe(received(3));
    ASSERT_EQ(later.good.size(), 1u);
    EXPECT_EQ(later.good[0], kHello2);
    std::vector<std::string> actions;
    for (const auto& r : on(2)) actions.push_back(r.action);
    EXPECT_EQ(actions, (std::vector<std::string>{"fwd", "fwd", "own", "fwd"}));
}

TEST_F(LinkRelayTest, InjectTakesItsPayloadInGroupsSeparatedBySpaces)
{
    make({.logPath = {}, .phantomUnit = 9, .phantomHop = 2});
    // A settings set of two records, "569=1" and "391=1", written in groups as a person types it.
    EXPECT_TRUE(relay_->command("inject 255 3 00010002 00003536393D3100 00013339313D3100"));
    EXPECT_TRUE(relay_->command("inject 255 3 0x0001 0002 hops=4"));
    const Seen at3 = deframe(received(3));
    ASSERT_EQ(at3.good.size(), 2u);
    EXPECT_EQ(at3.good[0], (Bytes{9,    0xFF, 10,   3,    0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x35, 0x36,
                                  0x39, 0x3D, 0x31, 0x00, 0x00, 0x01, 0x33, 0x39, 0x31, 0x3D, 0x31, 0x00}));
    EXPECT_EQ(at3.good[1], (Bytes{9, 0xFF, 4, 3, 0x00, 0x01, 0x00, 0x02}));
    // A bad group anywhere refuses the whole line.
    std::string error;
    EXPECT_FALSE(relay_->command("inject 255 3 0001 0G 0002", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(deframe(received(3)).good.empty());
}

TEST_F(LinkRelayTest, RefusesBadCommandLines)
{
    make();
    std::string error;
    for (const char* bad : {"jump 1", "drop 4", "drop x", "corrupt 1 0", "insert 1 7", "cut 1 soon", "inject 255 1",
                            "hello 70000", "long 1 0", "drop 1 type=300"}) {
        EXPECT_FALSE(relay_->command(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    for (const char* good : {"", "# note", "drop 0 2 type=0x0F", "corrupt 2 source=1", "abort 3", "long 1 2000",
                             "insert 2 7D7E", "insert 1 7D 7E", "cut 3 500", "restore 3"})
        EXPECT_TRUE(relay_->command(good, &error)) << good << ": " << error;
}

TEST_F(LinkRelayTest, WritesALogFileThatReadsBack)
{
    const std::string path = (std::filesystem::temp_directory_path() / (std::string("relay-log-").append(std::to_string(::getpid())))).string();
    make({.logPath = path, .phantomUnit = 0, .phantomHop = 1});
    send(1, kHello1);
    sendRaw(2, {0x7E, 0x5B, 0x01, 0x7E});  // too short for a header, bad FCS
    received(2);
    received(3);
    const std::vector<sim::RelayLogRecord> fromFile = sim::readRelayLog(path);
    std::remove(path.c_str());
    ASSERT_EQ(fromFile.size(), 2u);
    const std::vector<sim::RelayLogRecord> kept = relay_->records();
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(sim::formatRelayLogLine(fromFile[i]), sim::formatRelayLogLine(kept[i]));
    EXPECT_TRUE(fromFile[0].deliveredMessage());
    EXPECT_FALSE(fromFile[1].hasHeader);
    EXPECT_FALSE(fromFile[1].fcsGood);
    EXPECT_EQ(fromFile[1].payload, Bytes{0x01});
}

}  // namespace
