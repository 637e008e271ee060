// The simulated carbon-monoxide detector's own encoder and command decoder: each sentence kind in
// its fixed width, values cut to their fields, and the reset command told from other lines.
#include "sim/co_detector_sim.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using sim::CoDetectorSim;
using sim::CoDetectorState;

// set changes a default state, encode is one of the static sentence writers, and want is the exact
// line expected, CR LF included.
struct EncoderCase {
    const char* name;
    std::function<void(CoDetectorState&)> set;
    std::function<std::string(const CoDetectorState&)> encode;
    std::string want;
};

// The two flag digits come before the value. CoAlarm35 writes 0 and 1 followed by 035. CoFailedCut
// writes 1 and 0 followed by 999, because 5000 is cut to three digits. CpCutLow cuts -20000 to
// -9999 so it fits the sign and four digits.
const EncoderCase kEncoderCases[] = {
    {"CoAlarm35", [](CoDetectorState& s) { s.coAlarm = true, s.ppm = 35; }, CoDetectorSim::coSentence,
     "$PCOG452CO 01035\r\n"},
    {"CoFailedCut", [](CoDetectorState& s) { s.failed = true, s.ppm = 5000; }, CoDetectorSim::coSentence,
     "$PCOG452CO 10999\r\n"},
    {"CpNegative", [](CoDetectorState& s) { s.cabinAltitudeFt = -120; }, CoDetectorSim::cpSentence,
     "$PCOG452CP 0-0120\r\n"},
    {"CpAlarmHigh", [](CoDetectorState& s) { s.pressureAlarm = true, s.cabinAltitudeFt = 12500; },
     CoDetectorSim::cpSentence, "$PCOG452CP 112500\r\n"},
    {"CpCutLow", [](CoDetectorState& s) { s.cabinAltitudeFt = -20000; }, CoDetectorSim::cpSentence,
     "$PCOG452CP 0-9999\r\n"},
    {"CtSigns", [](CoDetectorState& s) { s.temperatureC[0] = 21, s.temperatureC[1] = -5; },
     CoDetectorSim::ctSentence, "$PCOG452CT +021-005\r\n"},
    {"Sn", [](CoDetectorState& s) { s.model = 452, s.serialNumber = 12345; }, CoDetectorSim::snSentence,
     "$PCOG452SN 452 012345\r\n"},
    {"Sw", [](CoDetectorState& s) { s.versionMajor = 3, s.versionMinor = 7; }, CoDetectorSim::swSentence,
     "$PCOG452SW 3.07\r\n"},
};

class CoDetectorEncoder : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(CoDetectorEncoder, WritesTheFixedLayout)
{
    // Every field the case does not set keeps its default.
    CoDetectorState s;
    GetParam().set(s);
    EXPECT_EQ(GetParam().encode(s), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Sentences, CoDetectorEncoder, ::testing::ValuesIn(kEncoderCases),
                         [](const ::testing::TestParamInfo<EncoderCase>& info) { return std::string(info.param.name); });

// values[4] at 1234 is expected to come out as 999, the most three digits allow.
TEST(CoDetectorEncoder, UnitRecordIs35BytesFromItsH)
{
    sim::CoDetectorUnit u;
    u.systemFailed = true;
    u.fingerDetected = true;
    u.alarm = true;
    u.heartRate = 72;
    u.bloodOxygen = 97;
    u.values[0] = 3;
    u.values[4] = 1234;  // cut to 999
    u.pid = 42;
    const std::string r = CoDetectorSim::unitRecord(1, u, "$PCOG");
    EXPECT_EQ(r, "$PCOGH1 10101072097003000000000999" "0042\r\n");
    // Subtracting 5 skips the "$PCOG" prefix, so the 35 bytes run from the H through CR LF.
    EXPECT_EQ(r.size() - 5, 35u);
    // Record 3 is expected to differ from record 1 only in the digit after H. An empty prefix adds
    // nothing in front.
    std::string third = r.substr(5);
    third[1] = '3';
    EXPECT_EQ(CoDetectorSim::unitRecord(3, u, ""), third);
}

// Only the exact "$PCOG452RS" line ending in CR LF sets reset. A bare LF, an extra character,
// another command or another prefix does not. raw always keeps the whole line as received.
TEST(CoDetectorCommands, OnlyTheResetLineIsAReset)
{
    const std::pair<std::string, bool> lines[] = {
        {"$PCOG452RS\r\n", true},
        {"$PCOG452RS\n", false},
        {"$PCOG452RSX\r\n", false},
        {"$PCOG452XX\r\n", false},
        {"$PMRRV42\r\n", false},
    };
    for (const auto& [line, reset] : lines) {
        sim::CoDetectorCommand c;
        CoDetectorSim::decodeCommand(line, c);
        EXPECT_EQ(c.reset, reset) << line;
        EXPECT_EQ(c.raw, line);
    }
}

}  // namespace
