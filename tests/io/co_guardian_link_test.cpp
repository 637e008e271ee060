// The carbon-monoxide detector's sentences as the link stores them: every layout with its
// examples, the rules that drop a sentence (leaving the earlier values), '$' restarts, the 'H'
// of a unit record after at most five prefix characters, units other than 1 and 2, which
// sentences keep the port alive, and freshness on the manual clock. Every stream is also fed in
// reads of several sizes: a sentence split over reads is stored as if it came whole.
#include "io/co_guardian_link.h"
#include "io/co_sentence_parser.h"

#include "host/time.h"

#include "support/counting_port.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using Values = std::map<std::string, long long>;

// Every test that runs a clock starts it here, so a stored tick or a port's lastDataTick reads as
// kNow when set and keeps the fresh link's value otherwise; SN and SW store kNow + 5000 instead.
constexpr host::Tick kNow = 120000;

// Every stored value of the link, and the port's lastDataTick.
Values snapshot(const CoGuardianLink& l, const SerialPort& port)
{
    // A map keyed by field name, so a failed comparison shows exactly which named values differ.
    Values v = {
        {"coUnitFailed", l.coUnitFailed.load()},
        {"coAlarm", l.coAlarm.load()},
        {"coPpm", l.coPpm.load()},
        {"coTick", l.coTick.load()},
        {"cabinPressureAlarm", l.cabinPressureAlarm.load()},
        {"cabinAltitudeFt", l.cabinAltitudeFt.load()},
        {"cabinPressureTick", l.cabinPressureTick.load()},
        {"temperatureC0", l.temperatureC[0].load()},
        {"temperatureC1", l.temperatureC[1].load()},
        {"temperatureTick", l.temperatureTick.load()},
        {"model", l.model.load()},
        {"serialNumber", l.serialNumber.load()},
        {"identityValidUntil", l.identityValidUntil.load()},
        {"versionMajor", l.versionMajor.load()},
        {"versionMinor", l.versionMinor.load()},
        {"versionValidUntil", l.versionValidUntil.load()},
        {"lastDataTick", port.lastDataTick.load()},
    };
    // Each per-unit field is a two-element array, index 0 for unit 1 and index 1 for unit 2; the
    // pair keeps a pointer to its first element so field[u] reaches either unit.
    const std::pair<const char*, const std::atomic<std::uint32_t>*> unitFields[] = {
        {"SystemFailed", l.lgSystemFailed}, {"SensorFailed", l.lgSensorFailed}, {"FingerDetected", l.lgFingerDetected},
        {"Reminder", l.lgReminder},         {"Alarm", l.lgAlarm},               {"HeartRate", l.lgHeartRate},
        {"BloodOxygen", l.lgBloodOxygen},   {"Value3", l.lgValue3},             {"Value4", l.lgValue4},
        {"Value5", l.lgValue5},             {"Value6", l.lgValue6},             {"Value7", l.lgValue7},
        {"Pid", l.lgPid},                   {"Tick", l.lgTick},
    };
    // Index u becomes unit u + 1 in the key, e.g. lgHeartRate[1] is stored as "lgHeartRate2".
    for (const auto& [name, field] : unitFields)
        for (int u = 0; u < 2; ++u) v[std::string("lg") + name + std::to_string(u + 1)] = field[u].load();
    return v;
}

// The values of a link that has stored nothing, with `changes` applied.
Values expect(const Values& changes)
{
    // The baseline comes from a newly built link and port, so defaults follow the constructors
    // instead of being written out here.
    CoGuardianLink fresh;
    CountingPort port;
    Values v = snapshot(fresh, port);
    for (const auto& [name, value] : changes) {
        // A misspelled name would otherwise add a new key and fail the comparison with a confusing
        // diff.
        EXPECT_TRUE(v.count(name)) << "no field " << name;
        v[name] = value;
    }
    return v;
}

// "01035" splits as failed flag 0, alarm flag 1, ppm 035, so coPpm is 35; a CO sentence also sets
// the port's lastDataTick.
const Values kCoExample = {{"coUnitFailed", 0}, {"coAlarm", 1}, {"coPpm", 35}, {"coTick", kNow}, {"lastDataTick", kNow}};

