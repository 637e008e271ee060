// The autopilot and servo state over the display link (type 0x19): the payload from the engage
// state, the hold-mode latch and the servo reports, and the receiver's rules (engage by a key
// elsewhere, hold modes applied only when changed and in range, servo reports taken only when
// current, the presence mark, cut messages).
#include "dulink/link_autopilot_messages.h"
#include "host/time.h"
#include "pfd/servo_link.h"
#include "settings/autopilot_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class LinkAutopilotTest : public ::testing::Test {
protected:
    void SetUp() override { resetAutopilotWords(); }
    void TearDown() override
    {
        gServoLink.store(nullptr);
        resetAutopilotWords();
    }
    static void resetAutopilotWords()
    {
        gAutopilotEngageState.store(0);
        gAutopilotStatusChanged.store(0);
        gHeadingHoldMode.store(0);
        gVerticalHoldMode.store(0);
        gHoldModeFlags.store(2);
    }
};

TEST_F(LinkAutopilotTest, PayloadCarriesTheEngageStateAndTakesTheHoldModeLatch)
{
    gAutopilotEngageState.store(3);
    gAutopilotStatusChanged.store(1);
    gHeadingHoldMode.store(2);
    std::uint8_t payload[kLinkAutopilotPayload];
    encodeAutopilotStatus(payload);
    EXPECT_EQ(payload[0], 0);
    EXPECT_EQ(payload[1], 3);
    EXPECT_EQ(payload[2], 2);
    EXPECT_EQ(gAutopilotStatusChanged.load(), 0);
    // Sent again without a key: the changed bit is gone; no servo link, no reports.
    gAutopilotEngageState.store(1);
    encodeAutopilotStatus(payload);
    EXPECT_EQ(payload[1], 0);
    for (std::size_t i = 3; i < kLinkAutopilotPayload; ++i) EXPECT_EQ(payload[i], 0) << i;
}

TEST_F(LinkAutopilotTest, ReceiverRules)
{
    struct Case {
        const char* name;
        int engageBefore;
        std::uint8_t flags, hold;
        int engageAfter, holdAfter, verticalAfter, holdFlagsAfter;
    };
    const Case cases[] = {
        {"key engage elsewhere ends a button engage here", 1, 0x01, 0, 2, 0, 0, 2},
        {"key engage elsewhere leaves a key engage here", 3, 0x01, 0, 3, 0, 0, 2},
        {"hold mode 1 applied alone", 0, 0x02, 1, 0, 1, 0, 2},
        {"hold mode 2 also levels the vertical mode", 0, 0x02, 2, 0, 2, 8, 0},
        {"hold mode 3 also levels the vertical mode", 0, 0x02, 3, 0, 3, 8, 0},
        {"hold mode out of range ignored", 0, 0x02, 4, 0, 0, 0, 2},
        {"hold mode not changed by a key: not applied", 0, 0x00, 3, 0, 0, 0, 2},
    };
    for (const Case& c : cases) {
        resetAutopilotWords();
        gAutopilotEngageState.store(c.engageBefore);
        const std::uint8_t payload[kLinkAutopilotPayload] = {0, c.flags, c.hold};
        receiveAutopilotStatus(payload, sizeof payload);
        EXPECT_EQ(gAutopilotEngageState.load(), c.engageAfter) << c.name;
        EXPECT_EQ(gHeadingHoldMode.load(), c.holdAfter) << c.name;
        EXPECT_EQ(gVerticalHoldMode.load(), c.verticalAfter) << c.name;
        EXPECT_EQ(gHoldModeFlags.load(), c.holdFlagsAfter) << c.name;
    }
}

TEST_F(LinkAutopilotTest, ServoReportsAreTakenWhenCurrentAndMarkThePresence)
{
    host::ManualClock clock{500000};
    ServoLink servo;
    gServoLink.store(&servo);
    ASSERT_FALSE(servo.isPresent());
    // Pitch driven there, current and engaged, trim 0x55; roll current, not driven; yaw not current.
    const std::uint8_t payload[kLinkAutopilotPayload] = {0, 0, 0, 0, 0, 0x04, 9, 0x07, 0x55, 0x02, 0x11};
    receiveAutopilotStatus(payload, sizeof payload);
    EXPECT_EQ(servo.remoteReportFlags(2), 0x07u);
    EXPECT_EQ(servo.remoteReportFlags(3), 0x02u);
    EXPECT_EQ(servo.remoteReportFlags(1), 0u);
    EXPECT_TRUE(servo.isPresent());
    clock.advance(3200);
    EXPECT_FALSE(servo.isPresent());

    // Without a driven servo the presence is not renewed.
    const std::uint8_t notDriven[kLinkAutopilotPayload] = {0, 0, 0, 0, 0, 0, 0, 0x06, 0x55, 0, 0};
    receiveAutopilotStatus(notDriven, sizeof notDriven);
    EXPECT_FALSE(servo.isPresent());
    EXPECT_EQ(servo.remoteReportFlags(2), 0x06u);
}

TEST_F(LinkAutopilotTest, CutAndForeignMessagesReadNothingPastTheirEnd)
{
    ServoLink servo;
    gServoLink.store(&servo);
    gAutopilotEngageState.store(1);
    const std::uint8_t full[kLinkAutopilotPayload] = {0, 0x03, 3, 0, 0, 0, 0, 0x07, 0x55, 0x07, 0x11};
    for (std::size_t n = 0; n < kLinkAutopilotPayload; ++n) {
        // An exactly sized copy, so that a read past the end is caught.
        std::vector<std::uint8_t> cut(full, full + n);
        receiveAutopilotStatus(cut.data(), cut.size());
        EXPECT_EQ(servo.remoteReportFlags(2), 0u) << n;
    }
    // A first byte other than 0 is not this message's.
    resetAutopilotWords();
    std::uint8_t foreign[kLinkAutopilotPayload];
    std::copy(full, full + kLinkAutopilotPayload, foreign);
    foreign[0] = 1;
    receiveAutopilotStatus(foreign, sizeof foreign);
    EXPECT_EQ(gHeadingHoldMode.load(), 0);
    EXPECT_EQ(servo.remoteReportFlags(2), 0u);
}

}  // namespace
