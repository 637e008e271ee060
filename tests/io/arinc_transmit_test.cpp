// The labels this display transmits: order and periods on the manual clock, the SSM of each word,
// the scaling of the values, the altimeter setting's BCD, the label-100 course choice and the
// roll-steering choice with gRollSteeringMissing.

#include "io/arinc_labels.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/own_position.h"
#include "dulink/relayed_nav_data.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "settings/autopilot_state.h"
#include "settings/nav_source_settings.h"
#include "settings/pfd_state_values.h"
#include "tests/io/arinc_test_words.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using arinctest::fieldOf;
using arinctest::labelOf;
using arinctest::signedOf;
using arinctest::ssmOf;

// Radian values are scaled with it: a heading of pi/2 at 32768/pi per unit gives 16384.
constexpr double kPi = 3.14159265358979323846;

// Puts every global that the transmit path reads back to a known baseline. This baseline has label
// 100 sent and filtered, no label 235, GPS1 as the nav source, no position and no relayed
// steering. SetUp and TearDown both call it, so one test's settings never carry into the next.
void resetTransmitWorld()
{
    resetArincData();
    gArincSendSelectedCourse = 1;
    gArincSelCrsModeFilter = 1;
    gArincSendBaroset = 0;
    gArincGpsInput = 0;
    gArincVorIlsInputs = 0;
    gNavModeSource = 0;
    gAutopilotModeB = 0;
    gLateralApMode = 0;
    gApproachCaptured = 0;
    gSapCaptured = 0;
    gApproachMode = 0;
    gNavSource = kNavGps1;
    gSelectedCourse = 0.0f;
    for (std::atomic<float>& c : gNavSourceCourses) c = 0.0f;
    gAltimeterSetting = 29.92f;
    gOutsideAirTemp = 15.0f;
    gTrueAirspeed = 0.0f;
    gGroundSpeed = 0.0f;
    gTrack = 0.0f;
    gMagneticVariation = 0.0f;
    gPositionValid = 0;
    gRollSteeringMissing = 0;
    // A relayed slot with navReceiver -1 and tick 0 holds nothing usable. A steering case fills
    // only the slots it names.
    for (RelayedRollSteering& r : gRelayedRollSteering) {
        r.command = 0.0f;
        r.tick = 0;
        r.navReceiver = -1;
    }
}

// Every validity flag is set and every value is nonzero, stamped with the given tick. The SSM
// tests move that tick to age the block: now-499 still counts as fresh, while now-500 and 0 do
// not.
ArincTransmitBlock validBlock(host::Tick tick)
{
    ArincTransmitBlock b;
    b.headingValid = b.rollSteeringValid = b.rollValid = b.label122Valid = b.pitchValid = 1;
    b.pressureAltitudeValid = b.baroAltitudeValid = b.airspeedValid = 1;
    b.heading = 1.0f;
    b.roll = 0.2f;
    b.rollSteering = 0.1f;
    b.pitch = 0.05f;
    b.label122Command = 0.02f;
    b.pressureAltitude = 4500;
    b.baroAltitude = 4620;
    b.indicatedAirspeed = 110.0f;
    b.blockTick = tick;
    return b;
}

// The manual clock starts at 300000. Ages of up to 5000 ms can then be subtracted without reaching
// 0, which the tests use to mean "never filled".
class ArincTransmit : public ::testing::Test {
protected:
    void SetUp() override { resetTransmitWorld(); }
    void TearDown() override { resetTransmitWorld(); }

    // One turn of the writer at the clock's time.
    std::vector<std::uint32_t> turn(const ArincTransmitBlock& b, std::uint32_t* next = nullptr)
    {
        // buildDueArincWords returns the words due at this time and the milliseconds until the
        // next one. The schedule lives in state across calls, so a second turn at the same time
        // sends nothing.
        ArincDueWords due;
        const std::uint32_t n = buildDueArincWords(state, b, clock.now(), due);
        if (next) *next = n;
        return {due.words, due.words + due.count};
    }
    // The word of a label in one fresh schedule (a new schedule each call).
    std::uint32_t wordOf(unsigned label, const ArincTransmitBlock& b)
    {
        // A new state makes every label due at once, so the label's word appears in this single
        // turn whatever its period.
        state = ArincLabelState{};
        for (std::uint32_t w : turn(b))
            if (labelOf(w) == label) return w;
        ADD_FAILURE() << "label " << std::oct << label << " not sent";
        return 0;
    }
    // Answers the same question as wordOf but without a failure, for the cases where the label
    // must be absent.
    bool sent(unsigned label, const ArincTransmitBlock& b)
    {
        state = ArincLabelState{};
        for (std::uint32_t w : turn(b))
            if (labelOf(w) == label) return true;
        return false;
    }