// Values are matched to kNames in order, and any names past the given values keep their defaults.
// A stored unit record always sets its tick and, as in the CO case, the port's lastDataTick.
Values unitValues(int unit, std::vector<long long> values)
{
    static const char* const kNames[] = {"SystemFailed", "SensorFailed", "FingerDetected", "Reminder", "Alarm",
                                         "HeartRate",    "BloodOxygen",  "Value3",         "Value4",   "Value5",
                                         "Value6",       "Value7",       "Pid"};
    Values v;
    for (std::size_t i = 0; i < values.size(); ++i)
        v[std::string("lg") + kNames[i] + std::to_string(unit)] = values[i];
    v[std::string("lgTick").append(std::to_string(unit))] = kNow;
    v["lastDataTick"] = kNow;
    return v;
}

// On a shared key the value from b wins.
Values merged(Values a, const Values& b)
{
    for (const auto& [k, v] : b) a[k] = v;
    return a;
}

struct Case {
    const char* name;
    std::string stream;
    Values changes;  // the fields that differ from a link that stored nothing
};

// 18 bytes in all, the count the byte-count test checks.
const std::string kCo = "$PCOG452CO 01035\r\n";

// A unit record from its 'H': unit digit, five flags, seven three-digit numbers, the PID.
std::string unitRecord(char unit, const std::string& flags, const std::string& numbers, const std::string& pid)
{
    // 1 + 1 + 1 + 5 + 21 + 4 + 2 = 35 bytes. That is the count checked for kUnit1, so a unit
    // record carries no "$PCOG452" prefix of its own.
    return std::string("H") + unit + ' ' + flags + numbers + pid + "\r\n";
}

// Flags 1,0,1,0,1, then the numbers 72, 97, 3, 4, 5, 6, 7 taken three digits each, and PID 0042 as
// 42.
const std::string kUnit1 = unitRecord('1', "10101", "072097003004005006007", "0042");
const std::string kUnit2Zero = unitRecord('2', "00000", std::string(21, '0'), "0001");
// The same content as kUnit1 but for unit 3, which the link drops, so any change it causes shows
// up.
const std::string kUnit3 = unitRecord('3', "10101", "072097003004005006007", "0042");

