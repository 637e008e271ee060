// The WX-500's receive machine fed directly (bytes in, detector state out), its commands as the
// writer would send them, and the two sides' separate codings checked against each other (the
// simulated detector's messages into the machine, the display's commands into the simulator's
// decoder).
#include "traffic_wx/wx500.h"

#include "settings/maintenance_settings.h"
#include "sim/wx500_sim.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using WxBytes = std::vector<std::uint8_t>;

// STX, the groups, '.', the sum of the groups in two upper-case hexadecimal digits, ETX.
WxBytes wxFramed(const std::string& groups, int sumOffset = 0)
{
    unsigned sum = 0;
    for (unsigned char c : groups) sum += c;
    sum = (sum + static_cast<unsigned>(sumOffset)) & 0xFF;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum);
    WxBytes out;
    out.reserve(groups.size() + 5);
    out.push_back(0x02);
    for (unsigned char c : groups) out.push_back(c);
    out.push_back('.');
    out.push_back(static_cast<std::uint8_t>(digits[0]));
    out.push_back(static_cast<std::uint8_t>(digits[1]));
    out.push_back(0x03);
    return out;
}

// The command message the writer sends for the given command bytes.
std::string wxCommandMessage(const std::string& body)
{
    const WxBytes b = wxFramed(body);
    return std::string(b.begin(), b.end());
}

WxBytes wxRaw(const std::string& s) { return WxBytes(s.begin(), s.end()); }

WxBytes wxJoin(std::initializer_list<WxBytes> parts)
{
    WxBytes out;
    for (const WxBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Everything a message can change, for comparing two runs.
struct WxSnapshot {
    char faultClass, mode;
    std::uint8_t status1, status2;
    std::uint32_t heading, requests, faults, trigger, versionLength, pending;
    std::array<std::uint8_t, 5> codes;
    std::string version;
    std::string systemData;
    std::uint32_t machineState, depth;
    bool operator==(const WxSnapshot&) const = default;
};

WxSnapshot wxSnapshot(const WX500& wx)
{
    WxSnapshot s{};
    s.faultClass = wx.faultClass();
    s.mode = wx.modeLetter();
    s.status1 = wx.statusByte1();
    s.status2 = wx.statusByte2();
    s.heading = wx.detectorHeading();
    s.requests = wx.headingRequestCount();
    s.faults = wx.faultCount();
    s.trigger = wx.triggerCount();
    s.versionLength = wx.versionLength();
    s.pending = wx.pendingCommands();
    for (int i = 0; i < 5; ++i) s.codes[static_cast<std::size_t>(i)] = wx.faultCode(i);
    char v[kWx500VersionBytes];
    wx.copyVersionText(v);
    s.version = v;
    {
        std::lock_guard<host::Mutex> hold(wx.systemDataMutex());
        s.systemData.assign(wx.systemDataCopy(), kWx500SystemDataBytes);
    }
    s.machineState = wx.machineState();
    s.depth = wx.machineDepth();
    return s;
}

class Wx500Machine : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::clock::useManual(500000);
        savedSendHeading_ = gSendHeading.load();
    }
    void TearDown() override
    {
        gSendHeading = savedSendHeading_;
        host::clock::useReal();
    }
    void feed(const WxBytes& b) { wx.receive(b.data(), b.size()); }
    std::string sentCommands()
    {
        std::uint8_t out[kWx500CommandMessageMax];
        const std::size_t n = wx.takeCommandMessage(out, sizeof out);
        return std::string(reinterpret_cast<const char*>(out), n);
    }
    WX500 wx;
    int savedSendHeading_ = 2;
};

const WxBytes kWxStatusAndHeading = wxRaw("\x02%IRA@D\r%H0900\r.D5\x03");
const WxBytes kWxFaults = wxRaw("\x02%IFA@D\r%E01\r%E13\r.39\x03");

TEST_F(Wx500Machine, GivenVectorsApply)
{
    feed(kWxStatusAndHeading);
    EXPECT_EQ(wx.modeLetter(), 'A');
    EXPECT_EQ(wx.faultClass(), 'R');
    EXPECT_TRUE(wx.hasValidHeading());
    EXPECT_EQ(wx.detectorHeading(), 900u);
    EXPECT_EQ(wx.lastStatusTick(), host::tick());
    EXPECT_EQ(wx.lastHeadingTick(), host::tick());

    feed(kWxFaults);
    EXPECT_EQ(wx.faultClass(), 'F');
    ASSERT_EQ(wx.faultCount(), 2u);
    EXPECT_EQ(wx.faultCode(0), 1);
    EXPECT_EQ(wx.faultCode(1), 13);

    // The heading lapses with the I group that carried its valid bit.
    host::clock::advance(WX500::kFreshMs);
    EXPECT_FALSE(wx.hasValidHeading());
}

