// The NAV/COM radios' "$PMRR" sentences: what the parser takes from a radio (in reads of every
// unity: alone (its helpers share names with other tests of the folder)
// size, with broken input around it), what a radio object commits and reports, and what its
// writer sends for each request on the manual clock.
#include "dulink/relayed_radio_data.h"
#include "io/pic_controller.h"
#include "io/radio_link.h"
#include "io/radio_sentence.h"
#include "settings/autopilot_state.h"
#include "settings/nav_source_settings.h"

#include "host/time.h"

#include "support/recording_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A sentence as a radio sends it, from the test's own reading of the format: the checksum sums
// the message number and payload, each nibble sent as 0x30 + nibble.
std::string sentence(char letter, const std::string& body, int checksumDelta = 0)
{
    // Only the body (message number and payload) is summed, not the "$PMRR" prefix or the device
    // letter. Example: "22V123" sums to 50+50+86+49+50+51 = 336, and 336 & 0xFF = 0x50 gives the
    // checksum characters '5' and '0'. A nonzero checksumDelta is added before the mask, so the
    // sentence carries a checksum the parser must reject.
    unsigned sum = 0;
    for (unsigned char c : body) sum += c;
    sum = (sum + static_cast<unsigned>(checksumDelta)) & 0xFF;
    std::string s = "$PMRR";
    s += letter;
    s += body;
    s += static_cast<char>(0x30 + (sum >> 4));
    s += static_cast<char>(0x30 + (sum & 0x0F));
    s += "\r\n";
    return s;
}

// Keeps everything the parser reports so each test can check counts afterwards: decoded messages,
// checksum failures and the raw bytes of each sentence that ended.
class RecordingSink : public RadioSentenceSink {
public:
    void onRadioMessage(const RadioMessage& m) override { messages.push_back(m); }
    void onRadioBadChecksum() override { ++badChecksums; }
    // The bytes are copied into a string at once, so the recording stays valid after the parser
    // reuses its buffer.
    void onRadioSentenceEnd(const std::uint8_t* bytes, std::size_t count) override
    {
        ended.emplace_back(reinterpret_cast<const char*>(bytes), count);
    }
    std::vector<RadioMessage> messages;
    std::vector<std::string> ended;
    int badChecksums = 0;
};

// Splits the stream into reads of chunk bytes, the last one shorter. Example: 17 bytes in reads of
// 5 go in as 5, 5, 5 and 2. This makes the parser keep its state across read boundaries.
void feed(RadioSentenceParser& parser, RadioSentenceSink& sink, const std::string& stream, std::size_t chunk)
{
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
        const std::size_t n = std::min(chunk, stream.size() - i);
        parser.feed(reinterpret_cast<const std::uint8_t*>(stream.data() + i), n, sink);
    }
}

// ---- the received messages, one table ---------------------------------------------------------

struct DecodeCase {
    const char* name;
    std::string body;  // message number and payload
    RadioMessage want;
};

// Defaults the device letter to 'V'; the COM cases set 'C' themselves, and the test builds each
// sentence with that letter, so it must match.
RadioMessage msg(int number)
{
    RadioMessage m;
    m.number = number;
    m.deviceLetter = 'V';
    return m;
}

