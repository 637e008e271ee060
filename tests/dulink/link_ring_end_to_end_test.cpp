// The display-unit link end to end: two and then three headless riduzeru processes, each on a
// unit root of its own, with the link ("Serial Port 1 Input" and "Output", keys 2 and 161, set to
// 22) on COM1's pseudo-terminal and the simulated co-processor on COM2 reporting a serial number
// of its own. The first unit has "Inter-Display Link ID" (key 387) 1, the others 0. The relay
// (sim/link_relay.h), pumped on the test's thread, joins the pseudo-terminal peers in a ring, and
// the checks read its log: the numbering, the hop counts, the hellos coming back to their senders,
// a corrupted frame not passed on, and a cut hop restored.
#include "settings/settings_store.h"
#include "settings/setup_tree.h"
#include "sim/link_relay.h"

#include "host/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace link_ring_end_to_end_test {

namespace fs = std::filesystem;
using Records = std::vector<sim::RelayLogRecord>;

constexpr std::uint8_t kPhantom = 9;
constexpr std::uint8_t kProbeType = 0x1F;  // no arm handles it: every unit only relays it

// The unit's Settings.dat and Settings.bak, written by the settings store itself.
void writeLinkSettings(const fs::path& root, int linkId)
{
    host::HostOptions o;
    o.unitRoot = root.string();
    host::setOptions(o);
    ASSERT_FALSE(initSetup(0, 0, 399, 239)) << "a fresh unit root has no settings file";
    gSettingsStore->applyValue(2, "22");
    gSettingsStore->applyValue(161, "22");
    gSettingsStore->applyValue(387, std::to_string(linkId).c_str());
    for (int pair = 0; pair < 2; ++pair) {
        gSettingsStore->markDirty();
        gSettingsStore->save(false);
    }
    shutdownSetup();
    host::setOptions(host::HostOptions{});
}

bool isHello(const sim::RelayLogRecord& r) { return r.deliveredMessage() && r.type == 0x00; }
bool isNumbering(const sim::RelayLogRecord& r) { return r.deliveredMessage() && r.type == 0x01; }

class LinkRingEndToEnd : public ::testing::Test {
protected:
    struct Unit {
        fs::path root;
        pid_t pid = 0;
        std::uint16_t serial = 0;
    };

