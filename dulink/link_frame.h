#pragma once
// The display-unit link's frame on the wire: 0x7E, '[', the message (LinkHeader and payload) and
// the complemented FCS-16 (low byte first), every 0x7E and 0x7D of message and check bytes sent as
// 0x7D followed by the byte XOR 0x20, then 0x7E. The FCS-16 is the HDLC one (reflected polynomial
// 0x8408, initial 0xFFFF); a receiver that runs it over '[', message and both check bytes gets
// 0xF0B8 for a good frame.

#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t kLinkFlag = 0x7E;
inline constexpr std::uint8_t kLinkEscape = 0x7D;
inline constexpr std::uint8_t kLinkStart = 0x5B;  // '['
inline constexpr std::uint16_t kLinkFcsInitial = 0xFFFF;
inline constexpr std::uint16_t kLinkFcsResidue = 0xF0B8;
// A message (header and payload) is at most 1500 bytes; a received frame between two flags holds
// at most '[' + 1500 + 2 unescaped bytes.
inline constexpr std::size_t kLinkMaxMessage = 1500;
inline constexpr std::size_t kLinkMaxFrame = 1503;
// The worst case of a 1500-byte message framed: 2 + 2 * (1500 + 2) + 1 = 3007 bytes.
inline constexpr std::size_t kLinkFrameBufferSize = 3072;

// The FCS-16 run on from fcs over bytes.
std::uint16_t linkFcs(std::uint16_t fcs, const std::uint8_t* bytes, std::size_t count);

// Frames a message into out; returns the frame's length, 0 (nothing written) for an empty message
// or one over kLinkMaxMessage bytes.
std::size_t encodeLinkFrame(const std::uint8_t* message, std::size_t length,
                            std::uint8_t (&out)[kLinkFrameBufferSize]);

// The receiving side: takes the line's bytes one by one and hands every frame between two flags
// (its unescaped bytes, '[' and check bytes included, possibly empty) to a sink. Bytes before the
// first flag are skipped. A flag after 0x7D aborts the frame; a byte that would be the 1504th
// discards the frame and everything up to the next flag. Both count as frame errors (onError).
// Allocates nothing.
class LinkDeframer {
public:
    // Sink: void onFrame(const std::uint8_t* frame, std::size_t length); void onFrameError().
    template <class Sink>
    void feed(const std::uint8_t* bytes, std::size_t count, Sink& sink)
    {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t b = bytes[i];
            if (b == kLinkFlag) {
                if (inFrame_ && escape_) {
                    sink.onFrameError();
                } else if (inFrame_) {
                    sink.onFrame(buffer_, length_);
                }
                inFrame_ = true;
                escape_ = false;
                length_ = 0;
                continue;
            }
            if (!inFrame_) continue;
            if (b == kLinkEscape) {
                escape_ = true;
                continue;
            }
            if (length_ >= kLinkMaxFrame) {
                sink.onFrameError();
                inFrame_ = false;
                escape_ = false;
                length_ = 0;
                continue;
            }
            buffer_[length_++] = escape_ ? static_cast<std::uint8_t>(b ^ 0x20) : b;
            escape_ = false;
        }
    }
    void reset()
    {
        inFrame_ = false;
        escape_ = false;
        length_ = 0;
    }

private:
    bool inFrame_ = false;
    bool escape_ = false;
    std::size_t length_ = 0;
    std::uint8_t buffer_[kLinkMaxFrame];
};
