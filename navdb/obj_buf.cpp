/*
 * Implements the little-endian cursors. Each reader method calls need before touching memory and
 * then advances pos_ and shrinks left_ together, while each writer method stores and advances with
 * no bound check.
 */
#include "navdb/obj_buf.h"

#include <cstdlib>
#include <cstring>
#include <new>

std::uint8_t ObjBufReader::readU8()
{
    need(1);
    --left_;
    return *pos_++;
}

std::uint16_t ObjBufReader::readU16()
{
    need(2);
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    const std::uint16_t v = static_cast<std::uint16_t>(pos_[0] | (pos_[1] << 8));
    pos_ += 2;
    left_ -= 2;
    return v;
}

std::uint32_t ObjBufReader::readU32()
{
    need(4);
    const std::uint32_t v = static_cast<std::uint32_t>(pos_[0]) | (static_cast<std::uint32_t>(pos_[1]) << 8) |
                            (static_cast<std::uint32_t>(pos_[2]) << 16) | (static_cast<std::uint32_t>(pos_[3]) << 24);
    pos_ += 4;
    left_ -= 4;
    return v;
}

float ObjBufReader::readFloat()
{
    const std::uint32_t bits = readU32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Seven bits per byte, lowest group first, with bit 7 meaning more bytes follow: 300 is read from
// 0xAC 0x02 as 0x2C | 2 << 7.
std::uint32_t ObjBufReader::readVarUInt()
{
    std::uint32_t value = 0;
    for (int shift = 0; shift < 28; shift += 7) {
        const std::uint8_t b = readU8();
        value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return value;
    }
    // The fifth byte holds bits 28 to 31 and ends the value whatever its bit 7.
    return value | (static_cast<std::uint32_t>(readU8()) << 28);
}

void ObjBufReader::readBytes(void* dest, std::uint32_t n)
{
    if (n == 0) return;
    need(n);
    std::memcpy(dest, pos_, n);
    pos_ += n;
    left_ -= n;
}

void ObjBufReader::readChars(char* dest, std::uint32_t n)
{
    readBytes(dest, n);
    dest[n] = '\0';
}

bool ObjBufReader::readString(char*& out)
{
    out = nullptr;
    const std::uint8_t n = readU8();
    if (n == 0) return true;
    // The length is checked before allocating, so a short body throws without leaking the buffer.
    need(n);
    char* s = static_cast<char*>(std::malloc(n + 1u));
    if (!s) return false;
    readChars(s, n);
    out = s;
    return true;
}

bool ObjBufReader::readStringNew(char*& out)
{
    out = nullptr;
    const std::uint8_t n = readU8();
    if (n == 0) return true;
    need(n);
    char* s = new (std::nothrow) char[n + 1u];
    if (!s) return false;
    readChars(s, n);
    out = s;
    return true;
}

// Hands back the start of the n bytes and moves past them; the pointer points into the reader's
// own buffer.
const std::uint8_t* ObjBufReader::require(std::uint32_t n)
{
    need(n);
    const std::uint8_t* p = pos_;
    pos_ += n;
    left_ -= n;
    return p;
}

void ObjBufWriter::writeU16(std::uint16_t v)
{
    pos_[0] = static_cast<std::uint8_t>(v);
    pos_[1] = static_cast<std::uint8_t>(v >> 8);
    pos_ += 2;
}

void ObjBufWriter::writeU32(std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) pos_[i] = static_cast<std::uint8_t>(v >> (8 * i));
    pos_ += 4;
}

void ObjBufWriter::writeFloat(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    writeU32(bits);
}

void ObjBufWriter::writeVarUInt(std::uint32_t v)
{
    // Mirrors readVarUInt: up to four 7-bit groups with the continuation bit, then a fifth byte
    // holding what remains of bits 28 to 31; 300 is written as 0xAC 0x02.
    for (int i = 0; i < 4; ++i) {
        if (v < 0x80) {
            *pos_++ = static_cast<std::uint8_t>(v);
            return;
        }
        *pos_++ = static_cast<std::uint8_t>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *pos_++ = static_cast<std::uint8_t>(v);  // bits 28 to 31
}

void ObjBufWriter::writeBytes(const void* src, std::uint32_t n)
{
    if (n == 0) return;
    std::memcpy(pos_, src, n);
    pos_ += n;
}

void ObjBufWriter::writeString(const char* s)
{
    if (!s) {
        writeU8(0);
        return;
    }
    const std::size_t len = std::strlen(s);
    // Strings longer than 255 are cut to their first 255 characters, matching stringFieldSize.
    const std::uint8_t n = static_cast<std::uint8_t>(len > 255 ? 255 : len);
    writeU8(n);
    writeBytes(s, n);
}

std::uint32_t stringFieldSize(const char* s)
{
    // Must agree with writeString byte for byte, since record size() values built on it size the
    // writer's buffer; null costs its single 0 byte.
    if (!s) return 1;
    const std::size_t len = std::strlen(s);
    return 1 + static_cast<std::uint32_t>(len > 255 ? 255 : len);
}
