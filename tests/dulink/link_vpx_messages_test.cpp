// The power unit's exchange over the display link (type 0x17): the driving display's groups,
// configuration items, names and text record go from its writer to another display's VPower,
// switch commands come back only to a display that drives the unit, and cut or garbled messages
// never read past their end.
#include "dulink/du_link.h"
#include "dulink/link_vpx_messages.h"
#include "io/vpower.h"
#include "settings/port_settings.h"

#include "link_test_ring.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace linktest;

// A VPower whose ports a test sets without threads.
class LinkVpxUnit : public VPower {
public:
    // Stores straight into the base's two port fields, so a test can give a display a unit of its
    // own (reader bound) or the unit's output (writer bound) without starting any port thread.
    void setPorts(SerialPort* reader, SerialPort* writer)
    {
        readerPort_.store(reader);
        writerPort_.store(writer);
    }
    // Clears both ports before the VPower base part is destroyed. In these tests the RecordingPort
    // is declared after the unit, so it is already gone by then, and the base never finds its
    // address.
    ~LinkVpxUnit() override { setPorts(nullptr, nullptr); }
};

// Feeds one unit frame's payload as the unit (source 1) sends it.
void vpxUnitSays(VPower& unit, std::uint8_t cls, std::uint8_t id, const Bytes& payload)
{
    // The third argument is the source, fixed at 1 so that the frame counts as the unit's own.
    unit.handleFrame(cls, id, 1, payload.data(), payload.size());
}

// A text unit's status block: STX, the lines, "CS" with the NOT of the byte sum, ETX.
void vpxUnitSaysText(VPower& unit, const std::string& lines)
{
    // The checksum covers only the lines, not STX. For a byte sum of 499 (0x1F3), the low byte
    // 0xF3 is inverted to 0x0C, and the block carries "CS12", written in decimal.
    unsigned sum = 0;
    for (unsigned char ch : lines) sum += ch;
    const std::string block = "\x02" + lines + "CS" + std::to_string(~sum & 0xFFu) + "\r\n\x03";
    unit.parseStatusText(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
}

// Returns n bytes counting up from `first`, wrapping past 255. vpxCounting(12, 1) gives 1..12, so
// the first little-endian word reads 0x0201.
Bytes vpxCounting(std::size_t n, std::uint8_t first)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
    return b;
}

class LinkVpxTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    // gVPower may still point at a unit local to the finished test body, so it is cleared before
    // the shared atomics are reset again.
    void TearDown() override
    {
        gVPower = nullptr;
        reset();
    }
    // These atomics are shared by every test, so each starts and ends from zero.
    static void reset()
    {
        gLinkVpxFlag.store(0);
        for (auto& w : gLinkVpxTable) w.store(0);
        gLinkVpxChannelsSent.store(0);
        gLinkVpxRemoteDeadline.store(0);
        gVpxSwitchRequest.store(0);
        gVpxSwitchHoldOff.store(0);
    }
    // The messages one writer turn of a display driving `unit` sends with the power bit marked.
    std::vector<Bytes> sendersTurn(VPower& unit)
    {
        gVPower = &unit;
        auto link = makeLink(1);
        RecordingPort port;
        link->bindWritePort(&port);
        // The start's own output is taken and dropped on the next line, so only what this marked
        // turn sends is counted.
        link->writerStart();
        (void)port.take();
        link->markDirty(kLinkDirtyVpx);
        link->writerTurn();
        std::vector<Bytes> out = ofType(decode(port.take()), kLinkVpx);
        // The link is destroyed while gVPower still points at the unit; only then is the pointer
        // cleared, as receive() also does.
        link.reset();
        gVPower = nullptr;
        return out;
    }
    // Hands messages to a display whose gVPower is `unit`.
    void receive(VPower& unit, const std::vector<Bytes>& messages)
    {
        gVPower = &unit;
        // Display 2 is the receiving one, distinct from the sending display 1.
        auto link = makeLink(2);
        for (Bytes m : messages) link->handleMessage(m.data(), m.size());
        gVPower = nullptr;
    }
    // All expiry checks are computed from this clock's now() plus a fixed span, so the start value
    // itself does not matter.
    host::ManualClock clock{700000};
};

