// The UBX recogniser against a recording receiver: frames built from the published layout,
// checksum and length errors, frames across blocks, resynchronisation, refused input and the
// record layout handed to the handlers.

#include "tests/sensors/ubx_test_support.h"

#include "sensors/gps_receivers.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace ubxtest;

// Each test gets a fresh receiver and a parser bound to it. Members are built in declaration
// order, so receiver must stay above parser for the parser to bind to an already built object.
class UbxRecogniser : public ::testing::Test {
protected:
    // Hands the whole vector over as one block; the tests that split input call parse directly.
    void feed(const Bytes& b) { parser.parse(b.data(), b.size()); }
    RecordingReceiver receiver;
    UbxParser parser{receiver};
};

// The known good frame: a 28-byte NAV-POSLLH payload with two 32-bit fields set, so 6 header
// bytes, 28 payload and 2 check bytes make 36 bytes in all.
Bytes posllh() { return frame(0x01, 0x02, Payload(28).i32(4, 115166670).i32(8, 481173000).bytes); }

TEST_F(UbxRecogniser, AckFrameOfTheProtocolDescription)
{
    // The length field is 2, so the payload is 0x06 0x08 and the last two bytes are the check.
    feed({0xB5, 0x62, 0x05, 0x01, 0x02, 0x00, 0x06, 0x08, 0x16, 0x3F});
    // Each accepted frame produces two calls: first the frame result, then the handler.
    ASSERT_EQ(receiver.calls.size(), 2u);
    EXPECT_EQ(receiver.calls[0].name, "result");
    EXPECT_EQ(receiver.calls[0].errors, 0u);
    EXPECT_EQ(receiver.calls[0].declared, 2u);
    EXPECT_EQ(receiver.calls[1].name, "ACK");
    // The ACK record is widened to 6 bytes: flag 1 at byte 0, three zero bytes, then the
    // acknowledged class and id at bytes 4 and 5.
    EXPECT_EQ(receiver.calls[1].record, (Bytes{1, 0, 0, 0, 0x06, 0x08}));
    EXPECT_EQ(parser.goodFrames(), 1u);
    // And a NAK: flag 0.
    receiver.calls.clear();
    // Class 0x05 id 0x00 is the NAK, handed over in the same layout with flag 0.
    feed(frame(0x05, 0x00, {0x06, 0x1A}));
    ASSERT_EQ(receiver.handled().size(), 1u);
    EXPECT_EQ(receiver.handled()[0].record, (Bytes{0, 0, 0, 0, 0x06, 0x1A}));
}

TEST_F(UbxRecogniser, WrongChecksumIsReportedAndNotHandled)
{
    Bytes f = posllh();
    f.back() ^= 0x01;  // CK_B
    // A bad check byte gives only the result call with kChecksumError and no handler call.
    feed(f);
    ASSERT_EQ(receiver.calls.size(), 1u);
    EXPECT_EQ(receiver.calls[0].errors, ubx::kChecksumError);
    Bytes g = posllh();
    // Flipping CK_A as well shows that both check bytes are compared.
    g[g.size() - 2] ^= 0x80;  // CK_A
    feed(g);
    ASSERT_EQ(receiver.calls.size(), 2u);
    EXPECT_EQ(receiver.calls[1].errors, ubx::kChecksumError);
    // goodFrames counts only frames that were handed over, so neither bad frame counts.
    EXPECT_EQ(parser.goodFrames(), 0u);
}

TEST_F(UbxRecogniser, LongerLengthFieldIsConsumedToItsEndAndReported)
{
    Payload p(60);
    p.u8(47, 9);
    // The overlong frame yields just one result call carrying kLengthError and the declared 60.
    // All 60 bytes and the check are skipped, so the POSLLH that follows gives calls 1 and 2.
    feed(frame(0x01, 0x06, p.bytes));  // NAV-SOL says 60, its fields are 52
    feed(posllh());                    // the next frame is recognised
    ASSERT_EQ(receiver.calls.size(), 3u);
    EXPECT_EQ(receiver.calls[0].errors, ubx::kLengthError);
    EXPECT_EQ(receiver.calls[0].declared, 60u);
    EXPECT_EQ(receiver.calls[1].errors, 0u);
    EXPECT_EQ(receiver.calls[2].name, "NAV-POSLLH");
}

