// The VP-X frames: the check byte, the assembler, every message at and below its minimum length,
// unity: alone (its helpers share names with other tests of the folder)
// numbers outside the unit's channel range, the configuration download on the manual clock, the
// switch request's hold-off and the air-data frame.
#include "io/vpower.h"

#include "base/frame_flags.h"
#include "engine/engine_page.h"
#include "sensors/engine_data.h"
#include "settings/engine_display_settings.h"

#include "host/time.h"

#include "support/recording_port.h"
#include "vpower_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// cls/id, and ":payload bytes" in decimal, of every frame written.
std::vector<std::string> decodeWrites(RecordingPort& port)
{
    std::vector<std::string> out;
    for (const std::string& w : port.take()) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(w.data());
        // A frame is taken as well formed only if it starts E7 7E and its size is the payload
        // length in byte 7 plus 9: eight header bytes and the check byte. A 1-byte payload thus
        // makes a 10-byte write. Anything else becomes "bad frame", so a list comparison fails
        // rather than reading past the write.
        if (w.size() < 9 || b[0] != 0xE7 || b[1] != 0x7E || b[7] + 9u != w.size()) {
            out.push_back("bad frame");
            continue;
        }
        char head[16];
        // Class and id as two hex pairs, such as "10/00", the same spelling that answersTo and
        // expectedRounds match against.
        std::snprintf(head, sizeof head, "%02X/%02X", b[2], b[3]);
        std::string s = head;
        // Payload bytes follow in decimal after a colon, separated by commas. A flag request for
        // channel 4 carrying 2 reads "11/09:4,2".
        for (std::size_t i = 0; i < b[7]; ++i) {
            s += i == 0 ? ':' : ',';
            s += std::to_string(b[8 + i]);
        }
        // The check byte is recomputed over every byte but the last. A mismatch is appended rather
        // than replacing the text, so the class, id and payload stay visible in a failing
        // comparison.
        if (vpxFrameCheck(b, w.size() - 1) != b[w.size() - 1]) s += " bad check";
        out.push_back(s);
    }
    return out;
}

// Trace of the expected frame: E7^7E = 99, then ^10 = 89, then ^01 = 88 and ^01 again = 89, with
// every zero byte changing nothing. NOT 89 gives 76. The XOR starts at 0, so the check of zero
// bytes is FF.
TEST(VpxFrame, CheckByteIsTheNotOfTheXorOfEveryByteBeforeIt)
{
    std::uint8_t frame[265];
    const std::uint8_t payload[1] = {0};
    ASSERT_EQ(buildVpxFrame(0x10, 0x00, 0, payload, 1, frame), 10u);
    const std::uint8_t expected[10] = {0xE7, 0x7E, 0x10, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x76};
    EXPECT_EQ(std::memcmp(frame, expected, 10), 0);
    EXPECT_EQ(vpxFrameCheck(expected, 9), 0x76);
    EXPECT_EQ(vpxFrameCheck(expected, 0), 0xFF);
}

TEST(VpxFrame, AssemblerTakesGoodFramesOnlyAndResynchronises)
{
    host::ManualClock clock;
    RecordingPort port;
    PortedVPower unit;
    unit.setPorts(&port, nullptr);
    // Cleared so the test can see that a frame with a bad check byte leaves the port's data tick
    // untouched.
    port.lastDataTick = 0;

    std::vector<std::uint8_t> bad = vpxFrame(0x10, 0x01, {1, 2, 3});
    // Flipping the lowest bit makes the check byte wrong. The whole frame must then be dropped: no
    // identity stamp and no data tick.
    bad.back() ^= 1;
    feedFrames(unit, bad);
    EXPECT_EQ(unit.answerStamp(VPower::kRequestIdentity), 0u);
    EXPECT_EQ(port.lastDataTick.load(), 0u);

    // Garbage, a doubled E7, then a frame fed a byte at a time.
    std::vector<std::uint8_t> stream = {0x00, 0x7E, 0xE7, 0x11, 0xE7};
    const std::vector<std::uint8_t> good = vpxFrame(0x10, 0x01, {4, 5, 6});
    stream.insert(stream.end(), good.begin() + 1, good.end());  // E7 E7 7E ...: the second E7 starts it
    // One byte per call proves that the assembler keeps a partly received frame between calls to
    // parseFrames. The E7 11 pair must also be abandoned when 11 is not 7E.
    for (std::uint8_t b : stream) unit.parseFrames(&b, 1);
    EXPECT_NE(unit.answerStamp(VPower::kRequestIdentity), 0u);
    // The third payload byte of the good frame is 6 (the dropped frame carried 3), so the stored
    // identity comes from the resynchronised frame.
    EXPECT_EQ(unit.unitConfiguration().identity[2], 6);
    EXPECT_EQ(port.lastDataTick.load(), clock.now());

    // Sources other than 1 and 255 are ignored; 255 is taken.
    feedFrames(unit, vpxFrame(0x10, 0x00, {1}, 0));
    feedFrames(unit, vpxFrame(0x10, 0x00, {1}, 2));
    EXPECT_EQ(unit.answerStamp(VPower::kRequestHello), 0u);
    feedFrames(unit, vpxFrame(0x10, 0x00, {1}, 255));
    EXPECT_NE(unit.answerStamp(VPower::kRequestHello), 0u);
}

