// Plans, user waypoints and limits over the display link end to end: two headless riduzeru
// processes in a ring through the relay (sim/link_relay.h), as in link_records_end_to_end_test.cpp.
// (1) Once both units talk, the relay's phantom unit sends a user waypoint table and then a plan
// set whose slot 5 "HOME" holds 20 waypoints with 63-byte descriptions (17 + 3 messages). Both
// units install them and write WP.dat and Plan.dat; each sends its own waypoint table once and no
// plan set (each spent its one table resend on the other's table when the ring closed); the
// phantom's sets come back to it round the ring.
// (2) B's "Max CHT" differs from A's: when the pilots accept the Status page, B shows "LIMITS DIFFER
// FROM OTHER DISPLAYS" with that line; A's pilot presses SEND LIMITS, and once B's pilot leaves
// the page B saves A's value.
#include "support/link_ring_fixture.h"
#include "support/text_in_image.h"

#include "host/draw_context.h"
#include "host/font.h"
#include "host/options.h"
#include "host/picture.h"
#include "host/png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string_view>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace link_sync_end_to_end_test {

namespace fs = std::filesystem;
using Records = std::vector<sim::RelayLogRecord>;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kPhantom = 9;

using testsupport::LinkRingFixture;

void putBe16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void putFloatLe(Bytes& b, float f)
{
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}
void putIdent(Bytes& b, const std::string& ident)
{
    for (std::size_t i = 0; i < 5; ++i) b.push_back(i < ident.size() ? static_cast<std::uint8_t>(ident[i]) : 0);
}

// A user waypoint table of three plain waypoints (20 bytes each), set 1.
Bytes waypointTable()
{
    Bytes b;
    putBe16(b, 1);
    putBe16(b, 3);
    for (unsigned i = 0; i < 3; ++i) {
        putBe16(b, i);
        putIdent(b, std::string("PHW0").append(std::to_string(i + 1)));
        putFloatLe(b, 44.0f + 0.1f * static_cast<float>(i));
        putFloatLe(b, -88.5f);
        for (int v : {0, 0, 3, 0xE8}) b.push_back(static_cast<std::uint8_t>(v));  // 1000 ft
        b.push_back(0);
    }
    return b;
}

// The plan set (set 2): every slot empty but 5, "HOME" with 20 waypoints of 85 bytes, 17 in the
// first message (after the name) and 3 in the second.
std::vector<Bytes> planSet()
{
    std::vector<Bytes> out;
    const auto prefix = [](int slot, unsigned count) {
        Bytes b;
        putBe16(b, 2);
        b.push_back(static_cast<std::uint8_t>(slot));
        putBe16(b, count);
        return b;
    };
    for (int slot = 0; slot < 27; ++slot) {
        if (slot != 5) {
            out.push_back(prefix(slot, 0));
            continue;
        }
        Bytes m = prefix(slot, 20);
        for (int v : {0xFF, 0xFF, 4, int{'H'}, int{'O'}, int{'M'}, int{'E'}}) m.push_back(static_cast<std::uint8_t>(v));
        for (unsigned i = 0; i < 20; ++i) {
            if (i == 17) {
                out.push_back(std::exchange(m, prefix(slot, 20)));
            }
            putBe16(m, i);
            m.push_back(0);
            char ident[8];
            std::snprintf(ident, sizeof ident, "P%02u", i + 1);
            putIdent(m, ident);
            for (int k = 0; k < 4; ++k) m.push_back(0);
            putFloatLe(m, 43.0f + 0.05f * static_cast<float>(i));
            putFloatLe(m, -89.0f + 0.05f * static_cast<float>(i));
            m.push_back(1);
            m.push_back(63);
            std::string description = std::string("LEG ").append(std::to_string(i + 1)) + " ";
            description.resize(63, 'D');
            m.insert(m.end(), description.begin(), description.end());
        }
        out.push_back(m);
    }
    return out;
}

bool fromUnit(const sim::RelayLogRecord& r, std::uint8_t source, std::uint8_t type)
{
    return r.deliveredMessage() && r.source == source && r.type == type;
}

class LinkSyncEndToEnd : public LinkRingFixture {
protected:
    LinkSyncEndToEnd() : LinkRingFixture("sync") {}

    // Unit A (ID 1) and unit B (ID 0), each with its extra settings and its input script.
    void startRing(const Settings& settingsA = {}, const Settings& settingsB = {}, const std::string& scriptA = "",
                   const std::string& scriptB = "")
    {
        addUnit(1, settingsA, scriptA);
        addUnit(0, settingsB, scriptB);
        if (HasFatalFailure()) return;
        startUnits(kPhantom);
    }
};