TEST_F(UbxRecogniser, FrameSplitAtEveryPositionAcrossTwoBlocks)
{
    const Bytes f = posllh();
    // Running split from 0 to size inclusive covers an empty first block and an empty second
    // block. The parser is not reset between rounds, so each round must leave it waiting again.
    for (std::size_t split = 0; split <= f.size(); ++split) {
        receiver.calls.clear();
        parser.parse(f.data(), split);
        parser.parse(f.data() + split, f.size() - split);
        ASSERT_EQ(receiver.handled().size(), 1u) << "split at " << split;
        EXPECT_EQ(receiver.handled()[0].name, "NAV-POSLLH");
        // Skipping the 6 header bytes and the 2 check bytes leaves the payload, which POSLLH hands
        // over unchanged.
        EXPECT_EQ(receiver.handled()[0].record, Bytes(f.begin() + 6, f.end() - 2));
    }
}

TEST_F(UbxRecogniser, RepeatedFirstSyncByteResynchronises)
{
    Bytes f = posllh();
    f.insert(f.begin(), 0xB5);
    // The stream becomes '$' 'G' 0x62 0x01 0xB5 0xB5 0x62 ..., so a stray 0x62 comes with no 0xB5
    // before it, and the first 0xB5 is followed by another 0xB5. That second 0xB5 must start the
    // frame.
    f.insert(f.begin(), {'$', 'G', 0x62, 0x01});
    feed(f);
    ASSERT_EQ(receiver.handled().size(), 1u);
    EXPECT_EQ(receiver.handled()[0].name, "NAV-POSLLH");
}

struct Refused {
    const char* name;
    Bytes bytes;
};

class UbxRefused : public UbxRecogniser, public ::testing::WithParamInterface<Refused> {};

// Refused input differs from checksum and length errors: it produces no result call and no count
// at all.
TEST_P(UbxRefused, ReturnsToWaitingWithoutCountOrCall)
{
    feed(GetParam().bytes);
    EXPECT_TRUE(receiver.calls.empty());
    feed(posllh());  // and the recogniser waits for the next frame
    // The two calls are the result and the handler for the POSLLH that follows.
    ASSERT_EQ(receiver.calls.size(), 2u);
    EXPECT_EQ(receiver.calls[1].name, "NAV-POSLLH");
}

Bytes shortStatus()
{
    return frame(0x01, 0x03, Bytes(10, 0));  // NAV-STATUS has 16 bytes of fields
}

