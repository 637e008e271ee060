// The display-unit link's frame codec and de-framer: the FCS-16 vectors, escaping, the frame size
// limit, aborts, and the counters the reader keeps for bad frames.
#include "dulink/link_frame.h"

#include "dulink/du_link.h"
#include "settings/ahrs_settings.h"
#include "settings/port_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes frameOf(const Bytes& message)
{
    std::uint8_t out[kLinkFrameBufferSize];
    const std::size_t n = encodeLinkFrame(message.data(), message.size(), out);
    return Bytes(out, out + n);
}

struct CollectSink {
    std::vector<Bytes> frames;
    int errors = 0;
    void onFrame(const std::uint8_t* f, std::size_t n) { frames.emplace_back(f, f + n); }
    void onFrameError() { ++errors; }
};

CollectSink deframe(const Bytes& line)
{
    LinkDeframer d;
    CollectSink sink;
    d.feed(line.data(), line.size(), sink);
    return sink;
}

TEST(LinkFrame, EncodesTheKnownVectors)
{
    struct Case {
        Bytes message;
        Bytes frame;
    };
    const Case cases[] = {
        {{0x01, 0xFF, 0x0A, 0x00, 0x01, 0x12, 0x34},
         {0x7E, 0x5B, 0x01, 0xFF, 0x0A, 0x00, 0x01, 0x12, 0x34, 0x9B, 0xBF, 0x7E}},
        {{0x01, 0xFF, 0x0A, 0x01}, {0x7E, 0x5B, 0x01, 0xFF, 0x0A, 0x01, 0x48, 0xCB, 0x7E}},
        // The FCS byte 0x7D is escaped.
        {{0x02, 0xFF, 0x0A, 0x00, 0x01, 0x00, 0x5E},
         {0x7E, 0x5B, 0x02, 0xFF, 0x0A, 0x00, 0x01, 0x00, 0x5E, 0x88, 0x7D, 0x5D, 0x7E}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frameOf(c.message), c.frame);
        // The receiver gets '[', the message and the two check bytes back, with the residue.
        const CollectSink sink = deframe(c.frame);
        ASSERT_EQ(sink.frames.size(), 1u);
        EXPECT_EQ(sink.errors, 0);
        const Bytes& f = sink.frames[0];
        EXPECT_EQ(linkFcs(kLinkFcsInitial, f.data(), f.size()), kLinkFcsResidue);
        EXPECT_EQ(Bytes(f.begin() + 1, f.end() - 2), c.message);
    }
}

TEST(LinkFrame, EscapesFlagAndEscapeBytesInThePayload)
{
    const Bytes message = {0x01, 0xFF, 0x0A, 0x02, 0x7E, 0x7D, 0x20, 0x5E};
    const Bytes frame = frameOf(message);
    // No flag inside the frame; the two bytes are sent as 7D 5E and 7D 5D.
    for (std::size_t i = 1; i + 1 < frame.size(); ++i) EXPECT_NE(frame[i], 0x7E);
    EXPECT_EQ(frame[6], 0x7D);
    EXPECT_EQ(frame[7], 0x5E);
    EXPECT_EQ(frame[8], 0x7D);
    EXPECT_EQ(frame[9], 0x5D);
    const CollectSink sink = deframe(frame);
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(Bytes(sink.frames[0].begin() + 1, sink.frames[0].end() - 2), message);
}

TEST(LinkFrame, RefusesEmptyAndOverlongMessages)
{
    std::uint8_t out[kLinkFrameBufferSize];
    const Bytes big(kLinkMaxMessage + 1, 0x7E);
    EXPECT_EQ(encodeLinkFrame(big.data(), big.size(), out), 0u);
    EXPECT_EQ(encodeLinkFrame(big.data(), 0, out), 0u);
    // The worst case fits the buffer: every byte escaped, 3007 bytes at most.
    const std::size_t n = encodeLinkFrame(big.data(), kLinkMaxMessage, out);
    EXPECT_GE(n, 2 + 2 * kLinkMaxMessage + 2 + 1);
    EXPECT_LE(n, 3007u);
}

