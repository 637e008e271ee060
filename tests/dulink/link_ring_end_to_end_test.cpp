// The display-unit link end to end: two and then three headless riduzeru processes, each on a
// unit root of its own, with the link ("Serial Port 1 Input" and "Output", keys 2 and 161, set to
// 22) on COM1's pseudo-terminal and the simulated co-processor on COM2 reporting a serial number
// of its own. The first unit has "Inter-Display Link ID" (key 387) 1, the others 0. The relay
// (sim/link_relay.h), pumped on the test's thread, joins the pseudo-terminal peers in a ring, and
// the checks read its log: the numbering, the hop counts, the hellos coming back to their senders,
// a corrupted frame not passed on, and a cut hop restored.
#include "support/link_ring_fixture.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace link_ring_end_to_end_test {

using Records = std::vector<sim::RelayLogRecord>;

constexpr std::uint8_t kPhantom = 9;
constexpr std::uint8_t kProbeType = 0x1F;  // no arm handles it: every unit only relays it

bool isHello(const sim::RelayLogRecord& r) { return r.deliveredMessage() && r.type == 0x00; }
bool isNumbering(const sim::RelayLogRecord& r) { return r.deliveredMessage() && r.type == 0x01; }

class LinkRingEndToEnd : public testsupport::LinkRingFixture {
protected:
    LinkRingEndToEnd() : LinkRingFixture("ring") {}

    // n units, the first with link ID 1, started at once.
    void startRing(int count)
    {
        for (int k = 1; k <= count; ++k) {
            addUnit(k == 1 ? 1 : 0);
            if (HasFatalFailure()) return;
        }
        startUnits(kPhantom);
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
                if (r.source == k) {
                    numbered = true;
                } else {
                    EXPECT_TRUE(r.source == 0 && !numbered) << "hop " << k << " source " << int(r.source) << "\n" << log();
                }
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
            if (r.hops == 10) {
                EXPECT_EQ(r.hop, 1) << "only unit 1 starts it\n" << log();
            }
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
            if (probe(r, later) && r.hop != 1) {
                EXPECT_EQ(r.hops, 10 - (r.hop - 1)) << log();
            }
        }
        EXPECT_EQ(corrupted, 1);
        for (int hop : {2, 3})
            EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const auto& r) { return probe(r, later) && r.hop == hop && r.deliveredMessage(); }))
                << "hop " << hop << "\n" << log();
    }

    // Hop 2 to 3 cut for a while and restored: traffic goes round again, nobody is numbered again.
    // Unit 1 answers every unnumbered hello with a numbering message, and on a loaded machine
    // those queued before the units had their numbers still go round for a while: the cut comes
    // once the relay has seen none for a second and a half.
    ASSERT_TRUE(eventually([](const Records& records) {
        const std::uint32_t now = host::tick();
        return std::none_of(records.begin(), records.end(), [&](const auto& r) {
            return isNumbering(r) && static_cast<std::int32_t>(now - r.ms) < 1500;
        });
    })) << "numbering still going round\n" << log();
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
        if (isHello(r) && r.hops == 10) {
            EXPECT_EQ(r.source, r.hop) << log();
        }
    }
}

}  // namespace link_ring_end_to_end_test
