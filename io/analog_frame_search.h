#pragma once
// The analog board's frame search: a 74-byte ring (two frames) that the "Analog" thread reads
// into, and the search for the 37-byte frames in it.
//
// A frame is the sync bytes FE FF FE, sixteen big-endian words (channels 0 to 15) and a big-endian
// checksum word, the sum of the sixteen words modulo 65536. Garbage is skipped one byte at a time
// until the sync pattern is found; a frame is taken once all its 37 bytes are held, whatever its
// checksum (decodeAnalogFrame checks that).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t kAnalogFrameSize = 37;
inline constexpr std::size_t kAnalogWordCount = 16;

using AnalogFrameBytes = std::array<std::uint8_t, kAnalogFrameSize>;
using AnalogWords = std::array<std::uint16_t, kAnalogWordCount>;

// The sixteen words of a frame; true when its checksum matches.
bool decodeAnalogFrame(const AnalogFrameBytes& frame, AnalogWords& words);

class AnalogFrameSearch {
public:
    static constexpr std::size_t kRingSize = 2 * kAnalogFrameSize;

    // The free bytes that follow the write index contiguously (up to the start index, or up to the
    // ring's end); empty when the ring is full.
    std::span<std::uint8_t> space();
    // n bytes were written into space().
    void added(std::size_t n);
    // Takes the next frame when one is held whole: drops garbage before it and the frame itself.
    // False when the bytes held do not (yet) make a frame.
    bool next(AnalogFrameBytes& frame);

    std::size_t held() const { return count_; }
    void clear() { start_ = write_ = count_ = 0; }

private:
    std::uint8_t at(std::size_t offset) const { return ring_[(start_ + offset) % kRingSize]; }
    void drop(std::size_t n);

    std::array<std::uint8_t, kRingSize> ring_{};
    std::size_t start_ = 0;
    std::size_t write_ = 0;
    std::size_t count_ = 0;
};