TEST_F(Wx500Machine, WrongChecksumChangesNothing)
{
    feed(kWxFaults);
    const WxSnapshot before = wxSnapshot(wx);
    host::clock::advance(100);
    feed(wxRaw("\x02%IRA@D\r%H0900\r.D6\x03"));
    EXPECT_EQ(wxSnapshot(wx), before);
    EXPECT_EQ(wx.faultCount(), 2u) << "not even the fault list";
    // Letters past F never match, even where the value would.
    feed(wxRaw("\x02%IRA@D\r%H0900\r.CL\x03"));
    EXPECT_EQ(wxSnapshot(wx), before);
}

TEST_F(Wx500Machine, ListsKeepTheirLastSlot)
{
    std::string groups = "%IFA@D\r";
    for (int code : {1, 5, 6, 7, 8, 9}) {
        char e[8];
        std::snprintf(e, sizeof e, "%%E%02d\r", code);
        groups += e;
    }
    feed(wxFramed(groups));
    ASSERT_EQ(wx.faultCount(), 5u);
    const std::uint8_t expected[] = {1, 5, 6, 7, 9};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(wx.faultCode(i), expected[i]) << i;

    // I without E empties the list.
    feed(wxFramed("%IPA@@\r"));
    EXPECT_EQ(wx.faultCount(), 0u);
    EXPECT_EQ(wx.faultClass(), 'P');
}

TEST_F(Wx500Machine, GroupsFillTheirFields)
{
    const std::string data(kWx500SystemDataBytes, 'x');
    std::string sys = data;
    sys[0] = 'S';
    sys[24] = '\r';
    sys[349] = 0x7F;
    feed(wxFramed("%IPC@@\r%T01234\r%VB2.10\x7F\r%D" + sys + "\r%L11234003abc\r"));
    EXPECT_EQ(wx.modeLetter(), 'C');
    EXPECT_EQ(wx.triggerCount(), 1234u);
    EXPECT_EQ(wx.versionLength(), 6u);
    char v[kWx500VersionBytes];
    wx.copyVersionText(v);
    EXPECT_STREQ(v, "B2.10\x7F");
    std::lock_guard<host::Mutex> hold(wx.systemDataMutex());
    EXPECT_EQ(std::string(wx.systemDataCopy(), kWx500SystemDataBytes), sys);
    EXPECT_EQ(wx.systemDataTick(), host::tick());
}

// Bytes outside a field's range abandon the message; the machine then waits for the next STX.
TEST_F(Wx500Machine, BadBytesAbandonTheMessage)
{
    struct Case {
        const char* what;
        std::string groups;
    };
    const Case cases[] = {
        {"0x80 in V", "%IPB@@\r%VB2.1\x80\x30\r"},
        {"0x80 in D", "%IPB@@\r%D\x80" + std::string(349, 'a') + "\r"},
        {"unknown letter", "%IPB@@\r%Q\r"},
        {"mode past E", "%IPF@@\r"},
        {"status byte past 0x5F", "%IPB`@\r"},
        {"range hundreds past 2", "%IPB@@\r%S300000000\r"},
        {"missing CR", "%IPB@@%H0900\r"},
        {"other byte after CR", "%IPB@@\r!"},
    };
    for (const Case& c : cases) {
        WX500 fresh;
        const WxBytes b = wxFramed(c.groups);
        fresh.receive(b.data(), b.size());
        EXPECT_EQ(fresh.modeLetter(), '\0') << c.what;
        EXPECT_EQ(fresh.machineState(), 0u) << c.what;
    }
}

// The byte that abandons a message is not looked at again: an STX inside a message does not start
// a new one, so the message right behind it is lost and the next one after its ETX is taken.
TEST_F(Wx500Machine, StxInsideAMessageStartsNothing)
{
    feed(wxJoin({wxRaw("\x02%IPB@"), wxFramed("%IRC@@\r")}));
    EXPECT_EQ(wx.modeLetter(), '\0');
    feed(wxFramed("%IRD@@\r"));
    EXPECT_EQ(wx.modeLetter(), 'D');
}

