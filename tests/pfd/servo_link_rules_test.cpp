// The servo link's engage and disengage rules, driven through the receive machine with bytes built
// here on the manual clock (no ports, no thread): the engage buttons with the coupled switch and
// the shared 500 ms decision, the hold-off, the noise filter's reply windows, the disengage
// reasons, bad checksums and cut replies, the other display's reports and the engage state the
// flight display shows. The axis keys (LAT A/P, VERT A/P) are watched in a small soft-key menu.

#include "base/frame_flags.h"
#include "menus/menu_engine.h"
#include "menus/status_window.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_state_values.h"
#include "settings/servo_direction_test.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Status bits from a servo.
constexpr int kReleased = 0x01;   // bit 0 set: the engage button is not pressed
// Forty-five sampled statuses that carry this bit latch the hardware fault. That latch disengages
// the servo and refuses later engages, as the disengage and refused-engage rows below show.
constexpr int kFault = 0x02;      // hardware fault
// In a released status this bit lowers the hold-off by one step. In the reply builders it marks
// that three more bytes follow the status: flags, value and sum.
constexpr int kReply = 0x08;      // a reply follows
// Read back through commFaults. The noise filter rows set it on every other status of eight, which
// gives the expected count of 4.
constexpr int kCommFault = 0x10;  // communication fault
// As an example, 500 splits into flags bits 0-2 of 3 (500 >> 7) and a low byte of 116 (500 &
// 0x7F).
constexpr int kWord = 500;        // a data word at or above 64 (the roll word below 64 is the disengage button)
// markKeys writes this into both keys' cache. refreshed then reports a key whose cache no longer
// holds it, because the menu asked its getter again.
constexpr int kNoChoice = 99;     // a cached choice no getter answers

// The top bit marks a status byte, the servo index sits in bits 5-6 and the status bits in the low
// five. For example, statusByte(1, kReleased) is 0x80 | 0x20 | 0x01 = 0xA1.
std::uint8_t statusByte(int servo, int bits) { return static_cast<std::uint8_t>(0x80 | (servo << 5) | bits); }

// The 7-bit sum of the bytes, flipped when the checksum is to be wrong.
std::uint8_t sum7(const Bytes& bytes, bool good)
{
    // Masking to 7 bits keeps the sum's top bit clear, like every non-status byte here, since a
    // byte with the top bit set starts a new message (see the cut-reply cases). Flipping bit 0
    // makes a bad sum differ from the good one by exactly one.
    int c = 0;
    for (std::uint8_t b : bytes) c += b;
    return static_cast<std::uint8_t>((c & 0x7F) ^ (good ? 0 : 1));
}

// A data reply (version 8 form): status with bit 3, flags (bit 6 the servo says it is engaged, bits
// 0-2 the high bits of the word), the low 7 bits, the sum.
Bytes dataReply(int servo, int word, bool reportsEngaged, bool good = true, int bits = kReleased)
{
    // Trace for servo 1, word 500, engaged. The bytes are 0xA9, 0x43 and 0x74, which sum to 352.
    // 352 & 0x7F gives a checksum of 0x60, or 0x61 when good is false. Only three high bits
    // travel, so words stay within 0..1023.
    Bytes m = {statusByte(servo, bits | kReply),
               static_cast<std::uint8_t>((reportsEngaged ? 0x40 : 0) | ((word >> 7) & 7)),
               static_cast<std::uint8_t>(word & 0x7F)};
    m.push_back(sum7(m, good));
    return m;
}

// The second byte is 0x08 with the model code in its low bits, and the third is the version. Model
// 3 and version 9, as used below, give 0x0B and 0x09. The link takes the version only after
// repeated identical good replies (three in VersionThreeTimes).
Bytes versionReply(int servo, int version, int model, bool good = true)
{
    Bytes m = {statusByte(servo, kReleased | kReply), static_cast<std::uint8_t>(0x08 | model),
               static_cast<std::uint8_t>(version)};
    m.push_back(sum7(m, good));
    return m;
}

// The second byte is fixed at 0x18, and the third carries the load that rawLoad reads back (77 in
// the checksum row, 66 in the cut row).
Bytes loadReply(int servo, int load, bool good = true)
{
    Bytes m = {statusByte(servo, kReleased | kReply), 0x18, static_cast<std::uint8_t>(load)};
    m.push_back(sum7(m, good));
    return m;
}

// Concatenates copies so that ten or thirty identical replies reach processReceived in a single
// call.
Bytes repeat(const Bytes& message, int times)
{
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), message.begin(), message.end());
    return out;
}

// Used to count release commands for one servo in the bytes drained by sent().
int countOf(const Bytes& bytes, std::uint8_t value)
{
    int n = 0;
    for (std::uint8_t b : bytes) n += b == value;
    return n;
}

// Built like a status byte, with the top bit, the servo in bits 5-6 and kServoRelease in the low
// bits. countOf on sent() output therefore finds the release commands addressed to that servo.
std::uint8_t releaseTo(int servo) { return static_cast<std::uint8_t>(0x80 | (servo << 5) | kServoRelease); }

// Cases print as their names.
template <class Case>
    requires requires(const Case& c) { c.name; }
// Found by argument-dependent lookup because the case structs live in the same namespace. The
// requires clause limits it to structs with a name member, so a failing parameter prints as its
// row name instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Name generator for every INSTANTIATE_TEST_SUITE_P below. gtest needs each row name to be unique
// and made of letters, digits or underscores, which the CamelCase names satisfy.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// The fixture's helpers are public so that the table rows' actions can use them.
class ServoLinkRules : public ::testing::Test {
public:
    // Every test starts with both axis directions set to 1, because a direction of 0 refuses
    // engage (DirectionNotSet row). It also starts with separate engage switches (config 2), no
    // noise filtering, no test mode and all autopilot mode globals cleared.
    void SetUp() override
    {
        savedSwitchConfig = gEngageSwitchConfig;
        gServoDirection[kServoPitch] = 1;
        gServoDirection[kServoRoll] = 1;
        gExtraSerialNoiseFiltering = 0;
        gEngageSwitchConfig = 2;
        gServoTestMode = 0;
        gServoUnderTest = 0;
        gAutopilotEngaged = 0;
        gAutopilotEngageState = 0;
        gEngageSource = 0;
        gHeadingHoldMode = 0;
        gVerticalHoldMode = 0;
        gHoldModeFlags = 0;
        gAutopilotStatusChanged = 0;
        for (auto& alert : gServoFailureAlerts) alert = 0;
        // The soft-key menu is swapped for this fixture's keys under the engine's mutex, so the
        // link's key refreshes land in items the test can inspect.
        std::lock_guard lock(gMenuEngine.mutex);
        savedMenu = gMenuEngine.softKeyMenu;
        gMenuEngine.softKeyMenu = keys;
        // Marked at start, so that no key counts as refreshed before a test acts.
        markKeys();
    }
    // The menu must be restored before the fixture is destroyed. Otherwise the engine keeps a
    // pointer into the freed keys array.
    void TearDown() override
    {
        {
            std::lock_guard lock(gMenuEngine.mutex);
            gMenuEngine.softKeyMenu = savedMenu;
        }
        // All four directions are cleared, including yaw, which one test sets for itself.
        for (auto& d : gServoDirection) d = 0;
        gExtraSerialNoiseFiltering = 0;
        gEngageSwitchConfig = savedSwitchConfig;
        gServoTestMode = 0;
    }