std::vector<DecodeCase> decodeCases()
{
    std::vector<DecodeCase> cases;
    auto add = [&](const char* name, std::string body, RadioMessage m) { cases.push_back({name, std::move(body), m}); };
    {
        RadioMessage m = msg(21);
        m.cdi = 0x12;
        m.vdi = -5;  // VDI characters "0" "5"
        m.navFlags = 0xA0;
        add("NavDataVdiZeroFiveIsMinusFive", "211205:0", m);
    }
    {
        RadioMessage m = msg(21);
        m.cdi = -10;  // 0xF6
        m.vdi = 128;  // 0x80 negated: -(-128)
        m.navFlags = 0x8D;
        add("NavDataNegativeCdi", "21?6808=", m);
    }
    {
        // The 'V' after the message number sets the flag; the "ActiveRadialInvalid" case puts '0'
        // there and expects the flag false.
        RadioMessage m = msg(22);
        m.flag = true;
        m.value = 123;
        add("ObsValid", "22V123", m);
    }
    {
        RadioMessage m = msg(23);
        m.value = 3599;
        add("ActiveRadialInvalid", "2303599", m);
    }
    {
        RadioMessage m = msg(24);
        m.flag = true;
        m.value = 10;
        add("StandbyRadial", "24V0010", m);
    }
    {
        // Trailing spaces are trimmed from the identifier, an all-space identifier decodes to an
        // empty one, and an inner space is kept.
        RadioMessage m = msg(25);
        m.flag = true;
        std::strcpy(m.ident, "ABC");
        add("IdentifierTrimmed", "25VABC  ", m);
    }
    {
        RadioMessage m = msg(25);
        m.flag = true;
        add("IdentifierOfSpacesIsEmpty", "25V     ", m);
    }
    {
        RadioMessage m = msg(25);
        std::strcpy(m.ident, "A1 B2");
        add("IdentifierInnerSpaceKept", "250A1 B2", m);
    }
    // Message 20 carries no payload, so only the number and the device letter are checked.
    add("Ready", "20", msg(20));
    {
        RadioMessage m = msg(27);
        m.value = 7;
        add("ErrorReport", "277", m);
    }
    {
        RadioMessage m = msg(28);
        m.active = 109300;
        m.standby = 117950;
        m.mode = 'N';
        add("NavFrequencies", "28=<EVN", m);
    }
    {
        RadioMessage m = msg(29);
        m.audio = 'I';
        add("NavAudio", "29I", m);
    }
    {
        // 'R' after the version digits sets the flag, while 'E' in message 31 leaves it false.
        RadioMessage m = msg(30);
        m.value = 1234;
        m.flag = true;
        add("McVersionRelease", "301234R", m);
    }
    {
        RadioMessage m = msg(31);
        m.value = 42;
        add("DspVersionEngineering", "310042E", m);
    }
    {
        RadioMessage m = msg(1);
        m.deviceLetter = 'C';
        m.active = 121500;
        m.standby = 162975;
        m.mode = 'M';
        m.testDigit = 1;
        add("ComStatus", "01IDrWM1", m);
    }
    {
        RadioMessage m = msg(36);
        m.deviceLetter = 'C';
        m.value = 9876;
        add("ComVersion", "369876", m);
    }
    return cases;
}

// Googletest finds this by argument-dependent lookup and uses it to print a parameter, so failures
// show the case name instead of the raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class RadioDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(RadioDecode, EveryReadSizeGivesTheMessageOnce)
{
    const DecodeCase& c = GetParam();
    const std::string s = sentence(c.want.deviceLetter, c.body);
    // Every read size from one byte up to the whole sentence is tried, so every split point is
    // crossed. Each size gets a new parser and sink so no state carries over.
    for (std::size_t chunk = 1; chunk <= s.size(); ++chunk) {
        SCOPED_TRACE(std::string("reads of ").append(std::to_string(chunk)));
        RadioSentenceParser parser;
        RecordingSink sink;
        feed(parser, sink, s, chunk);
        ASSERT_EQ(sink.messages.size(), 1u);
        const RadioMessage& m = sink.messages[0];
        EXPECT_EQ(m.number, c.want.number);
        EXPECT_EQ(m.deviceLetter, c.want.deviceLetter);
        EXPECT_EQ(m.flag, c.want.flag);
        EXPECT_EQ(m.value, c.want.value);
        EXPECT_EQ(m.cdi, c.want.cdi);
        EXPECT_EQ(m.vdi, c.want.vdi);
        EXPECT_EQ(m.navFlags, c.want.navFlags);
        EXPECT_EQ(m.active, c.want.active);
        EXPECT_EQ(m.standby, c.want.standby);
        EXPECT_EQ(m.mode, c.want.mode);
        EXPECT_EQ(m.testDigit, c.want.testDigit);
        EXPECT_EQ(m.audio, c.want.audio);
        EXPECT_STREQ(m.ident, c.want.ident);
        EXPECT_EQ(sink.badChecksums, 0);
        // Exactly one end per sentence, and it must hold every byte the test sent, so nothing is
        // lost or doubled at a read boundary.
        ASSERT_EQ(sink.ended.size(), 1u);
        EXPECT_EQ(sink.ended[0], s) << "the whole sentence, CR LF included, for the recording";
    }
}

