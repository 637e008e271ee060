/*
 * Tests how parseOptions combines host.ini under the unit root with --host- flags into the global
 * options, how it reports bad input together with the option list, the default tick start,
 * sim-start parsing, which options optionArguments hands on to a started program, and how record
 * writes to host.log and a hook. Each test makes a fresh TempRoot with a host folder, writes
 * host.ini there, calls parse, then reads the results through host::options(). That state is
 * global, so tests that change it parse again to put it back.
 */
#include "host/options.h"
#include "host/record.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The directory name combines the random seed and the test name so tests do not share one; it is
// removed both before use and on destruction, so stale files never feed into host.ini.
struct TempRoot {
    fs::path path;
    TempRoot()
    {
        path = fs::temp_directory_path() / (std::string("rz-options-").append(std::to_string(::testing::UnitTest::GetInstance()->random_seed())) +
                                            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path / "host");
    }
    ~TempRoot() { fs::remove_all(path); }
};

// Adds "prog" as argv[0]. An empty result means success; otherwise it holds the error text. The
// args vector lives for the whole call, so the c_str pointers stay valid.
std::string parse(std::vector<std::string> args)
{
    std::vector<const char*> argv = {"prog"};
    for (auto& a : args) argv.push_back(a.c_str());
    return host::parseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, IniThenFlagsWin)
{
    TempRoot root;
    // The ini sets scale 3, fps 0 and com1. The flag --host-scale=4 wins, so scale is 4 while fps
    // keeps 0 from the ini, and com1 lands in com[0].
    std::ofstream(root.path / "host" / "host.ini") << "# comment\nscale = 3\ncom1 = loopback\nfps=0\n";
    ASSERT_EQ(parse({"--host-root=" + root.path.string(), "--host-scale=4", "--host-snapshot-at=1,5,10"}), "");
    const auto& o = host::options();
    EXPECT_EQ(o.scale, 4);
    EXPECT_EQ(o.fps, 0);
    EXPECT_EQ(o.com[0], "loopback");
    EXPECT_EQ(o.snapshotAt, (std::vector<std::uint64_t>{1, 5, 10}));
    EXPECT_EQ(o.fsRoot(), root.path.string() + "/fs");

    // Files named in host.ini are relative to the unit root; on the command line, as given.
    std::ofstream(root.path / "host" / "host.ini") << "input = host/input.txt\n";
    ASSERT_EQ(parse({"--host-root=" + root.path.string()}), "");
    EXPECT_EQ(host::options().inputScript, root.path.string() + "/host/input.txt");
    ASSERT_EQ(parse({"--host-root=" + root.path.string(), "--host-input=x.txt"}), "");
    EXPECT_EQ(host::options().inputScript, "x.txt");
}

TEST(Options, RefusesAnythingElseWithTheList)
{
    TempRoot root;
    const std::string root_flag = "--host-root=" + root.path.string();
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Each bad input must produce its own message and also the option list, detected by the
    // presence of "--host-root=".
    const Case cases[] = {
        {{root_flag, "-v"}, "takes no arguments"},
        {{root_flag, "--host-nonsense=1"}, "unknown host option 'nonsense'"},
        {{root_flag, "--host-scale=0"}, "bad value '0'"},
        {{root_flag, "--host-com2=COM7"}, "bad value 'COM7'"},
        {{root_flag, "--host-restart=exit:999"}, "bad value"},
    };
    for (const auto& c : cases) {
        const std::string err = parse(c.args);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_NE(err.find("--host-root="), std::string::npos) << "lists the options";
    }
    // A key with no "=" is reported by file name and line number.
    std::ofstream(root.path / "host" / "host.ini") << "scale\n";
    EXPECT_NE(parse({root_flag}).find("host.ini line 1"), std::string::npos);
}