    // Time moves only through advance(), so the periods and delays below are exact numbers rather
    // than real-time measurements.
    host::ManualClock clock{300000};
    ArincLabelState state;
};

// Reduces a turn to its labels, in sending order, for comparing order and counting sends.
std::vector<unsigned> labels(const std::vector<std::uint32_t>& words)
{
    std::vector<unsigned> out;
    for (std::uint32_t w : words) out.push_back(labelOf(w));
    return out;
}

TEST_F(ArincTransmit, OrderOfATurn)
{
    // With a fresh schedule all labels go out in one turn in a fixed order. Turning on the
    // altimeter setting adds label 235 right after 100.
    const ArincTransmitBlock b = validBlock(clock.now());
    EXPECT_EQ(labels(turn(b)), (std::vector<unsigned>{0100, 0320, 0121, 0325, 0122, 0324, 0204, 0203, 0213, 0206,
                                                       0210, 0312, 0317}));
    gArincSendBaroset = 1;
    state = ArincLabelState{};
    EXPECT_EQ(labels(turn(b)), (std::vector<unsigned>{0100, 0235, 0320, 0121, 0325, 0122, 0324, 0204, 0203, 0213,
                                                       0206, 0210, 0312, 0317}));
    // The state now marks everything as sent, so any word coming out at the same clock time is a
    // failure.
    for (std::uint32_t w : turn(b)) ADD_FAILURE() << "sent again at once: " << std::oct << labelOf(w);
    // Bits 9 and 10 of every word in a full turn must be zero.
    for (std::uint32_t w : [&] { state = ArincLabelState{}; return turn(b); }()) EXPECT_EQ(fieldOf(w, 9, 10), 0u);
}

TEST_F(ArincTransmit, PeriodsOnTheManualClock)
{
    gArincSendBaroset = 1;
    const host::Tick start = clock.now();
    std::map<unsigned, std::vector<std::uint32_t>> times;
    std::uint32_t next = 0;
    // Each step advances the clock by the returned delay, so the loop lands exactly on every due
    // time during three seconds.
    while (clock.now() - start < 3000) {
        const ArincTransmitBlock b = validBlock(clock.now());
        for (unsigned label : labels(turn(b, &next))) times[label].push_back(clock.now() - start);
        ASSERT_GT(next, 0u);
        // The delay must be neither 0, which would repeat the same time forever, nor longer than
        // the slowest period of 1000 ms.
        ASSERT_LE(next, 1000u);
        clock.advance(next);  // the writer sleeps until the next label is due
    }
    const std::map<unsigned, std::uint32_t> periods = {
        {0100, 500}, {0235, 500}, {0320, 66},  {0121, 66},  {0325, 66},   {0122, 66},  {0324, 66},
        {0204, 500}, {0203, 500}, {0213, 1000}, {0206, 500}, {0210, 500}, {0312, 200}, {0317, 200}};
    for (const auto& [label, period] : periods) {
        const std::vector<std::uint32_t>& t = times[label];
        // The count is the number of multiples of the period below 3000. For 66 ms, (3000+65)/66 =
        // 46 sends, at 0 through 2970; for 1000 ms, 3 sends.
        ASSERT_EQ(t.size(), (3000 + period - 1) / period) << std::oct << label;
        // Each send must fall exactly on i times its period, so the schedule must not drift by its
        // own stepping.
        for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i], i * period) << std::oct << label;
    }
}

TEST_F(ArincTransmit, NextDueIsTheEarliestLabel)
{
    // Label 100 is removed, so only the other periods decide the next due time.
    gArincSendSelectedCourse = 0;
    std::uint32_t next = 0;
    turn(validBlock(clock.now()), &next);
    // After a full turn the fastest labels, at 66 ms, are next; after 30 ms more, 66-30 = 36
    // remain.
    EXPECT_EQ(next, 66u);
    clock.advance(30);
    turn(validBlock(clock.now()), &next);
    EXPECT_EQ(next, 36u);
}

