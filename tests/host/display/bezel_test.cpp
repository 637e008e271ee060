/*
 * Tests the bezel model and how window input reaches it. A Bezel turns taps, turns, presses and
 * releases into single bytes for whatever sink setBezelSink installed. actionForKey maps a host
 * key event (down, auto-repeat) to a BezelAction, and bezelControlAt maps a click in the strip
 * below the screen to a control. The fixture records every byte in order, so the tests compare
 * whole byte sequences.
 */
#include "host/bezel.h"
#include "host/window_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::BezelControl;

// Installs a sink that appends each byte, so a test sees exactly what a real listener would get
// and in the same order.
class BezelBytes : public ::testing::Test {
protected:
    std::vector<std::uint8_t> bytes;
    void SetUp() override
    {
        host::setBezelSink([this](std::uint8_t b) { bytes.push_back(b); });
    }
    // Clearing the sink afterwards keeps the lambda, which captures this, from being called after
    // the fixture is gone.
    void TearDown() override { host::setBezelSink({}); }
};

TEST_F(BezelBytes, EveryControlSendsTheKeyPanelCodes)
{
    host::Bezel bezel;
    const BezelControl all[] = {BezelControl::Key1, BezelControl::Key2,  BezelControl::Key3, BezelControl::Key4,
                                BezelControl::Key5, BezelControl::Knob1, BezelControl::Knob2};
    for (auto c : all) bezel.tap(c);
    // Each tap is a press byte and then a release byte. Key1 sends 2 then 1, up to Key5 with 10
    // then 9. Knob1 sends 15 then 16, and Knob2 sends 17 then 18. The second test shows the same
    // press and release codes.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 15, 16, 17, 18}));
    bytes.clear();
    bezel.turn(BezelControl::Knob1, 2);
    bezel.turn(BezelControl::Knob1, -1);
    bezel.turn(BezelControl::Knob2, 1);
    bezel.turn(BezelControl::Knob2, -2);
    bezel.turn(BezelControl::Key3, 5);  // not a knob
    bezel.turn(BezelControl::Knob2, 0);
    // A turn sends one byte per detent: 11 or 12 for Knob1 forward or back, and 13 or 14 for
    // Knob2. So +2 gives 11,11, -1 gives 12, +1 gives 13 and -2 gives 14,14. A turn on a key, or
    // of zero detents, sends nothing.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{11, 11, 12, 13, 14, 14}));
}

TEST_F(BezelBytes, HeldControlsNeverDoubleOrOrphanTheirBytes)
{
    host::Bezel bezel;
    bezel.release(BezelControl::Key1);  // not held: nothing
    bezel.press(BezelControl::Knob1);
    // A second press of a control already held sends no byte; only the first press sends 15.
    bezel.press(BezelControl::Knob1);  // auto-repeat: nothing
    EXPECT_TRUE(bezel.held(BezelControl::Knob1));
    bezel.press(BezelControl::Knob2);  // both knobs
    bezel.press(BezelControl::Key5);
    // releaseAll sends the release byte of each held control (9, 16, 18). The second call finds
    // nothing held and adds no bytes.
    bezel.releaseAll();
    bezel.releaseAll();
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{15, 17, 10, 9, 16, 18}));
    EXPECT_FALSE(bezel.held(BezelControl::Knob1));

    bytes.clear();
    // With no sink the press still changes the held state, so a later release stays paired with
    // it.
    host::setBezelSink({});  // disconnected: bytes are dropped, state still kept
    bezel.press(BezelControl::Key2);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(bezel.held(BezelControl::Key2));
}

TEST(WindowInput, KeysMapToBezelActions)
{
    using K = host::BezelAction::Kind;
    using host::HostKey;
    struct Case {
        HostKey key;
        bool down, repeat;
        host::BezelAction want;
    };
    const Case cases[] = {
        {HostKey::F1, true, false, {K::Press, BezelControl::Key1, 0}},
        {HostKey::F1, true, true, {}},  // auto-repeat of a held key
        {HostKey::F1, false, false, {K::Release, BezelControl::Key1, 0}},
        {HostKey::F5, true, false, {K::Press, BezelControl::Key5, 0}},
        {HostKey::Z, true, false, {K::Press, BezelControl::Knob1, 0}},
        {HostKey::Enter, false, false, {K::Release, BezelControl::Knob2, 0}},
        {HostKey::PageUp, true, false, {K::Turn, BezelControl::Knob1, +1}},
        {HostKey::PageDown, true, true, {K::Turn, BezelControl::Knob1, -1}},  // repeat turns on
        {HostKey::PageDown, false, false, {}},
        {HostKey::Up, true, false, {K::Turn, BezelControl::Knob2, +1}},
        {HostKey::Down, true, false, {K::Turn, BezelControl::Knob2, -1}},
        {HostKey::F12, true, false, {K::Snapshot, BezelControl::Key1, 0}},
        {HostKey::F12, true, true, {}},
        {HostKey::Other, true, false, {}},
    };
    // On a failure the key number and flags are streamed, so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(host::actionForKey(c.key, c.down, c.repeat), c.want)
            << static_cast<int>(c.key) << " down " << c.down << " repeat " << c.repeat;
}

TEST(WindowInput, ClicksFindTheControlsUnderTheScreen)
{
    // The y coordinate is the middle of the control strip, which starts right after the screen's
    // last row.
    const int strip = host::kScreenHeight + host::kBezelStripHeight / 2;
    // Keys sit 52 pixels apart in this trace (Key1 at 96, Key3 at 200, Key5 at 304), with the
    // knobs beyond them at both edges.
    EXPECT_EQ(host::bezelControlAt(96, strip), BezelControl::Key1);
    EXPECT_EQ(host::bezelControlAt(200, strip), BezelControl::Key3);
    EXPECT_EQ(host::bezelControlAt(304, strip), BezelControl::Key5);
    EXPECT_EQ(host::bezelControlAt(20, strip), BezelControl::Knob1);
    EXPECT_EQ(host::bezelControlAt(380, strip), BezelControl::Knob2);
    // 122 lies in the gap between Key1 and Key2, so no control is hit there.
    EXPECT_EQ(host::bezelControlAt(122, strip), std::nullopt);  // between keys 1 and 2
    EXPECT_EQ(host::bezelControlAt(96, 200), std::nullopt);     // on the screen
    EXPECT_EQ(host::bezelControlAt(-5, -5), std::nullopt);
}

}  // namespace