// The stored predicate must be false after the one-byte-short frame and true after the full one.
// It therefore has to test something that a fresh PortedVPower does not already show.
struct MessageCase {
    const char* name;
    std::uint8_t cls, id;
    std::vector<std::uint8_t> payload;  // at its minimum length
    std::function<bool(const PortedVPower&)> stored;
};

// Gives n bytes of rest with the first byte replaced. For example, filled(17, 2) is channel 2
// followed by sixteen 0x41 bytes, which the ChannelName case expects back as "AAAAAAAAAAAAAAAA". n
// must be at least 1.
std::vector<std::uint8_t> filled(std::size_t n, std::uint8_t first, std::uint8_t rest = 0x41)
{
    std::vector<std::uint8_t> v(n, rest);
    v[0] = first;
    return v;
}

const std::vector<MessageCase>& messageCases()
{
    // Built once, on first use. In this table the trim item with first byte 0x80 is expected at
    // mask bit 29, the main item at bit 0, and a channel item at the bit of its channel number.
    static const std::vector<MessageCase> cases = {
        {"Hello", 0x10, 0x00, {1}, [](const PortedVPower& u) { return u.answerStamp(0) != 0; }},
        {"Identity", 0x10, 0x01, {1, 2, 3}, [](const PortedVPower& u) { return u.answerStamp(1) != 0; }},
        {"UploadGrant", 0x10, 0x03, {1}, [](const PortedVPower& u) { return u.uploadState() == 2; }},
        {"ChannelItem", 0x11, 0x00, {5, 1, 2, 3}, [](const PortedVPower& u) { return u.channelItemMask() == 1u << 5; }},
        {"GeneralItem", 0x11, 0x01, {1, 9}, [](const PortedVPower& u) { return u.answerStamp(2) != 0; }},
        {"TrimItem", 0x11, 0x02, filled(7, 0x80), [](const PortedVPower& u) { return u.channelItemMask() == 1u << 29; }},
        {"MainItem", 0x11, 0x03, filled(11, 0), [](const PortedVPower& u) { return u.channelItemMask() == 1u; }},
        {"ExtraItem", 0x11, 0x04, {0, 0, 3, 4}, [](const PortedVPower& u) { return u.answerStamp(7) != 0; }},
        {"Acknowledgement", 0x11, 0x06, {3, 0}, [](const PortedVPower&) { return gVpxConfiguration.channelAck[3] == 0; }},
        {"ChannelName", 0x11, 0x07, filled(17, 2),
         [](const PortedVPower& u) { return std::string(u.unitConfiguration().names[2]) == "AAAAAAAAAAAAAAAA"; }},
        {"ChannelFlag", 0x11, 0x09, {6, 1}, [](const PortedVPower& u) { return u.unitConfiguration().flagMask == 1u << 6; }},
        {"UnitStatus", 0x12, 0x00, filled(12, 1), [](const PortedVPower& u) { return u.unitStatus().receiveTick != 0; }},
        {"ChannelValues", 0x12, 0x01, filled(66, 1), [](const PortedVPower& u) { return u.channelValues().receiveTick != 0; }},
        {"Positions", 0x12, 0x02, filled(18, 0x80), [](const PortedVPower& u) { return u.positions().receiveTick != 0; }},
        {"ChannelStates", 0x12, 0x03, filled(35, 1), [](const PortedVPower& u) { return u.channelStates().receiveTick != 0; }},
    };
    return cases;
}

class VpxMessage : public ::testing::TestWithParam<MessageCase> {
protected:
    void SetUp() override
    {
        // Every channel acknowledgement starts at -1, so the Acknowledgement case can tell a
        // stored 0 from an untouched entry. requestUpload runs before every case, including
        // UploadGrant.
        for (auto& a : gVpxConfiguration.channelAck) a = -1;
        unit.requestUpload();
    }
    host::ManualClock clock;
    PortedVPower unit;
};

