#pragma once
// Display units in a link ring, end to end: headless riduzeru processes, each on a unit root of its
// own with the link ("Serial Port 1 Input" and "Output", keys 2 and 161, set to 22) on COM1's
// pseudo-terminal and the simulated co-processor on COM2 with a serial number of its own; the
// relay (sim/link_relay.h), pumped on the test's thread, joins them in a ring in the order they
// were added and logs every frame.
//
//   addUnit(1, {{key, "value"}}, script);  // link ID 1, extra settings, an input script
//   addUnit(0);
//   startUnits();
//   ASSERT_TRUE(eventually([](const Records& r) { ... })) << log();
//
// A failed test (or RZ_KEEP_RING in the environment) keeps the unit roots and relay.log.
#include "settings/settings_store.h"
#include "settings/setup_tree.h"
#include "sim/link_relay.h"

#include "host/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

class LinkRingFixture : public ::testing::Test {
protected:
    using Records = std::vector<sim::RelayLogRecord>;
    using Settings = std::map<unsigned, std::string>;

    struct RingUnit {
        std::filesystem::path root;
        pid_t pid = 0;
        std::uint16_t serial = 0;
        bool script = false;
        std::vector<std::string> extraArgs;  // further --host-... options
    };

    // name: the temporary folder's prefix ("rz-e2e-<name>-<pid>-<test>").
    explicit LinkRingFixture(std::string name) : name_(std::move(name)) {}

