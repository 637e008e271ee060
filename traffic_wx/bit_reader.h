#pragma once
// Reads a byte string as a stream of bits, most significant bit first. The surveillance reports
// of the ADS-B receiver and the FIS-B products are read with it. A read past the end throws
// bit_stream_eof before anything is consumed, so the fields read before stay valid.
#include <cstddef>
#include <cstdint>
#include <exception>

struct bit_stream_eof : std::exception {
    const char* what() const noexcept override { return "bit stream ended"; }
};

class BitReader {
public:
    BitReader(const std::uint8_t* bytes, std::uint32_t bitCount) : bytes_(bytes), remaining_(bitCount) {}
    // Over `count` whole bytes.
    static BitReader ofBytes(const std::uint8_t* bytes, std::size_t count)
    {
        return BitReader(bytes, static_cast<std::uint32_t>(count > 0x1FFFFFFFu ? 0x1FFFFFFFu : count) * 8u);
    }

    // 1..32 bits (0 reads nothing and gives 0).
    std::uint32_t read(std::uint32_t count);
    // Skips `count` bits (throws like read).
    void skip(std::uint32_t count);
    // When the current byte is partly read, skips its unread bits.
    void align();
    std::uint32_t remaining() const { return remaining_; }

private:
    const std::uint8_t* bytes_;
    std::uint32_t remaining_;
    std::uint32_t bitsLeftInByte_ = 8;
};
