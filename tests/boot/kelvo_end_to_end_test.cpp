// The boot program run as the unit runs it: the real kelvo, headless, starting the real riduzeru
// from a unit root under the build folder. Generous time-outs; nothing here measures time.
#include "common/checksum_file.h"
#include "common/file_checksum.h"
#include "host/options.h"
#include "host/text.h"
#include "support/read_file.h"
#include "tools/upgrade-pack/upgrade_package_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// Declared here so posix_spawn can pass this test's environment on to kelvo.
extern char** environ;

namespace {

// SetUp gives each test its own unit root under the build folder, and TearDown kills whatever
// kelvo, or the program kelvo reports starting, still runs.
class KelvoEndToEnd : public ::testing::Test {
protected:
    // Holds fs, the unit's volumes, and host, where kelvo writes host.log; SetUp sets it.
    std::filesystem::path root;

    void SetUp() override
    {
        // The name joins this process id and the test name, so tests in other test processes or
        // other tests never share a root; remove_all clears a root left behind by an earlier run
        // with the same pid.
        root = std::filesystem::path(RZ_BINARY_DIR) / "test-roots" /
               (std::string("kelvo-e2e-").append(std::to_string(::getpid())) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        // The CHECKSUM folder must exist before writeChecksumFile writes into it.
        std::filesystem::create_directories(root / "fs" / "FlashFX Disk" / "CHECKSUM");
        std::filesystem::create_directories(root / "host");
        // The display program installed with its ChecksumFile, as a prepared unit has it.
        std::filesystem::copy_file(std::string(RZ_BINARY_DIR) + "/riduzeru", root / "fs" / "FlashFX Disk" / "Riduzeru.exe");
        // The host options point the wide unit paths below at this root only while the checksum is
        // taken and written, and are reset to defaults afterwards.
        host::HostOptions o;
        o.unitRoot = root.string();
        host::setOptions(o);
        const FileChecksum sum(L"\\FlashFX Disk\\Riduzeru.exe");
        ASSERT_TRUE(sum.isValid());
        // The program's length and byte sum are written with 0 as the third value, so the
        // installed pair matches before kelvo starts.
        ASSERT_TRUE(writeChecksumFile(L"\\FlashFX Disk\\CHECKSUM\\Riduzeru.exe", sum.length(), sum.sum(), 0));
        host::setOptions(host::HostOptions{});
    }

    void TearDown() override
    {
        // kelvoPid_ is still set only when waitForKelvo never reaped kelvo; waitpid after SIGKILL
        // leaves no zombie behind.
        if (kelvoPid_ > 0) {
            ::kill(kelvoPid_, SIGKILL);
            ::waitpid(kelvoPid_, nullptr, 0);
        }
        // The started program is found through host.log, and kill with signal 0 only tests that it
        // still exists before SIGKILL is sent.
        if (const auto pid = startedPid(); pid && ::kill(*pid, 0) == 0) ::kill(*pid, SIGKILL);
        std::filesystem::remove_all(root);
    }

    // runMs goes to --host-run-ms; the display is headless at 10 fps, and the first test expects
    // exit code 42, the value given in --host-restart.
    void startKelvo(std::uint64_t runMs)
    {
        std::vector<std::string> args = {std::string(RZ_BINARY_DIR) + "/kelvo", "--host-root=" + root.string(),
                                         "--host-display=headless", std::string("--host-run-ms=").append(std::to_string(runMs)),
                                         "--host-restart=exit:42", "--host-fps=10"};
        std::vector<char*> argv;
        // argv points into the strings of args, so args must stay alive until posix_spawn returns.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // argv[0] is a full path because posix_spawn, unlike posix_spawnp, does no PATH search.
        ASSERT_EQ(::posix_spawn(&kelvoPid_, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    }

    // kelvo's exit code once it has ended (waiting up to two minutes).
    std::optional<int> waitForKelvo()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (std::chrono::steady_clock::now() < limit) {
            int status = 0;
            // WNOHANG lets the loop poll against the two-minute limit instead of blocking.
            const pid_t r = ::waitpid(kelvoPid_, &status, WNOHANG);
            if (r == kelvoPid_) {
                // Cleared once kelvo is reaped, so TearDown never kills or waits on a pid that may
                // be reused.
                kelvoPid_ = 0;
                // A death by signal is reported as 128 plus its number, as shells do: SIGKILL
                // gives 137, which differs from both 0 and 42.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // nullopt means kelvo is still running; TearDown then kills it.
        return std::nullopt;
    }

    std::string read(const std::string& relative) const
    {
        return testsupport::readWholeFile(root / relative);
    }

    // The boot states in host.log, in order.
    std::vector<int> bootStates() const
    {
        std::vector<int> out;
        const std::string log = read("host/host.log");
        // Every "boot: state N:" line counts, in log order, repeats included.
        static const std::regex stateLine("boot: state ([0-9]+):");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), stateLine);
             it != std::sregex_iterator(); ++it)
            out.push_back(std::stoi((*it)[1]));
        return out;
    }
    std::optional<pid_t> startedPid() const
    {
        const std::string log = read("host/host.log");
        std::smatch m;
        // regex_search returns the first match and . stops at a line end, so after a restart this
        // is still the first started program's pid.
        if (std::regex_search(log, m, std::regex("boot: started .* pid ([0-9]+)"))) return std::stoi(m[1]);
        return std::nullopt;
    }
    // Polls done every 50 ms and returns false after two minutes, so the asserts can print
    // host.log.
    bool waitFor(const std::function<bool()>& done) const
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    pid_t kelvoPid_ = 0;
};

TEST_F(KelvoEndToEnd, KilledProgramIsABrokenPipeAndARestart)
{
    // The 600000 ms limit is far longer than the test, so only the kill ends kelvo.
    startKelvo(600000);
    ASSERT_TRUE(waitFor([&] {
        const auto s = bootStates();
        return std::find(s.begin(), s.end(), 11) != s.end();
    })) << read("host/host.log");
    // Only the first three states are checked; any later ones may follow.
    const std::vector<int> states = bootStates();
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + 3), (std::vector<int>{2, 6, 11}));
    const auto pid = startedPid();
    ASSERT_TRUE(pid);
    // The program is killed directly, as a crash would end it; kelvo must then log a broken-pipe
    // watchdog record and exit with 42.
    ASSERT_EQ(::kill(*pid, SIGKILL), 0);
    EXPECT_EQ(waitForKelvo(), 42);
    EXPECT_EQ(read("fs/FlashFX Disk/FAULT.LOG").find("<watchdog>Kelvo:broken pipe</watchdog>\r\n") != std::string::npos,
              true)
        << read("fs/FlashFX Disk/FAULT.LOG");
}

