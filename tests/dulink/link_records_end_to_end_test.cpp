// State and setting records over the display link end to end: two headless riduzeru processes in
// a ring through the relay (sim/link_relay.h), as in link_ring_end_to_end_test.cpp. Unit A (link
// ID 1) runs an input script that accepts the power-up Status page and turns the DIM knob down two
// steps (255, 128, 64); its 0x02 messages reach unit B. The relay's phantom unit then sends B a
// fuel record ("11=...", which asks B for a state save at once), so that B's State.dat shows the
// brightness B holds: A's 64, or with "Dimmer Link" Off in B's Settings.dat its own 255. The
// phantom also sends settings sets round the ring: while it was never heard, nothing of them is
// applied; once it said hello with its serial, its engine limit is applied and saved by both
// units, and a servo direction in the same set is not.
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
        // Accept the Status page once it offers ACCEPT; on the flight display (once its keys are
        // up) the first push of the left knob takes the DIM function; two detents back: 255, 128,
        // 64.
        addUnit(1, {}, "at 6000 wait F1 ACCEPT\n"
                       "at 6000 tap F1\n"
                       "at 6000 wait F2 MAP\n"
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
    // A settings set from the phantom: numbered records in one message.
    static std::vector<std::uint8_t> settingSet(std::uint16_t set, const std::vector<std::string>& records)
    {
        std::vector<std::uint8_t> m = {static_cast<std::uint8_t>(set >> 8), static_cast<std::uint8_t>(set), 0,
                                       static_cast<std::uint8_t>(records.size())};
        for (std::size_t n = 0; n < records.size(); ++n) {
            m.push_back(0);
            m.push_back(static_cast<std::uint8_t>(n));
            m.insert(m.end(), records[n].begin(), records[n].end());
            m.push_back(0);
        }
        return m;
    }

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

    // The phantom, never heard, sends a settings set (an engine limit and the roll servo
    // direction): both units pass it on round the ring and apply none of it.
    ASSERT_TRUE(relay_->inject(0xFF, 0x03, settingSet(1, {"146=2500", "975=1"})));
    EXPECT_TRUE(eventually([](const Records& records) {
        return std::any_of(records.begin(), records.end(),
                           [](const auto& r) { return r.hop == 1 && r.source == kPhantom && r.type == 0x03 && r.action == "own"; });
    })) << "the set did not come back to the phantom\n" << log();
    // Once it said hello with its serial it is a unit heard: its engine limit is applied and
    // saved, the pitch servo direction beside it is not.
    ASSERT_TRUE(relay_->command("hello 1209"));
    ASSERT_TRUE(relay_->inject(0xFF, 0x03, settingSet(2, {"146=2600", "976=1"})));
    for (int unit : {0, 1}) {
        EXPECT_TRUE(flashHoldsLines(unit, "Settings", {"146=2600"})) << "unit " << unit;
        const std::string saved = pairText(unit, "Settings");
        for (const char* line : {"146=2500", "975=1", "976=1"})
            EXPECT_FALSE(hasLine(saved, line)) << "unit " << unit << " took " << line;
    }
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
