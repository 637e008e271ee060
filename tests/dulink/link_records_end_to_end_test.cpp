// State and setting records over the display link end to end: two headless riduzeru processes in
// a ring through the relay (sim/link_relay.h), as in link_ring_end_to_end_test.cpp. Unit A (link
// ID 1) runs an input script that accepts the power-up Status page and turns the DIM knob down two
// steps (255, 128, 64); its 0x02 messages reach unit B. The relay's phantom unit then sends B a
// fuel record ("11=...", which asks B for a state save at once), so that B's State.dat shows the
// brightness B holds: A's 64, or with "Dimmer Link" Off in B's Settings.dat its own 255. The
// phantom also sends a settings set "569=1", "391=1" round the ring: both units apply it and save
// it in their Settings.dat, and the set comes back to the phantom.
#include "support/link_ring_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace link_records_end_to_end_test {

using Records = std::vector<sim::RelayLogRecord>;

constexpr std::uint8_t kPhantom = 9;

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

class LinkRecordsEndToEnd : public testsupport::LinkRingFixture {
protected:
    LinkRecordsEndToEnd() : LinkRingFixture("records") {}

    // Unit A (ID 1) with the DIM script, unit B (ID 0) with its extra settings; the relay joins them.
    void startRing(const Settings& unitBSettings)
    {
        // Accept the Status page; on the flight display the first push of the left knob takes the
        // DIM function; two detents back: 255, 128, 64.
        addUnit(1, {}, "at 6000 tap F1\n"
                       "at 7000 tap knob1\n"
                       "at 7500 turn knob1 -1\n"
                       "at 8000 turn knob1 -1\n");
        addUnit(0, unitBSettings);
        if (HasFatalFailure()) return;
        startUnits(kPhantom);
    }

    // Lines of a checked pair's file on a unit's flash, each a whole line.
    bool flashHoldsLines(int unit, const std::string& pair, const std::vector<std::string>& lines)
    {
        return flashHolds(unit, pair, lines, 30000, true);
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

};

TEST_F(LinkRecordsEndToEnd, BrightnessFollowsAndASettingsSetGoesRound)
{
    startRing({});
    ASSERT_FALSE(HasFatalFailure());
    expectDimMessages();
    ASSERT_FALSE(HasFatalFailure());
    askUnitBToSaveState();
    EXPECT_TRUE(flashHoldsLines(1, "State", {"18=64", "11=21.500000"})) << pairText(1, "State");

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
        EXPECT_TRUE(flashHoldsLines(unit, "Settings", {"569=1", "391=1"})) << "unit " << unit;
}

TEST_F(LinkRecordsEndToEnd, DimmerLinkOffKeepsTheLevel)
{
    startRing({{837, "0"}});
    ASSERT_FALSE(HasFatalFailure());
    expectDimMessages();
    ASSERT_FALSE(HasFatalFailure());
    askUnitBToSaveState();
    EXPECT_TRUE(flashHoldsLines(1, "State", {"18=255", "11=21.500000"})) << pairText(1, "State");
}

}  // namespace link_records_end_to_end_test
