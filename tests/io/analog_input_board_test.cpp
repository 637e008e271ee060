// The analog input board without its thread: the frame search over streams in every chunk size,
// the processing of good frames (filters, scaling, valid flags, discretes, functions, auxiliary
// values), the function assignment and the external dimmer.
#include "io/analog_input_board.h"

#include "base/demo_mode.h"
#include "io/pic_controller.h"
#include "menus/menu_engine.h"
#include "menus/page_keys.h"
#include "settings/analog_input_settings.h"
#include "settings/backlight_level.h"
#include "settings/dimmer_table_settings.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds one frame as the board sends it: the three sync bytes, each word high byte first, then a
// 16-bit checksum of the word sum, also high byte first. A nonzero checksumDelta spoils the
// checksum by that amount; a negative delta wraps through the unsigned cast and the 0xFFFF mask,
// so -1 gives the sum minus one modulo 65536.
Bytes frameBytes(const AnalogWords& words, int checksumDelta = 0)
{
    Bytes b{0xFE, 0xFF, 0xFE};
    std::uint32_t sum = 0;
    // The sum runs over 32 bits so carries are kept until the mask below; only the low 16 bits
    // reach the frame.
    for (std::uint16_t w : words) {
        b.push_back(static_cast<std::uint8_t>(w >> 8));
        b.push_back(static_cast<std::uint8_t>(w));
        sum += w;
    }
    sum = (sum + static_cast<std::uint32_t>(checksumDelta)) & 0xFFFF;
    b.push_back(static_cast<std::uint8_t>(sum >> 8));
    b.push_back(static_cast<std::uint8_t>(sum));
    return b;
}

AnalogWords allWords(std::uint16_t w)
{
    AnalogWords words;
    words.fill(w);
    return words;
}

// Takes the left side by value so neither operand changes, which lets a stream case read as noise
// + frame + frame.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- The frame search ----