TEST_F(LinkVpxTest, BinaryUnitMirrorsGroupsConfigurationAndNames)
{
    LinkVpxUnit sender;
    RecordingPort senderPort;
    sender.setVariant(2);
    // With both ports bound, this display counts as driving the unit, so its writer sends the
    // unit's data.
    sender.setPorts(&senderPort, &senderPort);
    Bytes status = vpxCounting(12, 1);
    status[10] = 0;  // switch-state byte
    status[9] = 0x40;
    // Four group frames of 12, 66, 35 and 18 bytes, the sizes that add up in the first message
    // below.
    vpxUnitSays(sender, 0x12, 0x00, status);
    vpxUnitSays(sender, 0x12, 0x01, vpxCounting(66, 20));
    Bytes states = vpxCounting(35, 100);
    vpxUnitSays(sender, 0x12, 0x03, states);
    Bytes positions(18, 0);
    positions[0] = 0x80;
    positions[1] = 0x90;
    positions[2] = 55;
    for (int i = 8; i < 18; ++i) positions[i] = static_cast<std::uint8_t>(i * 3);
    vpxUnitSays(sender, 0x12, 0x02, positions);
    vpxUnitSays(sender, 0x11, 0x01, {1, 0x5A});  // mode 32, status byte
    vpxUnitSays(sender, 0x11, 0x00, {3, 7, 8, 9});
    vpxUnitSays(sender, 0x11, 0x00, {30, 1, 2, 3});
    // Channel 4 with 1: the receiver's flagMask ends up with bit 4 set.
    vpxUnitSays(sender, 0x11, 0x09, {4, 1});
    Bytes name = {5};
    for (char c : std::string("LANDING LIGHTS 1")) name.push_back(static_cast<std::uint8_t>(c));
    name.push_back(0);
    // Channel 5's name, zero-terminated.
    vpxUnitSays(sender, 0x11, 0x07, name);
    gLinkVpxFlag.store(1);

    const std::vector<Bytes> sent = sendersTurn(sender);
    // Groups, the channel items, then (variants 2 and 3) the state mask and the names.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0][4], 0);
    // Bits 0 to 3 are set for the four groups given above.
    EXPECT_EQ(sent[0][5], 0x0F | 0x10 | 0x20);
    // 137 bytes: the 4-byte header, the sub-type and flag bytes, then the four groups back to
    // back.
    EXPECT_EQ(sent[0].size(), 4u + 2 + 12 + 66 + 35 + 18);
    EXPECT_EQ(sent[1][4], 6);
    // 15 bytes: the 4-byte header plus 3 more, then two 4-byte items for channels 3 and 30.
    EXPECT_EQ(sent[1].size(), 4u + 3 + 4 * 2);
    EXPECT_EQ(sent[2][4], 5);
    EXPECT_EQ(sent[3][4], 4);
    // Within 10000 ms only the groups go again.
    clock.advance(9000);
    EXPECT_EQ(sendersTurn(sender).size(), 1u);

    // Cleared so that the check below shows it is the received groups that set it to 1 again.
    gLinkVpxFlag.store(0);
    // Without ports this display drives no unit, so it stores what the link brings.
    LinkVpxUnit receiver;  // no port bound
    receive(receiver, sent);
    EXPECT_EQ(receiver.variant(), 2);
    EXPECT_EQ(gLinkVpxFlag.load(), 1u);
    // Now is 709000 after the advance, so the deadline is 712500.
    EXPECT_EQ(gLinkVpxRemoteDeadline.load(), clock.now() + 3500);
    const VpxUnitStatus a = sender.unitStatus(), ra = receiver.unitStatus();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(ra.words[k], a.words[k]);
    EXPECT_EQ(ra.byte6, a.byte6);
    EXPECT_EQ(ra.word7, a.word7);
    EXPECT_EQ(0, std::memcmp(ra.bytes, a.bytes, 3));
    EXPECT_EQ(ra.expiryTick, clock.now() + 3500);
    EXPECT_EQ(receiver.requestedSwitchState(), 1);  // the unit's switch state, no hold-off
    const VpxChannelValues b = sender.channelValues(), rb = receiver.channelValues();
    EXPECT_EQ(rb.mask, b.mask);
    for (int k = 0; k < 31; ++k) EXPECT_EQ(rb.values[k], b.values[k]);
    const VpxChannelStates c = sender.channelStates(), rc = receiver.channelStates();
    EXPECT_EQ(rc.mask, c.mask);
    EXPECT_EQ(0, std::memcmp(rc.states, c.states, 31));
    EXPECT_EQ(receiver.unitDataExpiry(), clock.now() + 3500);
    const VpxPositions d = sender.positions(), rd = receiver.positions();
    EXPECT_TRUE(rd.flapPresent && rd.elevatorPresent && rd.aileronPresent);
    EXPECT_EQ(0, std::memcmp(rd.flap, d.flap, 5));
    EXPECT_EQ(0, std::memcmp(rd.elevator, d.elevator, 4));
    EXPECT_EQ(0, std::memcmp(rd.aileron, d.aileron, 4));
    // Positions get a shorter span (2000 ms) than the groups' 3500 ms.
    EXPECT_EQ(rd.expiryTick, clock.now() + 2000);
    const VpxUnitConfiguration rcfg = receiver.unitConfiguration();
    EXPECT_EQ(rcfg.generalMode, 0x20);
    EXPECT_EQ(rcfg.generalByte, 0x5A);
    // Only channels 3 and 30 were given items, which is 0x40000008.
    EXPECT_EQ(receiver.channelItemMask(), (1u << 3) | (1u << 30));
    EXPECT_EQ(rcfg.channels[3][2], 9);
    EXPECT_EQ(rcfg.flagMask, 1u << 4);
    EXPECT_STREQ(rcfg.names[5], "LANDING LIGHTS 1");
    // Only channel 5 was named; every other name stays empty.
    EXPECT_STREQ(rcfg.names[6], "");
}

