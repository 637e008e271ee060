/*
 * Computes a file's length and 32-bit byte sum in one pass of 512 KB reads, folding each block in
 * through addByteSum, and compares both with the first two lines of the file's checksum file.
 */
#include "common/file_checksum.h"

#include "common/checksum_file.h"
#include "host/file.h"

#include <memory>
#include <new>

std::uint32_t addByteSum(std::uint32_t sum, const unsigned char* bytes, std::size_t n)
{
    // Unsigned arithmetic wraps modulo 2^32 as the sum must; the plain loop vectorises well.
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < n; ++i) s += bytes[i];
    return sum + s;
}

FileChecksum::FileChecksum(std::wstring_view path)
{
    const std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kBlockSize]);
    if (!buffer) return;
    host::File file = host::File::open(path, host::Access::read, host::Share::read, host::Disposition::openExisting);
    if (!file) return;
    for (;;) {
        const host::IoResult r = file.read(buffer.get(), kBlockSize);
        // A failed read returns with ok_ still false, so isValid() marks the partial length and
        // sum as unusable.
        if (!r) return;
        if (r.bytes == 0) break;
        length_ += static_cast<std::uint32_t>(r.bytes);
        sum_ = addByteSum(sum_, buffer.get(), r.bytes);
    }
    // Reached only after a read returned zero bytes, the end of the file.
    ok_ = true;
}

bool FileChecksum::matchesChecksumFile(std::wstring_view checksumPath) const
{
    const auto values = readChecksumFile(checksumPath);
    return values && values->length == length_ && values->sum == sum_;
}
