// State and setting records over the display link end to end: two headless riduzeru processes in
// a ring through the relay (sim/link_relay.h), as in link_ring_end_to_end_test.cpp. Unit A (link
// ID 1) runs an input script that accepts the power-up Status page and turns the DIM knob down two
// steps (255, 128, 64); its 0x02 messages reach unit B. The relay's phantom unit then sends B a
// fuel record ("11=...", which asks B for a state save at once), so that B's State.dat shows the
// brightness B holds: A's 64, or with "Dimmer Link" Off in B's Settings.dat its own 255. The
// phantom also sends a settings set "569=1", "391=1" round the ring: both units apply it and save
// it in their Settings.dat, and the set comes back to the phantom.
#include "settings/settings_store.h"
#include "settings/setup_tree.h"
#include "sim/link_relay.h"

#include "host/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace link_records_end_to_end_test {

namespace fs = std::filesystem;
using Records = std::vector<sim::RelayLogRecord>;

constexpr std::uint8_t kPhantom = 9;

// The unit's Settings.dat and Settings.bak, written by the settings store itself: the link on
// COM1 (keys 2 and 161 = 22), the link ID, and any further settings.
void writeUnitSettings(const fs::path& root, int linkId, const std::map<unsigned, std::string>& extra)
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

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool hasLine(const std::string& text, const std::string& line)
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

// The record texts of a 0x02 payload.
std::vector<std::string> stateTexts(const std::vector<std::uint8_t>& payload)
{
    std::vector<std::string> out;
    std::string cur;
    for (std::uint8_t b : payload) {
        if (b == 0) out.push_back(std::exchange(cur, {}));
        else cur.push_back(static_cast<char>(b));
    }
    return out;
}