TEST_F(LinkVpxTest, VariantOneSendsTheLinkTableAndADisplayWithItsOwnUnitKeepsItsData)
{
    LinkVpxUnit sender;
    sender.setVariant(1);
    vpxUnitSays(sender, 0x12, 0x00, vpxCounting(12, 1));
    for (int i = 0; i < kLinkVpxTableSize; ++i) gLinkVpxTable[i].store(static_cast<std::uint16_t>(1000 + i));
    const std::vector<Bytes> sent = sendersTurn(sender);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0][5], 0x01);  // group A only, variant 1
    EXPECT_EQ(sent[2][4], 2);
    // 61 bytes fit the 4-byte header, the sub-type byte and 28 two-byte words, low byte first.
    EXPECT_EQ(sent[2].size(), 61u);
    EXPECT_EQ(sent[2][5], 1000 & 0xFF);
    EXPECT_EQ(sent[2][6], 1000 >> 8);

    // Cleared so that each receive below shows whether it wrote the table.
    for (auto& w : gLinkVpxTable) w.store(0);
    LinkVpxUnit own;  // a binary unit of its own on this display
    RecordingPort port;
    own.setVariant(3);
    // Bound ports make this display the driver of its own unit: it keeps its variant and takes
    // neither the groups, the table nor a remote deadline.
    own.setPorts(&port, &port);
    receive(own, sent);
    EXPECT_EQ(own.variant(), 3);
    EXPECT_EQ(own.unitStatus().receiveTick, 0u);
    EXPECT_EQ(gLinkVpxTable[0].load(), 0);
    EXPECT_EQ(gLinkVpxRemoteDeadline.load(), 0u);

    LinkVpxUnit mirror;
    // An unbound display takes the variant and the table: word 27 reads 1000 + 27.
    receive(mirror, sent);
    EXPECT_EQ(mirror.variant(), 1);
    EXPECT_EQ(gLinkVpxTable[27].load(), 1027);
}

TEST_F(LinkVpxTest, GroupsThatEndOutsideTheMessageAreNotStored)
{
    // Flags 0x03 with the message ending inside group B: group A only.
    Bytes m = header(1, kLinkVpx);
    m.push_back(0);
    // Flags 0x03 ask for groups A and B, but the 40 bytes added below fall short of group B's 66.
    m.push_back(0x03);
    Bytes a = vpxCounting(12, 1);
    m.insert(m.end(), a.begin(), a.end());
    m.resize(m.size() + 40, 0x77);
    LinkVpxUnit receiver;
    receive(receiver, {m});
    EXPECT_NE(receiver.unitStatus().receiveTick, 0u);
    // Group A's first two bytes, 1 and 2, read little-endian.
    EXPECT_EQ(receiver.unitStatus().words[0], 0x0201);
    EXPECT_EQ(receiver.channelValues().receiveTick, 0u);
    EXPECT_EQ(receiver.variant(), 1);
}

