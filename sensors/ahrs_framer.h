#pragma once
// Framing of the AHRS byte stream in a fixed 64-byte buffer.
//
// The reader reads into space() and calls received(); scan() then finds every whole packet held,
// checks it and hands it to the sink, keeps an unfinished packet at the buffer start for the next
// read, and drops everything else one byte at a time. Nothing is allocated.

#include <cstddef>
#include <cstdint>
#include <span>

class AhrsFramer {
public:
    static constexpr std::size_t kBufferSize = 64;

    class Sink {
    public:
        // True while the unit's attitude packets carry the 5-byte extension (software 0.64 on).
        virtual bool extensionExpected() const = 0;
        // A packet whose main checksum is good. packet points at its 0x7F; n is the checked length
        // (type and data), so the type is packet[2] and the data start at packet[3]; e is 5 when a
        // good extension follows (its 4 data bytes at packet[3 + n]), else 0. The packet's
        // n + 3 + e bytes are contiguous.
        virtual void packetFramed(const std::uint8_t* packet, std::size_t n, std::size_t e) = 0;
        // A packet whose main checksum is wrong; the scan moves on one byte.
        virtual void checksumFailed() = 0;
        // A byte outside any packet that is the last byte held (the upload hook watches for 'B'
        // and 'C'); it is then skipped like any other stray byte.
        virtual void strayLastByte(std::uint8_t) {}

    protected:
        ~Sink() = default;
    };

    // The free part of the buffer after the bytes held.
    std::span<std::uint8_t> space() { return {buffer_ + held_, kBufferSize - held_}; }
    // n bytes were read into space().
    void received(std::size_t n);
    // Frames what is held (see the class comment).
    void scan(Sink& sink);

    std::size_t held() const { return held_; }
    const std::uint8_t* data() const { return buffer_; }
    void clear() { held_ = 0; }

private:
    // Moves the bytes from `from` to the buffer start.
    void keepFrom(std::size_t from);

    std::uint8_t buffer_[kBufferSize] = {};
    std::size_t held_ = 0;
};
