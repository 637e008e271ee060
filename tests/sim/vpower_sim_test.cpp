// The simulated power unit's own codec, fed bytes directly (no line, no thread): the VP-200 block
// and its checksum, the VP-X frames it answers and decodes, and its boot loader's entry key.
#include "sim/vpower_sim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drains everything the simulator has queued to send, 512 bytes at a time until takeSent returns
// 0, so each call sees only what was produced since the previous call.
std::vector<std::uint8_t> sent(sim::VPowerSim& s)
{
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[512];
    while (std::size_t n = s.takeSent(buffer, sizeof buffer)) out.insert(out.end(), buffer, buffer + n);
    return out;
}

// A frame from the display (destination 1, source as given).
std::vector<std::uint8_t> displayFrame(std::uint8_t cls, std::uint8_t id, std::vector<std::uint8_t> payload,
                                       std::uint8_t source = 0)
{
    // Header: E7 7E, class, id, a zero byte, destination 1, source, payload length. The payload
    // follows, and the last byte is the complement of the XOR of every byte before it.
    std::vector<std::uint8_t> f{0xE7, 0x7E, cls, id, 0, 1, source, static_cast<std::uint8_t>(payload.size())};
    f.insert(f.end(), payload.begin(), payload.end());
    std::uint8_t x = 0;
    for (std::uint8_t b : f) x ^= b;
    f.push_back(static_cast<std::uint8_t>(~x));
    return f;
}

void feed(sim::VPowerSim& s, const std::vector<std::uint8_t>& bytes) { s.received(bytes.data(), bytes.size()); }

TEST(VPowerSim, StatusTextBlockCarriesTheComplementOfItsSum)
{
    sim::VPowerSim s(nullptr, {.protocol = sim::VPowerSimProtocol::vp200});
    s.sendStatusLines({"VA13.7", "MWT"});
    const std::vector<std::uint8_t> block = sent(s);
    const std::string body = "VA13.7\r\nMWT\r\n";
    unsigned sum = 0;
    for (unsigned char c : body) sum += c;
    // Expected block: STX, each line ended by CR LF, then "CS" and the decimal complement of the
    // low byte of the body's byte sum, CR LF and ETX.
    const std::string expected = "\x02" + body + "CS" + std::to_string(~sum & 0xFF) + "\r\n\x03";
    EXPECT_EQ(std::string(block.begin(), block.end()), expected);

    // After breakNextChecksum the block carries the plain sum's low byte instead of its
    // complement, which is what the search below looks for.
    s.breakNextChecksum();
    s.sendStatusLines({"VA13.7", "MWT"});
    const std::vector<std::uint8_t> broken = sent(s);
    EXPECT_NE(std::string(broken.begin(), broken.end()).find(std::string("CS").append(std::to_string(sum & 0xFF)) + "\r\n"),
              std::string::npos);
}

TEST(VPowerSim, StatusTextFromValuesHasEveryLineOnce)
{
    sim::VPowerSim s(nullptr, {.protocol = sim::VPowerSimProtocol::vp200});
    sim::Vp200SimValues v;
    // 137 comes out as the line VA13.7.
    v.voltA = 137;
    v.flags = 1;
    s.setVp200Values(v);
    s.sendStatusText();
    const std::vector<std::uint8_t> block = sent(s);
    const std::string text(block.begin(), block.end());
    // Each line is searched with CR LF on both sides, so a match is a whole line and not part of a
    // longer one.
    EXPECT_NE(text.find("\r\nVA13.7\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nMWT\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nPAF\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nP%50\r\n"), std::string::npos);
    // rfind at position 0 only matches a prefix: the block must open with STX followed by an MD
    // line.
    EXPECT_EQ(text.rfind("\x02MD", 0), 0u);
}

TEST(VPowerSim, AnswersTheDownloadStepsAndIgnoresBadChecks)
{
    sim::VPowerSim s(nullptr);
    // A hello (class 0x10, id 0) with one checksum bit flipped gets no answer and is counted as
    // one bad frame.
    auto hello = displayFrame(0x10, 0x00, {0});
    hello.back() ^= 1;
    feed(s, hello);
    EXPECT_TRUE(sent(s).empty());
    EXPECT_EQ(s.badFrames(), 1u);

    feed(s, displayFrame(0x10, 0x00, {0}));
    std::vector<std::uint8_t> answer = sent(s);
    // 10 bytes: an 8-byte header from source 1 to destination 0 carrying one payload byte, then
    // that byte and the checksum.
    ASSERT_EQ(answer.size(), 10u);
    EXPECT_EQ(std::vector<std::uint8_t>(answer.begin(), answer.begin() + 8),
              (std::vector<std::uint8_t>{0xE7, 0x7E, 0x10, 0x00, 0, 0, 1, 1}));
    std::uint8_t x = 0;
    for (std::size_t i = 0; i + 1 < answer.size(); ++i) x ^= answer[i];
    EXPECT_EQ(answer.back(), static_cast<std::uint8_t>(~x));

    struct Step {
        std::uint8_t item, id, length;
    };
    // Each download request (class 0x11, id 0x05) names an item. The answer's id and payload
    // length depend on the item: 253 gives id 0x01 and 2 bytes, so 8 header bytes + 2 + checksum =
    // 11 in all.
    for (const Step& step : {Step{253, 0x01, 2}, Step{254, 0x04, 4}, Step{0, 0x03, 11}, Step{29, 0x02, 7},
                             Step{30, 0x02, 7}, Step{5, 0x00, 4}}) {
        feed(s, displayFrame(0x11, 0x05, {step.item}));
        answer = sent(s);
        ASSERT_EQ(answer.size(), 9u + step.length) << int(step.item);
        EXPECT_EQ(answer[3], step.id) << int(step.item);
    }
    // Id 0x08 for channel 7 answers with a 17-byte payload whose first nine bytes are the
    // channel's name.
    feed(s, displayFrame(0x11, 0x08, {7}));
    answer = sent(s);
    ASSERT_EQ(answer.size(), 9u + 17);
    EXPECT_EQ(std::string(answer.begin() + 9, answer.begin() + 18), "CHANNEL 7");
    // Item 31 gets no answer.
    feed(s, displayFrame(0x11, 0x05, {31}));
    EXPECT_TRUE(sent(s).empty());
}

