/*
 * Appends bytes to a public vector through chainable calls, so a test can spell out a record body
 * in order. Numbers go in low byte first, a string goes in as one length byte followed by its
 * characters, and append copies another builder's bytes onto the end.
 */
#pragma once
// Builds record bodies byte by byte for the record tests (little-endian, length-byte strings),
// written independently of the record classes' serialisers.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class RecordBodyBytes {
public:
    // Keeps only the low 8 bits of v, so u8(0x1FF) appends 0xFF.
    RecordBodyBytes& u8(unsigned v)
    {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    // Low byte first: u16(0x1234) appends 0x34 then 0x12.
    RecordBodyBytes& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    // The low half goes first, so u32(0x11223344) appends 44 33 22 11.
    RecordBodyBytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // A negative value is written as its two's-complement bits, so i32(-1) appends four 0xFF
    // bytes.
    RecordBodyBytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    RecordBodyBytes& f32(float f)
    {
        std::uint32_t bits;
        // Copies the float's bit pattern unchanged rather than converting its value.
        std::memcpy(&bits, &f, 4);
        return u32(bits);
    }
    RecordBodyBytes& str(const std::string& s)
    {
        // The length takes a single byte, written before the characters.
        u8(static_cast<unsigned>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    RecordBodyBytes& raw(std::initializer_list<unsigned> list)
    {
        for (unsigned v : list) u8(v);
        return *this;
    }
    // Appends n copies of the low byte of v.
    RecordBodyBytes& fill(std::size_t n, unsigned v)
    {
        bytes.insert(bytes.end(), n, static_cast<std::uint8_t>(v));
        return *this;
    }
    RecordBodyBytes& append(const RecordBodyBytes& other)
    {
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};
