#include "ahrs_test_support.h"

#include "sensors/ahrs_framer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Framed {
    std::uint8_t type;
    std::size_t n;
    std::size_t e;
};

class RecordingSink : public AhrsFramer::Sink {
public:
    explicit RecordingSink(bool extension) : extension_(extension) {}
    bool extensionExpected() const override { return extension_; }
    void packetFramed(const std::uint8_t* packet, std::size_t n, std::size_t e) override
    {
        packets.push_back({packet[2], n, e});
        // The whole packet, extension included, must be readable.
        last.assign(packet, packet + n + 3 + e);
    }
    void checksumFailed() override { ++checksumErrors; }
    void strayLastByte(std::uint8_t b) override { strays.push_back(b); }

    std::vector<Framed> packets;
    Bytes last;
    int checksumErrors = 0;
    std::vector<std::uint8_t> strays;

private:
    bool extension_;
};

// Feeds the stream in reads of at most `chunk` bytes (at most what the buffer takes).
void feed(AhrsFramer& framer, RecordingSink& sink, const Bytes& stream, std::size_t chunk)
{
    std::size_t i = 0;
    while (i < stream.size()) {
        auto space = framer.space();
        const std::size_t n = std::min({chunk, space.size(), stream.size() - i});
        ASSERT_GT(n, 0u);
        std::copy_n(stream.begin() + static_cast<long>(i), n, space.begin());
        framer.received(n);
        framer.scan(sink);
        i += n;
    }
}

Bytes badChecksum(Bytes p)
{
    p.back() ^= 0x5A;
    return p;
}

struct Case {
    std::string name;
    Bytes stream;
    bool extension;
    std::vector<std::uint8_t> types;  // packets delivered, in order
    std::vector<std::size_t> extensions;
    int checksumErrors;
};

std::vector<Case> cases()
{
    const Bytes att = attitudePacket({});
    const Bytes att64 = attitudePacket({}, true, 1234);
    const Bytes status = statusPacket({});
    std::vector<Case> c;
    {
        Bytes s = badChecksum(att);
        append(s, status);
        c.push_back({"bad checksum then a good packet", s, false, {253}, {0}, 1});
    }
    c.push_back({"stray bytes around packets", [&] {
                     Bytes s{0x00, 0x12, 0x7F, 0x00, 0xFF, 0x7F};
                     append(s, att);
                     append(s, {0x42, 0xFF, 0x7F, 0x7F});
                     append(s, status);
                     return s;
                 }(),
                 false, {254, 253}, {0, 0}, 0});
    c.push_back({"extension delivered", att64, true, {254}, {5}, 0});
    c.push_back({"bad extension checksum drops only the extension", attitudePacket({}, true, 9, true), true, {254}, {0}, 0});
    {
        // An old unit's packet read as if it had an extension: the next packet fills the place of the
        // extension, fails its check and is then framed on its own.
        Bytes s = att;
        append(s, status);
        c.push_back({"missing extension, next packet kept", s, true, {254, 253}, {0, 0}, 0});
    }
    {
        Bytes reply = parameterReply(1993, 45, Bytes(45, 0x11));
        // Framed as if the count were 30: the checksum sits after 30 bytes, where 0x11 is found.
        Bytes s = reply;
        append(s, status);
        c.push_back({"over-long reply count framed as 30", s, false, {253}, {0}, 1});
    }
    {
        Bytes d(33, 0x22);
        d[0] = 0x07;
        d[1] = 0xC9;
        d[2] = 45;
        Bytes s = ahrsTestPacket(250, d);  // checksum right after 30 bytes: accepted as 30
        append(s, Bytes(15, 0x22));
        append(s, status);
        c.push_back({"over-long reply with its check after 30 bytes", s, false, {250, 253}, {0, 0}, 0});
    }
    {
        Bytes s = parameterReply(443, 1, {0x80});
        append(s, parameterReply(1993, 2, {0x12, 0x34}));
        c.push_back({"two replies back to back", s, false, {250, 250}, {0, 0}, 0});
    }
    {
        Bytes boot{0x7F, 0xFF, 0x00, 200, 1, 2, 3};
        append(boot, status);
        c.push_back({"boot message longer than the buffer is skipped", boot, false, {253}, {0}, 0});
    }
    return c;
}

TEST(AhrsFramer, StreamTable)
{
    for (const Case& k : cases()) {
        for (std::size_t chunk : {64u, 7u, 1u}) {
            SCOPED_TRACE(k.name + " / reads of " + std::to_string(chunk));
            AhrsFramer framer;
            RecordingSink sink(k.extension);
            feed(framer, sink, k.stream, chunk);
            ASSERT_EQ(sink.packets.size(), k.types.size());
            for (std::size_t i = 0; i < k.types.size(); ++i) {
                EXPECT_EQ(sink.packets[i].type, k.types[i]);
                EXPECT_EQ(sink.packets[i].e, k.extensions[i]);
            }
            EXPECT_EQ(sink.checksumErrors, k.checksumErrors);
        }
    }
}

TEST(AhrsFramer, PacketSplitAcrossReadsIsKeptUntilWhole)
{
    const Bytes att = attitudePacket({}, true, 77);
    AhrsFramer framer;
    RecordingSink sink(true);
    // Everything but the last extension byte: nothing yet, all of it kept.
    feed(framer, sink, Bytes(att.begin(), att.end() - 1), 64);
    EXPECT_TRUE(sink.packets.empty());
    EXPECT_EQ(framer.held(), att.size() - 1);
    feed(framer, sink, Bytes(att.end() - 1, att.end()), 64);
    ASSERT_EQ(sink.packets.size(), 1u);
    EXPECT_EQ(sink.packets[0].e, 5u);
    EXPECT_EQ(sink.last, att);
    EXPECT_EQ(framer.held(), 0u);
}

TEST(AhrsFramer, StrayLastByteIsOfferedOnlyAtTheEnd)
{
    AhrsFramer framer;
    RecordingSink sink(false);
    feed(framer, sink, {0x42, 0x43, 0x10, 0x42}, 64);
    ASSERT_EQ(sink.strays.size(), 1u);
    EXPECT_EQ(sink.strays[0], 0x42);
    EXPECT_EQ(framer.held(), 0u);
}

TEST(AhrsFramer, GarbageNeverOverrunsTheBuffer)
{
    // Pseudo-random bytes rich in sync bytes, in reads of every size: the scan stays inside what it
    // holds (the sanitizers watch) and the buffer never fills up.
    std::uint32_t x = 12345;
    Bytes s;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245 + 12345;
        const std::uint8_t b = static_cast<std::uint8_t>(x >> 16);
        s.push_back((b & 3) == 0 ? 0x7F : (b & 3) == 1 ? 0xFF : b);
    }
    for (std::size_t chunk : {1u, 13u, 64u}) {
        AhrsFramer framer;
        RecordingSink sink(chunk == 13);
        feed(framer, sink, s, chunk);
        EXPECT_LT(framer.held(), AhrsFramer::kBufferSize);
    }
}

}  // namespace