TEST(VPowerSim, DecodesAirDataAndLogsCommands)
{
    sim::VPowerSim s(nullptr);
    // Fields are big-endian signed 16-bit values in order: 00 78 is 120 airspeed, FC 18 is -1000
    // altitude, 09 C4 is 2500 rpm. The FF FF pair is not checked here, and the last byte is the
    // flags.
    feed(s, displayFrame(0x15, 0x00, {0x00, 0x78, 0x00, 0x6E, 0xFF, 0xFF, 0xFC, 0x18, 0xFF, 0xF6, 0x09, 0xC4, 0xE8}));
    // A class 0x13 frame is logged as a command, not as air data.
    feed(s, displayFrame(0x13, 0x00, {4, 1}));
    const auto air = s.airData().records();
    ASSERT_EQ(air.size(), 1u);
    EXPECT_EQ(air[0].airspeed, 120);
    EXPECT_EQ(air[0].groundSpeed, 110);
    EXPECT_EQ(air[0].altitude, -1000);
    EXPECT_EQ(air[0].fuelPressure, -10);
    EXPECT_EQ(air[0].rpm, 2500);
    EXPECT_EQ(air[0].flags, 0xE8);
    const auto commands = s.commands().records();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].cls, 0x13);
    EXPECT_EQ(commands[0].payload, (std::vector<std::uint8_t>{4, 1}));
}

TEST(VPowerSim, UploadsAreAcknowledgedAndKept)
{
    sim::VPowerSim s(nullptr);
    // An upload (class 0x11, id 0) for channel 12 with its three values is answered by an 11-byte
    // frame with id 0x06 and the payload channel, 0.
    feed(s, displayFrame(0x11, 0x00, {12, 9, 8, 7}));
    const std::vector<std::uint8_t> ack = sent(s);
    ASSERT_EQ(ack.size(), 11u);
    EXPECT_EQ(ack[3], 0x06);
    EXPECT_EQ(ack[8], 12);
    EXPECT_EQ(ack[9], 0);
    const auto config = s.unitConfiguration();
    EXPECT_EQ(config.channels[12], (std::array<std::uint8_t, 3>{9, 8, 7}));
    // With acknowledgements off an upload is still taken in but gets no reply.
    s.setUploadAcknowledgements(false);
    feed(s, displayFrame(0x11, 0x01, {1, 2}));
    EXPECT_TRUE(sent(s).empty());
}

TEST(VPowerSim, BootLoaderWantsTheKeyFirst)
{
    sim::VPowerSim s(nullptr);
    feed(s, displayFrame(0x10, 0x02, {}, 0));
    EXPECT_FALSE(s.inBootLoader());  // only from source 0xFE
    feed(s, displayFrame(0x10, 0x02, {}, 0xFE));
    EXPECT_TRUE(s.inBootLoader());
    // Boot loader commands start with 69 96. A 'Q' before the 0x21 key is answered with nothing,
    // though bootCommands still logs it.
    feed(s, {0x69, 0x96, 'Q', 0, 0});
    EXPECT_TRUE(sent(s).empty());
    feed(s, {0x69, 0x96, 0x21, 3, 0, 0xA5, 0x5A, 0x3C, 0xC3, 0xF0, 0x00});  // a wrong last word
    EXPECT_TRUE(sent(s).empty());
    // The right three key words are answered with three 0x21 bytes.
    feed(s, {0x69, 0x96, 0x21, 3, 0, 0xA5, 0x5A, 0x3C, 0xC3, 0xF0, 0x0F});
    EXPECT_EQ(sent(s), (std::vector<std::uint8_t>{0x21, 0x21, 0x21}));
    feed(s, {0x69, 0x96, 'Q', 0, 0});
    const auto id = sent(s);
    EXPECT_EQ(std::string(id.begin(), id.end()), "RI_ZUDEREV");
    // 'P' stores AB FF at 0x1000 and replies 'p'; the 'R' that follows reads the same two bytes
    // back.
    feed(s, {0x69, 0x96, 'P', 2, 0, 0x10, 0x00, 0xAB, 0xFF});
    EXPECT_EQ(sent(s), std::vector<std::uint8_t>{'p'});
    feed(s, {0x69, 0x96, 'R', 2, 0, 0x10, 0x00, 2, 0});
    EXPECT_EQ(sent(s), (std::vector<std::uint8_t>{0xAB, 0xFF}));
    // 'X' leaves the boot loader.
    feed(s, {0x69, 0x96, 'X', 0, 0});
    EXPECT_FALSE(s.inBootLoader());
    // The log keeps every boot command in order, including the unanswered 'Q' and the key with the
    // wrong last word.
    EXPECT_EQ(s.bootCommands(), (std::vector<std::uint8_t>{'Q', 0x21, 0x21, 'Q', 'P', 'R', 'X'}));
}

}  // namespace