TEST_P(VpxMessage, StoredAtItsMinimumLengthAndIgnoredBelow)
{
    const MessageCase& c = GetParam();
    // Drops only the last byte. For the 1-byte Hello payload, the shorter frame has no payload at
    // all.
    std::vector<std::uint8_t> shorter(c.payload.begin(), c.payload.end() - 1);
    feedFrames(unit, vpxFrame(c.cls, c.id, shorter));
    EXPECT_FALSE(c.stored(unit)) << "one byte short";
    feedFrames(unit, vpxFrame(c.cls, c.id, c.payload));
    EXPECT_TRUE(c.stored(unit));
}

INSTANTIATE_TEST_SUITE_P(Table, VpxMessage, ::testing::ValuesIn(messageCases()),
                         [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST(VpxMessage, DecodesTheDataBlocks)
{
    host::ManualClock clock;
    PortedVPower unit;
    // Bytes 0-1 and 4-5 form words[0] and words[2] high byte first, while word7 takes byte 8 as
    // its high byte. Byte 9 is bytes[0], and byte 10 of 1 makes the unit data expire at now plus
    // 3500.
    std::vector<std::uint8_t> status = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 7, 0x08, 0x09, 0x40, 1, 12};
    feedFrames(unit, vpxFrame(0x12, 0x00, status));
    const VpxUnitStatus s = unit.unitStatus();
    EXPECT_EQ(s.words[0], 0x0102);
    EXPECT_EQ(s.words[2], 0x0506);
    EXPECT_EQ(s.byte6, 7);
    EXPECT_EQ(s.word7, 0x0908);
    EXPECT_EQ(s.bytes[0], 0x40);
    EXPECT_EQ(s.expiryTick, clock.now() + 3500);
    EXPECT_EQ(unit.unitDataExpiry(), clock.now() + 3500);  // byte 10 is non-zero

    std::vector<std::uint8_t> values(66, 0);
    values[0] = 0x01, values[3] = 0x80;  // mask 0x80000001
    values[4] = 0x12, values[5] = 0x34;  // channel 0
    values[64] = 0xAB, values[65] = 0xCD;  // channel 30
    feedFrames(unit, vpxFrame(0x12, 0x01, values));
    const VpxChannelValues v = unit.channelValues();
    // The mask is read low byte first: byte 0 = 01 gives bit 0 and byte 3 = 80 gives bit 31. Each
    // channel value is read high byte first at offset 4 + 2 × channel, so channel 30 sits at bytes
    // 64-65.
    EXPECT_EQ(v.mask, 0x80000001u);
    EXPECT_EQ(v.values[0], 0x1234);
    EXPECT_EQ(v.values[30], 0xABCD);

    // Byte 1 = 0x90 reports both trims, and 0x10 alone later leaves only the aileron. Bytes 2-4
    // (55, 66, 77) end the flap, elevator and aileron readings, after bytes 8-11, 12-14 and 15-17
    // in that order.
    std::vector<std::uint8_t> positions = {200, 0x90, 55, 66, 77, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    feedFrames(unit, vpxFrame(0x12, 0x02, positions));
    ASSERT_TRUE(unit.hasFlapPosition());
    ASSERT_TRUE(unit.hasElevatorTrim());
    ASSERT_TRUE(unit.hasAileronTrim());
    std::uint8_t flap[5], elevator[4], aileron[4];
    unit.getFlapPosition(flap);
    unit.getElevatorTrim(elevator);
    unit.getAileronTrim(aileron);
    EXPECT_EQ(std::vector<int>(flap, flap + 5), (std::vector<int>{1, 2, 3, 4, 55}));
    EXPECT_EQ(std::vector<int>(elevator, elevator + 4), (std::vector<int>{5, 6, 7, 66}));
    EXPECT_EQ(std::vector<int>(aileron, aileron + 4), (std::vector<int>{8, 9, 10, 77}));
    // Two seconds after the positions frame, the flap and elevator readings count as stale.
    clock.advance(2000);
    EXPECT_FALSE(unit.hasFlapPosition());
    EXPECT_FALSE(unit.hasElevatorTrim());

    positions[1] = 0x10;  // aileron trim only
    feedFrames(unit, vpxFrame(0x12, 0x02, positions));
    EXPECT_FALSE(unit.unitReportsElevatorTrim());
    EXPECT_TRUE(unit.unitReportsAileronTrim());

    // Channel states later than the status: their expiry wins while their mask is non-zero.
    clock.advance(1000);
    std::vector<std::uint8_t> states(35, 0);
    states[0] = 1;
    feedFrames(unit, vpxFrame(0x12, 0x03, states));
    // A non-zero mask in byte 0 lets the later channel-states frame push the expiry to its own
    // time plus 3500 ms.
    EXPECT_EQ(unit.unitDataExpiry(), clock.now() + 3500);
    states[0] = 0;
    feedFrames(unit, vpxFrame(0x12, 0x03, states));
    // With the mask back to zero, the expiry falls back to the one set by the status frame 1000 ms
    // earlier.
    EXPECT_EQ(unit.unitDataExpiry(), s.expiryTick);

    // Main item byte 5 of 0 becomes 7; extra item bytes 0 and 1 of 0 become 255.
    feedFrames(unit, vpxFrame(0x11, 0x03, {0x80, 1, 2, 3, 4, 0, 6, 0x01, 0x02, 0x03, 0x04}));
    feedFrames(unit, vpxFrame(0x11, 0x04, {0, 0, 5, 6}));
    feedFrames(unit, vpxFrame(0x11, 0x01, {0, 9}));
    const VpxUnitConfiguration config = unit.unitConfiguration();
    EXPECT_EQ(config.mainItem[5], 7);
    EXPECT_EQ(config.mainWords[0], 0x0102);
    EXPECT_EQ(config.mainWords[1], 0x0304);
    EXPECT_EQ(std::vector<int>(config.extra, config.extra + 4), (std::vector<int>{255, 255, 5, 6}));
    // A general item whose byte 0 is 0 is expected to give generalMode 16, with byte 1 kept as
    // generalByte. The main words are read high byte first from bytes 7-10.
    EXPECT_EQ(config.generalMode, 16);
    EXPECT_EQ(config.generalByte, 9);
}

// Numbers outside the unit's channels change nothing.
struct OutOfRange {
    const char* name;
    std::uint8_t cls, id;
    std::vector<std::uint8_t> payload;
};

class VpxOutOfRange : public ::testing::TestWithParam<OutOfRange> {};

TEST_P(VpxOutOfRange, IsIgnored)
{
    host::ManualClock clock;
    PortedVPower unit;
    // All acknowledgements start at -1, so any store by an out-of-range frame shows up in the
    // checks below.
    for (auto& a : gVpxConfiguration.channelAck) a = -1;
    gVpxConfiguration.generalAck = -1;
    gVpxConfiguration.extraAck = -1;
    const VpxUnitConfiguration before = unit.unitConfiguration();
    feedFrames(unit, vpxFrame(GetParam().cls, GetParam().id, GetParam().payload));
    const VpxUnitConfiguration after = unit.unitConfiguration();
    // The whole configuration is compared byte for byte, so a write to any member fails the case.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(unit.channelItemMask(), 0u);
    for (auto& a : gVpxConfiguration.channelAck) EXPECT_EQ(a.load(), -1);
    EXPECT_EQ(gVpxConfiguration.generalAck.load(), -1);
    EXPECT_EQ(gVpxConfiguration.extraAck.load(), -1);
    // Channel 31 would fall in the last item group, 24-30. That group must not count as answered
    // because of a channel outside it.
    unit.requestConfiguration();  // no group counts as answered by it
    EXPECT_EQ(unit.answerStamp(VPower::kRequestItemGroups + 3), 0u);
}

// Channels end at 30. For acknowledgements, 253 and 254 are taken for the general and extra items,
// as the edge test shows, while 31, 252 and 255 must be refused.
INSTANTIATE_TEST_SUITE_P(
    Table, VpxOutOfRange,
    ::testing::Values(OutOfRange{"ChannelItem200", 0x11, 0x00, {200, 1, 2, 3}},
                      OutOfRange{"ChannelItem31", 0x11, 0x00, {31, 1, 2, 3}},
                      OutOfRange{"ChannelName200", 0x11, 0x07, filled(17, 200)},
                      OutOfRange{"ChannelName31", 0x11, 0x07, filled(17, 31)},
                      OutOfRange{"ChannelFlag31", 0x11, 0x09, {31, 1}},
                      OutOfRange{"ChannelFlag255", 0x11, 0x09, {255, 1}},
                      OutOfRange{"Acknowledgement252", 0x11, 0x06, {252, 0}},
                      OutOfRange{"Acknowledgement31", 0x11, 0x06, {31, 0}},
                      OutOfRange{"Acknowledgement255", 0x11, 0x06, {255, 0}}),
    [](const ::testing::TestParamInfo<OutOfRange>& info) { return std::string(info.param.name); });

TEST(VpxOutOfRange, TheEdgesAreTaken)
{
    host::ManualClock clock;
    PortedVPower unit;
    gVpxConfiguration.generalAck = -1;
    gVpxConfiguration.extraAck = -1;
    gVpxConfiguration.channelAck[30] = -1;
    // Channel 30 and acknowledgements 253, 254 and 30 are the highest values taken, each landing
    // in its own store.
    feedFrames(unit, vpxFrame(0x11, 0x00, {30, 1, 2, 3}));
    feedFrames(unit, vpxFrame(0x11, 0x06, {253, 4}));
    feedFrames(unit, vpxFrame(0x11, 0x06, {254, 5}));
    feedFrames(unit, vpxFrame(0x11, 0x06, {30, 6}));
    EXPECT_EQ(unit.channelItemMask(), 1u << 30);
    EXPECT_EQ(gVpxConfiguration.generalAck.load(), 4);
    EXPECT_EQ(gVpxConfiguration.extraAck.load(), 5);
    EXPECT_EQ(gVpxConfiguration.channelAck[30].load(), 6);
}

// The unit's answers to the download's requests, as a unit that knows every item would give them.
std::vector<std::uint8_t> answersTo(const std::vector<std::string>& requests)
{
    std::vector<std::uint8_t> out;
    auto add = [&](std::uint8_t cls, std::uint8_t id, std::vector<std::uint8_t> p) {
        const auto f = vpxFrame(cls, id, p);
        out.insert(out.end(), f.begin(), f.end());
    };
    for (const std::string& r : requests) {
        // The number after the six-character "11/05:" prefix, or -1 for shorter requests such as
        // "10/01". stoi stops at a comma, so "11/09:4,2" gives 4.
        const int arg = r.size() > 6 ? std::stoi(r.substr(6)) : -1;
        if (r == "10/00:0") add(0x10, 0x00, {1});
        else if (r == "10/01") add(0x10, 0x01, {1, 2, 3});
        else if (r == "11/05:253") add(0x11, 0x01, {1, 7});
        else if (r == "11/05:254") add(0x11, 0x04, {1, 2, 3, 4});
        else if (r.rfind("11/05:", 0) == 0 && arg == 0) add(0x11, 0x03, filled(11, 0));
        else if (r.rfind("11/05:", 0) == 0 && arg >= 29) add(0x11, 0x02, filled(7, arg == 29 ? 0x80 : 0));
        else if (r.rfind("11/05:", 0) == 0) add(0x11, 0x00, {static_cast<std::uint8_t>(arg), 1, 2, 3});
        else if (r.rfind("11/09:", 0) == 0) add(0x11, 0x09, {static_cast<std::uint8_t>(arg), 1});
        else if (r.rfind("11/08:", 0) == 0) add(0x11, 0x07, filled(17, static_cast<std::uint8_t>(arg)));
    }
    return out;
}

// The download's requests in order, for a variant.
std::vector<std::vector<std::string>> expectedRounds(int variant)
{
    // Variant 3 leaves channels 4-10 and 17 out of the flag and name rounds.
    auto skipped = [&](int c) { return variant == 3 && ((c >= 4 && c <= 10) || c == 17); };
    std::vector<std::vector<std::string>> rounds = {{"10/00:0"}, {"10/01"}, {"11/05:253"}};
    for (int g = 0; g < 4; ++g) {
        std::vector<std::string> r;
        // Item requests go in groups of eight: 0-7, 8-15 and 16-23, then 24-30, a group of seven
        // because channel 31 is never asked.
        for (int c = 8 * g; c < 8 * g + 8 && c <= 30; ++c) r.push_back(std::string("11/05:").append(std::to_string(c)));
        rounds.push_back(r);
    }
    rounds.push_back({"11/05:254"});
    for (const char* kind : {"11/09", "11/08"}) {
        const bool flags = std::string(kind) == "11/09";
        for (int g = 0; g < 4; ++g) {
            std::vector<std::string> r;
            for (int c = 8 * g; c < 8 * g + 8; ++c) {
                // Flags run from channel 4 and names from channel 1, both up to 28. A flag request
                // carries ",2". For variant 3 the first flag group (4-7) is entirely skipped and
                // therefore dropped, while the second name group keeps only 11-15.
                if (c < (flags ? 4 : 1) || c > 28 || skipped(c)) continue;
                r.push_back(std::string(kind) + ":" + std::to_string(c) + (flags ? ",2" : ""));
            }
            if (!r.empty()) rounds.push_back(r);
        }
    }
    return rounds;
}

class VpxDownload : public ::testing::TestWithParam<int> {};

TEST_P(VpxDownload, HelloEvery2500MsToASilentUnitThenTheStepsInOrder)
{
    host::ManualClock clock;
    RecordingPort port;
    PortedVPower unit;
    unit.setVariant(GetParam());
    unit.setPorts(&port, &port);

    for (int i = 0; i < 4; ++i) {
        unit.requestConfiguration();
        EXPECT_EQ(decodeWrites(port), std::vector<std::string>{"10/00:0"}) << "turn " << i;
        for (int k = 0; k < 5; ++k) {
            // Four pauses of 600 and one of 99 make 2499 ms with nothing sent. The final +1
            // reaches 2500, so the next turn opens with a new hello.
            clock.advance(k < 4 ? 600 : 99);  // 2499 ms: nothing more
            unit.requestConfiguration();
            EXPECT_TRUE(decodeWrites(port).empty());
        }
        clock.advance(1);
    }

    // Each round must go out whole in one call, and the next round starts only after its answers
    // are fed.
    for (const std::vector<std::string>& round : expectedRounds(GetParam())) {
        unit.requestConfiguration();
        const std::vector<std::string> sent = decodeWrites(port);
        ASSERT_EQ(sent, round);
        feedFrames(unit, answersTo(sent));
    }
    unit.requestConfiguration();
    EXPECT_TRUE(decodeWrites(port).empty());
    // Every download step ends with a non-zero answer stamp.
    for (int r = 0; r < VPower::kRequestSteps; ++r) EXPECT_NE(unit.answerStamp(r), 0u) << r;

    // The identity is asked again once its stamp is cleared (after a firmware load).
    unit.clearIdentityAnswer();
    unit.requestConfiguration();
    EXPECT_EQ(decodeWrites(port), std::vector<std::string>{"10/01"});
}

INSTANTIATE_TEST_SUITE_P(Variants, VpxDownload, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "Variant" + std::to_string(info.param); });

TEST(VpxDownload, AGroupMissingAChannelIsAskedAgainAfter2500Ms)
{
    host::ManualClock clock;
    RecordingPort port;
    PortedVPower unit;
    unit.setVariant(1);
    unit.setPorts(&port, &port);
    // Hello, identity and the general item are answered, so the next call asks item group 0.
    for (int i = 0; i < 3; ++i) {
        unit.requestConfiguration();
        feedFrames(unit, answersTo(decodeWrites(port)));
    }
    unit.requestConfiguration();
    std::vector<std::string> group0 = decodeWrites(port);
    ASSERT_EQ(group0.size(), 8u);
    group0.pop_back();  // channel 7 does not come
    feedFrames(unit, answersTo(group0));
    // With channel 7 missing, the group is not repeated until 2500 ms have passed, and then all
    // eight are asked again.
    unit.requestConfiguration();
    EXPECT_TRUE(decodeWrites(port).empty());
    clock.advance(2500);
    unit.requestConfiguration();
    EXPECT_EQ(decodeWrites(port).size(), 8u);
    feedFrames(unit, answersTo({"11/05:7"}));
    // Answering channel 7 alone completes group 0, so the next call moves on to channel 8.
    unit.requestConfiguration();
    EXPECT_EQ(decodeWrites(port).front(), "11/05:8");
}

// A firmware load in the middle of the download: the request then pending is never answered by the
// restarted unit, and must not keep the identity from being asked again.
TEST(VpxDownload, IdentityIsAskedAgainWhileALaterRequestWasPending)
{
    host::ManualClock clock;
    RecordingPort port;
    PortedVPower unit;
    unit.setVariant(1);
    unit.setPorts(&port, &port);
    // Only hello and identity are answered. The general item asked next is left pending.
    for (int i = 0; i < 2; ++i) {
        unit.requestConfiguration();
        feedFrames(unit, answersTo(decodeWrites(port)));
    }
    unit.requestConfiguration();
    ASSERT_EQ(decodeWrites(port), std::vector<std::string>{"11/05:253"});  // left unanswered

    unit.clearIdentityAnswer();
    // Clearing the identity stamp must win over the pending general-item request.
    unit.requestConfiguration();
    EXPECT_EQ(decodeWrites(port), std::vector<std::string>{"10/01"});
    feedFrames(unit, answersTo({"10/01"}));
    unit.requestConfiguration();
    // Once the identity is answered again, the general item that was never answered is asked
    // again.
    EXPECT_EQ(decodeWrites(port), std::vector<std::string>{"11/05:253"});
}

TEST(VpxSwitch, RequestKeptWithin2500MsThenTheUnitsStateWins)
{
    host::ManualClock clock;
    RecordingPort port;
    PortedVPower unit;
    unit.setVariant(1);
    unit.setPorts(&port, &port);
    // The switch request is shared state, so it is zeroed here and again at the end for the tests
    // that follow.
    gVpxSwitchRequest = 0;

    unit.requestSwitchState(true);
    EXPECT_EQ(decodeWrites(port), std::vector<std::string>{"13/03:1"});
    EXPECT_EQ(unit.requestedSwitchState(), 1);
    // The request holds off the unit's reported state until 2500 ms from now.
    EXPECT_EQ(gVpxSwitchHoldOff.load(), clock.now() + 2500);

    std::vector<std::uint8_t> status(12, 0);  // bit 6 of byte 9 clear: the unit says off
    clock.advance(2499);
    feedFrames(unit, vpxFrame(0x12, 0x00, status));
    // At 2499 ms the unit's "off" is still overruled by the request. At exactly 2500 ms the unit's
    // state is taken.
    EXPECT_EQ(unit.requestedSwitchState(), 1);
    clock.advance(1);
    feedFrames(unit, vpxFrame(0x12, 0x00, status));
    EXPECT_EQ(unit.requestedSwitchState(), 0);
    // Bit 6 of byte 9 set means the unit reports the switch on, and now it sets the requested
    // state too.
    status[9] = 0x40;
    feedFrames(unit, vpxFrame(0x12, 0x00, status));
    EXPECT_EQ(unit.requestedSwitchState(), 1);
    EXPECT_EQ(getVpxSwitchChoice(0), 0);  // gVPower is not this unit

    // Without a writer port the request goes to the other displays: nothing on this line.
    unit.setPorts(&port, nullptr);
    unit.requestSwitchState(false);
    EXPECT_EQ(unit.requestedSwitchState(), 0);
    EXPECT_TRUE(decodeWrites(port).empty());
    gVpxSwitchRequest = 0;
}

TEST(VpxCommands, ChannelRequestAndCircuitSwitchFrames)
{
    host::ManualClock clock;
    RecordingPort port;
    PortedVPower unit;
    unit.setVariant(2);
    unit.setPorts(&port, &port);
    // The channel request becomes 14/00 with the channel number. Each circuit switch becomes 13/00
    // with channel and 1 or 0.
    unit.sendChannelRequest(12);
    unit.sendCircuitSwitch(5, true);
    unit.sendCircuitSwitch(6, false);
    // The bits window opens now and the pair window 500 ms later; both end 1000 ms from now.
    unit.setCommandBitsWindow(0b101, clock.now(), clock.now() + 1000);
    unit.setCommandPairWindow(0b10, clock.now() + 500, clock.now() + 1000);
    EXPECT_TRUE(unit.sendCommandBits());
    EXPECT_FALSE(unit.sendCommandPair());
    clock.advance(500);
    EXPECT_TRUE(unit.sendCommandPair());
    clock.advance(500);
    // At the window's end nothing is sent, so the end is exclusive and the start inclusive. Each
    // bit becomes one byte, lowest bit first, as 0b10 giving "0,1" shows.
    EXPECT_FALSE(unit.sendCommandBits());
    EXPECT_FALSE(unit.sendCommandPair());
    EXPECT_EQ(decodeWrites(port),
              (std::vector<std::string>{"14/00:12", "13/00:5,1", "13/00:6,0", "13/01:1,0,1", "13/02:0,1"}));
}

struct AirDataCase {
    const char* name;
    VpxAirDataInputs in;
    std::vector<int> bytes;
};

// Flag bits in order: 1 current AHRS, 2 airspeed, 4 altitude, 8 position, 16 fuel pressure from a
// channel, 32 engine data. The Typical case's 63 sets all six.
VpxAirDataInputs inputs(float ias, float gs, std::int32_t alt, float fuel, int units, int rpm, unsigned flags = 0)
{
    VpxAirDataInputs in;
    in.indicatedAirspeed = ias;
    in.groundSpeed = gs;
    in.baroAltitude = alt;
    in.fuelPressure = fuel;
    in.pressureUnits = units;
    in.rpm = rpm;
    in.ahrsCurrent = flags & 1;
    in.airspeedValid = flags & 2;
    in.altitudeValid = flags & 4;
    in.positionValid = flags & 8;
    in.fuelPressureFromChannel = flags & 16;
    in.engineDataValid = flags & 32;
    return in;
}

class VpxAirData : public ::testing::TestWithParam<AirDataCase> {};

TEST_P(VpxAirData, FieldsAndFlags)
{
    std::uint8_t out[kVpxAirDataLength];
    composeVpxAirData(GetParam().in, out);
    EXPECT_EQ(std::vector<int>(out, out + kVpxAirDataLength), GetParam().bytes);
}

// Typical trace: speeds are truncated to 16 bits high byte first (123, 140), and altitude is 32
// bits in bytes 4-7 (8500 = 00 00 21 34). Fuel pressure 30 sits in bytes 8-9, rpm 2450 = 09 92,
// and the flags byte is F8.
INSTANTIATE_TEST_SUITE_P(
    Table, VpxAirData,
    ::testing::Values(
        AirDataCase{"Zero", inputs(0, 0, 0, 0, 0, 0), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        AirDataCase{"Typical", inputs(123.9f, 140.2f, 8500, 30.7f, 0, 2450, 63),
                    {0, 123, 0, 140, 0, 0, 0x21, 0x34, 0, 30, 0x09, 0x92, 0xF8}},
        AirDataCase{"HeldHigh", inputs(612.0f, 501.0f, 60000, 250.0f, 0, 30000),
                    {0x01, 0xF4, 0x01, 0xF4, 0, 0, 0xC3, 0x50, 0, 100, 0x75, 0x30, 0}},
        AirDataCase{"HeldLow", inputs(-3.0f, -1.0f, -2000, -150.5f, 0, -5),
                    {0, 0, 0, 0, 0xFF, 0xFF, 0xFC, 0x18, 0xFF, 0x9C, 0, 0, 0}},
        AirDataCase{"AtmosphereTimes14225778", inputs(0, 0, 0, 5.9f, 1, 0), {0, 0, 0, 0, 0, 0, 0, 0, 0, 71, 0, 0, 0}},
        AirDataCase{"AtmosphereHeld", inputs(0, 0, 0, 8.0f, 1, 0), {0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0}},
        AirDataCase{"NegativeAtmosphere", inputs(0, 0, 0, -2.5f, 1, 0),
                    {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xE4, 0, 0, 0}},  // -2 x 14.22 = -28
        AirDataCase{"ValidityWithoutCurrentAhrs", inputs(0, 0, 0, 0, 0, 0, 2 | 4),
                    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        AirDataCase{"AirspeedOnly", inputs(0, 0, 0, 0, 0, 0, 1 | 2), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}},
        AirDataCase{"AltitudeOnly", inputs(0, 0, 0, 0, 0, 0, 1 | 4), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20}},
        AirDataCase{"Position", inputs(0, 0, 0, 0, 0, 0, 8), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40}},
        AirDataCase{"FuelPressureChannel", inputs(0, 0, 0, 0, 0, 0, 16), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}},
        AirDataCase{"EngineData", inputs(0, 0, 0, 0, 0, 0, 32), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08}},
        AirDataCase{"NotFinite", inputs(NAN, INFINITY, 0, NAN, 1, 0), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<AirDataCase>& info) { return std::string(info.param.name); });