TEST(LinkDeframer, FrameSizesAndAborts)
{
    // Bytes before the first flag are skipped; two flags in a row give an empty frame.
    CollectSink s = deframe({0x11, 0x22, 0x7E, 0x7E});
    ASSERT_EQ(s.frames.size(), 1u);
    EXPECT_TRUE(s.frames[0].empty());
    EXPECT_EQ(s.errors, 0);

    // An abort by 0x7D 0x7E counts an error and the next frame still comes through.
    s = deframe({0x7E, 0x5B, 0x01, 0x7D, 0x7E, 0x5B, 0x02, 0x7E});
    EXPECT_EQ(s.errors, 1);
    ASSERT_EQ(s.frames.size(), 1u);
    EXPECT_EQ(s.frames[0], (Bytes{0x5B, 0x02}));

    // Exactly 1503 bytes pass; the 1504th discards everything up to the next flag.
    Bytes line = {0x7E};
    line.insert(line.end(), kLinkMaxFrame, 0x41);
    line.push_back(0x7E);
    s = deframe(line);
    ASSERT_EQ(s.frames.size(), 1u);
    EXPECT_EQ(s.frames[0].size(), kLinkMaxFrame);

    line = {0x7E};
    line.insert(line.end(), kLinkMaxFrame + 1, 0x41);
    line.insert(line.end(), {0x42, 0x7E, 0x5B, 0x7E});
    s = deframe(line);
    EXPECT_EQ(s.errors, 1);
    ASSERT_EQ(s.frames.size(), 1u);  // only the one after the next flag
    EXPECT_EQ(s.frames[0], (Bytes{0x5B}));
}

// A frame of arbitrary unescaped bytes with a correct check sequence.
Bytes goodFrame(const Bytes& body)
{
    Bytes f = body;
    const std::uint16_t fcs = static_cast<std::uint16_t>(~linkFcs(kLinkFcsInitial, f.data(), f.size()));
    f.push_back(static_cast<std::uint8_t>(fcs));
    f.push_back(static_cast<std::uint8_t>(fcs >> 8));
    return f;
}

TEST(LinkAcceptFrame, CountsBadFramesAndDropsShortMessages)
{
    gInterDisplayLinkId.store(2);
    DULink link;
    struct Case {
        const char* name;
        Bytes frame;
        std::uint32_t frameErrors, fcsErrors, valid;
        std::uint32_t queued;  // bytes the relay queued
    };
    const Case cases[] = {
        {"empty", {}, 0, 0, 0, 0},
        {"one byte", {0x5B}, 1, 0, 0, 0},
        {"two bytes", {0x5B, 0x01}, 1, 0, 0, 0},
        {"wrong residue", {0x5B, 0x01, 0xFF, 0x0A, 0x00, 0x00, 0x00}, 0, 1, 0, 0},
        // Three to six bytes pass the check but hold no whole header: neither handled nor relayed.
        {"no message", goodFrame({0x5B}), 1, 0, 1, 0},
        {"three-byte message", goodFrame({0x5B, 0x01, 0xFF, 0x0A}), 1, 0, 1, 0},
        {"not '['", goodFrame({0x5C, 0x01, 0xFF, 0x0A, 0x02}), 0, 0, 1, 0},
        {"header only", goodFrame({0x5B, 0x01, 0xFF, 0x0A, 0x02}), 0, 0, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t frameErrors = gLinkFrameErrorCount.load();
        const std::uint32_t fcsErrors = gLinkFcsErrorCount.load();
        const std::uint32_t valid = gLinkValidFrameCount.load();
        const std::uint32_t queued = link.queuedBytes();
        link.acceptFrame(c.frame.data(), c.frame.size());
        EXPECT_EQ(gLinkFrameErrorCount.load() - frameErrors, c.frameErrors);
        EXPECT_EQ(gLinkFcsErrorCount.load() - fcsErrors, c.fcsErrors);
        EXPECT_EQ(gLinkValidFrameCount.load() - valid, c.valid);
        EXPECT_EQ(link.queuedBytes() - queued, c.queued);
    }
    gInterDisplayLinkId.store(0);
}

TEST(LinkAcceptFrame, AShortHelloNotesNoSerial)
{
    gInterDisplayLinkId.store(2);
    DULink link;
    Bytes m = {0x5B, 0x03, 0xFF, 0x0A, 0x00, 0x01, 0x12};  // the serial's low byte is missing
    const Bytes f = goodFrame(m);
    link.acceptFrame(f.data(), f.size());
    EXPECT_EQ(link.unitSerial(0), 0);
    EXPECT_TRUE(link.peerHeardRecently());  // its other steps stay
    gInterDisplayLinkId.store(0);
}

}  // namespace