// Dropped cases that start with kCo check that a bad sentence leaves the earlier CO values
// untouched rather than clearing them.
const Case kCases[] = {
    // The layouts and their examples.
    {"CoExample", kCo, kCoExample},
    {"CoFailureNoAlarm", "$PCOG452CO 10999\r\n",
     {{"coUnitFailed", 1}, {"coPpm", 999}, {"coTick", kNow}, {"lastDataTick", kNow}}},
    {"CpNegativeExample", "$PCOG452CP 0-0120\r\n", {{"cabinAltitudeFt", -120}, {"cabinPressureTick", kNow}}},
    {"CpFiveDigitsWithAlarm", "$PCOG452CP 112500\r\n",
     {{"cabinPressureAlarm", 1}, {"cabinAltitudeFt", 12500}, {"cabinPressureTick", kNow}}},
    {"CpLargest", "$PCOG452CP 099999\r\n", {{"cabinAltitudeFt", 99999}, {"cabinPressureTick", kNow}}},
    {"CtSigns", "$PCOG452CT +021-005\r\n",
     {{"temperatureC0", 21}, {"temperatureC1", -5}, {"temperatureTick", kNow}}},
    {"Sn", "$PCOG452SN 452 012345\r\n",
     {{"model", 452}, {"serialNumber", 12345}, {"identityValidUntil", kNow + 5000}}},
    {"Sw", "$PCOG452SW 3.07\r\n", {{"versionMajor", 3}, {"versionMinor", 7}, {"versionValidUntil", kNow + 5000}}},
    {"UnitAfterFivePrefixCharacters", "$PCOG" + kUnit1,
     unitValues(1, {1, 0, 1, 0, 1, 72, 97, 3, 4, 5, 6, 7, 42})},
    {"UnitAtLineStart", kUnit1, unitValues(1, {1, 0, 1, 0, 1, 72, 97, 3, 4, 5, 6, 7, 42})},
    {"UnitAfterOnePrefixCharacter", "$" + unitRecord('2', "01100", "100095999000001002000", "9999"),
     unitValues(2, {0, 1, 1, 0, 0, 100, 95, 999, 0, 1, 2, 0, 9999})},
    {"UnitTwoAfterAnotherSentence", kCo + "$PCOG" + kUnit2Zero,
     merged(kCoExample, unitValues(2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}))},

    // Dropped: nothing stored, the earlier values stay.
    {"UnitAfterSixPrefixCharacters", "$PCOG4" + kUnit1, {}},
    {"UnitAfterSevenPrefixCharacters", "$PCOG45" + kUnit1, {}},
    {"UnitAfterWholePrefix", "$PCOG452" + kUnit1, {}},
    {"UnitThree", "$PCOG" + kUnit3, {}},
    {"UnitZero", unitRecord('0', "10101", "072097003004005006007", "0042"), {}},
    {"CtWithoutSign", kCo + "$PCOG452CT 021-005\r\n", kCoExample},
    {"CtSecondSignMissing", "$PCOG452CT +0210005\r\n", {}},
    {"DigitIsSpace", kCo + "$PCOG452CO 01 35\r\n", kCoExample},
    {"DigitIsLetter", kCo + "$PCOG452CO 01A35\r\n", kCoExample},
    {"FlagIsTwo", kCo + "$PCOG452CO 21035\r\n", kCoExample},
    {"CpAltitudeMinusInside", "$PCOG452CP 012-34\r\n", {}},
    {"CpPlusSign", "$PCOG452CP 0+0120\r\n", {}},
    {"SwWrongSeparator", "$PCOG452SW 3,07\r\n", {}},
    {"SnWithoutSpace", "$PCOG452SN 452012345\r\n", {}},
    {"UnknownType", "$PCOG452CX 01035\r\n", {}},
    {"UnknownFirstTypeLetter", "$PCOG452XO 01035\r\n", {}},
    {"TypeWithoutSpace", "$PCOG452CO01035\r\n", {}},
    {"WrongPrefix", "$PCOG453CO 01035\r\n", {}},
    {"LowerCasePrefix", "$pcog452CO 01035\r\n", {}},
    {"MissingCr", "$PCOG452CO 01035\n", {}},
    {"MissingLf", "$PCOG452CO 01035\r", {}},
    {"Truncated", "$PCOG452CO 010", {}},
    {"TruncatedUnit", "$PCOG" + kUnit1.substr(0, 30), {}},
    {"ExtraDigit", "$PCOG452CO 010350\r\n", {}},
    {"ExtraUnitDigit", unitRecord('1', "10101", "072097003004005006007", "00420"), {}},
    {"Oversized", "$PCOG452CO 01035" + std::string(300, '7') + "\r\n", {}},
    {"Garbage", std::string("\x00\xff\r\n\x80HHH$$$PCOG452\r\nCO 01035\r\n\x7f", 31), {}},

    // A '$' abandons the sentence under way; what follows is read afresh.
    {"DollarRestartsCo", "$PCOG452CO 01$PCOG452CO 00123\r\n",
     {{"coPpm", 123}, {"coTick", kNow}, {"lastDataTick", kNow}}},
    {"DollarRestartsUnit", "$PCOG" + kUnit1.substr(0, 7) + "$PCOG452CP 0-0120\r\n", {{"cabinAltitudeFt", -120}, {"cabinPressureTick", kNow}}},
    {"DollarInPrefix", "$PC$PCOG452CO 01035\r\n", kCoExample},
    {"DollarBeforeLf", "$PCOG452CO 01035\r$PCOG452CO 00007\r\n",
     {{"coPpm", 7}, {"coTick", kNow}, {"lastDataTick", kNow}}},
    {"NoiseBetweenSentences", "xx" + kCo + "yy\r\n$PCOG452CP 0-0120\r\n",
     merged(kCoExample, {{"cabinAltitudeFt", -120}, {"cabinPressureTick", kNow}})},
};

// One test per Case, named after Case::name, so the names must be unique valid identifiers.
class CoSentenceTable : public ::testing::TestWithParam<Case> {};

