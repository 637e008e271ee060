#pragma once
// Little-endian binary data from an open file or a block of memory, with length-prefixed nested
// blocks that become readers of their own and zlib-compressed blocks replaced by their inflated
// bytes. Nothing throws: every read says whether it got its bytes.

#include "host/file.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class BinaryReader {
public:
    // Status of inflate().
    static constexpr int kOk = 0;
    static constexpr int kBadData = -3;
    static constexpr int kNoMemory = -4;
    // Blocks and inflated blocks must be smaller than this.
    static constexpr std::int32_t kMaxBlock = 0x1000000;

    // A file reader with an empty buffer of bufferSize bytes. The file stays the caller's.
    BinaryReader(host::File* file, std::size_t bufferSize);
    // A memory reader whose buffer has `size` bytes and holds nothing yet.
    explicit BinaryReader(std::size_t size);
    virtual ~BinaryReader();
    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;

    // Bytes consumed since construction, the last seek or the inflation.
    std::int64_t position() const { return position_; }
    std::size_t available() const { return available_; }
    std::size_t capacity() const { return capacity_; }
    // A file reader's read came back short at the end of its file since construction or the last
    // seek: the file is shorter than what it was asked for (cut short), no memory or medium fault.
    bool metFileEnd() const { return metFileEnd_; }

    bool read(void* destination, std::size_t n);
    bool readInt32(std::int32_t* v) { return read(v, 4); }
    bool readUInt32(std::uint32_t* v) { return read(v, 4); }
    bool readLong(std::int32_t* v) { return read(v, 4); }
    bool readInt16(std::int16_t* v) { return read(v, 2); }
    bool readUInt16(std::uint16_t* v) { return read(v, 2); }
    bool readBytes(void* v, std::size_t n) { return read(v, n); }
    bool readChars(char* v, std::size_t n) { return read(v, n); }

    // Reads a 4-byte length and that many bytes into a new memory reader. A length below 0 or of
    // 16 MiB or more, or a short block, gives false and a null out (a failed length read leaves out
    // as it was).
    bool readBlock(std::unique_ptr<BinaryReader>& out);

    // A file reader moves the file to offset from its start and empties its buffer; a memory
    // reader cannot seek and changes nothing.
    bool seek(std::int64_t offset);

    // Replaces a memory reader's block (a 4-byte inflated size, then a zlib stream) by its inflated
    // bytes. A size out of range, a bad stream, or a stream that inflates to any other size than
    // the size word says is bad data (kBadData), and the reader stays as it was. A file reader
    // holds no block: kBadData, nothing changed.
    int inflate();

private:
    bool grow();

    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t available_ = 0;
    std::size_t readOffset_ = 0;
    std::int64_t position_ = 0;
    host::File* file_ = nullptr;
    bool metFileEnd_ = false;
};