TEST_F(KelvoEndToEnd, UndisturbedRunEndsAtItsLimitWithNoProcessLeft)
{
    // With a 6000 ms limit kelvo must end by itself with exit code 0 and take its started program
    // down with it.
    startKelvo(6000);
    ASSERT_TRUE(waitFor([&] { return startedPid().has_value(); })) << read("host/host.log");
    EXPECT_EQ(waitForKelvo(), 0);
    const auto pid = startedPid();
    ASSERT_TRUE(pid);
    EXPECT_NE(::kill(*pid, 0), 0) << "the started program still runs";
    EXPECT_EQ(read("fs/FlashFX Disk/FAULT.LOG").find("Kelvo:"), std::string::npos);
}

// The installed program damaged, no card, and a package on the drive holding the real program
// compressed: kelvo finds no backup, asks for the drive, installs the package, checks it and
// starts it. The installed pair afterwards is the package's (its ChecksumFile carries the CRC-32).
TEST_F(KelvoEndToEnd, DamagedProgramWithoutCardIsInstalledFromThePackage)
{
    const std::string programBytes = testsupport::readWholeFile(std::string(RZ_BINARY_DIR) + "/riduzeru");
    const upgrade_pack::Bytes program(programBytes.begin(), programBytes.end());
    ASSERT_FALSE(program.empty());
    {
        // One byte changed in the middle: the length still matches, the sum does not.
        std::fstream installed(root / "fs" / "FlashFX Disk" / "Riduzeru.exe",
                               std::ios::binary | std::ios::in | std::ios::out);
        // XOR with a nonzero mask always changes the byte.
        installed.seekp(static_cast<std::streamoff>(program.size() / 2));
        installed.put(static_cast<char>(program[program.size() / 2] ^ 0x5A));
    }
    // There is no Storage Card folder, so there is no backup for kelvo to find there.
    ASSERT_FALSE(std::filesystem::exists(root / "fs" / "Storage Card"));
    upgrade_pack::UpgradePackageWriter writer;
    writer.addFile("Riduzeru.exe", program, true);
    // The package is closed with addEnd before its bytes are taken.
    writer.addEnd();
    std::filesystem::create_directories(root / "fs" / "Hard Disk");
    ASSERT_TRUE(upgrade_pack::writeBytesToFile((root / "fs" / "Hard Disk" / "VUpgrade.dat").string(), writer.bytes()));

    startKelvo(600000);
    ASSERT_TRUE(waitFor([&] {
        const auto s = bootStates();
        return std::find(s.begin(), s.end(), 11) != s.end();
    })) << read("host/host.log");
    // The whole sequence is compared here, not only its start.
    EXPECT_EQ(bootStates(), (std::vector<int>{2, 4, 2, 3, 1, 2, 5, 11})) << read("host/host.log");
    EXPECT_TRUE(read("fs/FlashFX Disk/Riduzeru.exe") == std::string(program.begin(), program.end()))
        << "the installed program is not the package's";
    // The ChecksumFile must now carry the length, the byte sum and the CRC-32, where the one from
    // SetUp had 0 as its third value.
    EXPECT_EQ(read("fs/FlashFX Disk/CHECKSUM/Riduzeru.exe"),
              formatChecksumFile(static_cast<std::uint32_t>(program.size()), upgrade_pack::byteSumOf(program),
                                 upgrade_pack::crc32Of(program.data(), program.size())));
}

}  // namespace