// The SSM of each block word: 11 with its flag set and a block younger than 500 ms, else 01.
struct SsmRow {
    unsigned label;
    // A pointer to a member lets one loop clear each label's own validity flag. Labels 206 and 210
    // share airspeedValid.
    std::uint32_t ArincTransmitBlock::*flag;
};
const SsmRow kBlockRows[] = {{0320, &ArincTransmitBlock::headingValid},   {0325, &ArincTransmitBlock::rollValid},
                             {0122, &ArincTransmitBlock::label122Valid},  {0324, &ArincTransmitBlock::pitchValid},
                             {0204, &ArincTransmitBlock::baroAltitudeValid},
                             {0203, &ArincTransmitBlock::pressureAltitudeValid},
                             {0206, &ArincTransmitBlock::airspeedValid},  {0210, &ArincTransmitBlock::airspeedValid},
                             {0121, &ArincTransmitBlock::rollSteeringValid}};

TEST_F(ArincTransmit, SsmMatrix)
{
    for (const SsmRow& row : kBlockRows) {
        SCOPED_TRACE(testing::Message() << "label " << std::oct << row.label);
        // The block is 499 ms old, just inside the age limit, so with its flag set the SSM is 11.
        ArincTransmitBlock b = validBlock(clock.now() - 499);
        EXPECT_EQ(ssmOf(wordOf(row.label, b)), 3u);
        b.*row.flag = 0;
        EXPECT_EQ(ssmOf(wordOf(row.label, b)), 1u);
        b = validBlock(clock.now() - 500);  // stale block
        EXPECT_EQ(ssmOf(wordOf(row.label, b)), 1u);
        // A tick of 0 stands for a block that was never filled and must read like a stale one.
        b = validBlock(0);  // never filled
        EXPECT_EQ(ssmOf(wordOf(row.label, b)), 1u);
    }
    // Five seconds of age would spoil any block word. The words below depend on other settings
    // instead.
    const ArincTransmitBlock stale = validBlock(clock.now() - 5000);
    EXPECT_EQ(ssmOf(wordOf(0213, stale)), 3u);  // the temperature is always normal
    EXPECT_EQ(ssmOf(wordOf(0100, stale)), 3u);
    gArincSendBaroset = 1;
    // The altimeter setting word goes out with SSM 00 even with a stale block.
    EXPECT_EQ(ssmOf(wordOf(0235, stale)), 0u);
    // Ground speed and track follow the ground-speed validity.
    EXPECT_EQ(ssmOf(wordOf(0312, stale)), 1u);
    EXPECT_EQ(ssmOf(wordOf(0317, stale)), 1u);
    // The same stale block yields 11 for 312 and 317 once gPositionValid is set, so the block's
    // age plays no part in them.
    gPositionValid = 1;
    EXPECT_EQ(ssmOf(wordOf(0312, stale)), 3u);
    EXPECT_EQ(ssmOf(wordOf(0317, stale)), 3u);
}