TEST_F(LinkSyncEndToEnd, PhantomWaypointsAndPlansAreInstalledAndSaved)
{
    startRing();
    ASSERT_FALSE(HasFatalFailure());
    // The ring is closed once both units sent their own user waypoint tables (unit B, set to ID 0,
    // takes ID 2); each spends its one resend on the other's table. The phantom speaks once no
    // table went for 2.5 s (the heartbeats move the log's clock on).
    ASSERT_TRUE(eventually([](const Records& records) {
        const auto table = [](const sim::RelayLogRecord& r) { return fromUnit(r, 1, 0x0D) || fromUnit(r, 2, 0x0D); };
        const bool both = std::any_of(records.begin(), records.end(), [](const auto& r) { return fromUnit(r, 1, 0x0D); }) &&
                          std::any_of(records.begin(), records.end(), [](const auto& r) { return fromUnit(r, 2, 0x0D); });
        if (!both) return false;
        const auto last = std::find_if(records.rbegin(), records.rend(), table);
        return records.back().ms - last->ms >= 2500;
    })) << log();
    const std::size_t before = relay_->records().size();

    ASSERT_TRUE(relay_->inject(0xFF, 0x0D, waypointTable()));
    const std::vector<Bytes> plans = planSet();
    ASSERT_EQ(plans.size(), 28u);
    EXPECT_EQ(plans[5].size(), 5u + 7u + 17u * 85u);
    EXPECT_EQ(plans[6].size(), 5u + 3u * 85u);
    for (const Bytes& m : plans) ASSERT_TRUE(relay_->inject(0xFF, 0x0A, m));

    // The phantom's sets come back to it: the table and all 28 plan messages.
    EXPECT_TRUE(eventually([](const Records& records) {
        const auto own = [&](std::uint8_t type) {
            return std::count_if(records.begin(), records.end(), [&](const auto& r) {
                return r.source == kPhantom && r.type == type && r.action == "own";
            });
        };
        return own(0x0D) >= 1 && own(0x0A) >= 28;
    })) << "the sets did not come back to the phantom\n" << log();

    for (int unit : {0, 1}) {
        EXPECT_TRUE(flashHolds(unit, "WP", {"PHW01", "PHW02", "PHW03"})) << "unit " << unit;
        EXPECT_TRUE(flashHolds(unit, "Plan", {"\"HOME", "P01\t", "P17\t", "P20\t", "LEG 20 DDD"})) << "unit " << unit;
    }

    // Neither unit sends on what it received: no table (its one resend went at the ring's start)
    // and no plan set of its own.
    const Records records = relay_->records();
    for (std::uint8_t source : {1, 2}) {
        const bool sent = std::any_of(records.begin() + static_cast<long>(before), records.end(), [&](const auto& r) {
            // A unit's own messages leave it with 10 hops; fewer is a copy it relayed.
            return r.hops == 10 && (fromUnit(r, source, 0x0D) || fromUnit(r, source, 0x0A));
        });
        EXPECT_FALSE(sent) << "unit ID " << int(source) << "\n" << log();
    }
}
TEST_F(LinkSyncEndToEnd, DifferingLimitIsShownAndSendLimitsCopiesIt)
{
    // Both pilots accept the Status page once the limits sets went round; B's snapshot; A's pilot
    // presses SEND LIMITS on the page that lists B's differing value; B's pilot then leaves the
    // page with ACCEPT (settings are saved once the set-up pages are left). The two units' clocks
    // start apart by as long as one took longer to start: SEND LIMITS stands 2 s after B's
    // snapshot on its own clock, so that B has not yet taken A's value when it is pictured.
    startRing({{151, "500"}}, {{151, "450"}}, "at 9000 tap F1\nat 12500 tap F2\n",
              "at 9000 tap F1\nat 10500 snapshot\nat 14000 tap F1\n");
    ASSERT_FALSE(HasFatalFailure());
    // B saves A's value.
    EXPECT_TRUE(flashHolds(1, "Settings", {"\n151=500"}))
        << readText(units_[1].root / "fs" / "FlashFX Disk" / "Settings.dat") << log();

    // B's snapshot, once written whole (a snapshot being written is a ".part" file until then).
    std::vector<fs::path> shots;
    const fs::path dir = units_[1].root / "host" / "snapshots";
    relay_->waitFor(
        [&](const Records&) {
            shots.clear();
            if (fs::exists(dir))
                for (const auto& entry : fs::directory_iterator(dir))
                    if (entry.path().extension() == ".png") shots.push_back(entry.path());
            return !shots.empty();
        },
        30000);
    ASSERT_EQ(shots.size(), 1u);
    host::Image image;
    std::string error;
    ASSERT_TRUE(host::readPng(shots[0].string(), image, error)) << error;
    EXPECT_TRUE(testsupport::imageShowsText(image, L"LIMITS DIFFER FROM OTHER DISPLAYS")) << shots[0];
    EXPECT_TRUE(testsupport::imageShowsText(image, L"Max CHT")) << shots[0];
}

}  // namespace link_sync_end_to_end_test