TEST_F(LinkVpxTest, TextRecordWithOnlyTheElevatorTrimAtTheEnd)
{
    Bytes m = header(1, kLinkVpx);
    // Sub-type 3. The two bytes 0x34, 0x12 become the flags 0x1234, followed by the
    // zero-terminated message and four trim bytes.
    for (std::uint8_t b : {3, 0x10, 0, 0x34, 0x12}) m.push_back(b);
    for (char c : std::string("BUS OK")) m.push_back(static_cast<std::uint8_t>(c));
    m.push_back(0);
    for (std::uint8_t b : {11, 22, 33, 44}) m.push_back(b);
    LinkVpxUnit receiver;
    receive(receiver, {m});
    EXPECT_TRUE(receiver.hasStatus());
    EXPECT_TRUE(receiver.hasElevatorTrim());
    EXPECT_FALSE(receiver.hasVoltAmpA());
    std::uint8_t trim[4];
    receiver.getElevatorTrim(trim);
    EXPECT_EQ(trim[0], 11);
    EXPECT_EQ(trim[3], 44);
    VPowerStatusRecord r{};
    receiver.copyStatusRecord(r);
    EXPECT_STREQ(r.message, "BUS OK");
    EXPECT_EQ(r.flags, 0x1234u);
    EXPECT_EQ(receiver.remoteRecordExpiry(), clock.now() + 5000);

    // The same message one byte short: the trim block does not fit.
    LinkVpxUnit shorter;
    // Three trim bytes remain, one short of the block, so the record's text is stored but the trim
    // is not.
    m.pop_back();
    receive(shorter, {m});
    EXPECT_TRUE(shorter.hasStatus());
    EXPECT_FALSE(shorter.hasElevatorTrim());
}

TEST_F(LinkVpxTest, TextUnitRecordRoundTrip)
{
    LinkVpxUnit sender;
    sender.setVariant(0);
    // The values are in tenths: "VA14.2" reads as 142 and "AA3.5" as 35. The leading "MD" is not
    // part of the message.
    vpxUnitSaysText(sender, "MDMAIN BUS\r\nVA14.2\r\nAA3.5\r\nVX12.1\r\nFP40\r\n");
    ASSERT_TRUE(sender.hasVoltAmpA());
    const std::vector<Bytes> sent = sendersTurn(sender);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][4], 3);

    LinkVpxUnit receiver;
    receive(receiver, sent);
    std::int32_t volts = 0, amps = 0;
    ASSERT_TRUE(receiver.hasVoltAmpA());
    receiver.getVoltAmpA(volts, amps);
    EXPECT_EQ(volts, 142);
    EXPECT_EQ(amps, 35);
    EXPECT_TRUE(receiver.hasFlapPosition());
    EXPECT_TRUE(receiver.hasVoltAux());
    EXPECT_EQ(receiver.getVoltAux(), 121);
    VPowerStatusRecord r{};
    receiver.copyStatusRecord(r);
    EXPECT_STREQ(r.message, "MAIN BUS");

    // A display with its own text unit keeps its own record.
    LinkVpxUnit own;
    RecordingPort port;
    own.setVariant(0);
    // A bound reader marks a text unit of its own, so the mirrored record is not taken.
    own.setPorts(&port, nullptr);
    receive(own, sent);
    EXPECT_FALSE(own.hasStatus());
}

TEST_F(LinkVpxTest, CommandsRunOnlyWhereTheUnitsOutputIsBound)
{
    Bytes on = header(1, kLinkVpx);
    // Sub-type 1. The receiver's own unit state must lead to a written frame, as the driver case
    // below shows.
    for (std::uint8_t b : {1, 2, 254, 1}) on.push_back(b);
    Bytes circuit = header(1, kLinkVpx);
    for (std::uint8_t b : {1, 1, 7, 1}) circuit.push_back(b);

    LinkVpxUnit without;  // no output bound
    without.setVariant(1);
    receive(without, {on, circuit});
    EXPECT_EQ(without.requestedSwitchState(), 0);

    LinkVpxUnit textUnit;  // output bound, but the text unit takes no commands
    RecordingPort textPort;
    textUnit.setVariant(0);
    textUnit.setPorts(nullptr, &textPort);
    receive(textUnit, {on});
    EXPECT_EQ(textUnit.requestedSwitchState(), 0);

    LinkVpxUnit driver;
    RecordingPort port;
    driver.setVariant(1);
    // Only the writer is bound: this display drives the unit's output, so both commands are
    // written to it.
    driver.setPorts(nullptr, &port);
    receive(driver, {on, circuit});
    EXPECT_EQ(driver.requestedSwitchState(), 1);
    const std::vector<std::string> frames = port.writeTexts();
    ASSERT_EQ(frames.size(), 2u);
    // The second written frame is the circuit command, carrying channel 7 and state 1.
    EXPECT_EQ(static_cast<std::uint8_t>(frames[1][2]), 0x13);  // circuit switch, channel 7 on
    EXPECT_EQ(static_cast<std::uint8_t>(frames[1][8]), 7);
    EXPECT_EQ(static_cast<std::uint8_t>(frames[1][9]), 1);

    // A cut command (7 bytes) changes nothing.
    gVpxSwitchRequest.store(0);
    LinkVpxUnit again;
    RecordingPort againPort;
    again.setVariant(1);
    again.setPorts(nullptr, &againPort);
    // Seven bytes: the header and only three of the command's four bytes.
    on.pop_back();
    receive(again, {on});
    EXPECT_EQ(again.requestedSwitchState(), 0);
    EXPECT_TRUE(againPort.writeTexts().empty());
}