bool carriesState(const sim::RelayLogRecord& r, const std::string& text)
{
    if (!r.deliveredMessage() || r.type != 0x02) return false;
    const std::vector<std::string> texts = stateTexts(r.payload);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class LinkRecordsEndToEnd : public ::testing::Test {
protected:
    struct Unit {
        fs::path root;
        pid_t pid = 0;
    };

    void SetUp() override
    {
        base_ = fs::temp_directory_path() / ("rz-e2e-records-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        fs::create_directories(base_);
    }
    void TearDown() override
    {
        relay_.reset();
        for (Unit& u : units_) {
            if (u.pid <= 0) continue;
            ::kill(u.pid, SIGKILL);
            ::waitpid(u.pid, nullptr, 0);
        }
        if (!HasFailure() && !std::getenv("RZ_KEEP_RING")) fs::remove_all(base_);
    }

    // Unit A (ID 1) with the DIM script, unit B (ID 0) with its extra settings; the relay joins them.
    void startRing(const std::map<unsigned, std::string>& unitBSettings)
    {
        for (int k = 1; k <= 2; ++k) {
            Unit u;
            u.root = base_ / ("unit" + std::to_string(k));
            fs::create_directories(u.root / "fs" / "FlashFX Disk");
            fs::create_directories(u.root / "fs" / "Storage Card");
            fs::create_directories(u.root / "host");
            writeUnitSettings(u.root, k == 1 ? 1 : 0, k == 1 ? std::map<unsigned, std::string>{} : unitBSettings);
            if (HasFatalFailure()) return;
            units_.push_back(u);
        }
        // Accept the Status page; on the flight display the first push of the left knob takes the
        // DIM function; two detents back: 255, 128, 64.
        std::ofstream(units_[0].root / "host" / "input.txt") << "at 6000 tap F1\n"
                                                                 "at 7000 tap knob1\n"
                                                                 "at 7500 turn knob1 -1\n"
                                                                 "at 8000 turn knob1 -1\n";
        spawn(units_[0], 1001, true);
        spawn(units_[1], 1002, false);
        std::vector<std::string> paths;
        for (Unit& u : units_) {
            const fs::path file = u.root / "host" / "COM1.pty";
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
            sim::LinkRelayConfig{.logPath = (base_ / "relay.log").string(), .phantomUnit = kPhantom, .phantomHop = 1});
    }

    void spawn(Unit& u, int serial, bool script)
    {
        std::vector<std::string> args = {std::string(RZ_BINARY_DIR) + "/riduzeru",
                                         "--host-root=" + u.root.string(),
                                         "--host-display=headless",
                                         "--host-fps=10",
                                         "--host-run-ms=120000",
                                         "--host-com1=pty",
                                         "--host-com2=sim:coprocessor,serial=" + std::to_string(serial),
                                         "--host-com3=none"};
        if (script) args.push_back("--host-input=" + (u.root / "host" / "input.txt").string());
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

    bool eventually(const std::function<bool(const Records&)>& pred, std::uint32_t ms = 60000)
    {
        return relay_->waitFor(pred, ms);
    }

    // Waits (pumping the relay) until a file of a checked pair on a unit's flash ("State" for
    // State.dat and State.bak: a save writes the older of the two) holds every line.
    bool flashHolds(int unit, const std::string& pair, const std::vector<std::string>& lines, std::uint32_t ms = 30000)
    {
        const fs::path flash = units_[static_cast<std::size_t>(unit)].root / "fs" / "FlashFX Disk";
        return relay_->waitFor(
            [&](const Records&) {
                for (const char* ext : {".dat", ".bak"}) {
                    const std::string text = readText(flash / (pair + ext));
                    if (std::all_of(lines.begin(), lines.end(), [&](const std::string& l) { return hasLine(text, l); }))
                        return true;
                }
                return false;
            },
            ms);
    }
    std::string pairText(int unit, const std::string& pair) const
    {
        const fs::path flash = units_[static_cast<std::size_t>(unit)].root / "fs" / "FlashFX Disk";
        return pair + ".dat:\n" + readText(flash / (pair + ".dat")) + pair + ".bak:\n" + readText(flash / (pair + ".bak"));
    }

    std::string log() const
    {
        std::string text = readText(base_ / "relay.log");
        if (text.size() > 6000) text = "...\n" + text.substr(text.size() - 6000);
        return text;
    }

    // A's brightness down to 64 went out to B (hop 1: A's output); both steps, in order.
    void expectDimMessages()
    {
        ASSERT_TRUE(eventually([](const Records& records) {
            return std::any_of(records.begin(), records.end(),
                               [](const auto& r) { return r.hop == 1 && r.source == 1 && carriesState(r, "18=64"); });
        })) << log();
        const Records records = relay_->records();
        const auto at = [&](const char* text) {
            return std::find_if(records.begin(), records.end(),
                                [&](const auto& r) { return r.hop == 1 && r.source == 1 && carriesState(r, text); });
        };
        EXPECT_LT(at("18=128"), at("18=64")) << log();
    }

    // The phantom's fuel record to B alone: B applies it and saves its state at once.
    void askUnitBToSaveState()
    {
        const std::string record = "11=21.500000";
        std::vector<std::uint8_t> payload(record.begin(), record.end());
        payload.push_back(0);
        ASSERT_TRUE(relay_->inject(2, 0x02, payload));
    }

    fs::path base_;
    std::vector<Unit> units_;
    std::unique_ptr<sim::LinkRelay> relay_;
};

TEST_F(LinkRecordsEndToEnd, BrightnessFollowsAndASettingsSetGoesRound)
{
    startRing({});
    ASSERT_FALSE(HasFatalFailure());
    expectDimMessages();
    ASSERT_FALSE(HasFatalFailure());
    askUnitBToSaveState();
    EXPECT_TRUE(flashHolds(1, "State", {"18=64", "11=21.500000"})) << pairText(1, "State");

    // The phantom's settings set: set 1, two records.
    std::vector<std::uint8_t> set = {0, 1, 0, 2};
    for (const auto& [n, text] : std::vector<std::pair<int, std::string>>{{0, "569=1"}, {1, "391=1"}}) {
        set.push_back(0);
        set.push_back(static_cast<std::uint8_t>(n));
        set.insert(set.end(), text.begin(), text.end());
        set.push_back(0);
    }
    ASSERT_TRUE(relay_->inject(0xFF, 0x03, set));
    EXPECT_TRUE(eventually([](const Records& records) {
        return std::any_of(records.begin(), records.end(),
                           [](const auto& r) { return r.hop == 1 && r.source == kPhantom && r.type == 0x03 && r.action == "own"; });
    })) << "the set did not come back to the phantom\n" << log();
    for (int unit : {0, 1})
        EXPECT_TRUE(flashHolds(unit, "Settings", {"569=1", "391=1"})) << "unit " << unit;
}

TEST_F(LinkRecordsEndToEnd, DimmerLinkOffKeepsTheLevel)
{
    startRing({{837, "0"}});
    ASSERT_FALSE(HasFatalFailure());
    expectDimMessages();
    ASSERT_FALSE(HasFatalFailure());
    askUnitBToSaveState();
    EXPECT_TRUE(flashHolds(1, "State", {"18=255", "11=21.500000"})) << pairText(1, "State");
}

}  // namespace link_records_end_to_end_test