    // Stamps the bytes with host::tick(), which reads the manual clock, so every timing rule sees
    // exactly the time the test advanced to. An empty Bytes feeds nothing but still lets the link
    // check its time-outs, as the serial-timeout row does.
    void feed(const Bytes& bytes) { link.processReceived(bytes.data(), bytes.size(), host::tick()); }
    // One status at a time, each spacingMs after the one before.
    void feedEach(const Bytes& statuses, std::uint32_t spacingMs)
    {
        // The clock is advanced before each byte. For example, 45 statuses at 40 ms span 1800 ms,
        // and every gap exceeds the 33 ms unfiltered sampling interval, so each status counts.
        for (std::uint8_t s : statuses) {
            clock.advance(spacingMs);
            feed({s});
        }
    }
    // One released status with no reply marks the servo as heard now. Engage is refused for a
    // servo not heard within the last 3100 ms.
    void hear(int servo) { feed({statusByte(servo, kReleased)}); }
    void hearBoth()
    {
        hear(kServoPitch);
        hear(kServoRoll);
    }
    // Pressed statuses (bit 0 clear), no reply.
    void press(int servo, int times) { feed(Bytes(static_cast<std::size_t>(times), statusByte(servo, 0))); }
    // Released statuses with bit 3: each lowers the hold-off by one (the interrupted reply is dropped).
    void releaseWithReplies(int servo, int times)
    {
        // Each status with kReply opens a reply that the next status cuts off. So n of them lower
        // the hold-off n steps, and eight clear the hold-off a toggle leaves.
        feed(Bytes(static_cast<std::size_t>(times), statusByte(servo, kReleased | kReply)));
        feed({statusByte(servo, kReleased)});  // back to Idle
    }
    // Hears the servo first so the engage is not refused, and engages with source 1, the key
    // source. A failed ASSERT here returns only from this helper, so the calling test keeps
    // running.
    void engageByKey(int servo)
    {
        hear(servo);
        link.engageServo(servo, 1);
        ASSERT_TRUE(link.isEngaged(servo));
    }
    // Drains the queued output into a 64-byte buffer. Tests call it before acting so that later
    // counts see only new commands. Under noise filtering, this flush is what opens a reply
    // window.
    Bytes sent()
    {
        std::uint8_t out[64];
        const std::size_t n = link.takeOutput(out);
        return Bytes(out, out + n);
    }

    // Both axis keys get the sentinel. Only keys[0] (LAT A/P) and keys[1] (VERT A/P) take part;
    // keys[2] ends the menu.
    void markKeys()
    {
        std::lock_guard lock(gMenuEngine.mutex);
        keys[0].cachedChoice = kNoChoice;
        keys[1].cachedChoice = kNoChoice;
    }
    // Roll maps to keys[0], and every other servo index maps to keys[1].
    bool refreshed(int servo)
    {
        std::lock_guard lock(gMenuEngine.mutex);
        return keys[servo == kServoRoll ? 0 : 1].cachedChoice != kNoChoice;
    }

    // The manual clock starts at 10000. Every advance moves host::tick(), which feed and the
    // link's time checks both read.
    host::ManualClock clock{10000};
    ServoLink link;
    // Two deferred-choice items whose getters the engine calls again when the link refreshes the
    // keys. The last item terminates the menu.
    MenuItem keys[3] = {
        {kMenuDeferredChoice, L"LAT A/P", &getLateralChoice},
        {kMenuDeferredChoice, L"VERT A/P", &getVerticalChoice},
        {kMenuEnd},
    };
    MenuItem* savedMenu = nullptr;
    int savedSwitchConfig = 0;
};

// ---- the engage buttons ------------------------------------------------------------------------

struct ToggleCase {
    const char* name;
    int switchConfig;  // 1 single roll and pitch, 2 separate
    // Whether each axis was engaged by key before the presses.
    bool rollBefore, pitchBefore;
    int pressed;  // the servo whose button is pressed
    // The expected engage state of each axis after the eighth press.
    bool rollAfter, pitchAfter;
};

class ServoToggle : public ServoLinkRules, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ServoToggle, EightPressedStatusesToggle)
{
    const ToggleCase& c = GetParam();
    gEngageSwitchConfig = c.switchConfig;
    hearBoth();
    if (c.rollBefore) engageByKey(kServoRoll);
    if (c.pitchBefore) engageByKey(kServoPitch);
    // Drops the releases and commands queued by the key engages, and marks the keys, so only the
    // toggle's effects are checked.
    sent();
    markKeys();

    press(c.pressed, 7);
    EXPECT_EQ(link.isEngaged(kServoRoll), c.rollBefore) << "seven pressed statuses do nothing";
    EXPECT_EQ(link.isEngaged(kServoPitch), c.pitchBefore);
    EXPECT_FALSE(refreshed(kServoRoll) || refreshed(kServoPitch));
    press(c.pressed, 1);

    EXPECT_EQ(link.isEngaged(kServoRoll), c.rollAfter);
    EXPECT_EQ(link.isEngaged(kServoPitch), c.pitchAfter);
    const bool coupled = c.switchConfig == 1;
    // Only the pressed button's activation count rises, even when the coupled switch acts on both
    // axes.
    EXPECT_EQ(link.rollButtonActivations(), c.pressed == kServoRoll ? 1u : 0u);
    EXPECT_EQ(link.pitchButtonActivations(), c.pressed == kServoPitch ? 1u : 0u);
    const Bytes out = sent();
    for (int servo : {kServoRoll, kServoPitch}) {
        // The pressed axis acts, and with the coupled switch (config 1) both axes act.
        const bool acted = servo == c.pressed || coupled;
        const bool before = servo == kServoRoll ? c.rollBefore : c.pitchBefore;
        const bool after = servo == kServoRoll ? c.rollAfter : c.pitchAfter;
        // An engage refreshes the key of an axis it engaged; a disengage that of every axis it acts on.
        EXPECT_EQ(refreshed(servo), acted && (!after || !before)) << servo;
        // Each axis a toggle leaves disengaged gets the toggle-button reason and exactly one
        // release command in the flushed bytes.
        if (acted && !after) {
            EXPECT_EQ(link.disengageReason(servo), kDisengageToggleButton) << servo;
            EXPECT_EQ(countOf(out, releaseTo(servo)), 1) << servo;
        }
    }
    // A newly engaged axis leaves the engage source at 0, the value for a servo button.
    if ((c.rollAfter && !c.rollBefore) || (c.pitchAfter && !c.pitchBefore)) {
        EXPECT_EQ(gEngageSource.load(), 0) << "engaged by a servo button";
    }
}

// In coupled rows the press disengages both axes when either is engaged and otherwise engages
// both. Separate rows touch only the pressed axis.
INSTANTIATE_TEST_SUITE_P(
    Rules, ServoToggle,
    ::testing::Values(ToggleCase{"SeparateRollEngagesRollOnly", 2, false, false, kServoRoll, true, false},
                      ToggleCase{"SeparatePitchEngagesPitchOnly", 2, false, false, kServoPitch, false, true},
                      ToggleCase{"SeparateRollDisengagesRollOnly", 2, true, true, kServoRoll, false, true},
                      ToggleCase{"CoupledRollEngagesBoth", 1, false, false, kServoRoll, true, true},
                      ToggleCase{"CoupledPitchEngagesBoth", 1, false, false, kServoPitch, true, true},
                      ToggleCase{"CoupledRollDisengagesBothWhenOnlyPitchEngaged", 1, false, true, kServoRoll, false,
                                 false},
                      ToggleCase{"CoupledPitchDisengagesBothWhenOnlyRollEngaged", 1, true, false, kServoPitch, false,
                                 false},
                      ToggleCase{"CoupledRollDisengagesBoth", 1, true, true, kServoRoll, false, false}),
    caseName<ToggleCase>);

// One button wired to both servos: the second servo's eight presses arrive after the first one's
// toggle and take its decision while it is less than 500 ms old.
struct SharedDecisionCase {
    const char* name;
    int switchConfig;
    bool rollBefore;
    // The rows use 0, 499 or 500 ms.
    std::uint32_t delayMs;  // from the roll toggle to the pitch servo's eighth press
    bool rollAfter, pitchAfter;
};

class ServoSharedDecision : public ServoLinkRules, public ::testing::WithParamInterface<SharedDecisionCase> {};