TEST_F(ArincTransmit, ValuesAndScaling)
{
    // Each row names a label, the lowest ARINC bit of its signed field, which always runs up to
    // bit 29, and the expected raw value.
    ArincTransmitBlock b = validBlock(clock.now());
    b.heading = static_cast<float>(kPi / 2);
    b.roll = -0.5f;
    b.pitch = 0.25f;
    b.label122Command = -0.3f;
    b.baroAltitude = -200;
    b.pressureAltitude = 12500;
    b.indicatedAirspeed = 120.5f;
    gOutsideAirTemp = -12.3f;
    gTrueAirspeed = 150.0f;
    gGroundSpeed = 140.2f;
    // For label 317 the expectation adds the 0.5 rad variation to the 6.0 rad track and wraps at 2
    // pi. 6.5 - 6.2832 = 0.2168 rad, times 4096/pi gives 282.
    gTrack = 6.0f;
    gMagneticVariation = 0.5f;
    gPositionValid = 1;
    struct Expect { unsigned label; int a; std::int32_t value; };
    const Expect expects[] = {
        {0320, 14, 16384},                                    // pi/2 with 32768/pi
        {0325, 15, static_cast<std::int32_t>(-0.5f * 16384.0 / kPi)},
        {0324, 15, static_cast<std::int32_t>(0.25f * 16384.0 / kPi)},
        {0122, 17, static_cast<std::int32_t>(-0.3f * 4096.0 / kPi)},
        {0204, 12, -200},
        {0203, 12, 12500},
        {0213, 18, -49},   // -12.3 x 4 truncated
        {0206, 15, 1928},  // 120.5 x 16
        {0210, 14, 2400},
        {0312, 14, 1121},  // 140.2 x 8 truncated
        {0317, 17, static_cast<std::int32_t>(std::fmod(6.5, 2 * kPi) * 4096.0 / kPi)},
        {0121, 15, static_cast<std::int32_t>(0.1f * 16384.0 / kPi)},
    };
    for (const Expect& e : expects) {
        const std::uint32_t w = wordOf(e.label, b);
        EXPECT_EQ(signedOf(w, e.a, 29), e.value) << std::oct << e.label;
        // Bits 9 up to just below the field must be zero. Every row here starts above bit 11, so
        // each one is checked.
        if (e.a > 11) {
            EXPECT_EQ(fieldOf(w, 9, e.a - 1), 0u) << std::oct << e.label;
        }
    }
    // A heading above pi goes out negative; a value that is not a number goes out 0 with SSM 01.
    b.heading = static_cast<float>(3 * kPi / 2);
    // 3 pi/2 at 32768/pi is 49152, which does not fit a signed 16-bit field, so it appears as
    // -16384, i.e. -pi/2.
    EXPECT_EQ(signedOf(wordOf(0320, b), 14, 29), -16384);
    // Not-a-number roll sends 0 with SSM 01 even though the block's flag says valid; an unknown
    // temperature likewise drops label 213 to 01.
    b.roll = std::nanf("");
    EXPECT_EQ(signedOf(wordOf(0325, b), 15, 29), 0);
    EXPECT_EQ(ssmOf(wordOf(0325, b)), 1u);
    gOutsideAirTemp = std::nanf("");
    EXPECT_EQ(ssmOf(wordOf(0213, b)), 1u);
}

TEST_F(ArincTransmit, AltimeterSettingBcd)
{
    gArincSendBaroset = 1;
    struct Case { float inHg; std::uint32_t tens, units, tenths, hundredths; };
    // Each digit is its own BCD field, from the tens in bits 27-29 down to the hundredths in bits
    // 15-18. 9.996 rounds to 10.00, giving 1, 0, 0, 0.
    const Case cases[] = {{29.92f, 2, 9, 9, 2}, {30.01f, 3, 0, 0, 1}, {28.5f, 2, 8, 5, 0}, {9.996f, 1, 0, 0, 0}};
    for (const Case& c : cases) {
        gAltimeterSetting = c.inHg;
        const std::uint32_t w = wordOf(0235, validBlock(clock.now()));
        EXPECT_EQ(fieldOf(w, 27, 29), c.tens) << c.inHg;
        EXPECT_EQ(fieldOf(w, 23, 26), c.units) << c.inHg;
        EXPECT_EQ(fieldOf(w, 19, 22), c.tenths) << c.inHg;
        EXPECT_EQ(fieldOf(w, 15, 18), c.hundredths) << c.inHg;
        EXPECT_EQ(fieldOf(w, 9, 14), 0u);
        EXPECT_EQ(ssmOf(w), 0u);
    }
    // The tens digit has three bits: 80 inHg would reach the SSM, so it goes out as no data.
    for (float inHg : {80.0f, 95.5f}) {
        gAltimeterSetting = inHg;
        const std::uint32_t w = wordOf(0235, validBlock(clock.now()));
        EXPECT_EQ(fieldOf(w, 9, 29), 0u) << inHg;
        EXPECT_EQ(ssmOf(w), 1u) << inHg;
    }
    // 79.99 is the highest setting whose tens digit, 7, still fits in three bits.
    gAltimeterSetting = 79.99f;
    EXPECT_EQ(fieldOf(wordOf(0235, validBlock(clock.now())), 27, 29), 7u);
}

// Label 100: which course goes out.
struct CourseCase {
    const char* name;
    // The case names show send values 0 to 3 as no, yes, GPS only and only when the selected
    // source matches.
    int send, filter, gpsInput, vorIls;
    int arincMode;       // label 100 received from the navigator (fresh), 0 none
    int navSource;
    // Slots index gNavSourceCourses in the order GPS1, GPS2, NAV1, NAV2, as courses[] below
    // mirrors.
    int expectedSlot;    // course slot, -1 gSelectedCourse, -2 not sent
};