TEST_P(CoSentenceTable, StoresExactlyWhatTheSentenceCarries)
{
    const Case& c = GetParam();
    // With the clock fixed at kNow, every stored tick is the same whatever the read sizes.
    host::ManualClock clock(kNow);
    const Values want = expect(c.changes);
    // A chunk of 1 splits every sentence at every byte, and 128 delivers most streams in one read.
    // A new link and port for each size keep one pass from carrying state into the next.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{128}}) {
        SCOPED_TRACE(std::string("reads of ").append(std::to_string(chunk)) + " bytes");
        CoGuardianLink link;
        CountingPort port;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.stream.data());
        for (std::size_t i = 0; i < c.stream.size(); i += chunk)
            link.receive(bytes + i, std::min(chunk, c.stream.size() - i), &port);
        EXPECT_EQ(snapshot(link, port), want);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CoSentenceTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// push reports a finished sentence only on its final byte, the LF, and exactly once per sentence.
// The parser must be idle afterwards, ready for the next one.
TEST(CoSentenceParser, ByteCountsOfEveryKind)
{
    const std::pair<std::string, std::size_t> kinds[] = {
        {"$PCOG452CO 01035\r\n", 18},       {"$PCOG452CP 0-0120\r\n", 19}, {"$PCOG452CT +021-005\r\n", 21},
        {"$PCOG452SN 452 012345\r\n", 23}, {"$PCOG452SW 3.07\r\n", 17},   {kUnit1, 35},
    };
    for (const auto& [text, bytes] : kinds) {
        SCOPED_TRACE(text);
        EXPECT_EQ(text.size(), bytes);
        CoSentenceParser parser;
        int completed = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool done = parser.push(static_cast<std::uint8_t>(text[i]));
            completed += done;
            // Reports true exactly at the last index, e.g. i = 17 for the 18-byte CO sentence.
            EXPECT_EQ(done, i + 1 == text.size());
        }
        EXPECT_EQ(completed, 1);
        EXPECT_TRUE(parser.idle());
    }
}

TEST(CoSentenceParser, SentenceSplitBetweenTwoReadsIsStoredWhole)
{
    host::ManualClock clock(kNow);
    CoGuardianLink link;
    CountingPort port;
    const std::string first = "$PCOG452CT +02";
    const std::string second = "1-005\r\n";
    link.receive(reinterpret_cast<const std::uint8_t*>(first.data()), first.size(), &port);
    // Half a CT sentence stores nothing, so temperatureTick keeps its initial 0.
    EXPECT_EQ(link.temperatureTick.load(), 0u);  // nothing before the LF
    clock.advance(40);
    link.receive(reinterpret_cast<const std::uint8_t*>(second.data()), second.size(), &port);
    EXPECT_EQ(link.temperatureC[0].load(), 21);
    EXPECT_EQ(link.temperatureC[1].load(), -5);
    // The stored tick comes from the read that finishes the sentence, not the one that began it.
    EXPECT_EQ(link.temperatureTick.load(), kNow + 40);  // the tick of the closing LF
}

// port may be nullptr, as the freshness test passes, when no port bookkeeping is wanted.
void feed(CoGuardianLink& link, const std::string& s, SerialPort* port)
{
    link.receive(reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), port);
}