// An L group of count 0 ends at once (its block would otherwise swallow every later byte); a
// counted block is summed and skipped, and the group's CR follows it.
TEST_F(Wx500Machine, LGroupsEnd)
{
    feed(wxFramed("%L10000000\r%IPB@@\r"));
    EXPECT_EQ(wx.modeLetter(), 'B');
    feed(wxFramed("%L10000999" + std::string(999, '\x02') + "\r%IPC@@\r"));
    EXPECT_EQ(wx.modeLetter(), 'C');
    EXPECT_EQ(wx.machineDepth(), 0u);
    feed(wxFramed("%L10000005\x03\x02\r%.\r%IPD@@\r"));
    EXPECT_EQ(wx.modeLetter(), 'D');
}

TEST_F(Wx500Machine, HeadingRequestsQueueII1)
{
    gSendHeading = 1;
    feed(kWxStatusAndHeading);
    feed(wxFramed("%R\r"));
    EXPECT_EQ(wx.headingRequestCount(), 1u);
    feed(wxFramed("%R\r"));
    EXPECT_EQ(wx.headingRequestCount(), 2u);
    wx.sendHeading(1234);
    EXPECT_EQ(sentCommands(), wxCommandMessage("II1\rH1234\r"));
    // An I group or an E group ends the count.
    feed(wxFramed("%R\r"));
    feed(wxFramed("%E16\r"));
    EXPECT_EQ(wx.headingRequestCount(), 0u);
}

// Every message of a stream gives the same state whether it arrives whole, one byte per read or
// split at any position.
TEST_F(Wx500Machine, SplitReadsGiveTheSameState)
{
    const WxBytes stream = wxJoin({
        wxFramed("%IRA@D\r%H0900\r%VB1.2.3\r"),
        wxRaw("\x05garbage\x03"),
        wxFramed("%IFC@D\r%E01\r%E13\r%T00042\r%A123045\r%S100090200\r"),
        wxFramed("%L10000003abc\r%D" + std::string(kWx500SystemDataBytes, 'q') + "\r%R\r"),
        wxFramed("%IPB@@\r", 1),
        wxFramed("%B\r%L10000000\r%IPE_U\r"),
    });
    WX500 whole;
    whole.receive(stream.data(), stream.size());
    const WxSnapshot expected = wxSnapshot(whole);
    EXPECT_EQ(expected.mode, 'E');
    EXPECT_EQ(expected.requests, 0u);

    WX500 bytewise;
    for (std::uint8_t b : stream) bytewise.receive(&b, 1);
    EXPECT_EQ(wxSnapshot(bytewise), expected);

    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        WX500 split;
        split.receive(stream.data(), cut);
        split.receive(stream.data() + cut, stream.size() - cut);
        ASSERT_EQ(wxSnapshot(split), expected) << "cut at " << cut;
    }
}

TEST_F(Wx500Machine, TruncatedAndOversizedInputIsHarmless)
{
    // A message cut short, then ever more bytes without an ETX, then a good message.
    const WxBytes cut = wxRaw("\x02%D");
    feed(cut);
    feed(WxBytes(5000, 'a'));
    EXPECT_EQ(wx.machineState(), 0u) << "the block ended at 350 bytes and its CR was missing";
    feed(wxRaw("\x02%L10000999"));
    feed(WxBytes(100000, 0xFF));
    feed(kWxStatusAndHeading);
    EXPECT_EQ(wx.detectorHeading(), 900u);
    feed({});
    wx.receive(nullptr, 10);
}

// ---- commands ------------------------------------------------------------------------------------

TEST_F(Wx500Machine, CommandsBeforeTheWriterWakesGoOutAsOne)
{
    gSendHeading = 1;
    wx.sendHeading(450);
    wx.sendHeading(900);
    wx.setMode('C');
    const std::string sent = sentCommands();
    const WxBytes expected = {0x02, 0x48, 0x30, 0x39, 0x30, 0x30, 0x0D, 0x57, 0x53, 0x0D, 0x2E, 0x44, 0x35, 0x03};
    EXPECT_EQ(WxBytes(sent.begin(), sent.end()), expected);
    EXPECT_EQ(sentCommands(), "") << "the bits were taken";
}