class ArincCourse : public ArincTransmit, public ::testing::WithParamInterface<CourseCase> {};

TEST_P(ArincCourse, Choice)
{
    const CourseCase& c = GetParam();
    gArincSendSelectedCourse = c.send;
    gArincSelCrsModeFilter = c.filter;
    gArincGpsInput = c.gpsInput;
    gArincVorIlsInputs = c.vorIls;
    gNavSource = c.navSource;
    gArincData.gpsNavMode = static_cast<std::uint8_t>(c.arincMode);
    // A navigator mode received 1999 ms ago still counts as fresh. The test below shows that 2000
    // ms does not.
    gArincData.gpsNavModeTick = c.arincMode ? clock.now() - 1999 : 0;
    const float courses[4] = {0.1f, 0.2f, 0.3f, 0.4f};  // GPS1, GPS2, NAV1, NAV2
    for (int i = 0; i < 4; ++i) gNavSourceCourses[i] = courses[i];
    gSelectedCourse = 5.0f;  // above pi: negative in the field
    const ArincTransmitBlock b = validBlock(clock.now());
    if (c.expectedSlot == -2) {
        EXPECT_FALSE(sent(0100, b));
        return;
    }
    const float course = c.expectedSlot >= 0 ? courses[c.expectedSlot] : 5.0f;
    const std::uint32_t w = wordOf(0100, b);
    // The expected value is the course times 4096/pi, keeping the low 13 bits as a signed number
    // to match the field in bits 17-29. For 5.0 rad, 6518 becomes 6518-8192 = -1674.
    EXPECT_EQ(signedOf(w, 17, 29), static_cast<std::int32_t>(course * 4096.0 / kPi) << 19 >> 19);
    EXPECT_EQ(fieldOf(w, 9, 16), 0u);
    EXPECT_EQ(ssmOf(w), 3u);
}

// Short names keep each row of the case table on one line.
constexpr int G1 = kCourseSlotGps1, G2 = kCourseSlotGps2, N1 = kCourseSlotNav1, N2 = kCourseSlotNav2;

