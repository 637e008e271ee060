/*
 * Builds an upgrade package as one byte vector in memory. The vector starts with a 19-byte
 * identification string, followed by records that each have a type byte, a big-endian 32-bit
 * length and a payload. The end record, type 255, carries the CRC-32 of all bytes before it. Each
 * add method assembles a payload and hands it to addRaw, and addEnd computes its CRC over whatever
 * has been added so far. The optional overrides and raw length fields let tests write records
 * whose stored numbers disagree with their data.
 */
#include "upgrade_package_writer.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace upgrade_pack {

namespace {

// The 256-entry table for the reflected CRC-32 with polynomial 0xEDB88320. It is built once on
// first use; initialization of the function-local static is thread-safe in C++11 and later.
const std::array<std::uint32_t, 256>& crcTable()
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Most significant byte first: 0x01020304 is appended as 01 02 03 04.
void appendBe32(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Writes a one-byte length followed by the raw bytes, which is why 255 is the limit. An empty name
// becomes a single 0 byte.
void appendName(Bytes& out, std::string_view name)
{
    if (name.size() > 255) throw std::length_error("upgrade package names hold at most 255 bytes");
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

}  // namespace

// The input and output are complemented so that runs chain: crc32Of(b, nb, crc32Of(a, na)) equals
// the CRC of a followed by b. With the default crc 0, the string "123456789" gives 0xCBF43926.
std::uint32_t crc32Of(const std::uint8_t* data, std::size_t n, std::uint32_t crc)
{
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = crcTable()[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The sum wraps modulo 2^32.
std::uint32_t byteSumOf(const Bytes& data)
{
    std::uint32_t sum = 0;
    for (std::uint8_t b : data) sum += b;
    return sum;
}

Bytes zlibCompress(const Bytes& data)
{
    // compressBound gives the worst-case output size, so the buffer is large enough. It is then
    // trimmed to the size compress2 reports.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    out.resize(size);
    return out;
}

UpgradePackageWriter::UpgradePackageWriter()
{
    static constexpr char ident[] = "EFISVANTRELIUPGRADE";
    // Copies exactly 19 characters, leaving out the array's terminating null.
    bytes_.assign(ident, ident + 19);
}

void UpgradePackageWriter::addRaw(std::uint8_t type, const Bytes& payload, std::optional<std::uint32_t> lengthField)
{
    bytes_.push_back(type);
    // Without an override, the length field is the payload size. For example, addStop writes 05 00
    // 00 00 00.
    appendBe32(bytes_, lengthField.value_or(static_cast<std::uint32_t>(payload.size())));
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
}

void UpgradePackageWriter::addFile(std::string_view name, const Bytes& contents, bool compressed,
                                   const FileRecordOverrides& overrides)
{
    // storedData replaces only the stored bytes. The compressed flag and the numbers computed from
    // contents stay as requested, so tests can pair a damaged stream with correct metadata.
    const Bytes stored = overrides.storedData ? *overrides.storedData : compressed ? zlibCompress(contents) : contents;
    Bytes payload;
    // Payload layout: the compressed flag, the name, the output length, the stored length, the
    // byte sum, the CRC-32 of the uncompressed contents, and then the stored bytes. A 10-byte name
    // with 1000 uncompressed bytes gives 1 + 11 + 16 + 1000 = 1028 bytes.
    payload.push_back(compressed ? 1 : 0);
    appendName(payload, name);
    appendBe32(payload, overrides.outputLength.value_or(static_cast<std::uint32_t>(contents.size())));
    appendBe32(payload, static_cast<std::uint32_t>(stored.size()));
    appendBe32(payload, overrides.byteSum.value_or(byteSumOf(contents)));
    appendBe32(payload, overrides.crc32.value_or(crc32Of(contents.data(), contents.size())));
    payload.insert(payload.end(), stored.begin(), stored.end());
    addRaw(0, payload);
}

void UpgradePackageWriter::addDelete(std::string_view name)
{
    Bytes payload;
    appendName(payload, name);
    addRaw(1, payload);
}

void UpgradePackageWriter::addRename(std::string_view from, std::string_view to)
{
    Bytes payload;
    appendName(payload, from);
    appendName(payload, to);
    addRaw(2, payload);
}

void UpgradePackageWriter::addMessage(std::string_view text)
{
    Bytes payload;
    appendName(payload, text);
    addRaw(3, payload);
}

void UpgradePackageWriter::addRun(std::string_view name)
{
    Bytes payload;
    appendName(payload, name);
    addRaw(4, payload);
}

void UpgradePackageWriter::addStop() { addRaw(5, {}); }

void UpgradePackageWriter::addRebootCoprocessor(const Bytes& payload) { addRaw(6, payload); }

std::uint32_t UpgradePackageWriter::crcSoFar() const { return crc32Of(bytes_.data(), bytes_.size()); }

void UpgradePackageWriter::addEnd(std::optional<std::uint32_t> crcOverride)
{
    // The CRC is taken before the end record's own bytes are appended. Records added after addEnd
    // are not covered.
    const std::uint32_t crc = crcOverride.value_or(crcSoFar());
    bytes_.push_back(255);
    // The end record's length is always 4, for the CRC that follows.
    appendBe32(bytes_, 4);
    appendBe32(bytes_, crc);
}

bool writeBytesToFile(const std::string& hostPath, const Bytes& bytes)
{
    std::FILE* f = std::fopen(hostPath.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked as well, because buffered data can fail to reach the file at close. Both
    // the write and the close must succeed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace upgrade_pack