    void SetUp() override
    {
        base_ = std::filesystem::temp_directory_path() /
                ("rz-e2e-" + name_ + "-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(base_);
        std::filesystem::create_directories(base_);
    }
    void TearDown() override
    {
        relay_.reset();
        for (RingUnit& u : units_) {
            if (u.pid <= 0) continue;
            ::kill(u.pid, SIGKILL);
            ::waitpid(u.pid, nullptr, 0);
        }
        if (!HasFailure() && !std::getenv("RZ_KEEP_RING")) std::filesystem::remove_all(base_);
    }

    // The unit's Settings.dat and Settings.bak, written by the settings store itself: the link on
    // COM1, the link ID, and the further settings.
    static void writeUnitSettings(const std::filesystem::path& root, int linkId, const Settings& extra)
    {
        host::HostOptions o;
        o.unitRoot = root.string();
        host::setOptions(o);
        ASSERT_FALSE(initSetup(0, 0, 399, 239)) << "a fresh unit root has no settings file";
        gSettingsStore->applyValue(2, "22");
        gSettingsStore->applyValue(161, "22");
        gSettingsStore->applyValue(387, std::to_string(linkId).c_str());
        for (const auto& [key, value] : extra) gSettingsStore->applyValue(key, value.c_str());
        for (int pair = 0; pair < 2; ++pair) {
            gSettingsStore->markDirty();
            gSettingsStore->save(false);
        }
        shutdownSetup();
        host::setOptions(host::HostOptions{});
    }

    // The next unit of the ring ("unit<k>" under the base folder); serial 0 gives 1000 + k.
    RingUnit& addUnit(int linkId, const Settings& settings = {}, const std::string& script = "", std::uint16_t serial = 0)
    {
        RingUnit u;
        const int k = static_cast<int>(units_.size()) + 1;
        u.root = base_ / (std::string("unit").append(std::to_string(k)));
        u.serial = serial != 0 ? serial : static_cast<std::uint16_t>(1000 + k);
        std::filesystem::create_directories(u.root / "fs" / "FlashFX Disk");
        std::filesystem::create_directories(u.root / "fs" / "Storage Card");
        std::filesystem::create_directories(u.root / "host");
        writeUnitSettings(u.root, linkId, settings);
        if (!script.empty()) {
            std::ofstream(u.root / "host" / "input.txt") << script;
            u.script = true;
        }
        units_.push_back(u);
        return units_.back();
    }

    // Starts every unit at once; the relay joins them once every pseudo-terminal is there.
    void startUnits(std::uint8_t phantomUnit = 9)
    {
        for (RingUnit& u : units_) {
            spawn(u);
            if (HasFatalFailure()) return;
        }
        std::vector<std::string> paths;
        for (RingUnit& u : units_) {
            const std::filesystem::path file = u.root / "host" / "COM1.pty";
            std::string path;
            for (int waited = 0; waited < 60000 && path.empty(); waited += 20) {
                std::ifstream in(file);
                std::getline(in, path);
                if (path.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ASSERT_FALSE(path.empty()) << "no pseudo-terminal from " << u.root;
            paths.push_back(path);
        }
        auto lines = sim::LinkRelay::openLines(paths);
        ASSERT_EQ(lines.size(), paths.size());
        relay_ = std::make_unique<sim::LinkRelay>(
            std::move(lines),
            sim::LinkRelayConfig{.logPath = (base_ / "relay.log").string(), .phantomUnit = phantomUnit, .phantomHop = 1});
    }

    // Waits (pumping the relay) for the log to show something; generous, as the units start under
    // the sanitizers.
    bool eventually(const std::function<bool(const Records&)>& pred, std::uint32_t ms = 60000)
    {
        return relay_->waitFor(pred, ms);
    }

    // Waits (pumping the relay) until a file of a checked pair on a unit's flash ("State" for
    // State.dat and State.bak: a save writes the older of the two) holds every text; with
    // wholeLines each must be a line of its own.
    bool flashHolds(int unit, const std::string& pair, const std::vector<std::string>& texts, std::uint32_t ms = 30000,
                    bool wholeLines = false)
    {
        const std::filesystem::path flash = units_[static_cast<std::size_t>(unit)].root / "fs" / "FlashFX Disk";
        return relay_->waitFor(
            [&](const Records&) {
                for (const char* ext : {".dat", ".bak"}) {
                    const std::string text = readText(flash / (pair + ext));
                    if (std::all_of(texts.begin(), texts.end(), [&](const std::string& t) {
                            return wholeLines ? hasLine(text, t) : text.find(t) != std::string::npos;
                        }))
                        return true;
                }
                return false;
            },
            ms);
    }
    std::string pairText(int unit, const std::string& pair) const
    {
        const std::filesystem::path flash = units_[static_cast<std::size_t>(unit)].root / "fs" / "FlashFX Disk";
        return pair + ".dat:\n" + readText(flash / (pair + ".dat")) + pair + ".bak:\n" + readText(flash / (pair + ".bak"));
    }

    // The end of the relay's log, for failure messages.
    std::string log() const
    {
        std::string text = readText(base_ / "relay.log");
        if (text.size() > 6000) text = "...\n" + text.substr(text.size() - 6000);
        return text;
    }

    static std::string readText(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static bool hasLine(const std::string& text, const std::string& line)
    {
        std::size_t at = 0;
        while ((at = text.find(line, at)) != std::string::npos) {
            const bool starts = at == 0 || text[at - 1] == '\n';
            const std::size_t end = at + line.size();
            if (starts && (end == text.size() || text[end] == '\r' || text[end] == '\n')) return true;
            at = end;
        }
        return false;
    }

    int unitCount() const { return static_cast<int>(units_.size()); }

    std::filesystem::path base_;
    std::vector<RingUnit> units_;
    std::unique_ptr<sim::LinkRelay> relay_;

private:
    void spawn(RingUnit& u)
    {
        std::vector<std::string> args = {std::string(RZ_BINARY_DIR) + "/riduzeru",
                                         "--host-root=" + u.root.string(),
                                         "--host-display=headless",
                                         "--host-fps=10",
                                         "--host-run-ms=120000",
                                         "--host-com1=pty",
                                         std::string("--host-com2=sim:coprocessor,serial=").append(std::to_string(u.serial)),
                                         "--host-com3=none"};
        if (u.script) args.push_back("--host-input=" + (u.root / "host" / "input.txt").string());
        for (const std::string& a : u.extraArgs) args.push_back(a);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.emplace_back(*e);
        env.emplace_back("ASAN_OPTIONS=allow_user_segv_handler=1:detect_leaks=0");
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (u.root / "host" / "out.txt").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        ASSERT_EQ(::posix_spawn(&u.pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    std::string name_;
};

}  // namespace testsupport