// The fuel pressure counts as coming from a channel only while the engine page binds an input
// channel to it and that channel's data are current.
TEST(VpxAirData, TheEnginePagesFuelPressureFromAnInputChannel)
{
    // No engine page exists yet, so nothing can bind the channel.
    EXPECT_EQ(VpxAirDataInputs::read().fuelPressureFromChannel, false);  // no page
    // Both globals are saved here and restored at the end, as other tests read them.
    const int before[2] = {gAuxFunction[1].load(), gEngineDataValid.load()};
    gAuxFunction[1].store(2);
    gEngineDataValid.store(1);
    EngineData d;
    d.aux[1] = 7;
    d.receiveTick = host::tick();
    gEngineData.publish(d);
    createEnginePage();
    updateEnginePage();
    const VpxAirDataInputs in = VpxAirDataInputs::read();
    EXPECT_TRUE(in.fuelPressureFromChannel);
    // With aux input 1 bound and its data current, the reading of 7 becomes the fuel pressure.
    EXPECT_FLOAT_EQ(in.fuelPressure, 7.0f);
    gEngineDataValid.store(0);
    EXPECT_FALSE(VpxAirDataInputs::read().fuelPressureFromChannel);
    gAuxFunction[1].store(0);
    // After the binding is changed, bindInputChannels is called again before the page sees the
    // change.
    gEnginePage->bindInputChannels();
    EXPECT_FALSE(VpxAirDataInputs::read().fuelPressureFromChannel);
    // The page is destroyed and empty engine data published, so later tests start without a page
    // or stale data.
    destroyEnginePage();
    gEngineData.publish(EngineData{});
    gAuxFunction[1].store(before[0]);
    gEngineDataValid.store(before[1]);
}

}  // namespace
