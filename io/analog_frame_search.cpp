/*
 * Decodes the analog board's frames and finds them in a byte ring. The reader fills the contiguous
 * region from space(), reports the count with added(), then calls next() until it returns false.
 * next() discards bytes up to the sync pattern and copies out one whole frame at a time.
 */
#include "io/analog_frame_search.h"

bool decodeAnalogFrame(const AnalogFrameBytes& frame, AnalogWords& words)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kAnalogWordCount; ++i) {
        // The words begin after the three sync bytes and are big-endian, so word i comes from
        // bytes 3+2i and 4+2i.
        words[i] = static_cast<std::uint16_t>((frame[3 + 2 * i] << 8) | frame[4 + 2 * i]);
        sum += words[i];
    }
    const std::uint16_t checksum = static_cast<std::uint16_t>((frame[35] << 8) | frame[36]);
    // The sum is truncated to 16 bits before the compare. The words are filled in even when the
    // checksum fails.
    return static_cast<std::uint16_t>(sum) == checksum;
}

std::span<std::uint8_t> AnalogFrameSearch::space()
{
    if (count_ >= kRingSize) return {};
    // When the free bytes wrap, the region ends at start_; otherwise it runs to the ring's end.
    // With start 10 and write 50, the region is 50..73; with write 5 and start 40, it is 5..39.
    const std::size_t end = write_ < start_ ? start_ : kRingSize;
    return {ring_.data() + write_, end - write_};
}

void AnalogFrameSearch::added(std::size_t n)
{
    const std::size_t room = space().size();
    // Clamped to the region that was offered, so count_ never exceeds kRingSize.
    if (n > room) n = room;
    write_ = (write_ + n) % kRingSize;
    count_ += n;
}

void AnalogFrameSearch::drop(std::size_t n)
{
    if (n > count_) n = count_;
    start_ = (start_ + n) % kRingSize;
    count_ -= n;
}

bool AnalogFrameSearch::next(AnalogFrameBytes& frame)
{
    static constexpr std::uint8_t kSync[3] = {0xFE, 0xFF, 0xFE};
    while (count_ >= kAnalogFrameSize) {
        while (count_ > 0 && at(0) != 0xFE) drop(1);
        bool match = true;
        // With fewer than three bytes held, the present ones are compared and the frame then waits
        // for more data.
        for (std::size_t i = 0; i < 3 && i < count_; ++i) match = match && at(i) == kSync[i];
        if (!match) {
            // A lone 0xFE that does not start the pattern is dropped, and the search starts over
            // from the following byte.
            drop(1);
            continue;
        }
        // A matched sync whose frame is incomplete is kept for the next call.
        if (count_ < kAnalogFrameSize) return false;
        for (std::size_t i = 0; i < kAnalogFrameSize; ++i) frame[i] = at(i);
        drop(kAnalogFrameSize);
        return true;
    }
    return false;
}