TEST(Options, TheTickStartsAMinuteAfterBootUnlessSet)
{
    TempRoot root;
    const std::string rootFlag = "--host-root=" + root.path.string();
    ASSERT_EQ(parse({rootFlag}), "");
    EXPECT_EQ(host::options().tickStart, host::kDefaultTickStart);
    const host::Tick now = host::tick();
    // The live tick is only checked to lie within 60000 ms of kDefaultTickStart.
    EXPECT_FALSE(host::isAhead(now, host::kDefaultTickStart));
    EXPECT_LT(host::ageMs(now, host::kDefaultTickStart), 60000u);
    {
        // A ManualClock made without a start reads kDefaultTickStart; the scope ends it before the
        // next parse.
        host::ManualClock clock;
        EXPECT_EQ(host::tick(), host::kDefaultTickStart);
    }
    ASSERT_EQ(parse({rootFlag, "--host-tick-start=0"}), "");
    EXPECT_EQ(host::options().tickStart, 0u);
    EXPECT_LT(host::tick(), 60000u);
    // Parses again without the flag to restore the default tick start for later tests.
    ASSERT_EQ(parse({rootFlag}), "");
}

// sim-start: plain decimal seconds from 0 to a day, handed on to a started program.
TEST(Options, SimulatorStartSeconds)
{
    TempRoot root;
    const std::string rootFlag = "--host-root=" + root.path.string();
    ASSERT_EQ(parse({rootFlag}), "");
    EXPECT_EQ(host::options().simStartSeconds, 0.0);
    // The default of 0 is not handed on at all.
    for (const auto& a : host::optionArguments()) EXPECT_EQ(a.find("--host-sim-start"), std::string::npos) << a;

    std::ofstream(root.path / "host" / "host.ini") << "sim-start = 219\n";
    ASSERT_EQ(parse({rootFlag}), "");
    EXPECT_EQ(host::options().simStartSeconds, 219.0);
    ASSERT_EQ(parse({rootFlag, "--host-sim-start=12.5"}), "");
    EXPECT_EQ(host::options().simStartSeconds, 12.5);
    const auto args = host::optionArguments();
    // The value is handed on with three decimals: 12.5 becomes "--host-sim-start=12.500".
    EXPECT_NE(std::find(args.begin(), args.end(), "--host-sim-start=12.500"), args.end());

    // A started program also gets the run limit, the snapshot options and the input script, but
    // not the frame limit.
    ASSERT_EQ(parse({rootFlag, "--host-run-ms=9000", "--host-frames=40", "--host-snapshot-at=3,7",
                     "--host-snapshot-every=5", "--host-snapshot-exit=yes", "--host-input=/keys.txt"}),
              "");
    const auto handed = host::optionArguments();
    for (const char* want : {"--host-run-ms=9000", "--host-snapshot-at=3,7", "--host-snapshot-every=5",
                             "--host-snapshot-exit=yes", "--host-input=/keys.txt"})
        EXPECT_NE(std::find(handed.begin(), handed.end(), want), handed.end()) << want;
    for (const auto& a : handed) EXPECT_EQ(a.find("--host-frames"), std::string::npos) << a;

    // Rejected: empty, negative, exponent, unit suffix, two points, NaN, and 86401, one second
    // past a day of 86400.
    for (const char* bad : {"", "-1", "1e3", "abc", "12.5s", "1.2.3", "86401", "nan"})
        EXPECT_NE(parse({rootFlag, std::string("--host-sim-start=") + bad}).find("bad value"), std::string::npos)
            << "'" << bad << "'";
}

TEST(Record, GoesToTheLogAndTheHook)
{
    TempRoot root;
    ASSERT_EQ(parse({"--host-root=" + root.path.string()}), "");
    std::vector<std::string> seen;
    host::setRecordHook([&](const std::string& line) { seen.push_back(line); });
    // Formats the line as "name: text"; the same line goes to the hook and to the first line of
    // host/host.log under the root.
    host::record("restart", "\\WINDOWS\\RESTART.EXE");
    // The hook is cleared before seen goes out of scope, so it never captures a dead vector.
    host::setRecordHook(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "restart: \\WINDOWS\\RESTART.EXE");
    std::ifstream log(root.path / "host" / "host.log");
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, seen[0]);
}

}  // namespace