TEST(CoGuardianLink, OnlyCoAndUnitRecordsKeepThePortAlive)
{
    host::ManualClock clock(kNow);
    CoGuardianLink link;
    CountingPort port;
    port.dataTimeoutMs = CoGuardianLink::kDataTimeoutMs;
    // Starting at kNow means only a CO or unit record can move lastDataTick forward.
    port.lastDataTick = kNow;
    // Only SN and SW for 5 s: the port counts as without data.
    for (int i = 0; i < 5; ++i) {
        clock.advance(1000);
        feed(link, "$PCOG452SN 452 012345\r\n$PCOG452SW 3.07\r\n$PCOG452CP 0-0120\r\n$PCOG452CT +021-005\r\n", &port);
    }
    // After five rounds the clock is at kNow + 5000, and none of SN, SW, CP or CT touched
    // lastDataTick.
    EXPECT_EQ(port.lastDataTick.load(), kNow);
    EXPECT_TRUE(port.dataLost(clock.now()));
    // The last SN came at kNow + 5000, so identity stays valid until kNow + 10000 even though the
    // port counts as without data.
    EXPECT_TRUE(link.identityValid(clock.now()));

    feed(link, kCo, &port);
    EXPECT_EQ(port.lastDataTick.load(), clock.now());
    EXPECT_FALSE(port.dataLost(clock.now()));

    clock.advance(4000);
    // At kNow + 9000 a unit 2 record counts as data.
    feed(link, "$PCOG" + kUnit2Zero, &port);
    EXPECT_EQ(port.lastDataTick.load(), clock.now());
    // A unit 3 record does not count.
    clock.advance(5000);
    feed(link, "$PCOG" + kUnit3, &port);
    // At kNow + 14000 the last counted data is 5000 ms old; the unit 3 record did not refresh it.
    EXPECT_TRUE(port.dataLost(clock.now()));
}

TEST(CoGuardianLink, FreshnessFollowsTheTicks)
{
    host::ManualClock clock(kNow);
    CoGuardianLink link;
    // Never received: nothing is fresh, whatever the tick count.
    EXPECT_FALSE(link.coFresh(clock.now()));
    EXPECT_FALSE(link.unitFresh(1, clock.now()));
    EXPECT_FALSE(link.identityValid(clock.now()));
    // An unset validity also stays invalid at a tick far past kNow.
    EXPECT_FALSE(link.identityValid(0x90000000u));
    EXPECT_FALSE(link.versionValid(clock.now()));

    // Everything is received at kNow; the port is nullptr, so only the link's own ticks matter.
    feed(link,
         kCo + "$PCOG452CP 0-0120\r\n$PCOG452CT +021-005\r\n$PCOG452SN 452 012345\r\n$PCOG452SW 3.07\r\n" + kUnit1,
         nullptr);
    // CO, cabin pressure, temperature, identity and version are fresh for 4999 ms and stale at
    // 5000.
    clock.advance(4999);
    EXPECT_TRUE(link.coFresh(clock.now()));
    EXPECT_TRUE(link.cabinPressureFresh(clock.now()));
    EXPECT_TRUE(link.temperatureFresh(clock.now()));
    EXPECT_TRUE(link.identityValid(clock.now()));
    EXPECT_TRUE(link.versionValid(clock.now()));
    clock.advance(1);
    EXPECT_FALSE(link.coFresh(clock.now()));
    EXPECT_FALSE(link.cabinPressureFresh(clock.now()));
    EXPECT_FALSE(link.temperatureFresh(clock.now()));
    EXPECT_FALSE(link.identityValid(clock.now()));
    EXPECT_FALSE(link.versionValid(clock.now()));
    // Unit records are still fresh at 5000 ms; unit 2 was never received and unit 3 is out of
    // range, so both report false.
    EXPECT_TRUE(link.unitFresh(1, clock.now()));
    EXPECT_FALSE(link.unitFresh(2, clock.now()));
    EXPECT_FALSE(link.unitFresh(3, clock.now()));
    // Unit 1 is fresh through 7999 ms after its record and stale at 8000.
    clock.advance(2999);
    EXPECT_TRUE(link.unitFresh(1, clock.now()));
    clock.advance(1);
    EXPECT_FALSE(link.unitFresh(1, clock.now()));
    // The values stay after they age out.
    EXPECT_EQ(link.coPpm.load(), 35u);
}

TEST(CoGuardianLink, NothingBoundAfterConstruction)
{
    // A new link has no reader, no writer and no pending reset.
    CoGuardianLink link;
    EXPECT_FALSE(link.hasReader());
    EXPECT_FALSE(link.hasWriter());
    EXPECT_FALSE(link.resetEvent.isSet());
    // Attaching nullptr must leave the link unbound.
    link.attachReader(nullptr);
    link.attachWriter(nullptr);
    EXPECT_FALSE(link.hasReader());
    EXPECT_FALSE(link.hasWriter());
    // Detaching from a link with nothing bound must not fail.
    link.detachReader();
    link.detachWriter();
}

}  // namespace