    void SetUp() override
    {
        base_ = fs::temp_directory_path() /
                ("rz-e2e-ring-" + std::to_string(::getpid()) + "-" +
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

    // n units started at once; the relay joins them once every pseudo-terminal is there.
    void startRing(int n)
    {
        for (int k = 1; k <= n; ++k) {
            Unit u;
            u.root = base_ / ("unit" + std::to_string(k));
            u.serial = static_cast<std::uint16_t>(1000 + k);
            fs::create_directories(u.root / "fs" / "FlashFX Disk");
            fs::create_directories(u.root / "fs" / "Storage Card");
            fs::create_directories(u.root / "host");
            writeLinkSettings(u.root, k == 1 ? 1 : 0);
            if (HasFatalFailure()) return;
            units_.push_back(u);
        }
        for (Unit& u : units_) spawn(u);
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
            std::move(lines), sim::LinkRelayConfig{.logPath = (base_ / "relay.log").string(), .phantomUnit = kPhantom, .phantomHop = 1});
    }

    void spawn(Unit& u)
    {
        std::vector<std::string> args = {std::string(RZ_BINARY_DIR) + "/riduzeru",
                                         "--host-root=" + u.root.string(),
                                         "--host-display=headless",
                                         "--host-fps=10",
                                         "--host-run-ms=120000",
                                         "--host-com1=pty",
                                         "--host-com2=sim:coprocessor,serial=" + std::to_string(u.serial),
                                         "--host-com3=none"};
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

    // Waits for the log to show something; generous, as the units start under the sanitizers.
    bool eventually(const std::function<bool(const Records&)>& pred, std::uint32_t ms = 60000)
    {
        return relay_->waitFor(pred, ms);
    }

    std::string log() const
    {
        std::ifstream in(base_ / "relay.log");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.size() > 6000) text = "...\n" + text.substr(text.size() - 6000);
        return text;
    }

    int n() const { return static_cast<int>(units_.size()); }
    // The hop into unit k (from the unit before it in the ring).
    int hopInto(int k) const { return k == 1 ? n() : k - 1; }

    // Every unit k sends hellos with its number k, and its hello has come back to it.
    static bool numberedAndReturned(const Records& records, int units)
    {
        for (int k = 1; k <= units; ++k) {
            const int into = k == 1 ? units : k - 1;
            const bool own = std::any_of(records.begin(), records.end(), [&](const auto& r) {
                return isHello(r) && r.hop == k && r.source == k && r.hops == 10;
            });
            const bool back = std::any_of(records.begin(), records.end(), [&](const auto& r) {
                return isHello(r) && r.hop == into && r.source == k && r.hops == 10 - (units - 1);
            });
            if (!own || !back) return false;
        }
        return true;
    }

    // The checks every ring passes once numbered.
    void checkNumberingAndHops()
    {
        const Records records = relay_->records();
        for (int k = 1; k <= n(); ++k) {
            const std::uint16_t serial = units_[static_cast<std::size_t>(k - 1)].serial;
            bool numbered = false;
            for (const auto& r : records) {
                if (!isHello(r) || r.hop != k || r.hops != 10) continue;
                // A unit's own hellos: once it has its number, never 0 again, and never another.
                if (r.source == k) numbered = true;
                else EXPECT_TRUE(r.source == 0 && !numbered) << "hop " << k << " source " << int(r.source) << "\n" << log();
                ASSERT_EQ(r.payload.size(), 3u);
                EXPECT_EQ(r.payload[0], 1);
                EXPECT_EQ(r.payload[1] << 8 | r.payload[2], serial) << "unit " << k;
            }
            // No unit passes on a hello of its own that came back.
            for (const auto& r : records)
                EXPECT_FALSE(r.forwarded() && r.type == 0x00 && r.hop == k && r.source == k && r.hops < 10)
                    << "unit " << k << " sent its own hello on\n" << log();
        }
        // Unit 1's numbering message goes on from each unit with that unit's number as source
        // and one hop less, until its hops run out.
        std::vector<bool> seenHops(11, false);
        for (const auto& r : records) {
            if (!isNumbering(r)) continue;
            EXPECT_EQ(r.source, r.hop) << "numbering on hop " << r.hop << "\n" << log();
            ASSERT_LE(r.hops, 10) << log();
            if (r.hops == 10) EXPECT_EQ(r.hop, 1) << "only unit 1 starts it\n" << log();
            if (r.hops < 10) {
                const int from = r.hop == 1 ? n() : r.hop - 1;
                EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const auto& earlier) {
                    return isNumbering(earlier) && earlier.hop == from && earlier.hops == r.hops + 1 && earlier.ms <= r.ms;
                })) << "numbering with " << int(r.hops) << " hops on hop " << r.hop << " came from nowhere\n" << log();
            }
            seenHops[r.hops] = true;
        }
        for (int h = 0; h <= 10; ++h) EXPECT_TRUE(seenHops[static_cast<std::size_t>(h)]) << "no numbering with " << h << " hops\n" << log();
    }

    fs::path base_;
    std::vector<Unit> units_;
    std::unique_ptr<sim::LinkRelay> relay_;
};

TEST_F(LinkRingEndToEnd, TwoDisplaysNumberEachOtherAndPassTheirHellosRound)
{
    startRing(2);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(eventually([](const Records& r) {
        return numberedAndReturned(r, 2) && std::any_of(r.begin(), r.end(), [](const auto& x) { return isNumbering(x) && x.hops == 0; });
    })) << log();
    checkNumberingAndHops();
}

