#pragma once
// End-to-end tests that run riduzeru headless as a child process: on a unit root prepared from
// sample/ (scripts/prepare-unit) in a temporary folder of the test's own (SampleUnitTest), or on a
// bare unit root the test fills itself (makeBareUnitRoot, runHeadless). A run reads its keys and
// snapshots from an input script and writes its output to out.txt.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// riduzeru headless on the unit root with these host options, its output in outFile; its exit
// code, -1 when it did not exit. With `done`, the run is closed as a person closes the window
// (SIGTERM, which the window's loop takes as a close) as soon as done() holds, checked every
// 100 ms: a test that waits for something to happen ends when it has happened instead of at its
// time limit, which still ends a run in which it never does.
inline int runRiduzeruOn(const std::filesystem::path& unitRoot, const std::string& options,
                         const std::filesystem::path& outFile, const std::function<bool()>& done = {})
{
    const std::string command = std::string("ASAN_OPTIONS=allow_user_segv_handler=1 exec ") + RZ_BINARY_DIR +
                                "/riduzeru --host-root='" + unitRoot.string() + "' --host-display=headless " +
                                options + " > '" + outFile.string() + "' 2>&1";
    int status = 0;
    if (!done) {
        status = std::system(command.c_str());
    } else {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid < 0) return -1;
        bool closed = false;
        for (;;) {
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == pid) break;
            if (ended < 0 && errno != EINTR) return -1;
            if (!closed && done()) {
                ::kill(pid, SIGTERM);
                closed = true;
            }
            ::usleep(100000);
        }
    }
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The snapshots of a run on the unit root, in the order taken.
inline std::vector<std::filesystem::path> snapshotFiles(const std::filesystem::path& unitRoot)
{
    std::vector<std::filesystem::path> shots;
    const std::filesystem::path folder = unitRoot / "host" / "snapshots";
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".png") shots.push_back(entry.path());  // not a ".part" being written
    std::sort(shots.begin(), shots.end());
    return shots;
}

// A bare unit root: the internal flash and the SD card's folders and host/, empty; with the USB
// stick's folder too when asked.
inline void makeBareUnitRoot(const std::filesystem::path& root, bool withUsbStick = false)
{
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "fs" / "FlashFX Disk");
    std::filesystem::create_directories(root / "fs" / "Storage Card");
    if (withUsbStick) std::filesystem::create_directories(root / "fs" / "Hard Disk");
    std::filesystem::create_directories(root / "host");
}

// The host options of a run on a bare unit root: 30 frames a second, two minutes at most, no
// free-space figure for the stores, the simulated co-processor on COM2 and nothing on COM1, COM3.
inline constexpr const char* kBareUnitOptions = "--host-fps=30 --host-run-ms=120000 --host-store-free=0 "
                                                "--host-com1=none --host-com2=sim:coprocessor --host-com3=none";

// The input script's way from power-up to the settings menu on a bare unit, as a person would
// press it: ACCEPT once the Status page offers it, which leaves the flight display with its keys
// shown; two pages on (the fifth key: each waits for the page's own keys) and SET MENU (the third
// key of that page). The script waits for each key before it presses it, so the steps after it
// (from 2800 on) run once the menu is up, however late that is on a loaded machine.
inline const std::string kToSettingsMenuScript = "at 500 wait F1 ACCEPT\n"
                                                 "at 500 tap F1\n"
                                                 "at 500 wait F2 MAP\n"
                                                 "at 700 tap F5\n"
                                                 "at 700 wait F4 SET DA\n"
                                                 "at 1400 tap F5\n"
                                                 "at 1400 wait F3 SET MENU\n"
                                                 "at 2100 tap F3\n"
                                                 "at 2100 wait F1 SAVE\n";

// On a sample unit with the simulated servos: Exit from the level-mode menu they bring up about
// 3 s in, then the flight display's keys shown (MAP on the second), each once the screen offers
// it. A string literal, so that a script's own steps can follow it in one literal.
#define RZ_E2E_SERVO_UNIT_TO_KEYS \
    "at 3000 wait F1 HDG ALT\n"    \
    "at 3000 tap F5\n"             \
    "at 3700 tap F1\n"             \
    "at 3700 wait F2 MAP\n"