TEST_P(ServoSharedDecision, PitchPressFollowsTheRollDecision)
{
    const SharedDecisionCase& c = GetParam();
    gEngageSwitchConfig = c.switchConfig;
    hearBoth();
    if (c.rollBefore) engageByKey(kServoRoll);
    // Eight roll presses make the roll toggle decision. In coupled mode that decision also engages
    // pitch.
    press(kServoRoll, 8);
    releaseWithReplies(kServoPitch, 8);  // a coupled toggle set the pitch hold-off too
    clock.advance(c.delayMs);
    // Within 499 ms the pitch servo's eighth press repeats the roll decision instead of toggling.
    // For example, coupled at 0 or 499 ms both stay engaged. At 500 ms it toggles on its own, so
    // coupled both drop, while separate engages pitch alone.
    press(kServoPitch, 8);
    // Pitch is counted once in every row, even when it only repeats the roll decision.
    EXPECT_EQ(link.pitchButtonActivations(), 1u);
    EXPECT_EQ(link.isEngaged(kServoRoll), c.rollAfter);
    EXPECT_EQ(link.isEngaged(kServoPitch), c.pitchAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ServoSharedDecision,
    ::testing::Values(SharedDecisionCase{"CoupledAtOnceStaysEngaged", 1, false, 0, true, true},
                      SharedDecisionCase{"Coupled499msStaysEngaged", 1, false, 499, true, true},
                      SharedDecisionCase{"Coupled500msTogglesBack", 1, false, 500, false, false},
                      SharedDecisionCase{"Separate499msPitchDisengagesLikeRoll", 2, true, 499, false, false},
                      SharedDecisionCase{"Separate500msPitchTogglesOnItsOwn", 2, true, 500, false, true}),
    caseName<SharedDecisionCase>);

TEST_F(ServoLinkRules, HoldOffAfterAToggleFallsOnlyWithReleasedStatusesThatCarryAReply)
{
    hearBoth();
    // The first toggle engages roll and arms the hold-off that the following steps probe.
    press(kServoRoll, 8);
    ASSERT_TRUE(link.isEngaged(kServoRoll));
    // Held down: nothing more counts.
    press(kServoRoll, 20);
    EXPECT_TRUE(link.isEngaged(kServoRoll));
    // Released without a reply: the hold-off stays.
    feed(Bytes(10, statusByte(kServoRoll, kReleased)));
    press(kServoRoll, 8);
    EXPECT_TRUE(link.isEngaged(kServoRoll));
    // Seven released statuses with a reply leave one step of hold-off.
    releaseWithReplies(kServoRoll, 7);
    press(kServoRoll, 8);
    EXPECT_TRUE(link.isEngaged(kServoRoll));
    releaseWithReplies(kServoRoll, 1);
    press(kServoRoll, 8);
    EXPECT_FALSE(link.isEngaged(kServoRoll));
    EXPECT_EQ(link.disengageReason(kServoRoll), kDisengageToggleButton);
    // The total is 2, the first engage and the final disengage. The presses swallowed by the
    // hold-off are not counted.
    EXPECT_EQ(link.rollButtonActivations(), 2u);
}

// Bit 0 of the button word follows roll's pressed state and bit 1 pitch's, while throttle and yaw
// leave it alone. The trace runs: roll pressed 1, pitch pressed 3, throttle and yaw unchanged 3,
// roll released 2, pitch released 0.
TEST_F(ServoLinkRules, ButtonWordFollowsBitZeroOfPitchAndRoll)
{
    struct Step {
        int servo, bits;
        std::uint32_t word;
    };
    const Step steps[] = {
        {kServoRoll, 0, 1u}, {kServoPitch, 0, 3u}, {kServoThrottle, kReleased, 3u}, {kServoYaw, 0, 3u},
        {kServoRoll, kReleased, 2u}, {kServoPitch, kReleased, 0u},
    };
    for (const Step& s : steps) {
        feed({statusByte(s.servo, s.bits)});
        EXPECT_EQ(link.buttonBits(), s.word) << s.servo << " bits " << s.bits;
    }
}

struct SilenceCase {
    const char* name;
    // The rows use 3099 and 3100 ms.
    std::uint32_t gapMs;  // between the seventh and the eighth pressed status
    bool engaged;
};

class ServoPressSilence : public ServoLinkRules, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(ServoPressSilence, SilenceOf3100msForgetsThePresses)
{
    hear(kServoRoll);
    press(kServoRoll, 7);
    clock.advance(GetParam().gapMs);
    // After a 3100 ms gap the count starts again, so this single press is one of one and does not
    // engage.
    press(kServoRoll, 1);
    EXPECT_EQ(link.isEngaged(kServoRoll), GetParam().engaged);
}

INSTANTIATE_TEST_SUITE_P(Rules, ServoPressSilence,
                         ::testing::Values(SilenceCase{"Gap3099msCounts", 3099, true},
                                           SilenceCase{"Gap3100msStartsAgain", 3100, false}),
                         caseName<SilenceCase>);

// ---- noise filtering ---------------------------------------------------------------------------

// Each status counts as sampled only when a command to that servo opened a reply window that no
// earlier status consumed. Statuses come 40 ms apart (the unfiltered rule samples every 33 ms).
enum class Windows { NoFilter, None, OnePerStatus, OneForAll, OtherServo, ClosedByNextFlush };
// Button presses are counted toward the eight-press toggle. Hardware faults need 45 sampled
// statuses to latch. A comm fault is counted per sampled status.
enum class Signal { Button, HardwareFault, CommFault };

struct NoiseCase {
    const char* name;
    Windows windows;
    Signal signal;
    bool acts;
};

class ServoNoiseFilter : public ServoLinkRules, public ::testing::WithParamInterface<NoiseCase> {};

TEST_P(ServoNoiseFilter, OnlySampledStatusesCount)
{
    const NoiseCase& c = GetParam();
    constexpr int servo = kServoRoll;
    hear(servo);
    sent();
    // Filtering is on in every row except NoFilter.
    gExtraSerialNoiseFiltering = c.windows == Windows::NoFilter ? 0 : 1;
    // Queues a release to the given servo, then flushes it. That flush opens a reply window for
    // that servo only.
    const auto command = [&](int to) {
        link.sendRelease(to);
        sent();  // the flush opens the window
    };
    // A single window is consumed by the first status, so only one of the eight presses counts and
    // roll stays disengaged.
    if (c.windows == Windows::OneForAll) command(servo);
    if (c.windows == Windows::OtherServo) command(kServoPitch);
    // A second flush 200 ms later closes the window before any status arrives.
    if (c.windows == Windows::ClosedByNextFlush) {
        command(servo);
        clock.advance(200);
        sent();
    }
    // The counts are 45 statuses for a hardware fault latch and 8 for a button toggle or a
    // comm-fault count.
    const int count = c.signal == Signal::HardwareFault ? 45 : 8;
    for (int i = 0; i < count; ++i) {
        // A new window for every status makes each one sampled.
        if (c.windows == Windows::OnePerStatus) command(servo);
        int bits = kReleased;
        if (c.signal == Signal::Button) bits = 0;
        if (c.signal == Signal::HardwareFault) bits |= kFault;
        // Set at i = 0, 2, 4 and 6, so a fully sampled run counts 4 comm faults.
        if (c.signal == Signal::CommFault && i % 2 == 0) bits |= kCommFault;
        // 40 ms exceeds the 33 ms unfiltered sampling interval, so with filtering off every status
        // is sampled.
        clock.advance(40);
        feed({statusByte(servo, bits)});
    }
    switch (c.signal) {
    case Signal::Button: EXPECT_EQ(link.isEngaged(servo), c.acts); break;
    case Signal::HardwareFault: EXPECT_EQ(link.hardwareFaultLatched(servo), c.acts); break;
    case Signal::CommFault: EXPECT_EQ(link.commFaults(servo) == 4u, c.acts) << link.commFaults(servo); break;
    }
    // Bit 0 of the button word tracks the raw pressed bit even when the status is not sampled. It
    // is set only in Button rows, because their last status was pressed.
    EXPECT_EQ(link.buttonBits() & 1u, c.signal == Signal::Button ? 1u : 0u) << "the button word is not filtered";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ServoNoiseFilter,
    ::testing::Values(NoiseCase{"OffButtonCounts", Windows::NoFilter, Signal::Button, true},
                      NoiseCase{"OffFaultCounts", Windows::NoFilter, Signal::HardwareFault, true},
                      NoiseCase{"OffCommFaultCounts", Windows::NoFilter, Signal::CommFault, true},
                      NoiseCase{"NoCommandButtonIgnored", Windows::None, Signal::Button, false},
                      NoiseCase{"NoCommandFaultIgnored", Windows::None, Signal::HardwareFault, false},
                      NoiseCase{"NoCommandCommFaultIgnored", Windows::None, Signal::CommFault, false},
                      NoiseCase{"CommandPerStatusButtonCounts", Windows::OnePerStatus, Signal::Button, true},
                      NoiseCase{"CommandPerStatusFaultCounts", Windows::OnePerStatus, Signal::HardwareFault, true},
                      NoiseCase{"CommandPerStatusCommFaultCounts", Windows::OnePerStatus, Signal::CommFault, true},
                      NoiseCase{"OneCommandSamplesOneStatus", Windows::OneForAll, Signal::Button, false},
                      NoiseCase{"CommandToTheOtherServoIgnored", Windows::OtherServo, Signal::Button, false},
                      NoiseCase{"WindowClosedByTheNextFlush", Windows::ClosedByNextFlush, Signal::Button, false}),
    caseName<NoiseCase>);

// ---- disengage reasons -------------------------------------------------------------------------

struct DisengageCase {
    const char* name;
    int servo;
    std::function<void(ServoLinkRules&)> act;
    int reason;
    // Whether at least one release to this servo must appear in the flushed output afterwards. The
    // serial-timeout row expects none to be checked.
    bool releaseSent;
    bool bothKeys;  // the other axis's key is refreshed too
    const wchar_t* line;  // the STATUS window's line for it
};

// The servo lines of the STATUS window for this link.
std::vector<std::wstring> servoStatusLines(ServoLink& link)
{
    // Points the global link at this one while the messages are built, then restores the previous
    // pointer. The messages are cleared before and after, so lines from other code never mix in.
    ServoLink* previous = gServoLink.exchange(&link);
    clearStatusMessages();
    addServoStatusMessages();
    std::vector<std::wstring> lines = statusMessages();
    clearStatusMessages();
    gServoLink.store(previous);
    return lines;
}

bool hasStatusLine(const std::vector<std::wstring>& lines, const std::wstring& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class ServoDisengage : public ServoLinkRules, public ::testing::WithParamInterface<DisengageCase> {};

TEST_P(ServoDisengage, ReasonReleaseAndKey)
{
    const DisengageCase& c = GetParam();
    hearBoth();
    // The axis is engaged by key, then the output is drained and the keys marked, so only the
    // act's release and refreshes are seen.
    engageByKey(c.servo);
    sent();
    markKeys();
    c.act(*this);
    EXPECT_FALSE(link.isEngaged(c.servo));
    EXPECT_EQ(link.disengageReason(c.servo), c.reason);
    EXPECT_TRUE(refreshed(c.servo)) << "the axis key is refreshed";
    EXPECT_EQ(refreshed(c.servo == kServoRoll ? kServoPitch : kServoRoll), c.bothKeys);
    if (c.releaseSent) {
        EXPECT_GE(countOf(sent(), releaseTo(c.servo)), 1);
    }
    EXPECT_TRUE(hasStatusLine(servoStatusLines(link), c.line)) << "STATUS line for the reason";

    // The reason stays until the next disengage: engaging does not clear it.
    hearBoth();
    link.engageServo(c.servo, 1);
    // The engage can still be refused, for example after the latched hardware fault. In that case
    // the reason checks are skipped.
    if (link.isEngaged(c.servo)) {
        EXPECT_EQ(link.disengageReason(c.servo), c.reason);
        link.disengageByMenu(c.servo);
        EXPECT_EQ(link.disengageReason(c.servo), kDisengageMenu);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ServoDisengage,
    ::testing::Values(
        DisengageCase{"MenuRoll", kServoRoll, [](ServoLinkRules& t) { t.link.disengageByMenu(kServoRoll); },
                      kDisengageMenu, true, false, L"Roll Servo Disengaged by Menu"},
        DisengageCase{"MenuPitch", kServoPitch, [](ServoLinkRules& t) { t.link.disengageByMenu(kServoPitch); },
                      kDisengageMenu, true, false, L"Pitch Servo Disengaged by Menu"},
        DisengageCase{"ToggleButton", kServoRoll, [](ServoLinkRules& t) { t.press(kServoRoll, 8); },
                      kDisengageToggleButton, true, false, L"Roll Servo Disengaged by Engage Toggle Button"},
        DisengageCase{"DisengageButtonWord63", kServoPitch,
                      [](ServoLinkRules& t) { t.feed(dataReply(kServoRoll, 63, false)); }, kDisengageButton, true,
                      true, L"Pitch Servo Disengaged by Disengage Button"},
        DisengageCase{"HardwareFaultAfter45SampledStatuses", kServoPitch,
                      [](ServoLinkRules& t) {
                          // 45 statuses, each 40 ms after the last, all sampled with filtering
                          // off, latch the pitch hardware fault.
                          t.feedEach(Bytes(45, statusByte(kServoPitch, kReleased | kFault)), 40);
                      },
                      kDisengageHardwareFault, true, false, L"Pitch Servo Disengaged by Hardware Fault"},
        DisengageCase{"ReportingNotEngagedTenTimes", kServoRoll,
                      [](ServoLinkRules& t) { t.feed(repeat(dataReply(kServoRoll, kWord, false), 10)); },
                      kDisengageReportingNotEngaged, true, false, L"Roll Servo Disengaged by Reporting Not Engaged"},
        DisengageCase{"SerialTimeoutAfter3100ms", kServoPitch,
                      [](ServoLinkRules& t) {
                          // Feeding no bytes lets the link check its time-out. 3099 ms of silence
                          // keeps the engage, and one more ms drops it.
                          t.clock.advance(3099);
                          t.feed({});
                          EXPECT_TRUE(t.link.isEngaged(kServoPitch)) << "heard 3099 ms ago";
                          t.clock.advance(1);
                          t.feed({});
                      },
                      kDisengageSerialTimeout, false, false, L"Pitch Servo Disengaged by Serial Timeout"}),
    caseName<DisengageCase>);

TEST_F(ServoLinkRules, DisengageButtonWordBelow64DisengagesBothAxes)
{
    struct Row {
        int word;
        bool rollBefore, pitchBefore;
        bool disengages;
    };
    // Rows: word 63 with only pitch engaged, word 0 with both engaged, and word 64 with both
    // engaged, which must not disengage.
    for (const Row r : {Row{63, false, true, true}, Row{0, true, true, true}, Row{64, true, true, false}}) {
        SCOPED_TRACE(r.word);
        hearBoth();
        // Menu disengages reset each row to both axes off with the menu reason, before the row's
        // engages.
        link.disengageByMenu(kServoRoll);
        link.disengageByMenu(kServoPitch);
        if (r.rollBefore) engageByKey(kServoRoll);
        if (r.pitchBefore) engageByKey(kServoPitch);
        const std::uint32_t before = link.disengageButtonActivations();
        sent();
        markKeys();
        feed(dataReply(kServoRoll, r.word, false));
        const Bytes out = sent();
        // The word is stored whether or not it disengages.
        EXPECT_EQ(link.dataWord(kServoRoll), r.word);
        if (!r.disengages) {
            EXPECT_TRUE(link.isEngaged(kServoRoll));
            EXPECT_TRUE(link.isEngaged(kServoPitch));
            // Bit 2 of the button word shows the disengage button, held while the roll word is
            // below 64.
            EXPECT_EQ(link.buttonBits() & 4u, 0u);
            EXPECT_EQ(link.disengageButtonActivations(), before);
            continue;
        }
        EXPECT_FALSE(link.isEngaged(kServoRoll));
        EXPECT_FALSE(link.isEngaged(kServoPitch));
        EXPECT_EQ(link.buttonBits() & 4u, 4u);
        EXPECT_EQ(link.disengageButtonActivations(), before + 1);
        EXPECT_EQ(link.disengageReason(kServoPitch), kDisengageButton);
        EXPECT_EQ(link.disengageReason(kServoRoll), r.rollBefore ? kDisengageButton : kDisengageMenu)
            << "only an engaged axis takes the reason";
        // Both servos get exactly one release, including roll in the first row, where it was not
        // engaged.
        EXPECT_EQ(countOf(out, releaseTo(kServoRoll)), 1);
        EXPECT_EQ(countOf(out, releaseTo(kServoPitch)), 1);
        EXPECT_TRUE(refreshed(kServoRoll));
        EXPECT_TRUE(refreshed(kServoPitch));
        // Word 64 releases bit 2, so the next row starts with it clear.
        feed(dataReply(kServoRoll, 64, false));
        EXPECT_EQ(link.buttonBits() & 4u, 0u) << "a word of 64 or more lets the bit go";
    }
}

struct NotEngagedCase {
    const char* name;
    int servo;
    std::vector<bool> reportsEngaged;  // the reply flags' bit 6, one reply each
    bool stillEngaged;
};

class ServoNotEngagedReplies : public ServoLinkRules, public ::testing::WithParamInterface<NotEngagedCase> {};

TEST_P(ServoNotEngagedReplies, TenInARowDisengage)
{
    const NotEngagedCase& c = GetParam();
    hearBoth();
    // The pitch servo's count is held at 0 until the trim sampler has its 30 words.
    if (c.servo == kServoPitch) feed(repeat(dataReply(kServoPitch, kWord, false), 30));
    engageByKey(c.servo);
    // Ten false flags in a row disengage. A true flag restarts the count.
    for (bool engaged : c.reportsEngaged) feed(dataReply(c.servo, kWord, engaged));
    EXPECT_EQ(link.isEngaged(c.servo), c.stillEngaged);
    if (!c.stillEngaged) {
        EXPECT_EQ(link.disengageReason(c.servo), kDisengageReportingNotEngaged);
    }
}

// Expands runs of equal flags. For example, {{false, 9}, {true, 1}, {false, 9}} gives 19 replies
// whose longest not-engaged run is nine.
std::vector<bool> replies(std::initializer_list<std::pair<bool, int>> runs)
{
    std::vector<bool> out;
    for (auto [engaged, n] : runs) out.insert(out.end(), static_cast<std::size_t>(n), engaged);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ServoNotEngagedReplies,
    ::testing::Values(NotEngagedCase{"NineRollStays", kServoRoll, replies({{false, 9}}), true},
                      NotEngagedCase{"TenRollDisengages", kServoRoll, replies({{false, 10}}), false},
                      NotEngagedCase{"TenPitchDisengages", kServoPitch, replies({{false, 10}}), false},
                      NotEngagedCase{"AnEngagedReplyStartsTheCountAgain", kServoRoll,
                                     replies({{false, 9}, {true, 1}, {false, 9}}), true},
                      NotEngagedCase{"TenAfterAnEngagedReply", kServoPitch, replies({{false, 9}, {true, 1}, {false, 10}}),
                                     false}),
    caseName<NotEngagedCase>);

// A roll servo that reports engaged while the link holds it disengaged is sent a release. A
// nonzero test mode suppresses that release only when roll is the servo under test. The link's own
// flag never follows the report.
TEST_F(ServoLinkRules, ServoEngagedOnItsOwnGetsAReleaseUnlessUnderTest)
{
    struct Row {
        int testMode, underTest;
        bool release;
    };
    hearBoth();
    for (const Row r : {Row{0, kServoRoll, true}, Row{1, kServoRoll, false}, Row{2, kServoRoll, false},
                        Row{1, kServoPitch, true}}) {
        SCOPED_TRACE(testing::Message() << "test mode " << r.testMode << " servo " << r.underTest);
        gServoTestMode = r.testMode;
        gServoUnderTest = r.underTest;
        // Drains earlier output so each row counts only its own release.
        sent();
        feed(dataReply(kServoRoll, kWord, true));
        EXPECT_EQ(countOf(sent(), releaseTo(kServoRoll)), r.release ? 1 : 0);
        EXPECT_FALSE(link.isEngaged(kServoRoll));
    }
}

// ---- engaging ----------------------------------------------------------------------------------

struct RefusedCase {
    const char* name;
    std::function<void(ServoLinkRules&)> arrange;
};

class ServoEngageRefused : public ServoLinkRules, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ServoEngageRefused, NothingHappens)
{
    // Only pitch is heard by default, so roll is unheard unless a row's arrange step hears it.
    hear(kServoPitch);
    GetParam().arrange(*this);
    // The sentinel 7 shows that a refused engage leaves the source untouched.
    gEngageSource = 7;
    markKeys();
    link.engageServo(kServoRoll, 1);
    EXPECT_FALSE(link.isEngaged(kServoRoll));
    EXPECT_EQ(gEngageSource.load(), 7);
    EXPECT_FALSE(refreshed(kServoRoll));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ServoEngageRefused,
    ::testing::Values(RefusedCase{"NeverHeard", [](ServoLinkRules&) {}},
                      RefusedCase{"Silent3100ms",
                                  [](ServoLinkRules& t) {
                                      t.hear(kServoRoll);
                                      // Roll is heard and then silent for 3100 ms, past the engage
                                      // limit.
                                      t.clock.advance(3100);
                                  }},
                      RefusedCase{"DirectionNotSet",
                                  [](ServoLinkRules& t) {
                                      t.hear(kServoRoll);
                                      gServoDirection[kServoRoll] = 0;
                                  }},
                      RefusedCase{"HardwareFaultLatched",
                                  [](ServoLinkRules& t) {
                                      // The roll hardware fault is latched: 45 statuses, 40 ms
                                      // apart, over 1800 ms.
                                      t.feedEach(Bytes(45, statusByte(kServoRoll, kReleased | kFault)), 40);
                                  }}),
    caseName<RefusedCase>);

TEST_F(ServoLinkRules, EngagingTwiceChangesNothing)
{
    engageByKey(kServoRoll);
    // Sets a commanded travel of 5, so the check can tell whether the second engage reset it.
    link.sendMove(kServoRoll, 5);
    gEngageSource = 7;
    markKeys();
    // A second engage, here with source 0, changes neither travel, source nor keys.
    link.engageServo(kServoRoll, 0);
    EXPECT_EQ(link.commandedTravel(kServoRoll), 5) << "travel is reset only by an engage";
    EXPECT_EQ(gEngageSource.load(), 7);
    EXPECT_FALSE(refreshed(kServoRoll));
}

TEST_F(ServoLinkRules, EngageResetsTorqueAndTravelAndRefreshesOnlyItsAxisKey)
{
    hearBoth();
    // The torque echo sets the acknowledged torque to 9, which the assert checks.
    feed({statusByte(kServoPitch, kReleased | kReply), 0x10, 9});  // torque echo
    ASSERT_EQ(link.acknowledgedTorque(kServoPitch), 9);
    link.sendMove(kServoPitch, 9);
    link.disengageByMenu(kServoPitch);
    markKeys();
    link.engageServo(kServoPitch, 1);
    EXPECT_TRUE(link.isEngaged(kServoPitch));
    EXPECT_EQ(link.commandedTravel(kServoPitch), 0);
    EXPECT_EQ(link.acknowledgedTorque(kServoPitch), 0xFF) << "the next query pass sends the torque again";
    // A key engage (source 1) sets the global engage source to 1.
    EXPECT_EQ(gEngageSource.load(), 1);
    EXPECT_TRUE(refreshed(kServoPitch));
    EXPECT_FALSE(refreshed(kServoRoll));

    // Throttle and yaw have no key.
    gServoDirection[kServoYaw] = 1;
    hear(kServoYaw);
    markKeys();
    link.engageServo(kServoYaw, 1);
    link.disengageByMenu(kServoYaw);
    EXPECT_FALSE(refreshed(kServoRoll) || refreshed(kServoPitch));
    gServoDirection[kServoYaw] = 0;
}

struct HoldReferenceCase {
    const char* name;
    int servo;
    bool current, attitudeValid, altitudeValid, headingValid;
    float rollDeg;
    float heading;  // expected heading to hold (-1 none)
    int verticalSpeed;  // expected (0x20000 none)
    float pitch;  // expected pitch to hold (360 none)
};

class ServoHoldReferences : public ServoLinkRules, public ::testing::WithParamInterface<HoldReferenceCase> {};

TEST_P(ServoHoldReferences, TakenAtEngage)
{
    const HoldReferenceCase& c = GetParam();
    // The AHRS snapshot and heading globals are restored at the end, because every row changes
    // them.
    const AhrsData saved = gAhrsData.snapshot();
    AhrsData ahrs = saved;
    ahrs.attitudeValid = c.attitudeValid;
    ahrs.altitudeValid = c.altitudeValid;
    // Degrees become radians through pi/180. For example, 9.9 degrees gives about 0.173 rad. A
    // bank over 10 degrees either way holds no heading.
    ahrs.roll = c.rollDeg * 0.017453293f;
    ahrs.pitch = 0.05f;
    ahrs.verticalSpeed = -350;
    gAhrsData.publish(ahrs);
    gAhrsCurrent = c.current;
    gHeadingValid = c.headingValid;
    gTrueHeading = 1.25f;
    // Seeded with non-sentinel values, so each expectation proves that the engage wrote the
    // reference, including the "none" values.
    link.headingToHold = 9.0f;
    link.verticalSpeedToHold = 12345;
    link.pitchToHold = 9.0f;
    engageByKey(c.servo);
    if (c.servo == kServoRoll) {
        EXPECT_EQ(link.headingToHold.load(), c.heading);
    } else {
        EXPECT_EQ(link.verticalSpeedToHold.load(), c.verticalSpeed);
        EXPECT_EQ(link.pitchToHold.load(), c.pitch);
    }
    gAhrsData.publish(saved);
    gAhrsCurrent = 0;
    gHeadingValid = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ServoHoldReferences,
    ::testing::Values(
        HoldReferenceCase{"RollLevelHoldsTheHeading", kServoRoll, true, true, true, true, 9.9f, 1.25f, 0, 0},
        HoldReferenceCase{"RollBankedOver10DegreesHoldsNone", kServoRoll, true, true, true, true, -10.1f, -1.0f, 0, 0},
        HoldReferenceCase{"RollHeadingInvalidHoldsNone", kServoRoll, true, true, true, false, 0.0f, -1.0f, 0, 0},
        HoldReferenceCase{"PitchCurrentHoldsSpeedAndPitch", kServoPitch, true, true, true, true, 0.0f, 0, -350, 0.05f},
        HoldReferenceCase{"PitchAltitudeInvalidHoldsNoSpeed", kServoPitch, true, true, false, true, 0.0f, 0, 0x20000,
                          0.05f},
        HoldReferenceCase{"PitchAttitudeInvalidHoldsNoPitch", kServoPitch, true, false, true, true, 0.0f, 0, -350,
                          360.0f},
        HoldReferenceCase{"PitchAhrsNotCurrentHoldsNothing", kServoPitch, false, true, true, true, 0.0f, 0, 0x20000,
                          360.0f}),
    caseName<HoldReferenceCase>);

// A button engage (source 0) also sets the hold modes of its axis, unless the other axis is engaged
// in another mode.
struct ButtonModeCase {
    const char* name;
    int servo, source;
    bool otherEngaged;
    // The modes set before the engage. Heading hold 1 and vertical hold 9 are the modes a button
    // engage itself sets.
    int headingHold, verticalHold;  // before
    bool setsModes;
};

class ServoButtonModes : public ServoLinkRules, public ::testing::WithParamInterface<ButtonModeCase> {};

TEST_P(ServoButtonModes, HoldModesOfAButtonEngage)
{
    const ButtonModeCase& c = GetParam();
    const int other = c.servo == kServoRoll ? kServoPitch : kServoRoll;
    hearBoth();
    if (c.otherEngaged) engageByKey(other);
    gHeadingHoldMode = c.headingHold;
    gVerticalHoldMode = c.verticalHold;
    // The flags start at 5 and are expected to drop to 0 only when the button engage sets the
    // modes.
    gHoldModeFlags = 5;
    gAutopilotStatusChanged = 0;
    gLateralApMode = 0;
    link.engageServo(c.servo, c.source);
    ASSERT_TRUE(link.isEngaged(c.servo));
    EXPECT_EQ(gEngageSource.load(), c.source);
    EXPECT_EQ(gHoldModeFlags.load(), c.setsModes ? 0 : 5);
    if (c.servo == kServoRoll) {
        EXPECT_EQ(gHeadingHoldMode.load(), c.setsModes ? 1 : c.headingHold);
        EXPECT_EQ(gAutopilotStatusChanged.load(), c.setsModes ? 1 : 0);
        EXPECT_EQ(gLateralApMode.load(), c.setsModes ? 1 : 0) << "HDG";
        EXPECT_EQ(gVerticalHoldMode.load(), c.verticalHold);
    } else {
        EXPECT_EQ(gVerticalHoldMode.load(), c.setsModes ? 9 : c.verticalHold) << "PIT HLD";
        EXPECT_EQ(gHeadingHoldMode.load(), c.headingHold);
    }
}

// Roll sets modes alone or beside pitch in vertical hold 9. Pitch sets modes alone or beside roll
// in heading hold 1. A key engage (source 1) never sets them.
INSTANTIATE_TEST_SUITE_P(
    Rules, ServoButtonModes,
    ::testing::Values(ButtonModeCase{"RollAlone", kServoRoll, 0, false, 0, 3, true},
                      ButtonModeCase{"RollWithPitchInPitchHold", kServoRoll, 0, true, 0, 9, true},
                      ButtonModeCase{"RollWithPitchInAnotherMode", kServoRoll, 0, true, 0, 3, false},
                      ButtonModeCase{"RollByKey", kServoRoll, 1, false, 0, 3, false},
                      ButtonModeCase{"PitchAlone", kServoPitch, 0, false, 0, 3, true},
                      ButtonModeCase{"PitchWithRollInHeadingHold", kServoPitch, 0, true, 1, 3, true},
                      ButtonModeCase{"PitchWithRollInAnotherMode", kServoPitch, 0, true, 0, 3, false},
                      ButtonModeCase{"PitchByKey", kServoPitch, 1, false, 0, 3, false}),
    caseName<ButtonModeCase>);

// ---- the engage state of the flight display ----------------------------------------------------

TEST_F(ServoLinkRules, EngageStateFollowsTheSourceOfTheFirstEngage)
{
    struct Step {
        const char* what;
        std::function<void()> act;
        // mask is the engaged bits (1 roll, 2 pitch). state follows the first engage's source: 3
        // after a key, 1 after a button.
        int mask, state;
    };
    hearBoth();
    const auto engage = [this](int servo, int source) { return [this, servo, source] { link.engageServo(servo, source); }; };
    const auto menuOff = [this](int servo) { return [this, servo] { link.disengageByMenu(servo); }; };
    // Trace: a key engage gives state 3, and when all drop it becomes 0. A button engage gives 1,
    // and when all drop it becomes 2, which stays until the next engage.
    const Step steps[] = {
        {"roll by key", engage(kServoRoll, 1), 1, 3},
        {"pitch by its button: only the mask changes", engage(kServoPitch, 0), 3, 3},
        {"roll off", menuOff(kServoRoll), 2, 3},
        {"pitch off: 3 -> 0", menuOff(kServoPitch), 0, 0},
        {"roll by its button", engage(kServoRoll, 0), 1, 1},
        {"roll off: 1 -> 2", menuOff(kServoRoll), 0, 2},
        {"nothing changes: 2 stays", [] {}, 0, 2},
        {"pitch by key", engage(kServoPitch, 1), 2, 3},
    };
    host::Tick lastChange = 0;
    int previousMask = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Each step is 100 ms after the last, so every edge gets a distinct tick. Both servos are
        // heard again, because only responding servos count in the mask.
        clock.advance(100);
        hearBoth();
        // Heading hold is set to 1 before each step, to show whether the step's update clears it.
        gHeadingHoldMode = 1;
        s.act();
        updateAutopilotEngageState(&link);
        EXPECT_EQ(gAutopilotEngaged.load(), s.mask);
        EXPECT_EQ(gAutopilotEngageState.load(), s.state);
        // An edge is a change between no axis engaged and some axis engaged. Only edges move the
        // engage tick, and only the edge to none clears heading hold.
        const bool edge = (previousMask == 0) != (s.mask == 0);
        if (edge) lastChange = host::tick();
        EXPECT_EQ(gAutopilotEngageTick.load(), lastChange) << "the tick moves only from none to some and back";
        EXPECT_EQ(gHeadingHoldMode.load(), edge && s.mask == 0 ? 0 : 1) << "the last disengage drops the heading hold";
        previousMask = s.mask;
    }
}

TEST_F(ServoLinkRules, EngagedAxisCountsOnlyWhileTheServoResponds)
{
    engageByKey(kServoRoll);
    updateAutopilotEngageState(&link);
    EXPECT_EQ(gAutopilotEngaged.load(), 1);
    // After 3100 ms of silence the mask and state both read 0, even though the link's own engage
    // flag is untouched.
    clock.advance(3100);  // silent: not responding, before the link thread notices the time-out
    updateAutopilotEngageState(&link);
    EXPECT_EQ(gAutopilotEngaged.load(), 0);
    EXPECT_EQ(gAutopilotEngageState.load(), 0);
}

// ---- the other display's reports ---------------------------------------------------------------

struct RemoteCase {
    const char* name;
    std::uint8_t flags;  // report flags bits 0-6
    std::uint32_t ageMs;
    bool responding;
    // Whether bit 0 of the engaged mask (roll) is expected.
    bool engagedMask;
};

class ServoRemoteReports : public ServoLinkRules, public ::testing::WithParamInterface<RemoteCase> {};

TEST_P(ServoRemoteReports, FollowedFor3100ms)
{
    const RemoteCase& c = GetParam();
    // Only the first byte, the flags, is set. The report bits read as 0x02 heard and 0x04 engaged,
    // so 0x05 lacks heard, and a report without it does not count as responding.
    const std::uint8_t report[8] = {c.flags, 0, 0, 0, 0, 0, 0, 0};
    link.acceptRemoteState(kServoRoll, report);
    clock.advance(c.ageMs);
    EXPECT_EQ(link.isServoResponding(kServoRoll), c.responding);
    // Pitch got no report, so it is never responding.
    EXPECT_FALSE(link.isServoResponding(kServoPitch));
    EXPECT_FALSE(link.isEngaged(kServoRoll)) << "a report never sets the local flag";
    updateAutopilotEngageState(&link);
    EXPECT_EQ(gAutopilotEngaged.load(), c.engagedMask ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rules, ServoRemoteReports,
                         ::testing::Values(RemoteCase{"HeardEngagedFresh", 0x07, 0, true, true},
                                           RemoteCase{"HeardEngaged3099ms", 0x07, 3099, true, true},
                                           RemoteCase{"HeardEngaged3100ms", 0x07, 3100, false, false},
                                           RemoteCase{"HeardNotEngaged", 0x03, 0, true, false},
                                           RemoteCase{"EngagedButNotHeard", 0x05, 0, false, false}),
                         caseName<RemoteCase>);

TEST_F(ServoLinkRules, RemotePresenceLasts3100msAfterTheLastReport)
{
    EXPECT_FALSE(link.isPresent()) << "no ports and no reports";
    // Each note sets the deadline 3100 ms after now. Trace from 10000: the note at 12000 moves it
    // to 15100, so the link is present at 15099 and absent at 15100.
    link.noteRemotePresence();
    clock.advance(2000);
    EXPECT_TRUE(link.isPresent());
    link.noteRemotePresence();  // a later message moves the deadline
    clock.advance(3099);
    EXPECT_TRUE(link.isPresent());
    clock.advance(1);
    EXPECT_FALSE(link.isPresent());
}

TEST_F(ServoLinkRules, StateReportCarriesHeardEngagedAndLatch)
{
    ServoLink other;
    hearBoth();
    engageByKey(kServoPitch);
    // Latches the roll hardware fault while pitch stays engaged.
    feedEach(Bytes(45, statusByte(kServoRoll, kReleased | kFault)), 40);
    hear(kServoPitch);
    const ServoStateReport pitch = link.buildStateReport(kServoPitch);
    const ServoStateReport roll = link.buildStateReport(kServoRoll);
    EXPECT_EQ(pitch.flags(), 0x06u) << "heard, engaged; bit 0 needs both ports";
    EXPECT_EQ(roll.flags(), 0x22u) << "heard, fault latched";
    // Yaw's report is empty.
    EXPECT_EQ(link.buildStateReport(kServoYaw).flags(), 0u);

    // This link's report bytes are fed into a second link, to check that they round-trip.
    other.acceptRemoteState(kServoPitch, pitch.bytes);
    other.acceptRemoteState(kServoRoll, roll.bytes);
    EXPECT_TRUE(other.isServoResponding(kServoPitch));
    EXPECT_TRUE(other.isServoResponding(kServoRoll));
    updateAutopilotEngageState(&other);
    // Mask 2 is pitch alone, because roll's report has no engaged bit.
    EXPECT_EQ(gAutopilotEngaged.load(), 2) << "the other display shows pitch engaged";
}

// ---- the receive machine -----------------------------------------------------------------------

// What a reply may change, besides the checksum error count.
struct Observed {
    // Each array is indexed by servo 0-3. The defaulted == compares every element, so any change
    // on any servo breaks equality.
    int engaged[4], reason[4], dataWord[4], rawLoad[4], version[4], model[4], torque[4];
    std::uint32_t buttons, disengageButton;
    // The output still waiting to be drained. A release queued by a reply would change it.
    std::size_t queued;
    bool operator==(const Observed&) const = default;
};

Observed observe(const ServoLink& link)
{
    // Zero-initialised, then filled from the getters for all four servos and the link-wide
    // counters.
    Observed o{};
    for (int s = 0; s < 4; ++s) {
        o.engaged[s] = link.isEngaged(s);
        o.reason[s] = link.disengageReason(s);
        o.dataWord[s] = link.dataWord(s);
        o.rawLoad[s] = link.rawLoad(s);
        o.version[s] = link.version(s);
        o.model[s] = link.modelCode(s);
        o.torque[s] = link.acknowledgedTorque(s);
    }
    o.buttons = link.buttonBits();
    o.disengageButton = link.disengageButtonActivations();
    o.queued = link.queuedBytes();
    return o;
}

struct ChecksumCase {
    const char* name;
    int servo;
    // Builds the reply with a good or a flipped checksum.
    std::function<Bytes(bool good)> reply;
    // How many copies are fed. Ten not-engaged replies and three identical versions are needed
    // before a good reply acts.
    int times;
};

class ServoBadChecksum : public ServoLinkRules, public ::testing::WithParamInterface<ChecksumCase> {};

TEST_P(ServoBadChecksum, ChangesOnlyTheErrorCount)
{
    const ChecksumCase& c = GetParam();
    hearBoth();
    // Both axes are engaged, so a disengage word or a not-engaged run would change the observed
    // state.
    engageByKey(kServoRoll);
    engageByKey(kServoPitch);
    const Observed before = observe(link);
    for (int i = 0; i < c.times; ++i) feed(c.reply(false));
    EXPECT_EQ(observe(link), before);
    // Each bad reply adds exactly one checksum error for the replying servo.
    EXPECT_EQ(link.checksumErrors(c.servo), static_cast<std::uint32_t>(c.times));
    // The same replies with good sums do change something.
    for (int i = 0; i < c.times; ++i) feed(c.reply(true));
    EXPECT_FALSE(observe(link) == before);
    EXPECT_EQ(link.checksumErrors(c.servo), static_cast<std::uint32_t>(c.times));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ServoBadChecksum,
    ::testing::Values(
        ChecksumCase{"DataWord", kServoPitch, [](bool good) { return dataReply(kServoPitch, 700, true, good); }, 1},
        ChecksumCase{"DisengageButtonWord", kServoRoll, [](bool good) { return dataReply(kServoRoll, 10, true, good); },
                     1},
        ChecksumCase{"NotEngagedTenTimes", kServoPitch,
                     [](bool good) { return dataReply(kServoPitch, kWord, false, good); }, 10},
        ChecksumCase{"Load", kServoRoll, [](bool good) { return loadReply(kServoRoll, 77, good); }, 1},
        ChecksumCase{"VersionThreeTimes", kServoRoll, [](bool good) { return versionReply(kServoRoll, 9, 3, good); },
                     3}),
    caseName<ChecksumCase>);

TEST_F(ServoLinkRules, BadVersionChecksumRestartsTheIdenticalCount)
{
    // good, bad, good: the bad one leaves a count of 1, so a fourth is needed.
    feed(versionReply(kServoRoll, 9, 3));
    feed(versionReply(kServoRoll, 9, 3, false));
    feed(versionReply(kServoRoll, 9, 3));
    // 0xFF is the version still unknown, as after a cut reply.
    EXPECT_EQ(link.version(kServoRoll), 0xFF);
    feed(versionReply(kServoRoll, 9, 3));
    EXPECT_EQ(link.version(kServoRoll), 9);
    EXPECT_EQ(link.modelCode(kServoRoll), 3);
}

// A status byte in the middle of a reply drops the reply and starts a new message.
struct CutCase {
    const char* name;
    // A reply stopped after 1 to 3 of its 4 bytes.
    Bytes cut;  // the start of a reply from the cut servo
    int next;   // the servo whose status interrupts it
};

class ServoCutReply : public ServoLinkRules, public ::testing::WithParamInterface<CutCase> {};

TEST_P(ServoCutReply, NextStatusStartsANewMessage)
{
    const CutCase& c = GetParam();
    // The cut servo's index is read back from bits 5-6 of the cut reply's status byte.
    const int cutServo = (c.cut.front() >> 5) & 3;
    Bytes bytes = c.cut;
    // 900 splits into flags bits of 7 and a low byte of 4. A status byte arriving early starts
    // this reply as a new message.
    const Bytes good = dataReply(c.next, 900, false);
    bytes.insert(bytes.end(), good.begin(), good.end());
    feed(bytes);
    EXPECT_EQ(link.dataWord(c.next), 900);
    // When the same servo is cut and then replies, its word is 900 from the good reply, so only a
    // different cut servo is checked for 0.
    if (cutServo != c.next) {
        EXPECT_EQ(link.dataWord(cutServo), 0) << "the cut reply is dropped";
    }
    // The cut reply leaves the load at 0 and the version at 0xFF. No servo counts a checksum
    // error, because the cut message never reaches its sum.
    EXPECT_EQ(link.rawLoad(cutServo), 0);
    EXPECT_EQ(link.version(cutServo), 0xFF);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(link.checksumErrors(s), 0u) << s;
}

// The first n bytes of a message, used to cut a reply short.
Bytes head(const Bytes& message, std::size_t n) { return Bytes(message.begin(), message.begin() + n); }

INSTANTIATE_TEST_SUITE_P(
    Rules, ServoCutReply,
    ::testing::Values(CutCase{"AfterTheStatus", head(dataReply(kServoPitch, 300, false), 1), kServoRoll},
                      CutCase{"AfterTheFlags", head(dataReply(kServoPitch, 300, false), 2), kServoRoll},
                      CutCase{"AfterTheLowByte", head(dataReply(kServoPitch, 300, false), 3), kServoRoll},
                      CutCase{"AfterTheLowByteSameServo", head(dataReply(kServoRoll, 300, false), 3), kServoRoll},
                      CutCase{"VersionAfterTheValue", head(versionReply(kServoPitch, 9, 1), 3), kServoRoll},
                      CutCase{"LoadAfterTheValue", head(loadReply(kServoPitch, 66), 3), kServoRoll}),
    caseName<CutCase>);

}  // namespace

namespace servo_status_lines_test {

// The fixture from the anonymous namespace is used here. Roll's lines come before pitch's in every
// list.
TEST_F(ServoLinkRules, StatusLinesInTheirOrderRollFirst)
{
    // The roll torque setting is changed to 15 and restored at the end.
    const int savedRollTorque = gRollTorque;
    // Roll direction is unset so that the "Direction Not Set" line appears. It is set again before
    // the engage below.
    gServoDirection[kServoRoll] = 0;
    gRollTorque = 15;
    // Nothing heard yet, roll direction not set.
    EXPECT_EQ(servoStatusLines(link),
              (std::vector<std::wstring>{L"No Roll Servo Communication", L"Roll Servo Direction Not Set",
                                         L"No Pitch Servo Communication"}));

    // Pitch: three boot loader statuses (needs software); roll: heard with a communication fault and
    // a bad checksum, then engaged by a key.
    feed(Bytes(3, statusByte(kServoPitch, 0x1F)));
    // A comm-fault status and a bad-checksum reply give the two counts of 1 in the roll Comm
    // Faults line.
    feed({statusByte(kServoRoll, kReleased | kCommFault)});
    feed(dataReply(kServoRoll, kWord, false, false));
    gServoDirection[kServoRoll] = 1;
    engageByKey(kServoRoll);
    // Pitch still lacks normal communication after only the boot loader statuses.
    EXPECT_EQ(servoStatusLines(link),
              (std::vector<std::wstring>{L"Roll Servo Comm Faults: 1, 1", L"Roll Servo Engaged",
                                         L"No Pitch Servo Communication", L"Pitch Servo Needs Software"}));

    // A latched hardware fault on pitch; roll's torque limit below its setting after an old
    // version (its limit drops to 11).
    feedEach(Bytes(45, statusByte(kServoPitch, kReleased | kFault)), 40);
    for (int i = 0; i < 3; ++i) {
        // Model 0 and version 5, repeated three times so the link takes the version.
        Bytes version = {statusByte(kServoRoll, kReleased | kReply), 0x08, 5};
        version.push_back(sum7(version, true));
        feed(version);
    }
    ASSERT_EQ(link.version(kServoRoll), 5);
    const auto lines = servoStatusLines(link);
    EXPECT_TRUE(hasStatusLine(lines, L"Pitch Servo Hardware Fault - Unable to Disengage"));
    EXPECT_TRUE(hasStatusLine(lines, L"Roll Servo Torque limited to 11"));
    gRollTorque = savedRollTorque;
}

TEST(ServoStatusReasonText, EveryReasonAndUnknown)
{
    // Reasons 5, 6 and 10 have no text of their own and read as "Unknown".
    const std::vector<std::pair<int, std::wstring>> table = {
        {1, L"Menu"}, {2, L"Engage Toggle Button"}, {3, L"Disengage Button"}, {4, L"Hardware Fault"},
        {5, L"Unknown"}, {6, L"Unknown"}, {7, L"Reporting Not Engaged"}, {8, L"Serial Timeout"},
        {9, L"Bootload"}, {10, L"Unknown"},
    };
    for (const auto& [reason, text] : table) EXPECT_EQ(servoDisengageReasonText(reason), text) << reason;
}

}  // namespace servo_status_lines_test
