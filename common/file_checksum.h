#pragma once
// FileChecksum: the length and 32-bit byte sum of a file, compared with its checksum file
// (common/checksum_file.h). Used for the program file, the firmware images and installed files by
// the display application, and for the installed application by the boot program.

#include <cstdint>
#include <string_view>

class FileChecksum {
public:
    // Scans the file once, in 512 KB blocks. isValid() is false when the file cannot be opened or
    // read to its end (or the block buffer cannot be had).
    explicit FileChecksum(std::wstring_view path);

    bool isValid() const { return ok_; }
    // True when the checksum file can be read, has at least two lines, and they equal length and
    // sum. Does not look at isValid(): callers test that first.
    bool matchesChecksumFile(std::wstring_view checksumPath) const;

    // The sum of all bytes read as unsigned values, modulo 2^32.
    std::uint32_t sum() const { return sum_; }
    // The number of bytes read (modulo 2^32).
    std::uint32_t length() const { return length_; }

    static constexpr std::size_t kBlockSize = 524288;

private:
    bool ok_ = false;
    std::uint32_t sum_ = 0;
    std::uint32_t length_ = 0;
};

// The byte sum of a block added to sum, modulo 2^32.
std::uint32_t addByteSum(std::uint32_t sum, const unsigned char* bytes, std::size_t n);