// Then ENG (the third key), once the engine page's keys (LEAN on the fourth) are up.
#define RZ_E2E_SERVO_UNIT_TO_ENGINE RZ_E2E_SERVO_UNIT_TO_KEYS \
    "at 4500 tap F3\n"                                       \
    "at 4500 wait F4 LEAN\n"

// The way to the DEMO key on a bare unit: ACCEPT once the power-up Status page offers it (the
// flight display's keys come up), ENG and Next, each once the screen offers it. DEMO is the fourth
// key by 2100 (the steps after it run once it is offered, however late).
inline const std::string kToDemoKeyScript = "at 500 wait F1 ACCEPT\n"
                                            "at 500 tap F1\n"
                                            "at 500 wait F2 MAP\n"
                                            "at 700 tap F3\n"
                                            "at 700 wait F4 LEAN\n"
                                            "at 1400 tap F5\n"
                                            "at 1400 wait F4 DEMO\n";

// riduzeru headless on a bare unit root with the input script (kept as host/input.txt), its
// output in out.txt beside fs/; its exit code, -1 when it did not exit.
inline int runHeadless(const std::filesystem::path& root, const std::string& script,
                       const std::string& options = kBareUnitOptions, const std::function<bool()>& done = {})
{
    const std::filesystem::path input = root / "host" / "input.txt";
    std::ofstream(input) << script;
    return runRiduzeruOn(root, options + " --host-input='" + input.string() + "'", root / "out.txt", done);
}

// A test on a bare unit root of its own, <tmp>/rz-e2e-<suite>-<test>-<pid>, kept after a failure
// (snapshots, out.txt, logs) for a look.
class BareUnitTest : public ::testing::Test {
protected:
    explicit BareUnitTest(bool withUsbStick = false) : withUsbStick_(withUsbStick) {}

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        root = std::filesystem::temp_directory_path() / ("rz-e2e-" + name + "-" + std::to_string(::getpid()));
        makeBareUnitRoot(root, withUsbStick_);
    }
    void TearDown() override
    {
        if (!HasFailure()) std::filesystem::remove_all(root);
    }

    // One run with the input script and the bare unit's host options.
    // ... closed as soon as done() holds (see runRiduzeruOn).
    int run(const std::string& script, const std::function<bool()>& done = {}) const
    {
        return runHeadless(root, script, kBareUnitOptions, done);
    }
    std::vector<std::filesystem::path> snapshots() const { return snapshotFiles(root); }

    std::filesystem::path root;

private:
    bool withUsbStick_;
};

class SampleUnitTest : public ::testing::Test {
protected:
    // The unit is prepared from this folder of the source tree.
    explicit SampleUnitTest(std::string sampleFolder = "sample") : sample_(std::move(sampleFolder)) {}

    void SetUp() override
    {
        const std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        base = std::filesystem::temp_directory_path() / ("rz-e2e-" + suite + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
        std::filesystem::copy(std::filesystem::path(RZ_SOURCE_DIR) / sample_, base / sample_,
                              std::filesystem::copy_options::recursive);
        prepareUnit();
    }
    // Prepares the unit from the copy of the sample folder in base (again, after a test changed it).
    void prepareUnit() const
    {
        const std::string prepare = "bash '" + std::string(RZ_SOURCE_DIR) + "/scripts/prepare-unit' '" +
                                    (base / sample_).string() + "' '" + unit().string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(prepare.c_str()), 0);
    }
    // A failed run keeps its folder (snapshots, out.txt, logs) for a look.
    void TearDown() override
    {
        if (!HasFailure()) std::filesystem::remove_all(base);
    }
    std::filesystem::path unit() const { return base / "unit"; }

    // riduzeru headless on the unit with these further host options, its output in out.txt; its
    // exit code, -1 when it did not exit; closed as soon as done() holds (see runRiduzeruOn).
    int runRiduzeru(const std::string& options, const std::function<bool()>& done = {}) const
    {
        return runRiduzeruOn(unit(), options, base / "out.txt", done);
    }

    // The same with the input script (kept as input.txt).
    int runScript(const std::string& script, const std::string& options, const std::function<bool()>& done = {}) const
    {
        const std::filesystem::path input = base / "input.txt";
        std::ofstream(input) << script;
        return runRiduzeru(options + " --host-input='" + input.string() + "'", done);
    }

    std::vector<std::filesystem::path> snapshots() const { return snapshotFiles(unit()); }

    std::filesystem::path base;

private:
    std::string sample_;
};

}  // namespace testsupport
