// test-label: threads
#include "host/last_error.h"
#include "host/msg_queue.h"
#include "host/options.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Read by startWriter, which copies the current environment into the child's.
extern char** environ;

namespace {

using host::MessageQueueReader;
using host::MessageQueueWriter;

constexpr const char* kRootVar = "RZ_MQ_TEST_ROOT";
constexpr const char* kModeVar = "RZ_MQ_TEST_MODE";

// Packs v little-endian, low byte first: beat(0x01020304) gives {0x04, 0x03, 0x02, 0x01}. For
// small values buf[0] is the value itself, e.g. 2 for beat(2).
std::vector<std::uint8_t> beat(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// All other options go back to their defaults; queue names resolve under this root, and the tests
// expect two roots to keep separate queues.
void useRoot(const std::string& root)
{
    host::HostOptions o;
    o.unitRoot = root;
    host::setOptions(o);
}

// The writing program of the cross-process tests: this test binary run again with only this test
// and the mode in its environment. "beat" writes a heartbeat every 20 ms; "once" writes one and
// then stays silent. Either runs until it is killed.
TEST(MsgQueueChild, Run)
{
    const char* root = std::getenv(kRootVar);
    const char* mode = std::getenv(kModeVar);
    // In an ordinary run of the suite both variables are absent and the test is skipped; only
    // startWriter sets them.
    if (!root || !mode) GTEST_SKIP() << "runs only as the writer of another test";
    useRoot(root);
    auto writer = MessageQueueWriter::open("watchdog");
    ASSERT_TRUE(writer);
    const bool repeat = std::string(mode) == "beat";
    bool sent = false;
    for (;;) {
        // sent stays true once any write succeeds, so in "once" mode a write that fails (for
        // example before the reader exists) is retried every 20 ms until one gets through, then
        // nothing more is sent.
        if (repeat || !sent) sent = writer->write(beat(host::tick())) || sent;
        // The loop never ends; the process ends only when killWriter or TearDown kills it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class MsgQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = makeRoot();
        useRoot(root_);
    }
    void TearDown() override
    {
        // A writer still running, for example after a failed assertion, is killed and reaped so it
        // does not outlive the test.
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        // Restores default options so later tests do not resolve names under a root that is about
        // to be deleted.
        host::setOptions(host::HostOptions{});
        std::error_code ec;
        // Removes every root this test made, including extra ones from makeRoot; ec swallows
        // removal errors.
        for (const auto& r : roots_) std::filesystem::remove_all(r, ec);
    }
    std::string makeRoot()
    {
        // mkdtemp replaces the trailing XXXXXX in place in the string's buffer, so t holds the
        // created directory's real name.
        std::string t = (std::filesystem::temp_directory_path() / "rz-mq-XXXXXX").string();
        EXPECT_NE(mkdtemp(t.data()), nullptr);
        roots_.push_back(t);
        return t;
    }
    void startWriter(const std::string& mode)
    {
        std::vector<std::string> env;
        // The child gets the whole parent environment plus the two test variables.
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        // A relative spelling of the same root: the queue follows the folder, not the string.
        env.push_back(std::string(kRootVar) + "=" + root_ + "/./");
        env.push_back(std::string(kModeVar) + "=" + mode);
        std::vector<char*> envp;
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        // Starts this same test binary again, with the filter limiting it to the writer test.
        std::string exe = "/proc/self/exe";
        std::string filter = "--gtest_filter=MsgQueueChild.Run";
        char* argv[] = {exe.data(), filter.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&child_, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    }
    void killWriter()
    {
        // SIGKILL gives the writer no chance to close its queue; WIFSIGNALED confirms the kill,
        // not an earlier exit, ended it.
        ASSERT_EQ(::kill(child_, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child_, &status, 0), child_);
        EXPECT_TRUE(WIFSIGNALED(status));
        // Cleared so TearDown does not kill and wait on the same process again.
        child_ = -1;
    }
    // Reads until the first message comes; the writer program may still be starting.
    std::optional<std::size_t> firstMessage(MessageQueueReader& reader, std::uint8_t* buf)
    {
        // Retries only while the error is kQueueNotConnected, that is, while no writer has
        // connected yet; a message, any other error or passing the 60 s deadline returns at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            auto got = reader.read(std::span<std::uint8_t>(buf, 4), 10000);
            if (got || host::lastError() != host::kQueueNotConnected || std::chrono::steady_clock::now() > deadline)
                return got;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::string root_;
    std::vector<std::string> roots_;
    pid_t child_ = -1;
};

TEST_F(MsgQueueTest, HeartbeatsArriveAndAKilledWriterBreaksThePipe)
{
    auto reader = MessageQueueReader::create("watchdog");
    ASSERT_TRUE(reader);
    std::uint8_t buf[4];
    // With no writer connected the read fails at once instead of waiting the full 10000.
    auto got = reader->read(buf, 10000);  // no writer yet: at once
    EXPECT_FALSE(got);
    EXPECT_EQ(host::lastError(), host::kQueueNotConnected);

    startWriter("beat");
    got = firstMessage(*reader, buf);
    ASSERT_TRUE(got) << host::lastError();
    EXPECT_EQ(*got, 4u);
    got = reader->read(buf, 10000);
    ASSERT_TRUE(got);

    killWriter();
    // What the writer left (at most two messages) is read first, then the pipe is broken.
    for (int i = 0; i < 3 && got; ++i) got = reader->read(buf, 10000);
    EXPECT_FALSE(got);
    EXPECT_EQ(host::lastError(), host::kQueueNotConnected);
    EXPECT_EQ(reader->writerCount(), 0u);
}

TEST_F(MsgQueueTest, SilentWriterTimesOut)
{
    auto reader = MessageQueueReader::create("watchdog");
    ASSERT_TRUE(reader);
    startWriter("once");
    std::uint8_t buf[4];
    ASSERT_TRUE(firstMessage(*reader, buf)) << host::lastError();
    // The writer sent once and then went silent, so a 30 ms read times out while the writer still
    // counts as connected; after the kill the same kind of read reports not connected instead.
    EXPECT_FALSE(reader->read(buf, 30));
    EXPECT_EQ(host::lastError(), host::kQueueTimedOut);
    EXPECT_EQ(reader->writerCount(), 1u);
    killWriter();
    EXPECT_FALSE(reader->read(buf, 10000));
    EXPECT_EQ(host::lastError(), host::kQueueNotConnected);
}

TEST_F(MsgQueueTest, TimeOutFollowsTheLayerClock)
{
    auto reader = MessageQueueReader::create("watchdog");
    auto writer = MessageQueueWriter::open("watchdog");
    ASSERT_TRUE(reader && writer);
    // The clock starts 16 below the 32-bit wrap and moves 1000 per real millisecond, so the 60000
    // wait crosses the wrap: 0xFFFFFFF0 + 60000 wraps to 59984, and ageMs must still give at least
    // 60000.
    host::ManualClock clock(0xFFFFFFF0u);
    std::atomic<bool> done{false};
    std::thread mover([&] {
        while (!done) {
            clock.advance(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const host::Tick start = clock.now();
    std::uint8_t buf[4];
    // The writer is open but never writes, so this read can only end by timing out on the manual
    // clock.
    EXPECT_FALSE(reader->read(buf, 60000));
    EXPECT_EQ(host::lastError(), host::kQueueTimedOut);
    EXPECT_GE(host::ageMs(clock.now(), start), 60000u);
    done = true;
    mover.join();
}

TEST_F(MsgQueueTest, WriterNeverWaitsAndDropsWhatDoesNotFit)
{
    auto writer = MessageQueueWriter::open("watchdog");
    ASSERT_TRUE(writer);
    EXPECT_FALSE(writer->write(beat(1)));  // no reader yet
    EXPECT_EQ(host::lastError(), host::kQueueNotConnected);

    auto reader = MessageQueueReader::create("watchdog");  // the reader starts second
    ASSERT_TRUE(reader);
    EXPECT_TRUE(writer->write(beat(2)));
    EXPECT_TRUE(writer->write(beat(3)));
    // The queue holds two messages; the third is dropped at once, and the error is kQueueTimedOut
    // even though the writer did not wait.
    EXPECT_FALSE(writer->write(beat(4)));  // two waiting: full
    EXPECT_EQ(host::lastError(), host::kQueueTimedOut);
    // A 5-byte message is refused as an invalid parameter rather than as a full queue.
    EXPECT_FALSE(writer->write(std::vector<std::uint8_t>(5, 0)));
    EXPECT_EQ(host::lastError(), host::err::invalidParameter);

    std::uint8_t buf[4];
    // A timeout of 0 polls. Messages come out in order 2, 3, 5, and 4 is gone because it was
    // dropped while the queue was full.
    ASSERT_EQ(reader->read(buf, 0), 4u);
    EXPECT_EQ(buf[0], 2);
    EXPECT_TRUE(writer->write(beat(5)));  // room again
    ASSERT_EQ(reader->read(buf, 0), 4u);
    EXPECT_EQ(buf[0], 3);
    ASSERT_EQ(reader->read(buf, 0), 4u);
    EXPECT_EQ(buf[0], 5);
    EXPECT_FALSE(reader->read(buf, 0));
    EXPECT_EQ(host::lastError(), host::kQueueTimedOut);
    std::uint8_t small[2];
    EXPECT_TRUE(writer->write(beat(6)));
    // A 2-byte buffer cannot take the 4-byte message, so the read fails with kQueueBufferTooSmall.
    EXPECT_FALSE(reader->read(small, 0));
    EXPECT_EQ(host::lastError(), host::kQueueBufferTooSmall);

    // A reader that goes and a new one that comes: the writer follows it at its next write.
    reader.reset();
    // The writer notices the reader is gone at its next write and connects to the new reader at
    // the write after that.
    EXPECT_FALSE(writer->write(beat(7)));
    EXPECT_EQ(host::lastError(), host::kQueueNotConnected);
    reader = MessageQueueReader::create("watchdog");
    ASSERT_TRUE(reader);
    EXPECT_TRUE(writer->write(beat(8)));
    ASSERT_EQ(reader->read(buf, 0), 4u);
    EXPECT_EQ(buf[0], 8);
}

TEST_F(MsgQueueTest, BadHandlesAndNames)
{
    auto reader = MessageQueueReader::create("watchdog");
    ASSERT_TRUE(reader);
    // While the first reader exists, a second create with the same name is refused.
    EXPECT_EQ(MessageQueueReader::create("watchdog"), nullptr);  // one reader per queue
    EXPECT_EQ(host::lastError(), host::err::alreadyExists);
    EXPECT_EQ(MessageQueueReader::create(""), nullptr);
    EXPECT_EQ(host::lastError(), host::err::invalidParameter);

    // After close the object still exists, but its calls fail with invalidHandle.
    reader->close();
    std::uint8_t buf[4];
    EXPECT_FALSE(reader->read(buf, 1000));
    EXPECT_EQ(host::lastError(), host::err::invalidHandle);

    auto writer = MessageQueueWriter::open("watchdog");
    ASSERT_TRUE(writer);
    writer->close();
    EXPECT_FALSE(writer->write(beat(1)));
    EXPECT_EQ(host::lastError(), host::err::invalidHandle);
}

TEST_F(MsgQueueTest, TwoUnitRootsNeverShareAQueue)
{
    auto readerA = MessageQueueReader::create("watchdog");
    ASSERT_TRUE(readerA);
    useRoot(makeRoot());
    auto writerB = MessageQueueWriter::open("watchdog");
    EXPECT_FALSE(writerB->write(beat(1)));
    EXPECT_EQ(host::lastError(), host::kQueueNotConnected);
    auto readerB = MessageQueueReader::create("watchdog");  // the name is free in this root
    ASSERT_TRUE(readerB);
    EXPECT_TRUE(writerB->write(beat(2)));
    std::uint8_t buf[4];
    // readerA's root never had a writer, so it reports not connected while readerB in the other
    // root gets the message.
    EXPECT_FALSE(readerA->read(buf, 0));
    EXPECT_EQ(host::lastError(), host::kQueueNotConnected);
    ASSERT_EQ(readerB->read(buf, 0), 4u);
}

}  // namespace