TEST_F(LinkVpxTest, NameWalkStopsAtTheEndAndAtLargeChannelNumbers)
{
    Bytes m = header(1, kLinkVpx);
    m.push_back(4);
    // Each name is channel, length, bytes. A length of 20 keeps only the first 16 characters.
    m.push_back(2);  // channel 2, 20 bytes: 16 kept
    m.push_back(20);
    for (char c : std::string("ABCDEFGHIJKLMNOPQRST")) m.push_back(static_cast<std::uint8_t>(c));
    m.push_back(3);
    m.push_back(3);
    for (char c : std::string("FAN")) m.push_back(static_cast<std::uint8_t>(c));
    // Channel 31 stops the walk, so the names for channels 4 and 9 after it are never stored.
    m.push_back(31);  // ends the walk
    m.push_back(1);
    m.push_back('X');
    m.push_back(4);
    m.push_back(1);
    m.push_back('Y');
    m.push_back(9);
    m.push_back(30);  // runs past the end
    m.push_back('Z');
    LinkVpxUnit receiver;
    receive(receiver, {m});
    const VpxUnitConfiguration c = receiver.unitConfiguration();
    EXPECT_STREQ(c.names[2], "ABCDEFGHIJKLMNOP");
    EXPECT_STREQ(c.names[3], "FAN");
    EXPECT_STREQ(c.names[4], "");
    EXPECT_STREQ(c.names[9], "");

    // A shorter name replaces a longer one whole.
    Bytes shorter = header(1, kLinkVpx);
    // A three-letter name for channel 2 leaves no trace of the earlier 16 characters.
    for (std::uint8_t b : {4, 2, 3, 0x41, 0x42, 0x43}) shorter.push_back(b);
    gVPower = &receiver;
    auto link = makeLink(2);
    link->handleMessage(shorter.data(), shorter.size());
    gVPower = nullptr;
    EXPECT_STREQ(receiver.unitConfiguration().names[2], "ABC");
}

TEST_F(LinkVpxTest, EverySubTypeCutAtEveryLengthStaysInsideTheMessage)
{
    LinkVpxUnit sender;
    sender.setVariant(3);
    vpxUnitSays(sender, 0x12, 0x00, vpxCounting(12, 1));
    vpxUnitSays(sender, 0x12, 0x01, vpxCounting(66, 2));
    vpxUnitSays(sender, 0x12, 0x03, vpxCounting(35, 3));
    vpxUnitSays(sender, 0x12, 0x02, vpxCounting(18, 4));
    for (std::uint8_t ch = 0; ch <= 30; ++ch) vpxUnitSays(sender, 0x11, 0x00, {ch, 1, 2, 3});
    std::vector<Bytes> all = sendersTurn(sender);
    LinkVpxUnit textSender;
    textSender.setVariant(0);
    vpxUnitSaysText(textSender, "MDX\r\nVA1.0\r\nAA1.0\r\nFP10\r\nPU3\r\n");
    const std::vector<Bytes> text = sendersTurn(textSender);
    all.insert(all.end(), text.begin(), text.end());
    // Four messages from the variant 3 sender plus one text record.
    ASSERT_EQ(all.size(), 5u);
    for (const Bytes& whole : all) {
        // Every cut keeps at least the header and drops at least one byte. There are no
        // expectations: each handleMessage only has to return.
        for (std::size_t n = kLinkHeaderSize; n < whole.size(); ++n) {
            LinkVpxUnit receiver;
            gVPower = &receiver;
            auto link = makeLink(2);
            std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            link->handleMessage(cut.data(), cut.size());
            gVPower = nullptr;
        }
    }
    // Garbage after every sub-type byte.
    for (std::uint8_t sub = 0; sub < 9; ++sub) {
        Bytes m = header(1, kLinkVpx);
        m.push_back(sub);
        for (int i = 0; i < 40; ++i) m.push_back(static_cast<std::uint8_t>(0xFF - 7 * i));
        LinkVpxUnit receiver;
        receive(receiver, {m});
    }
}

}  // namespace
