// test-label: threads
#include "host/last_error.h"
#include "host/options.h"
#include "host/process.h"
#include "host/record.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using host::Process;

// Each test gets a fresh unit root in a temp directory, with an fs store holding a Hard Disk
// folder and a host folder. The host options point at that root, with COM2 set to loopback through
// com[1].
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = (fs::temp_directory_path() / "rz-process-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's own writable
        // buffer; root_ is set only after that succeeds.
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        root_ = t;
        fs::create_directories(root_ + "/fs/Hard Disk");
        fs::create_directories(root_ + "/host");
        host::HostOptions o;
        o.unitRoot = root_;
        o.com[1] = "loopback";
        host::setOptions(o);
    }
    void TearDown() override
    {
        // Record hook and options are process-wide, so they are reset before the directory goes
        // and a later test starts from defaults.
        host::setRecordHook(nullptr);
        host::setOptions(host::HostOptions{});
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // A program in the unit's store: a shell script, executable or not.
    void program(const std::string& relative, const std::string& body, bool executable = true)
    {
        const std::string path = root_ + "/fs/" + relative;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        // With executable false only owner read and write are set, so a test can check that start
        // runs a script lacking the execute bit.
        fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    }
    std::string readFile(const std::string& relative)
    {
        std::ifstream in(root_ + "/" + relative);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string root_;
};

TEST_F(ProcessTest, StartsAProgramWithTheHostOptionsOnly)
{
    // Written as the system writes files: without the host's execute mark.
    program("Hard Disk/Update.exe", "for a; do echo \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\nexit 3", false);
    std::vector<std::string> lines;
    host::setRecordHook([&](const std::string& l) { lines.push_back(l); });
    // The script writes each argument it gets, one per line, to args.txt beside itself and exits
    // 3, so wait succeeds and exitCode reports 3.
    auto p = Process::start(L"\\HARD DISK\\update.EXE");  // letter case as the unit ignores it
    ASSERT_TRUE(p) << host::lastError();
    EXPECT_GT(p->id(), 0);
    EXPECT_TRUE(p->wait(host::kInfinite));
    EXPECT_EQ(p->exitCode(), 3u);

    std::string expected;
    // The expected file is optionArguments joined one per line, matching the script's echo loop;
    // the COM2 loopback from SetUp must appear as --host-com2=loopback.
    for (const auto& a : host::optionArguments()) expected += a + "\n";
    EXPECT_EQ(readFile("fs/Hard Disk/args.txt"), expected);
    EXPECT_NE(expected.find("--host-com2=loopback"), std::string::npos);
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 tests a prefix: the first record line starts with the path exactly as
    // passed, not case-folded.
    EXPECT_EQ(lines[0].rfind("process: start \\HARD DISK\\update.EXE", 0), 0u) << lines[0];
}

TEST_F(ProcessTest, StartFailures)
{
    std::ofstream(root_ + "/fs/Garbage.exe") << "not a program\n";
    struct Case {
        const wchar_t* path;
        std::uint32_t error;
    };
    // For each case start returns null and sets lastError: a folder gives accessDenied, a file
    // without a shebang gives kNotAProgram, and '|' gives invalidName.
    for (const Case c : {Case{L"\\Missing.exe", host::err::fileNotFound},
                         Case{L"\\No Folder\\X.exe", host::err::pathNotFound},
                         Case{L"\\Garbage.exe", host::kNotAProgram},
                         Case{L"\\Hard Disk", host::err::accessDenied},
                         Case{L"\\bad|name.exe", host::err::invalidName}}) {
        EXPECT_EQ(Process::start(c.path), nullptr);
        // The second path character, printed as a number, tells which case failed.
        EXPECT_EQ(host::lastError(), c.error) << static_cast<int>(c.path[1]);
    }
}

TEST_F(ProcessTest, EndsASleepingProgramAndWaitsOnTheLayerClock)
{
    program("Riduzeru.exe", "exec sleep 1000");
    auto p = Process::start(L"\\Riduzeru.exe");
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->wait(0));
    EXPECT_EQ(p->exitCode(), std::nullopt);
    {
        // Starting 16 ticks below the 32-bit wrap, the 200 ms wait carries the clock across it;
        // the mover adds 50 per real millisecond.
        host::ManualClock clock(0xFFFFFFF0u);
        std::atomic<bool> done{false};
        std::thread mover([&] {
            while (!done) {
                clock.advance(50);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const host::Tick start = clock.now();
        EXPECT_FALSE(p->wait(200));  // still sleeping: the wait ends by the layer clock
        EXPECT_GE(host::ageMs(clock.now(), start), 200u);
        // done must be set before join, or the mover loops forever.
        done = true;
        mover.join();
    }
    EXPECT_TRUE(p->end(0));
    EXPECT_TRUE(p->wait(host::kInfinite));
    EXPECT_EQ(p->exitCode(), 0u);
    // A second end on a program that already exited still returns true, but the first exit code is
    // kept.
    EXPECT_TRUE(p->end(7));  // ended already: its code stays
    EXPECT_EQ(p->exitCode(), 0u);
}

TEST_F(ProcessTest, RestartProgramRecordsAndReturns)
{
    std::vector<std::string> lines;
    host::setRecordHook([&](const std::string& l) { lines.push_back(l); });
    // Upper case, mixed case and forward slashes all name the restart program; it gets id 0 and is
    // finished at once, so no host process is made.
    for (const wchar_t* path : {L"\\WINDOWS\\RESTART.EXE", L"\\windows\\Restart.exe", L"/WINDOWS/RESTART.EXE"}) {
        auto p = Process::start(path);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->id(), 0);
        EXPECT_TRUE(p->wait(0));
        EXPECT_EQ(p->exitCode(), 0u);
    }
    EXPECT_TRUE(host::runRestartProgram());
    // The four lines cover the three starts and the direct run; with no restart option the action
    // is record.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "restart: \\WINDOWS\\RESTART.EXE: record");
    // Only the whole path matches: a shortened extension or the same name under another folder is
    // not the restart program.
    EXPECT_FALSE(host::isRestartProgram(L"\\WINDOWS\\RESTART.EX"));
    EXPECT_FALSE(host::isRestartProgram(L"\\Hard Disk\\WINDOWS\\RESTART.EXE"));
}

TEST_F(ProcessTest, RestartActionRunsACommand)
{
    host::HostOptions o = host::options();
    // A run: action executes the rest as a shell command; here it writes into the host folder,
    // where readFile checks the output.
    o.restart = "run:echo restarted > '" + root_ + "/host/ran.txt'";
    host::setOptions(o);
    auto p = Process::start(L"\\WINDOWS\\RESTART.EXE");
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->wait(host::kInfinite));
    EXPECT_EQ(p->exitCode(), 0u);
    EXPECT_EQ(readFile("host/ran.txt"), "restarted\n");
}

TEST_F(ProcessTest, RestartActionExitsWithItsCode)
{
    host::HostOptions o = host::options();
    o.restart = "exit:42";
    host::setOptions(o);
    // Runs in a copy of the test program (which made a unit root of its own and removes it
    // first, since it ends without its tear-down): only that copy ends.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // In the expected message each '.' is a regex wildcard, matching the backslashes of the path
    // written to stderr by the hook.
    EXPECT_EXIT(
        {
            std::error_code ec;
            fs::remove_all(root_, ec);
            host::setRecordHook([](const std::string& l) { std::fprintf(stderr, "%s\n", l.c_str()); });
            host::runRestartProgram();
        },
        ::testing::ExitedWithCode(42), "restart: .WINDOWS.RESTART.EXE: exit:42");
}

}  // namespace