// The navigator mode picks the slot, together with the GPS or VOR/ILS input number, even against
// gNavSource. In "whenSelectedOtherSource" the mode points to NAV1 while GPS1 is selected, so
// nothing goes out.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArincCourse,
    ::testing::Values(CourseCase{"no", 0, 1, 1, 1, 1, kNavGps1, -2},
                      CourseCase{"yesWithoutNavigatorMode", 1, 1, 1, 1, 0, kNavGps1, -1},
                      CourseCase{"yesGpsModeGps1", 1, 1, 1, 0, 1, kNavNav1, G1},
                      CourseCase{"yesGpsModeGps2", 1, 1, 2, 0, 1, kNavGps1, G2},
                      CourseCase{"yesVorModeNav1", 1, 1, 1, 1, 2, kNavGps1, N1},
                      CourseCase{"yesVorModeNav2", 1, 1, 1, 2, 2, kNavGps1, N2},
                      CourseCase{"yesFilterOff", 1, 0, 1, 2, 2, kNavGps1, -1},
                      CourseCase{"gpsOnlyGps1", 2, 1, 1, 2, 2, kNavNav2, G1},
                      CourseCase{"gpsOnlyGps2", 2, 0, 2, 0, 0, kNavNav1, G2},
                      CourseCase{"gpsOnlyWithoutInput", 2, 1, 0, 0, 0, kNavNav1, G1},
                      CourseCase{"whenSelectedMatching", 3, 1, 1, 1, 2, kNavNav1, N1},
                      CourseCase{"whenSelectedOtherSource", 3, 1, 1, 1, 2, kNavGps1, -2},
                      CourseCase{"whenSelectedFilterOff", 3, 0, 2, 0, 1, kNavGps2, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArincTransmit, CourseOfAStaleNavigatorModeIsTheSelectedCourse)
{
    gArincVorIlsInputs = 1;
    gArincData.gpsNavMode = 2;
    // A mode 2000 ms old is ignored, so the selected course of 1.0 goes out: 1.0 times 4096/pi is
    // 1303.
    gArincData.gpsNavModeTick = clock.now() - 2000;
    gNavSourceCourses[kCourseSlotNav1] = 0.3f;
    gSelectedCourse = 1.0f;
    EXPECT_EQ(signedOf(wordOf(0100, validBlock(clock.now())), 17, 29), static_cast<std::int32_t>(1.0f * 4096.0 / kPi));
}

// The roll-steering choice: label 121, gRollSteeringMissing and getRollSteeringCommand.
struct Relayed {
    // A slot of -1 marks an unused entry, which the test skips. ageMs is subtracted from now to
    // form the slot's tick.
    int slot = -1;
    int navReceiver = -1;
    std::uint32_t ageMs = 0;
    float command = 0.0f;
};

struct SteeringCase {
    const char* name;
    int gnav, headingMode, approachCaptured, sapCaptured, approachMode;
    int gpsInput, vorIls, navSource;
    // With -1 gArincData's roll steering keeps the cleared values from resetArincData.
    int arincAgeMs;  // -1 never received
    Relayed relayed[3];
    // Expected: the command label 121 carries (SSM 11), or none (SSM 01, value 0); the missing flag;
    // and what getRollSteeringCommand returns.
    bool sentValid;
    float sentCommand;
    int missing;
    bool navigatorCommand;
};

class ArincRollSteering : public ArincTransmit, public ::testing::WithParamInterface<SteeringCase> {};

TEST_P(ArincRollSteering, Choice)
{
    const SteeringCase& c = GetParam();
    gAutopilotModeB = c.gnav;
    gLateralApMode = c.headingMode;
    gApproachCaptured = c.approachCaptured;
    gSapCaptured = c.sapCaptured;
    gApproachMode = c.approachMode;
    gArincGpsInput = c.gpsInput;
    gArincVorIlsInputs = c.vorIls;
    gNavSource = c.navSource;
    const host::Tick now = clock.now();
    // The table's rows show the module's own label 121 counting as fresh at 1999 ms. At 2000 ms
    // the choice moves on to the relayed slots.
    if (c.arincAgeMs >= 0) {
        gArincData.rollSteering = 0.3f;
        gArincData.rollSteeringTick = now - static_cast<host::Tick>(c.arincAgeMs);
    }
    // The rows show GPS1 read from slot 0 and GPS2 from slot 1. A NAV source takes only the first
    // slot whose navReceiver matches; a stale first slot ends the search.
    for (const Relayed& r : c.relayed) {
        if (r.slot < 0) continue;
        gRelayedRollSteering[r.slot].navReceiver = r.navReceiver;
        gRelayedRollSteering[r.slot].command = r.command;
        gRelayedRollSteering[r.slot].tick = now - r.ageMs;
    }
    // The value 7 matches no expected outcome, so the check afterwards proves that the build wrote
    // 0 or 1.
    gRollSteeringMissing = 7;
    // Rows outside the roll-steering mode expect this 0.1 to go out with SSM 11 and the missing
    // flag cleared.
    const std::uint32_t w = wordOf(0121, validBlock(now));  // the block's own command is 0.1
    EXPECT_EQ(ssmOf(w), c.sentValid ? 3u : 1u);
    EXPECT_EQ(signedOf(w, 15, 29), c.sentValid ? static_cast<std::int32_t>(c.sentCommand * 16384.0 / kPi) : 0);
    EXPECT_EQ(gRollSteeringMissing.load(), c.missing);

    gRollSteeringMissing = 7;
    // 9.0 is preset so the check can see that a false return also writes 0.
    float command = 9.0f;
    EXPECT_EQ(getRollSteeringCommand(command), c.navigatorCommand);
    EXPECT_FLOAT_EQ(command, c.navigatorCommand ? c.sentCommand : 0.0f);
    EXPECT_EQ(gRollSteeringMissing.load(), c.missing);  // no module writer: the call keeps the flag
}

// Columns: gnav, heading, apprCaptured, sapCaptured, approachMode, gpsInput, vorIls, navSource,
// arincAge, relayed slots, then sentValid, sentCommand, missing, navigatorCommand.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArincRollSteering,
    ::testing::Values(
        SteeringCase{"outsideGnavTheOwnCommand", 0, 0, 0, 0, 0, 1, 0, kNavGps1, 100, {}, true, 0.1f, 0, false},
        SteeringCase{"headingModeIsNotRollSteering", 1, 1, 0, 0, 0, 1, 0, kNavGps1, 100, {}, true, 0.1f, 0, false},
        SteeringCase{"capturedApproachIsNot", 1, 0, 1, 0, 2, 1, 0, kNavGps1, 100, {}, true, 0.1f, 0, false},
        SteeringCase{"syntheticCaptureWithoutApproachIsNot", 1, 0, 0, 1, 0, 1, 0, kNavGps1, 100, {}, true, 0.1f, 0,
                     false},
        SteeringCase{"syntheticCaptureWithApproachIs", 1, 0, 0, 1, 4, 1, 0, kNavGps1, 100, {}, true, 0.3f, 0, true},
        SteeringCase{"ownLabel121ForGps1", 1, 0, 0, 0, 0, 1, 0, kNavGps1, 1999, {}, true, 0.3f, 0, true},
        SteeringCase{"ownLabel121ForGps2", 1, 0, 0, 0, 0, 2, 0, kNavGps2, 0, {}, true, 0.3f, 0, true},
        SteeringCase{"ownLabel121ForNav1", 1, 0, 0, 0, 0, 1, 1, kNavNav1, 10, {}, true, 0.3f, 0, true},
        SteeringCase{"ownLabel121ForNav2", 1, 0, 0, 0, 0, 2, 2, kNavNav2, 10, {}, true, 0.3f, 0, true},
        SteeringCase{"ownLabel121NeedsAGpsInput", 1, 0, 0, 0, 0, 0, 1, kNavNav1, 10, {}, false, 0.0f, 1, false},
        SteeringCase{"ownLabel121OfTheOtherGps", 1, 0, 0, 0, 0, 2, 0, kNavGps1, 10, {}, false, 0.0f, 1, false},
        SteeringCase{"staleOwnFallsToRelayedGps1", 1, 0, 0, 0, 0, 1, 0, kNavGps1, 2000,
                     {Relayed{0, -1, 1999, -0.2f}}, true, -0.2f, 0, true},
        SteeringCase{"relayedGps2IsSlot1", 1, 0, 0, 0, 0, 0, 0, kNavGps2, -1,
                     {Relayed{0, -1, 10, -0.2f}, Relayed{1, -1, 10, 0.25f}}, true, 0.25f, 0, true},
        SteeringCase{"relayedNav2IsTheFirstSlotOfReceiver1", 1, 0, 0, 0, 0, 0, 0, kNavNav2, -1,
                     {Relayed{0, 0, 10, -0.2f}, Relayed{1, 1, 10, 0.15f}, Relayed{2, 1, 10, 0.9f}}, true, 0.15f, 0,
                     true},
        SteeringCase{"relayedNav1IsTheFirstSlotOfReceiver0", 1, 0, 0, 0, 0, 0, 0, kNavNav1, -1,
                     {Relayed{0, 1, 10, -0.2f}, Relayed{1, 0, 10, 0.15f}}, true, 0.15f, 0, true},
        SteeringCase{"firstSlotStaleNoOtherTried", 1, 0, 0, 0, 0, 0, 0, kNavNav2, -1,
                     {Relayed{1, 1, 2000, 0.15f}, Relayed{2, 1, 10, 0.9f}}, false, 0.0f, 1, false},
        SteeringCase{"relayedStale", 1, 0, 0, 0, 0, 1, 0, kNavGps1, -1, {Relayed{0, -1, 2000, 0.4f}}, false, 0.0f,
                     1, false},
        SteeringCase{"nothingAtAll", 1, 0, 0, 0, 0, 0, 0, kNavGps1, -1, {}, false, 0.0f, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArincTransmit, OutsideTheModeAStaleOwnCommandIsNotSent)
{
    // The block is exactly 500 ms old, which makes its own command stale.
    const ArincTransmitBlock stale = validBlock(clock.now() - 500);
    const std::uint32_t w = wordOf(0121, stale);
    EXPECT_EQ(ssmOf(w), 1u);
    EXPECT_EQ(signedOf(w, 15, 29), 0);
    // Outside the mode nothing valid is sent, yet the missing flag stays 0; in GNAV the same lack
    // would set it to 1.
    EXPECT_EQ(gRollSteeringMissing.load(), 0);
}

}  // namespace