// The cases are: a class the parser does not know, unknown NAV and CFG ids, a payload shorter than
// its fields, an empty payload, and an SVINFO that declares 2 channels. Two channels need 8 + 12 *
// 2 = 32 bytes, but only 20 are present.
INSTANTIATE_TEST_SUITE_P(
    Input, UbxRefused,
    ::testing::Values(Refused{"UnknownClass", frame(0x02, 0x10, Bytes(8, 0))},
                      Refused{"UnknownNavId", frame(0x01, 0x07, Bytes(92, 0))},
                      Refused{"UnknownCfgId", frame(0x06, 0x09, Bytes(12, 0))},
                      Refused{"ShorterThanItsFields", shortStatus()},
                      Refused{"NoPayload", frame(0x01, 0x02, {})},
                      Refused{"SvInfoShorterThanItsChannels", frame(0x01, 0x30, Payload(20).u8(4, 2).bytes)}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST_F(UbxRecogniser, SvInfoWith255Channels)
{
    // Each channel takes 12 bytes after an 8-byte header; 255 is the most a u8 count holds, giving
    // 3068 bytes.
    Payload p(8 + 12 * 255);
    p.u8(4, 255);
    for (int n = 0; n < 255; ++n) p.u8(8 + 12 * n + 1, static_cast<std::uint8_t>(n)).u8(8 + 12 * n + 3, 7);
    feed(frame(0x01, 0x30, p.bytes));
    ASSERT_EQ(receiver.handled().size(), 1u);
    const Bytes r = receiver.handled()[0].record;
    ASSERT_EQ(r.size(), 8u + 12u * 255u);
    // The last channel sits at 8 + 12 * 254 = 3056, so byte 3057 must carry its index 254.
    EXPECT_EQ(r[8 + 12 * 254 + 1], 254);
    EXPECT_EQ(r[8 + 12 * 254 + 3], 7);
}

TEST_F(UbxRecogniser, NavSolPutsNumSvAtOffset46)
{
    Payload p(52);
    // The 0xEE at payload 46 is overwritten in the record by the count from payload 47. Bytes 24
    // to 27 and byte 48 keep their offsets.
    p.u32(24, 1234).u8(46, 0xEE).u8(47, 9).u8(48, 0x55);
    feed(frame(0x01, 0x06, p.bytes));
    ASSERT_EQ(receiver.handled().size(), 1u);
    const Bytes r = receiver.handled()[0].record;
    EXPECT_EQ(r[46], 9);
    EXPECT_EQ(r[24] | r[25] << 8, 1234);
    EXPECT_EQ(r[48], 0x55);
}

TEST_F(UbxRecogniser, NavigationEngineSettingsKeep28Bytes)
{
    Payload p(40);
    // With byte i set to 100 + i, each record byte shows which payload offset it came from.
    for (int i = 0; i < 40; ++i) p.u8(static_cast<std::size_t>(i), static_cast<std::uint8_t>(100 + i));
    feed(frame(0x06, 0x1A, p.bytes));
    ASSERT_EQ(receiver.handled().size(), 1u);
    const Bytes r = receiver.handled()[0].record;
    ASSERT_EQ(r.size(), 28u);
    Bytes want(28, 0);
    want[0] = 100;
    for (int i = 1; i <= 4; ++i) want[i] = static_cast<std::uint8_t>(100 + i + 3);
    for (int i = 8; i <= 17; ++i) want[i] = static_cast<std::uint8_t>(100 + i);
    // For example, record byte 18 must hold 120, taken from payload byte 20. Record bytes 5 to 7
    // and 27 stay zero, and byte 26 is a fixed 128 that comes from no payload byte.
    for (int i = 18; i <= 25; ++i) want[i] = static_cast<std::uint8_t>(100 + i + 2);
    want[26] = 128;
    EXPECT_EQ(r, want);
}

TEST_F(UbxRecogniser, MonVerTextsEndWithNuls)
{
    // The two text fields take 30 + 10 bytes. The 30-byte extension after them makes the frame
    // longer but is not kept in the record.
    Payload p(40 + 30);  // one 30-byte extension, counted and not kept
    // The texts fill their fields with no NUL, so the record must force the last byte of each
    // field to 0.
    p.text(0, std::string(30, 'S')).text(30, std::string(10, 'H')).text(40, "PROTVER 14.00");
    feed(frame(0x0A, 0x04, p.bytes));
    ASSERT_EQ(receiver.handled().size(), 1u);
    const Bytes r = receiver.handled()[0].record;
    ASSERT_EQ(r.size(), 40u);
    // Byte 28 keeping its 'S' shows that only the final byte of the field is replaced.
    EXPECT_EQ(r[28], 'S');
    EXPECT_EQ(r[29], 0);
    EXPECT_EQ(r[38], 'H');
    EXPECT_EQ(r[39], 0);
}

// 65535 is the largest u16 length, so this frame is 65543 bytes. That is far more than the 3068
// bytes that 255 channels need, so the frame is reported and not handed over.
TEST_F(UbxRecogniser, LargestDeclaredLengthIsOnlyCounted)
{
    std::mt19937 random(21);
    Payload p(65535);
    for (auto& b : p.bytes) b = static_cast<std::uint8_t>(random());
    p.u8(4, 255);  // 255 channels, then more bytes than any message has
    feed(frame(0x01, 0x30, p.bytes));
    ASSERT_EQ(receiver.results().size(), 1u);
    EXPECT_EQ(receiver.results()[0].errors, ubx::kLengthError);
    EXPECT_EQ(receiver.results()[0].declared, 65535u);
    EXPECT_TRUE(receiver.handled().empty());
}

TEST_F(UbxRecogniser, RandomAndTruncatedInputKeepsWorking)
{
    std::mt19937 random(7);
    Bytes noise(20000);
    // About one byte in four is a first sync byte, so the noise produces many false frame starts.
    for (auto& b : noise) b = static_cast<std::uint8_t>(random() % 4 == 0 ? 0xB5 : random());
    feed(noise);
    const Bytes f = posllh();
    // These 12 bytes leave the recogniser partway through a payload.
    feed(Bytes(f.begin(), f.begin() + 12));  // truncated
    // No frame is longer than 65535 + 8 bytes: after that many zeros the recogniser waits again.
    feed(Bytes(65600, 0));
    receiver.calls.clear();
    // Four frames back to back must all be handled; none may be lost to state left behind by the
    // noise.
    for (int i = 0; i < 4; ++i) feed(f);
    EXPECT_EQ(receiver.handled().size(), 4u);
}

TEST_F(UbxRecogniser, ResetReturnsToWaitingAndClearsTheCount)
{
    const Bytes f = posllh();
    feed(f);
    // The first 10 bytes leave a partial frame pending when reset is called.
    parser.parse(f.data(), 10);
    parser.reset();
    EXPECT_EQ(parser.goodFrames(), 0u);
    receiver.calls.clear();
    feed(f);
    EXPECT_EQ(receiver.handled().size(), 1u);
}

}  // namespace