TEST_F(LinkRingEndToEnd, ThreeDisplaysInRingOrderSurviveACorruptFrameAndACutHop)
{
    startRing(3);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(eventually([](const Records& r) {
        return numberedAndReturned(r, 3) && std::any_of(r.begin(), r.end(), [](const auto& x) { return isNumbering(x) && x.hops == 0; });
    })) << log();
    checkNumberingAndHops();

    // A message of the phantom unit (on hop 1 to 2) corrupted on that hop: unit 2 counts a bad
    // frame and never passes it on; the next one goes round and comes back to the phantom.
    relay_->corruptFrames(1, 1, {.type = -1, .source = kPhantom});
    const std::uint8_t lost[] = {0xBA, 0xD0};
    const std::uint8_t later[] = {0x60, 0x0D};
    ASSERT_TRUE(relay_->inject(0xFF, kProbeType, lost));
    ASSERT_TRUE(relay_->inject(0xFF, kProbeType, later));
    auto probe = [](const sim::RelayLogRecord& r, const std::uint8_t (&payload)[2]) {
        return r.hasHeader && r.source == kPhantom && r.type == kProbeType && r.payload.size() == 2 &&
               r.payload[0] == payload[0] && r.payload[1] == payload[1];
    };
    ASSERT_TRUE(eventually([&](const Records& records) {
        return std::any_of(records.begin(), records.end(), [&](const auto& r) { return probe(r, later) && r.hop == 1 && r.action == "own"; });
    })) << log();
    {
        const Records records = relay_->records();
        int corrupted = 0;
        for (const auto& r : records) {
            if (probe(r, lost)) {
                EXPECT_EQ(r.hop, 1) << "the corrupted frame went on\n" << log();
                corrupted += r.action == "corrupt";
            }
            if (probe(r, later) && r.hop != 1) EXPECT_EQ(r.hops, 10 - (r.hop - 1)) << log();
        }
        EXPECT_EQ(corrupted, 1);
        for (int hop : {2, 3})
            EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const auto& r) { return probe(r, later) && r.hop == hop && r.deliveredMessage(); }))
                << "hop " << hop << "\n" << log();
    }

    // Hop 2 to 3 cut for a while and restored: traffic goes round again, nobody is numbered again.
    relay_->cut(2);
    const std::uint32_t cutAt = host::tick();
    ASSERT_TRUE(eventually([&](const Records& records) {
        return std::any_of(records.begin(), records.end(), [&](const auto& r) { return r.hop == 2 && r.action == "cut"; });
    })) << log();
    relay_->restore(2);
    const std::uint32_t restoredAt = host::tick();
    const std::uint8_t resumed[] = {0x0B, 0xAC};
    ASSERT_TRUE(relay_->inject(0xFF, kProbeType, resumed));
    ASSERT_TRUE(eventually([&](const Records& records) {
        auto after = [&](const auto& r) { return static_cast<std::int32_t>(r.ms - restoredAt) >= 0; };
        const bool probeBack = std::any_of(records.begin(), records.end(), [&](const auto& r) { return probe(r, resumed) && r.hop == 1 && r.action == "own"; });
        // Unit 2's own hello, passed by units 3 and 1, back on the hop into it.
        const bool helloRound = std::any_of(records.begin(), records.end(), [&](const auto& r) {
            return after(r) && isHello(r) && r.hop == 1 && r.source == 2 && r.hops == 8;
        });
        return probeBack && helloRound;
    })) << log();
    const Records records = relay_->records();
    for (const auto& r : records) {
        if (static_cast<std::int32_t>(r.ms - cutAt) < 0) continue;
        EXPECT_FALSE(isNumbering(r)) << "numbered again after the cut\n" << log();
        if (isHello(r) && r.hops == 10) EXPECT_EQ(r.source, r.hop) << log();
    }
}

}  // namespace link_ring_end_to_end_test