// The case name becomes the test name, so the names must be unique valid identifiers.
INSTANTIATE_TEST_SUITE_P(Messages, RadioDecode, ::testing::ValuesIn(decodeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- broken input -----------------------------------------------------------------------------

struct BrokenCase {
    const char* name;
    std::string stream;
    int messages;  // complete messages expected (the last sentence of each stream is good)
    int badChecksums;
};

// Each stream ends with this good sentence, and the test expects it decoded after the broken
// input. This shows that each kind of bad input leaves the parser able to take the next sentence.
std::vector<BrokenCase> brokenCases()
{
    const std::string good = sentence('V', "22V045");
    return {
        {"Garbage", std::string("\x00\xff$P$PM\r\n$PMRX", 14) + good, 1, 0},
        {"TruncatedThenGood", sentence('V', "21120500").substr(0, 12) + good, 1, 0},
        {"UnknownNumber", sentence('V', "26") + good, 1, 0},
        {"DigitRuleBroken", sentence('V', "22VA45") + good, 1, 0},
        {"FlagRuleBroken", sentence('V', "22X045") + good, 1, 0},
        {"NibbleRuleBroken", sentence('V', "2112@500") + good, 1, 0},
        {"ComMhzOutOfRange", sentence('C', "01E0F0N0") + good, 1, 0},
        {"NavKhzOutOfRange", sentence('V', "28<X<0N") + good, 1, 0},
        {"LowerCaseIdentifier", sentence('V', "25Vabc  ") + good, 1, 0},
        {"ChecksumNotNibble", std::string("$PMRRV22V045AB\r\n") + good, 1, 0},
        {"WrongChecksumCounted", sentence('V', "22V045", 1) + good, 1, 1},
        {"OversizedPayload", "$PMRRV22V045" + std::string(100, 'Z') + "\r\n" + good, 1, 0},
        {"DollarRestartsInsidePayload", "$PMRRV21$" + good.substr(1), 1, 0},
        {"NoCrBeforeNextSentence", good.substr(0, good.size() - 2) + good, 2, 0},
        {"EndlessDollars", std::string(200, '$') + good, 1, 0},
    };
}

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class RadioBrokenInput : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(RadioBrokenInput, DropsTheBadAndKeepsTheGood)
{
    const BrokenCase& c = GetParam();
    // Byte-at-a-time reads, reads that split fields, and a larger read that takes short streams
    // whole.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
        SCOPED_TRACE(std::string("reads of ").append(std::to_string(chunk)));
        RadioSentenceParser parser;
        RecordingSink sink;
        feed(parser, sink, c.stream, chunk);
        EXPECT_EQ(static_cast<int>(sink.messages.size()), c.messages);
        EXPECT_EQ(sink.badChecksums, c.badChecksums);
        ASSERT_FALSE(sink.messages.empty());
        EXPECT_EQ(sink.messages.back().number, 22);
        EXPECT_EQ(sink.messages.back().value, 45);
        // Even the oversized and endless inputs must never give an ended sentence longer than the
        // parser's limit.
        for (const std::string& e : sink.ended) EXPECT_LE(e.size(), RadioSentenceParser::kSentenceMax);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, RadioBrokenInput, ::testing::ValuesIn(brokenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the radio object ------------------------------------------------------------------------

void receive(RadioLink& link, const std::string& s)
{
    link.receive(reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), nullptr);
}


class RadioLinkTest : public ::testing::Test {
protected:
    // Tests change these globals; resetting them here gives the next test the values written here,
    // whatever the last one left behind.
    void TearDown() override
    {
        for (int i = 0; i < kRelayedRadioCount; ++i) storeRelayedRadioData(i, {});
        gSendSl30Obs = 1;
        gNavSource = 0;
        gSl30ComFrequencySlot[0] = gSl30ComFrequencySlot[1] = 0;
        gSl30NavFrequencySlot[0] = gSl30NavFrequencySlot[1] = 0;
        gSl30ComFrequencyFlip[0] = gSl30ComFrequencyFlip[1] = 0;
        gSl40ComFrequencyFlip = 0;
    }
    // The link measures ages on this clock, which moves only when advanced, so the 5000 ms limits
    // can be hit to the millisecond.
    host::ManualClock clock_;
};

TEST_F(RadioLinkTest, WrongChecksumIsCountedAndChangesNothing)
{
    RadioLink link(0);
    receive(link, sentence('V', "21120580"));
    int cdi = 0;
    ASSERT_TRUE(link.getCdi(cdi));
    ASSERT_EQ(cdi, 0x12);
    // The second sentence has its checksum off by 3. It is counted and dropped whole: the CDI and
    // the VDI from the first sentence both stay.
    receive(link, sentence('V', "21340000", 3));
    EXPECT_EQ(link.badChecksums(), 1u);
    EXPECT_TRUE(link.getCdi(cdi));
    EXPECT_EQ(cdi, 0x12);
    int vdi = 0;
    link.getVdi(vdi);
    EXPECT_EQ(vdi, -5);
}

TEST_F(RadioLinkTest, CommittedValuesAgeOutAfter5000Ms)
{
    RadioLink link(1);
    receive(link, sentence('V', "2100?;:1"));  // CDI 0, VDI 5, flags: NAV valid, glideslope valid, back course
    receive(link, sentence('V', "22V270"));
    receive(link, sentence('V', "23V1234"));
    receive(link, sentence('V', "25VIOX  "));
    int v = 0;
    char id[6] = {};
    EXPECT_TRUE(link.getVdi(v));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(link.isNavValid());
    EXPECT_TRUE(link.isBackCourse());
    EXPECT_TRUE(link.getObs(v));
    EXPECT_EQ(v, 270);
    EXPECT_TRUE(link.getDecodedNavId(id));
    EXPECT_STREQ(id, "IOX");
    // The limit is exact: at 4999 ms the data are fresh, and one more millisecond makes them
    // stale.
    clock_.advance(4999);
    EXPECT_TRUE(link.isNavDataFresh());
    clock_.advance(1);
    EXPECT_FALSE(link.isNavDataFresh());
    EXPECT_FALSE(link.getVdi(v));
    EXPECT_FALSE(link.isNavValid());
    EXPECT_FALSE(link.isBackCourse());
    EXPECT_FALSE(link.getObs(v));
    // A stale getter returns false but still writes its last value, so callers must test the
    // result and not the value.
    EXPECT_EQ(v, 270) << "the last value is kept";
    EXPECT_FALSE(link.getDecodedNavId(id));
    int active = 0, standby = 0;
    bool activeValid = true, standbyValid = true;
    // The radial value survives ageing, but its valid flag goes false.
    link.getVorRadials(active, activeValid, standby, standbyValid);
    EXPECT_EQ(active, 1234);
    EXPECT_FALSE(activeValid);
}

// Own data are used while fresh; when they are stale, a relayed copy with a fresh tick is used
// instead.
TEST_F(RadioLinkTest, StaleOwnDataFallBackToTheRelayedCopy)
{
    RadioLink link(0);
    receive(link, sentence('V', "21120580"));  // CDI 0x12, NAV valid
    receive(link, sentence('V', "22V100"));
    receive(link, sentence('V', "28=<EVN"));   // active 109.30 MHz
    RelayedRadioData relayed;
    relayed.received = true;
    relayed.cdi = -7;
    relayed.vdi = 3;
    relayed.navValid = true;
    relayed.glideslopeValid = true;
    relayed.from = true;
    relayed.obsValid = true;
    relayed.obs = 200;
    relayed.localizerTuned = true;
    relayed.activeRadial = 900;
    relayed.activeRadialValid = true;
    relayed.activeNavFrequency = 110300;
    // The relayed copy is stamped with the current tick, so it is fresh at first and stale again
    // 5000 ms later.
    relayed.tick = host::tick();
    storeRelayedRadioData(0, relayed);

    // Own data fresh: own values.
    int cdi = 0, obs = 0;
    ASSERT_TRUE(link.getCdi(cdi));
    EXPECT_EQ(cdi, 0x12);
    ASSERT_TRUE(link.getObs(obs));
    EXPECT_EQ(obs, 100);

    // Own data 5000 ms old, a relayed copy just arrived: the relayed values.
    clock_.advance(5000);
    relayed.tick = host::tick();
    storeRelayedRadioData(0, relayed);
    ASSERT_TRUE(link.getCdi(cdi));
    EXPECT_EQ(cdi, -7);
    ASSERT_TRUE(link.getObs(obs));
    EXPECT_EQ(obs, 200);
    int from = 0, to = 0;
    link.getFromTo(from, to);
    EXPECT_NE(from, 0);
    EXPECT_EQ(to, 0);
    RadioNavIndications in;
    ASSERT_TRUE(link.getNavIndications(in));
    EXPECT_TRUE(in.localizer);
    // The indications come out doubled (-7 gives -14, 3 gives 6), and the valid bits are reported
    // as the flag values 128 and 32, not as booleans.
    EXPECT_EQ(in.cdi2, -14);
    EXPECT_EQ(in.navValid, 128);
    EXPECT_EQ(in.vdi2, 6);
    EXPECT_EQ(in.glideslopeValid, 32);
    int kHz = 0;
    EXPECT_TRUE(link.getActiveNavFrequency(kHz));
    EXPECT_EQ(kHz, 110300);
    EXPECT_TRUE(link.hasVdiData());

    // Both stale: own values, reported invalid.
    clock_.advance(5000);
    EXPECT_FALSE(link.getCdi(cdi));
    EXPECT_EQ(cdi, 0x12);
    link.getFromTo(from, to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 0);
    EXPECT_FALSE(link.getNavIndications(in));
}

TEST_F(RadioLinkTest, LocalizerFollowsTheTenthOfTheActiveNavFrequency)
{
    RadioLink link(0);
    // Localizer detection is tied to the frequency's tenth digit: 109.30 gives a localizer, 109.20
    // does not.
    receive(link, sentence('V', "21000080"));
    receive(link, sentence('V', "28=<EVN"));  // 109.30 MHz
    RadioNavIndications in;
    ASSERT_TRUE(link.getNavIndications(in));
    EXPECT_TRUE(in.localizer);
    receive(link, sentence('V', "28=8EVN"));  // 109.20 MHz
    ASSERT_TRUE(link.getNavIndications(in));
    EXPECT_FALSE(in.localizer);
}

TEST_F(RadioLinkTest, ErrorReportsAreCounted)
{
    RadioLink link(2);
    // Two sentences in one read are both taken, and each error report adds one to the count.
    receive(link, sentence('V', "273") + sentence('V', "275"));
    EXPECT_EQ(link.getCommErrorCount(), 2u);
}

TEST(RadioSentenceBuild, ChecksumNibblesAndFrame)
{
    char out[64];
    // A full sentence is "$PMRR" (5) + letter (1) + body (5) + checksum (2) + CR LF (2) = 15
    // bytes. So a 15-byte buffer fits it exactly, and at 14 the build returns 0 instead of writing
    // a partial sentence.
    const std::size_t n = RadioLink::buildSentence('V', "42IDN", 5, out, sizeof out);
    EXPECT_EQ(std::string(out, n), sentence('V', "42IDN"));
    EXPECT_EQ(RadioLink::buildSentence('V', "42IDN", 5, out, 15), 15u);
    EXPECT_EQ(RadioLink::buildSentence('V', "42IDN", 5, out, 14), 0u) << "does not fit";
}

// ---- the writer -------------------------------------------------------------------------------

TEST_F(RadioLinkTest, RequestsGoOutOnceAndBrokenOnesAreDropped)
{
    RadioLink link(0);
    RecordingPort port{0, 0};
    link.setComActive(121500, 'N');
    // 108025 is off the 50 kHz step, so only the COM request and the NAV active request go out, in
    // that order.
    link.setNavStandby(108025, 'N');  // not on a 50 kHz step: dropped
    link.setNavActive(108050, 'M');
    link.writeTurn(port);
    EXPECT_EQ(port.take(), (std::vector<std::string>{sentence('V', "42IDN"), sentence('V', "27<2M")}));
    // Requests are one-shot: once written they are cleared, and the next turn sends nothing.
    link.writeTurn(port);
    EXPECT_TRUE(port.take().empty()) << "sent requests are cleared";

    // Out-of-band or bad-mode requests are dropped quietly; of these three, only the NAV standby
    // with mode '0' goes out.
    link.setComStandby(117975, 'N');  // below the COM band
    link.setComActive(162000, 'X');   // no such mode
    link.setNavStandby(117950, '0');
    link.writeTurn(port);
    EXPECT_EQ(port.take(), (std::vector<std::string>{sentence('V', "28EV0")}));
}

TEST_F(RadioLinkTest, FrequencySlotsChooseActiveOrStandby)
{
    RadioLink link(1);
    RecordingPort port{0, 0};
    // Index 1 matches the link built with 1. The COM slot 1 sends message 42, the same number
    // setComActive uses. The NAV slot 0 sends message 28, the same number setNavStandby uses.
    gSl30ComFrequencySlot[1] = 1;
    gSl30NavFrequencySlot[1] = 0;
    link.setComFrequency(118000, 'N');
    link.setNavFrequency(110000, 'N');
    link.writeTurn(port);
    EXPECT_EQ(port.take(), (std::vector<std::string>{sentence('V', "42F0N"), sentence('V', "28>0N")}));
}

TEST_F(RadioLinkTest, TheSl40SpeaksOnItsComSide)
{
    // The SL40 link sends its COM requests with letter 'C', as messages 00 and 01, not the SL30's
    // 'V' 42 and 29.
    RadioLink link(kRadioSl40);
    RecordingPort port{0, 0};
    link.setComActive(121500, 'N');
    link.setComStandby(136975, 'M');
    link.writeTurn(port);
    EXPECT_EQ(port.take(), (std::vector<std::string>{sentence('C', "00IDN"), sentence('C', "01XWM")}));
}

TEST_F(RadioLinkTest, TheSl40DropsListOneAndSendsListZeroAsOne)
{
    RadioLink link(kRadioSl40);
    RecordingPort port{0, 0};
    const int frequencies[] = {121500, 100000, 122800};
    const int kinds[] = {3, 1, 15};
    // List 1 is dropped whole for the SL40, so the turn sends nothing.
    link.sendComFrequencyList(1, "KSEA", 3, frequencies, kinds);
    link.writeTurn(port);
    EXPECT_TRUE(port.take().empty());
    link.sendComFrequencyList(0, "ksea tower", 3, frequencies, kinds);
    link.writeTurn(port);
    EXPECT_EQ(port.take(), (std::vector<std::string>{sentence('C', "041KSEA"), sentence('C', "0513ID"),
                                                     sentence('C', "051?JP")}))
        << "the identifier's first four characters, upper case; the out-of-band entry dropped";
    link.writeTurn(port);
    EXPECT_TRUE(port.take().empty()) << "a list goes out once";
}

// On the SL30 link the COM lists go out with letter 'C' and the navaid and airport lists with 'V'.
// List 10 is refused, and the expected output shows the hyphen of "S-1" sent as a space.
TEST_F(RadioLinkTest, Sl30ListsNavaidsAndLocalizers)
{
    RadioLink link(0);
    RecordingPort port{0, 0};
    const int frequencies[] = {118300};
    const int kinds[] = {0};
    link.sendComFrequencyList(4, "S-1", 1, frequencies, kinds);
    link.sendComFrequencyList(10, "BAD", 1, frequencies, kinds);  // no such list
    const char* ids[] = {"SEA", "PAE"};
    const int navaids[] = {116800, 118000};
    link.sendNavaidList(2, ids, navaids);
    const int localizers[] = {110300, 112000};
    link.sendAirportNavList("KSEA", 2, ids, localizers);
    link.writeTurn(port);
    EXPECT_EQ(port.take(),
              (std::vector<std::string>{sentence('C', "044S 1 "), sentence('C', "0540F<"), sentence('V', "20SEA DP"),
                                        sentence('V', "21"), sentence('V', "22KSEA"), sentence('V', "23SEA ><")}));
}

struct ObsCase {
    const char* name;
    int setting;    // gSendSl30Obs
    int navSource;  // gNavSource
    std::uint32_t ageMs;
    bool sent;
};

void PrintTo(const ObsCase& c, std::ostream* os) { *os << c.name; }

// These two globals select the OBS rule for each case and are reset after each one.
class RadioObsRule : public ::testing::TestWithParam<ObsCase> {
protected:
    void TearDown() override
    {
        gSendSl30Obs = 1;
        gNavSource = 0;
    }
};

TEST_P(RadioObsRule, SentEveryTurnUnderItsRule)
{
    const ObsCase& c = GetParam();
    host::ManualClock clock;
    gSendSl30Obs = c.setting;
    gNavSource = c.navSource;
    RadioLink link(0);
    RecordingPort port{0, 0};
    // The OBS is set before the clock moves, so ageMs is how old the setting is at the first turn.
    link.setObs(45);
    clock.advance(c.ageMs);
    // Unlike the one-shot requests, the OBS is written again each turn while its rule allows it,
    // so both turns must send, or both must send nothing.
    for (int turn = 0; turn < 2; ++turn) {
        link.writeTurn(port);
        const std::vector<std::string> sent = port.take();
        if (c.sent) {
            EXPECT_EQ(sent, std::vector<std::string>{sentence('V', "34045")}) << "turn " << turn;
        } else {
            EXPECT_TRUE(sent.empty()) << "turn " << turn;
        }
    }
}

// Setting 1 always sends and 2 never does. Setting 0 sends when gNavSource is 2, not when it is 3,
// and otherwise only within 5000 ms of setObs: at 4999 ms it is sent, at 5000 ms it is not.
INSTANTIATE_TEST_SUITE_P(Settings, RadioObsRule,
                         ::testing::Values(ObsCase{"AlwaysLongAfter", 1, 0, 60000, true},
                                           ObsCase{"NeverAtOnce", 2, 2, 0, false},
                                           ObsCase{"WhenSelectedSelected", 0, 2, 60000, true},
                                           ObsCase{"WhenSelectedOtherRadio", 0, 3, 60000, false},
                                           ObsCase{"WhenSelectedWithinWindow", 0, 0, 4999, true},
                                           ObsCase{"WhenSelectedWindowOver", 0, 0, 5000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadioLinkTest, ObsOutOfRangeIsNotSent)
{
    RadioLink link(0);
    RecordingPort port{0, 0};
    // 360 is not sent, so the accepted OBS range stops below 360.
    link.setObs(360);
    link.writeTurn(port);
    EXPECT_TRUE(port.take().empty());
}

TEST_F(RadioLinkTest, AStandbyComSentPulsesTheFlipLine)
{
    PicController pic;
    gPicController.store(&pic);
    // A flip setting of 2 on radio 0 is expected to drive pulse channel 1, which setup parks at
    // state 4, level 1.
    gSl30ComFrequencyFlip[0] = 2;
    setupRadioFlipLines();
    EXPECT_EQ(gPicDiscreteBlock.pulseState[1].load(), 4u) << "parked at its idle level";
    EXPECT_EQ(gPicDiscreteBlock.pulseLevel[1].load(), 1u);

    RadioLink link(0);
    RecordingPort port{0, 0};
    link.setComActive(121500, 'N');
    // A request that is not sent must not pulse the line either, so the state stays at 4.
    link.setComStandby(100000, 'N');  // out of band: not sent, no pulse
    link.writeTurn(port);
    EXPECT_EQ(gPicDiscreteBlock.pulseState[1].load(), 4u);
    link.setComStandby(121500, 'N');
    link.writeTurn(port);
    EXPECT_EQ(port.take().back(), sentence('V', "29IDN"));
    EXPECT_EQ(gPicDiscreteBlock.pulseState[1].load(), 1u) << "pulsed after the standby frequency went out";
    // pic is a local object, so the global pointer is cleared before it goes out of scope and no
    // later test sees it.
    gPicController.store(nullptr);
}

}  // namespace