TEST_F(Wx500Machine, CommandOrderAndArguments)
{
    gSendHeading = 1;
    wx.setAntennaMount('B');
    wx.setStabilization('D');
    wx.requestDataPage('F');
    wx.setMode('E');
    // The heading request puts up the detector's heading; a later heading replaces it.
    feed(wxFramed("%R\r"));
    wx.sendHeading(3601);
    wx.clearStrikes();
    wx.queueClearCommand();
    const std::string sent = sentCommands();
    EXPECT_EQ(sent, wxCommandMessage("II1\rC\rH0001\rWT\rDF\rED\rAB\r"));
    EXPECT_LE(sent.size(), kWx500CommandMessageMax);

    // Values outside the tables ask nothing.
    wx.setMode('F');
    wx.setAntennaMount('X');
    wx.setStabilization('Y');
    wx.requestDataPage('\0');
    EXPECT_EQ(wx.pendingCommands(), 0u);
}

TEST_F(Wx500Machine, SendHeadingFollowsItsSetting)
{
    struct Case {
        int setting;
        char status1;  // the I group's third byte: source in bits 3-4
        bool sent;
    };
    const Case cases[] = {
        {2, '@', false}, {2, 'H', false}, {2, 'P', false}, {2, 'X', true},
        {1, '@', true},  {1, 'H', true},  {0, 'X', false}, {0, '@', false},
    };
    for (const Case& c : cases) {
        WX500 fresh;
        gSendHeading = c.setting;
        const WxBytes status = wxFramed(std::string("%IPA") + c.status1 + "@\r");
        fresh.receive(status.data(), status.size());
        fresh.sendHeading(100);
        EXPECT_EQ((fresh.pendingCommands() & kWx500CmdHeading) != 0, c.sent)
            << "setting " << c.setting << " source " << (((c.status1 - 0x40) >> 3) & 3);
    }
}

TEST_F(Wx500Machine, HeadingSourceTexts)
{
    const std::pair<char, const char*> cases[] = {{'@', "None"}, {'H', "Stepper"}, {'P', "Synchro"}, {'X', "Serial"}};
    for (const auto& [byte, text] : cases) {
        feed(wxFramed(std::string("%IPA") + byte + "@\r"));
        EXPECT_STREQ(wx.headingSourceText(), text);
    }
    // A heading above 3599 is never valid.
    feed(wxFramed("%IPA@D\r%H3600\r"));
    EXPECT_FALSE(wx.hasValidHeading());
    feed(wxFramed("%IPA@D\r%H3599\r"));
    EXPECT_TRUE(wx.hasValidHeading());
}

// The simulator's encoder and the display's machine agree; so do the display's commands and the
// simulator's decoder, which also catches a spoilt checksum.
TEST_F(Wx500Machine, SimulatorCodingsAgree)
{
    const std::string message = sim::Wx500Sim::frame("%IPA\x58\x54\r" + sim::Wx500Sim::strikeGroup(12, 345, 14) + "%D" +
                                                      sim::Wx500Sim::systemDataPage('E') + "\r");
    feed(wxRaw(message));
    EXPECT_EQ(wx.modeLetter(), 'A');
    EXPECT_EQ(wx.statusByte1(), 0x18);
    {
        std::lock_guard<host::Mutex> hold(wx.systemDataMutex());
        EXPECT_EQ(std::string(wx.systemDataCopy(), 25), "Supply 27.9 V           \r");
    }

    gSendHeading = 1;
    wx.sendHeading(77);
    wx.setMode('B');
    wx.requestDataPage('F');
    const std::string sent = sentCommands();
    std::vector<sim::Wx500SimCommand> decoded;
    sim::Wx500CommandDecoder decoder;
    decoder.feed(reinterpret_cast<const std::uint8_t*>(sent.data()), sent.size(), decoded);
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_EQ(decoded[0].text, "H0077");
    EXPECT_EQ(decoded[1].text, "WN");
    EXPECT_EQ(decoded[2].text, "DF");
    for (const sim::Wx500SimCommand& c : decoded) EXPECT_TRUE(c.checksumOk) << c.text;

    std::string spoilt = sent;
    spoilt[spoilt.size() - 2] = spoilt[spoilt.size() - 2] == '0' ? '1' : '0';
    decoded.clear();
    decoder.feed(reinterpret_cast<const std::uint8_t*>(spoilt.data()), spoilt.size(), decoded);
    ASSERT_EQ(decoded.size(), 3u);
    for (const sim::Wx500SimCommand& c : decoded) EXPECT_FALSE(c.checksumOk) << c.text;
}

}  // namespace