struct StreamCase {
    const char* name;
    Bytes stream;
    int good;
    int bad;
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class FrameSearch : public ::testing::TestWithParam<StreamCase> {};

// Feeds the stream in every chunk size from 1 up to the ring size; the counts must be the same for
// each size, so where a chunk boundary falls cannot change what the search finds.
TEST_P(FrameSearch, FindsEveryFrameInEveryChunkSize)
{
    const StreamCase& c = GetParam();
    for (std::size_t chunk = 1; chunk <= AnalogFrameSearch::kRingSize; ++chunk) {
        // A fresh search for each chunk size, so no held bytes carry over from the previous pass.
        AnalogFrameSearch search;
        AnalogFrameBytes frame{};
        AnalogWords words{};
        int good = 0, bad = 0;
        std::size_t at = 0;
        while (at < c.stream.size()) {
            const std::span<std::uint8_t> room = search.space();
            ASSERT_FALSE(room.empty()) << "the ring never fills up";
            // The chunk is cut to the room the ring offers as well as to the bytes left, so one
            // large chunk can take several writes.
            const std::size_t n = std::min({chunk, room.size(), c.stream.size() - at});
            std::copy_n(c.stream.begin() + static_cast<std::ptrdiff_t>(at), n, room.begin());
            search.added(n);
            at += n;
            // Drains every frame after each write, since one chunk can complete more than one
            // frame.
            while (search.next(frame)) {
                EXPECT_EQ(frame[0], 0xFE);
                EXPECT_EQ(frame[1], 0xFF);
                EXPECT_EQ(frame[2], 0xFE);
                if (decodeAnalogFrame(frame, words)) {
                    ++good;
                    EXPECT_EQ(words, allWords(0x0100));
                } else {
                    ++bad;
                }
            }
            // After draining, the search must hold less than a frame; a whole frame left
            // undelivered would fail here.
            ASSERT_LT(search.held(), kAnalogFrameSize);
        }
        EXPECT_EQ(good, c.good) << "chunk " << chunk;
        EXPECT_EQ(bad, c.bad) << "chunk " << chunk;
    }
}

// The good frame the cases share: every word 0x0100, whose checksum the case name checksum1000
// refers to.
const Bytes kGood = frameBytes(allWords(0x0100));

// A stray FE FF before a frame joins the frame's own FE to form a sync, so the frame read from
// there is misaligned and bad, and it takes the real frame's bytes with it. A 20-byte head of a
// frame likewise starts a frame that swallows the next one, and the third decodes. Trailing or
// lone FE bytes never complete a sync, so they only wait, and the empty stream yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Streams, FrameSearch,
    ::testing::Values(
        StreamCase{"checksum1000Accepted", kGood, 1, 0},
        StreamCase{"checksum1001Counted", frameBytes(allWords(0x0100), 1), 0, 1},
        StreamCase{"twoNoiseBytesDropped", Bytes{0x12, 0x34} + kGood, 1, 0},
        StreamCase{"falseSyncStarts", Bytes{0xFE, 0xFE, 0xFF, 0x00, 0xFE, 0x00, 0xFF, 0xFE} + kGood, 1, 0},
        // A sync pattern that runs into the frame makes a misaligned frame: counted, and the
        // real one goes with it (the board resynchronises on the next frame).
        StreamCase{"syncRunningIntoTheFrame", Bytes{0xFE, 0xFF} + kGood + kGood, 1, 1},
        StreamCase{"backToBack", kGood + kGood + kGood, 3, 0},
        StreamCase{"badBetweenGood", kGood + frameBytes(allWords(0x0100), -1) + kGood, 2, 1},
        StreamCase{"truncatedWaits", Bytes(kGood.begin(), kGood.end() - 1), 0, 0},
        StreamCase{"truncatedFrameSwallowsTheNext", Bytes(kGood.begin(), kGood.begin() + 20) + kGood + kGood, 1, 1},
        StreamCase{"longGarbage", Bytes(300, 0x55) + kGood + Bytes(5, 0xFE), 1, 0},
        StreamCase{"onlySyncBytes", Bytes(200, 0xFE), 0, 0},
        StreamCase{"empty", Bytes{}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Processing ----

void resetAnalogWorld()
{
    // Puts every global the board reads or writes back to one baseline, before and after each
    // test, since those globals outlive the board: scale 10, discrete thresholds 275 high and 110
    // low with low active, filter factor 1 so a filtered value is the frame's count, and no
    // functions assigned.
    for (auto& a : gAnalogFunction) a = 0;
    for (auto& a : gAnalogSensing) a = 0;
    for (auto& a : gAnalogScaleFactor) a = 10;
    for (auto& a : gAnalogOffset) a = 0;
    for (auto& a : gDiscreteHigh) a = 275;
    for (auto& a : gDiscreteLow) a = 110;
    for (auto& a : gDiscreteActiveVoltage) a = 0;
    for (auto& a : gAnalogFilterFactor) a = 1;
    for (auto& a : gAnalogFilterState) a = 0;
    for (auto& a : gAnalogFiltered) a = 0;
    // Flags a filter restart so the first frame seeds the filter with its own count, which the
    // filterResetStartsFromTheFrame case relies on.
    gAnalogFilterReset = 1;
    for (auto& a : gBusVoltage) a = 0;
    for (auto& a : gAnalogInputLevel) a = 0;
    for (auto& a : gDiscreteInputState) a = 0;
    for (auto& a : gAnalogNavDiscretes) a = 0;
    for (auto& a : gAnalogAuxValue) a = 0;
    gLocValid = 0;
    gGsValid = 0;
    gAnalogHdgModeSelect = 0;
    gAnalogHdgModeHandled = 0;
    gAnalogHoldSequence = 0;
    gFlapsInput = gAileronTrimInput = gElevatorTrimInput = gRudderTrimInput = 0;
    // A dimmer table with two used points, 0 V at 0 % and 1200 (12.00 V) at 100 %; -1 marks an
    // unused point.
    const int volts[kDimmerPointCount] = {0, 1200, -1, -1, -1, -1, -1, -1, -1, -1};
    for (int i = 0; i < kDimmerPointCount; ++i) {
        gDimmerVolts[i] = volts[i];
        gDimmerBrightness[i] = i == 0 ? 0 : 100;
    }
    gDimmerMinVolts = 0;
    gAnalogDimmerTarget = 0;
    gAnalogDimmerFollower = 0;
    gAnalogDimmerUntil = 0;
    gBacklightLevel = 255;
    gAnalogLastFrameTick = 0;
    gDemoMode = 0;
}

// The co-processor's sample calibration, with an analog scale of 100 so that an input's level
// is its filtered count.
AnalogCalibration calibration()
{
    AnalogCalibration c;
    c.fiveVoltReference = 5120;
    c.analogScale = 100;
    // The expected deviations match (count − zero) × scale / 1000: 1262 − 512 = 750 gives 1500,
    // 500 − 512 = −12 gives −24, and on the glideslope 500 − 498 = 2 gives 4.
    c.locZero = 512;
    c.locScale = 2000;
    c.glsZero = 498;
    c.glsScale = 2000;
    // A bus voltage in 0.0001 V is this scale times the count over 100: 927 gives 15000 × 927 /
    // 100 = 139050.
    c.powerMonitorScale = 15000;
    return c;
}

// Each test starts and ends on the baseline and drives one board directly with frames, without the
// board's thread.
class AnalogBoardTest : public ::testing::Test {
protected:
    void SetUp() override { resetAnalogWorld(); }
    void TearDown() override
    {
        resetMenuEngine();
        resetAnalogWorld();
    }
    // A frame with every word 0 but the ones given.
    void frame(std::initializer_list<std::pair<int, std::uint16_t>> set, std::uint32_t advanceMs = 100)
    {
        AnalogWords w{};
        for (const auto& [channel, word] : set) w[static_cast<std::size_t>(channel)] = word;
        clock.advance(advanceMs);
        board().processFrame(w, calibration(), host::tick());
    }
    AnalogInputBoard& board()
    {
        // Made on first use and kept for the whole test, so each frame reaches the same board and
        // its edge and filter state carry over.
        if (!board_) board_ = std::make_unique<AnalogInputBoard>();
        return *board_;
    }
    // The manual clock starts at 100000 and moves only when a test advances it, which makes the
    // expected frame tick and hold deadline exact.
    host::ManualClock clock{100000};
    std::unique_ptr<AnalogInputBoard> board_;
};

// One vector: the settings, one channel's words frame after frame, and what an output reads after
// each frame.
struct VectorCase {
    const char* name;
    std::function<void()> setup;
    int channel;
    std::vector<std::uint16_t> words;
    std::function<std::int64_t()> output;
    std::vector<std::int64_t> expected;
};
void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.name; }

class AnalogVectors : public AnalogBoardTest, public ::testing::WithParamInterface<VectorCase> {};

TEST_P(AnalogVectors, OutputFollowsTheFrames)
{
    const VectorCase& c = GetParam();
    if (c.setup) c.setup();
    ASSERT_EQ(c.words.size(), c.expected.size());
    for (std::size_t k = 0; k < c.words.size(); ++k) {
        frame({{c.channel, c.words[k]}});
        EXPECT_EQ(c.output(), c.expected[k]) << "after frame " << k;
    }
}

// The readers widen to 64 bits so signed results such as an auxiliary -4 and unsigned counts fit
// one expected vector.
std::int64_t filtered8() { return gAnalogFiltered[8].load(); }
std::int64_t locValid() { return gLocValid.load(); }
std::int64_t gsValid() { return gGsValid.load(); }
std::int64_t discrete0() { return gDiscreteInputState[0].load(); }
std::int64_t aux0() { return gAnalogAuxValue[0].load(); }
std::int64_t dimmerTarget() { return gAnalogDimmerTarget.load(); }

// With factor 4 the outputs 100, 175 and 231 match a sum kept at factor × output: 400, then 400 −
// 100 + 400 = 700, then 925, each divided by 4 with truncation. The localizer valid flag drops at
// 10 and returns only at 20; between them it keeps its state. An active-high discrete sets above
// 275 and clears below 110; active low inverts this, and 275 itself already counts as high.
INSTANTIATE_TEST_SUITE_P(
    Vectors, AnalogVectors,
    ::testing::Values(
        VectorCase{"filterFactor4Step", [] { gAnalogFilterFactor[8] = 4; }, 8, {0, 400, 400, 400}, filtered8,
                   {0, 100, 175, 231}},
        VectorCase{"filterResetStartsFromTheFrame", [] { gAnalogFilterFactor[8] = 4; }, 8, {400, 400}, filtered8,
                   {400, 400}},
        VectorCase{"filterFactor1PassesThrough", nullptr, 8, {7, 65535, 0}, filtered8, {7, 65535, 0}},
        VectorCase{"filterFactor0HeldTo1", [] { gAnalogFilterFactor[8] = 0; }, 8, {9, 11}, filtered8, {9, 11}},
        VectorCase{"localizerValidHysteresis", nullptr, 4, {25, 15, 11, 10, 15, 19, 20}, locValid,
                   {1, 1, 1, 0, 0, 0, 1}},
        VectorCase{"glideslopeValidHysteresis", nullptr, 6, {20, 12, 10}, gsValid, {1, 1, 0}},
        VectorCase{"discreteActiveHigh", [] { gDiscreteActiveVoltage[0] = 1; }, 8, {300, 200, 100, 200}, discrete0,
                   {1, 1, 0, 0}},
        VectorCase{"discreteActiveLow", nullptr, 8, {300, 200, 100, 200, 275}, discrete0, {0, 0, 1, 1, 0}},
        VectorCase{"auxValue", [] { gAnalogFunction[0] = 6; }, 8, {10000}, aux0, {4}},
        VectorCase{"auxOffset3SubtractsTwo",
                   [] {
                       // Function 6 is the auxiliary value; with scale 10 a count of 10000 reads
                       // 4.
                       gAnalogFunction[0] = 6;
                       gAnalogOffset[0] = 3;
                   },
                   8, {10000}, aux0, {2}},
        VectorCase{"auxOffset4AddsTwo",
                   [] {
                       // Offset codes 3 and 4 move that 4 down and up by two, not by the code
                       // itself.
                       gAnalogFunction[0] = 6;
                       gAnalogOffset[0] = 4;
                   },
                   8, {10000}, aux0, {6}},
        VectorCase{"auxReverseSensing",
                   [] {
                       // Reverse sensing turns 10000 into 16 and 60000 into −4, so the value now
                       // falls as the count rises.
                       gAnalogFunction[0] = 6;
                       gAnalogSensing[0] = 1;
                   },
                   8, {10000, 60000}, aux0, {16, -4}},
        VectorCase{"dimmer6VoltsGives127", [] { gAnalogFunction[0] = 16; }, 8, {60000}, dimmerTarget, {127}},
        VectorCase{"dimmerAllPointsUnused",
                   [] {
                       // With every point unused the target matches the default 0–12 V line: 6 V
                       // is half of it, and 255 / 2 truncates to 127.
                       gAnalogFunction[0] = 16;
                       for (auto& v : gDimmerVolts) v = -1;
                   },
                   8, {60000}, dimmerTarget, {127}},
        VectorCase{"dimmerAllPointsEqual",
                   [] {
                       // Equal volts at every point give the same 127, again the default line's
                       // value.
                       gAnalogFunction[0] = 16;
                       for (auto& v : gDimmerVolts) v = 500;
                   },
                   8, {60000}, dimmerTarget, {127}}),
    [](const auto& info) { return std::string(info.param.name); });

// Bus 1 is channel 2, bus 2 channel 1 and bus 3 channel 0; the localizer is channel 3, the
// glideslope channel 5 and the case temperature channel 7.
TEST_F(AnalogBoardTest, ScalesBusesDeviationsAndTemperature)
{
    frame({{0, 840}, {1, 927}, {2, 940}, {3, 1262}, {5, 500}, {7, 1024}});
    EXPECT_EQ(gBusVoltage[0].load(), 141000u) << "bus 1 is channel 2: 15000 x 940 / 100";
    EXPECT_EQ(gBusVoltage[1].load(), 139050u);
    EXPECT_EQ(gBusVoltage[2].load(), 126000u);
    EXPECT_EQ(gLocDeviationRaw.load(), 1500);
    EXPECT_EQ(gLocDeviation.load(), 200) << "a calibrated 1500 reads 200";
    EXPECT_EQ(gGsDeviationRaw.load(), 4);
    EXPECT_EQ(gGsDeviation.load(), 0);
    EXPECT_EQ(gCaseTemperature.load(), 512u);
    frame({{3, 500}});
    EXPECT_EQ(gLocDeviationRaw.load(), -24);
    EXPECT_EQ(gLocDeviation.load(), -3) << "truncated toward zero";
    // The stored tick is the one frame() passed in, after its clock advance.
    EXPECT_EQ(gAnalogLastFrameTick.load(), host::tick());
    EXPECT_EQ(gAnalogRaw[3].load(), 500);
}

TEST_F(AnalogBoardTest, NoCalibrationRecordReadsZeroVolts)
{
    // Without a calibration record the power-monitor scale is zero, so any count scales to zero
    // volts.
    EXPECT_EQ(scaleAnalogCount(1000), 0u) << "no co-processor";
    AnalogWords w{};
    w[2] = 940;
    // An empty calibration passed straight to processFrame has the same effect on the buses.
    board().processFrame(w, AnalogCalibration{}, host::tick());
    EXPECT_EQ(gBusVoltage[0].load(), 0u);
}

// The function codes for the inputs in order, the slot to look up with its expected zero-based
// input or -1, and the five presence flags.
struct AssignCase {
    const char* name;
    std::vector<int> functions;  // inputs 1.. in order
    AnalogFunctionSlot slot;
    int input;
    int aux, vorIls, vorIls2, hdg, dimmer;
};
void PrintTo(const AssignCase& c, std::ostream* os) { *os << c.name; }

class AnalogAssignment : public AnalogBoardTest, public ::testing::WithParamInterface<AssignCase> {};

TEST_P(AnalogAssignment, IndexesAndPresenceFlags)
{
    const AssignCase& c = GetParam();
    for (std::size_t i = 0; i < c.functions.size(); ++i) gAnalogFunction[i] = c.functions[i];
    updateAnalogFunctions();  // no board published: nothing happens
    board().assignFunctions();
    // The index is zero-based: in higherInputWins the fourth entry gives 3.
    EXPECT_EQ(board().functionInput(c.slot), c.input);
    EXPECT_EQ(gAnalogAuxAssigned.load(), c.aux);
    EXPECT_EQ(gAnalogVorIlsDevAssigned.load(), c.vorIls);
    EXPECT_EQ(gAnalogVorIlsDev2Assigned.load(), c.vorIls2);
    EXPECT_EQ(gAnalogHdgModeAssigned.load(), c.hdg);
    EXPECT_EQ(gAnalogDimmerAssigned.load(), c.dimmer);
}

// When two inputs carry the page flip the higher one takes the slot. The auxiliary function raises
// only its presence flag and takes no slot, rudder trim takes a slot without a flag, and the
// unknown code 99 assigns nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalogAssignment,
    ::testing::Values(AssignCase{"nothing", {}, kSlotPageFlip, -1, 0, 0, 0, 0, 0},
                      AssignCase{"higherInputWins", {13, 0, 0, 13, 0}, kSlotPageFlip, 3, 0, 0, 0, 0, 0},
                      AssignCase{"auxHasNoSlot", {6, 6}, kSlotFlaps, -1, 1, 0, 0, 0, 0},
                      AssignCase{"vorIls", {0, 3}, kSlotVorIlsActive, 1, 0, 1, 0, 0, 0},
                      AssignCase{"vorIls2", {12}, kSlotVorIlsActive2, 0, 0, 0, 1, 0, 0},
                      AssignCase{"hdgDirect", {4}, kSlotHdgModeDirect, 0, 0, 0, 0, 1, 0},
                      AssignCase{"hdgCycle", {0, 0, 14}, kSlotHdgModeCycle, 2, 0, 0, 0, 1, 0},
                      AssignCase{"dimmer", {0, 0, 0, 0, 0, 0, 0, 16}, kSlotDimmer, 7, 0, 0, 0, 0, 1},
                      AssignCase{"rudderTrim", {17}, kSlotRudderTrim, 0, 0, 0, 0, 0, 0},
                      AssignCase{"unknownCode", {99}, kSlotPageFlip, -1, 0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnalogBoardTest, HigherInputWinsASharedNavigationFunction)
{
    // Inputs 2 and 5 (channels 9 and 12) share function 1, which sets the ILS-tuned discrete.
    gAnalogFunction[1] = 1;
    gAnalogFunction[4] = 1;
    frame({{9, 50}, {12, 400}});  // input 2 active (low), input 5 inactive
    EXPECT_EQ(gAnalogNavDiscretes[kNavDiscreteIlsTuned].load(), 0) << "input 5 decides";
    frame({{9, 400}, {12, 50}});
    EXPECT_EQ(gAnalogNavDiscretes[kNavDiscreteIlsTuned].load(), 1);
    // Only the ILS-tuned discrete may be set; every other navigation discrete stays zero.
    for (int d = 1; d < kAnalogNavDiscreteCount; ++d) EXPECT_EQ(gAnalogNavDiscretes[d].load(), 0) << d;
}

TEST_F(AnalogBoardTest, CycleFunctionTogglesOnEachRisingEdge)
{
    gAnalogFunction[0] = 14;
    gDiscreteActiveVoltage[0] = 1;
    // A low frame first, then an edge sets 1, holding and releasing keep it, the next edge returns
    // 0.
    const struct {
        std::uint16_t count;
        int select;
        bool handledCleared;
    } steps[] = {{50, 0, false}, {400, 1, true}, {400, 1, false}, {50, 1, false}, {400, 0, true}, {50, 0, false}};
    for (const auto& s : steps) {
        // Setting the handled flag before each frame shows whether that frame cleared it, which
        // only a rising edge does.
        gAnalogHdgModeHandled = 1;
        frame({{8, s.count}});
        EXPECT_EQ(gAnalogHdgModeSelect.load(), s.select) << s.count;
        EXPECT_EQ(gAnalogHdgModeHandled.load(), s.handledCleared ? 0 : 1) << s.count;
    }
}

TEST_F(AnalogBoardTest, CycleFunctionTogglesTheStoredValue)
{
    // The approach capture set the select to 1: the next edge turns it off.
    gAnalogFunction[0] = 14;
    gDiscreteActiveVoltage[0] = 1;
    frame({{8, 50}});
    gAnalogHdgModeSelect = 1;
    // The edge toggles the value held in the global, so the 1 set from outside becomes 0.
    frame({{8, 400}});
    EXPECT_EQ(gAnalogHdgModeSelect.load(), 0);
}

TEST_F(AnalogBoardTest, DirectFunctionFollowsTheInputAndWinsOverTheCycle)
{
    gAnalogFunction[0] = 14;
    gAnalogFunction[1] = 4;
    gDiscreteActiveVoltage[0] = 1;
    gDiscreteActiveVoltage[1] = 1;
    // The direct input 2 (channel 9) is high, so the select follows it to 1.
    frame({{9, 400}});
    EXPECT_EQ(gAnalogHdgModeSelect.load(), 1);
    // Input 1 has a rising edge in this frame, but the direct input, now low, sets 0.
    frame({{8, 400}, {9, 50}});
    EXPECT_EQ(gAnalogHdgModeSelect.load(), 0) << "the cycle input's edge does not count";
    gAnalogFunction[1] = 0;
    // The function table is re-read here, as the tests do after each change to it.
    board().assignFunctions();
    // Two low frames with no edge: the cycle function leaves the select as it is.
    frame({{8, 50}});
    frame({{8, 50}});
    EXPECT_EQ(gAnalogHdgModeSelect.load(), 0) << "the cycle keeps the stored value without an edge";
}

TEST_F(AnalogBoardTest, NeitherHeadingFunctionClearsTheSelect)
{
    gAnalogHdgModeSelect = 1;
    gAnalogHdgModeHandled = 1;
    // An all-zero frame with nothing assigned: the select and its handled flag are both cleared.
    frame({});
    EXPECT_EQ(gAnalogHdgModeSelect.load(), 0);
    EXPECT_EQ(gAnalogHdgModeHandled.load(), 0);
}

TEST_F(AnalogBoardTest, HoldFlapsAndTrimsCopyTheirInputs)
{
    gAnalogFunction[0] = 5;
    gAnalogFunction[1] = 7;
    gAnalogFunction[2] = 8;
    gAnalogFunction[3] = 9;
    gAnalogFunction[4] = 17;
    frame({{8, 50}, {9, 1000}, {10, 2000}, {11, 3000}, {12, 4000}});
    EXPECT_EQ(gAnalogHoldSequence.load(), 1) << "low is active by default";
    // With filter factor 1 and analog scale 100 each of these inputs copies its channel's count.
    EXPECT_EQ(gFlapsInput.load(), 1000u);
    EXPECT_EQ(gAileronTrimInput.load(), 2000u);
    EXPECT_EQ(gElevatorTrimInput.load(), 3000u);
    EXPECT_EQ(gRudderTrimInput.load(), 4000u);
    // Unassigned: the last values stay.
    for (auto& f : gAnalogFunction) f = 0;
    board().assignFunctions();
    // Nothing assigned: the flaps and trims keep their last values while the hold sequence clears.
    frame({{9, 5}});
    EXPECT_EQ(gFlapsInput.load(), 1000u);
    EXPECT_EQ(gAnalogHoldSequence.load(), 0);
}

// A soft-key menu with a page key, so that the page-flip button acts.
MenuItem gPageKeys[] = {{kMenuButton, L"PFD", &selectPfdPage}, {kMenuEnd}};

TEST_F(AnalogBoardTest, PageFlipActsOnceOnARisingEdgeOutsideDemoPlayback)
{
    setMenu(gPageKeys, nullptr);
    // The slot and page are globals the baseline does not restore, so the test saves them here.
    const int saved = gPageFlipSlot.load();
    const PageId savedPage = currentPage();
    gAnalogFunction[0] = 13;
    gDiscreteActiveVoltage[0] = 1;
    gPageFlipSlot = 0;
    // A low frame first, so the next high frame is a rising edge.
    frame({{8, 50}});
    EXPECT_EQ(gPageFlipSlot.load(), 0);
    frame({{8, 400}});
    EXPECT_EQ(gPageFlipSlot.load(), 1);
    frame({{8, 400}});
    EXPECT_EQ(gPageFlipSlot.load(), 1) << "held: no second flip";
    frame({{8, 50}});
    // Demo playback blocks the flip even on a fresh rising edge.
    gDemoMode = 1;
    frame({{8, 400}});
    EXPECT_EQ(gPageFlipSlot.load(), 1) << "demo playback";
    gPageFlipSlot = saved;
    setCurrentPage(savedPage);
}

TEST_F(AnalogBoardTest, FilterFactorChangeRestartsTheFilterWhenFlagged)
{
    // Factor 2 with 100 then 300 gives 200: the sum is 200, then 200 − 100 + 300 = 400, and 400 /
    // 2 = 200.
    gAnalogFilterFactor[8] = 2;
    frame({{8, 100}});
    frame({{8, 300}});
    EXPECT_EQ(gAnalogFiltered[8].load(), 200u);
    gAnalogFilterFactor[8] = 8;
    gAnalogFilterReset = 1;
    // With the reset flag the new factor 8 seeds the sum at 8 × 300 = 2400, so the output is the
    // frame's count, and the frame clears the flag.
    frame({{8, 300}});
    EXPECT_EQ(gAnalogFilterState[8].load(), 2400u);
    EXPECT_EQ(gAnalogFiltered[8].load(), 300u);
    EXPECT_EQ(gAnalogFilterReset.load(), 0);
}

// ---- The external dimmer ----

struct DimmerCase {
    // Volts are in hundredths and brightness in percent; the target is on a 0–255 scale.
    const char* name;
    std::vector<int> volts, percent;  // the table's first points; the rest unused
    std::uint32_t level;
    std::uint32_t target;
};
void PrintTo(const DimmerCase& c, std::ostream* os) { *os << c.name; }

class DimmerSegments : public AnalogBoardTest, public ::testing::WithParamInterface<DimmerCase> {};

TEST_P(DimmerSegments, Target)
{
    const DimmerCase& c = GetParam();
    // Points past the listed ones are unused (-1), with brightness 100.
    for (int i = 0; i < kDimmerPointCount; ++i) {
        gDimmerVolts[i] = i < static_cast<int>(c.volts.size()) ? c.volts[i] : -1;
        gDimmerBrightness[i] = i < static_cast<int>(c.percent.size()) ? c.percent[i] : 100;
    }
    // The level is in 0.0001 V, so 60000 is 6 V, matching 600 in the table's hundredths.
    updateAnalogDimmer(host::tick(), c.level);
    EXPECT_EQ(gAnalogDimmerTarget.load(), c.target);
    // The follower starts at 0 from the baseline, so one step gives 1.
    EXPECT_EQ(gAnalogDimmerFollower.load(), 1u) << "one step toward the target";
    // The hold deadline is 3000 ms after the update.
    EXPECT_EQ(gAnalogDimmerUntil.load(), host::tick() + 3000);
}

// The target is the percent × 255 / 100, truncated, on the segment holding the level or the
// nearest one extended. At 10 V, 500→20 and 1500→100 give 60 %, 153; at 4 V the same line extended
// down gives 12 %, 30; at 11 V 500→40 and 1000→60 give 64 %, 163; at 9.5 V 800→9 and 900→10 give
// 10.5 %, 26; 15 V gives 125 %, limited to 255. An unused point inside the table gives the default
// line: 7.5 / 12 is 62.5 %, 159.
INSTANTIATE_TEST_SUITE_P(
    Cases, DimmerSegments,
    ::testing::Values(DimmerCase{"startTables", {0, 1200}, {0, 100}, 60000, 127},
                      DimmerCase{"extrapolatedAndLimited", {0, 1200}, {0, 100}, 150000, 255},
                      DimmerCase{"threePoints", {0, 500, 1500}, {0, 20, 100}, 100000, 153},
                      DimmerCase{"belowTheFirstSegment", {500, 1500}, {20, 100}, 40000, 30},
                      DimmerCase{"beyondTheLastUsedPoint", {0, 500, 1000}, {0, 40, 60}, 110000, 163},
                      DimmerCase{"unusedPointInsideGivesTheDefault", {0, 500, -1, 1000}, {10, 50, 0, 100}, 75000, 159},
                      DimmerCase{"allTen",
                                 {0, 100, 200, 300, 400, 500, 600, 700, 800, 900},
                                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                                 95000, 26}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnalogBoardTest, BelowTheMinimumTheDimmerHoldsThenLetsGo)
{
    gDimmerMinVolts = 100;  // 1.00 V
    // Backlight level 3 is the pilot's level the follower walks toward once the hold ends.
    gBacklightLevel = 3;
    updateAnalogDimmer(host::tick(), 60000);
    ASSERT_EQ(gAnalogDimmerTarget.load(), 127u);
    ASSERT_EQ(gAnalogDimmerFollower.load(), 1u);
    bool holding = false;
    std::uint8_t level = 0;
    gAnalogDimmerAssigned = 0;
    EXPECT_FALSE(readAnalogDimmer(holding, level)) << "no dimmer input";
    gAnalogDimmerAssigned = 1;
    EXPECT_TRUE(readAnalogDimmer(holding, level));
    EXPECT_TRUE(holding);
    EXPECT_EQ(level, 127);

    // 5000 is 0.5 V, below the 1 V minimum.
    clock.advance(1000);
    updateAnalogDimmer(host::tick(), 5000);  // below 1 V, within the 3 s hold
    EXPECT_EQ(gAnalogDimmerTarget.load(), 1u) << "the follower's level";
    clock.advance(2000);
    updateAnalogDimmer(host::tick(), 5000);  // the hold is over: the follower walks to the pilot's level
    // One step from 1 toward the pilot's 3.
    EXPECT_EQ(gAnalogDimmerFollower.load(), 2u);
    EXPECT_TRUE(readAnalogDimmer(holding, level));
    EXPECT_FALSE(holding);
    gAnalogDimmerAssigned = 0;
}

}  // namespace
