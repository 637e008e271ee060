#pragma once
// Read and write cursors over record bodies: little-endian fixed fields, variable-length unsigned
// integers and length-byte strings.
//
// ObjBufReader checks the bytes left before every read and throws obj_buf_eof when they are too
// few; it never reads outside its buffer. ObjBufWriter has no bound: its caller sizes the buffer
// with the record's size().

#include <cstddef>
#include <cstdint>
#include <exception>

struct obj_buf_eof : std::exception {
    const char* what() const noexcept override { return "record data end early"; }
};

class ObjBufReader {
public:
    ObjBufReader(const void* data, std::uint32_t size) : pos_(static_cast<const std::uint8_t*>(data)), left_(size) {}

    std::uint32_t remaining() const { return left_; }
    const std::uint8_t* position() const { return pos_; }

    std::uint8_t readU8();
    std::uint16_t readU16();
    std::int16_t readI16() { return static_cast<std::int16_t>(readU16()); }
    std::uint32_t readU32();
    std::int32_t readI32() { return static_cast<std::int32_t>(readU32()); }
    float readFloat();
    std::uint32_t readVarUInt();
    // n bytes into dest; n = 0 reads nothing and never throws.
    void readBytes(void* dest, std::uint32_t n);
    // n bytes into dest and a NUL after them (dest holds n + 1 bytes).
    void readChars(char* dest, std::uint32_t n);
    // A length byte and that many characters: a new NUL-terminated string (C allocator, free it
    // with std::free), or null for length 0. False only when the allocation fails.
    bool readString(char*& out);
    // The same with new[] (free with delete[]).
    bool readStringNew(char*& out);
    // Takes n bytes that the caller uses in place; throws when fewer remain.
    const std::uint8_t* require(std::uint32_t n);

private:
    void need(std::uint32_t n) const
    {
        if (left_ < n) throw obj_buf_eof();
    }
    const std::uint8_t* pos_;
    std::uint32_t left_;
};

class ObjBufWriter {
public:
    explicit ObjBufWriter(void* data) : pos_(static_cast<std::uint8_t*>(data)) {}

    std::uint8_t* position() const { return pos_; }

    void writeU8(std::uint8_t v) { *pos_++ = v; }
    void writeU16(std::uint16_t v);
    void writeU32(std::uint32_t v);
    void writeI32(std::int32_t v) { writeU32(static_cast<std::uint32_t>(v)); }
    void writeFloat(float v);
    void writeVarUInt(std::uint32_t v);
    void writeBytes(const void* src, std::uint32_t n);
    // A length byte min(strlen, 255) and that many characters; null writes a single 0.
    void writeString(const char* s);

private:
    std::uint8_t* pos_;
};

// Adds the encoded length of value (1 to 5) to a running count.
inline void varUIntSize(std::uint32_t& accumulator, std::uint32_t value)
{
    accumulator += value < (1u << 7) ? 1 : value < (1u << 14) ? 2 : value < (1u << 21) ? 3 : value < (1u << 28) ? 4 : 5;
}

// Bytes writeString takes for s.
std::uint32_t stringFieldSize(const char* s);
