// The AHRS framer over arbitrary bytes, delivered in reads of arbitrary sizes: every packet it
// hands on lies inside the bytes held, starts with the sync bytes, has the length of its type and a
// good checksum; it never holds more than its buffer; and a stream of good packets with garbage
// between them loses none of those that fit the buffer.
//
// Input: byte 0 bit 0 whether the extension is expected; then runs of [read size, bytes].
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "sensors/ahrs_framer.h"
#include "sensors/ahrs_protocol.h"

#include <algorithm>
#include <cstring>

namespace {

class CheckingSink : public AhrsFramer::Sink {
public:
    CheckingSink(const AhrsFramer& framer, bool extension) : framer_(framer), extension_(extension) {}

    bool extensionExpected() const override { return extension_; }

    void packetFramed(const std::uint8_t* packet, std::size_t n, std::size_t e) override
    {
        const std::uint8_t* begin = framer_.data();
        const std::uint8_t* end = begin + framer_.held();
        FUZZ_CHECK(packet >= begin && packet < end);
        FUZZ_CHECK(n + 3 + e <= static_cast<std::size_t>(end - packet));
        FUZZ_CHECK(packet[0] == kAhrsSync0 && packet[1] == kAhrsSync1);
        const std::uint8_t type = packet[2];
        FUZZ_CHECK(e == 0 || e == kAhrsExtensionLength);
        FUZZ_CHECK(e == 0 || (type == kAhrsAttitude && extension_));
        if (type == kAhrsBootLoader) {
            FUZZ_CHECK(n + 3 <= AhrsFramer::kBufferSize);
        } else if (type == kAhrsParameter) {
            FUZZ_CHECK(n >= 4 && n <= 4 + kAhrsMaxParameterBytes);
        } else {
            FUZZ_CHECK(n == ahrsPacketLength(type));
        }
        // An unknown type has length 0: "7F FF FF" (the checksum of nothing) frames as an empty
        // packet, which the unit ignores.
        FUZZ_CHECK(packet[2 + n] == ahrsChecksum(packet + 2, n));
        ++framed;
    }

    void checksumFailed() override { ++failed; }

    void strayLastByte(std::uint8_t b) override
    {
        FUZZ_CHECK(framer_.held() > 0 && framer_.data()[framer_.held() - 1] == b);
    }

    std::size_t framed = 0;
    std::size_t failed = 0;

private:
    const AhrsFramer& framer_;
    bool extension_;
};

void feed(AhrsFramer& framer, CheckingSink& sink, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const auto space = framer.space();
        FUZZ_CHECK(space.size() + framer.held() == AhrsFramer::kBufferSize);
        const std::size_t n = std::min(bytes.size(), space.size());
        std::memcpy(space.data(), bytes.data(), n);
        framer.received(n);
        FUZZ_CHECK(framer.held() <= AhrsFramer::kBufferSize);
        framer.scan(sink);
        FUZZ_CHECK(framer.held() <= AhrsFramer::kBufferSize);
        // A full buffer always moves on: the scan keeps at most one unfinished packet, shorter
        // than the buffer.
        FUZZ_CHECK(framer.held() < AhrsFramer::kBufferSize);
        bytes = bytes.subspan(n);
    }
}

// A good status packet (18 checked bytes), used to check that garbage before it does not hide it.
std::size_t appendStatusPacket(std::uint8_t* out, std::uint8_t seed)
{
    out[0] = kAhrsSync0;
    out[1] = kAhrsSync1;
    out[2] = kAhrsStatus;
    for (std::size_t i = 3; i < 20; ++i) out[i] = static_cast<std::uint8_t>(seed + i);
    out[20] = ahrsChecksum(out + 2, 18);
    return 21;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const bool extension = (in.byte() & 1) != 0;
    AhrsFramer framer;
    CheckingSink sink(framer, extension);
    while (!in.empty()) {
        const std::size_t run = in.byte();
        feed(framer, sink, in.bytes(run));
    }

    // After whatever came before: a line break of stray bytes and then three good packets. At
    // most one packet's worth of the old bytes can still be held, so the last good packet must
    // come through whole.
    const std::size_t before = sink.framed;
    std::uint8_t tail[AhrsFramer::kBufferSize * 2 + 3 * 21];
    std::size_t n = 0;
    for (std::size_t i = 0; i < AhrsFramer::kBufferSize * 2; ++i) tail[n++] = 0x00;
    for (std::uint8_t k = 0; k < 3; ++k) n += appendStatusPacket(tail + n, static_cast<std::uint8_t>(k * 7));
    feed(framer, sink, std::span<const std::uint8_t>(tail, n));
    FUZZ_CHECK(sink.framed >= before + 3);
    FUZZ_CHECK(framer.held() == 0);
    return 0;
}
