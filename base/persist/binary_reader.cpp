#include "base/persist/binary_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

std::unique_ptr<std::uint8_t[]> allocate(std::size_t n)
{
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[n]);
}

}  // namespace

BinaryReader::BinaryReader(host::File* file, std::size_t bufferSize) : file_(file)
{
    buffer_ = allocate(bufferSize);
    capacity_ = buffer_ ? bufferSize : 0;
}

BinaryReader::BinaryReader(std::size_t size) : BinaryReader(nullptr, size) {}

BinaryReader::~BinaryReader() = default;

bool BinaryReader::grow()
{
    const std::size_t newCapacity = capacity_ == 0 ? 1024 : capacity_ * 2;
    if (newCapacity < capacity_) return false;
    auto bigger = allocate(newCapacity);
    if (!bigger) return false;
    if (available_ > 0) std::memcpy(bigger.get(), buffer_.get() + readOffset_, available_);
    buffer_ = std::move(bigger);
    readOffset_ = 0;
    capacity_ = newCapacity;
    return true;
}

bool BinaryReader::read(void* destination, std::size_t n)
{
    // A block holds all it will ever hold: a read past its end fails without touching it (growing
    // would move its bytes and allocate for a length that is not there).
    if (!file_ && available_ < n) return false;
    while (readOffset_ + n > capacity_ || !buffer_) {
        if (!grow()) return false;
    }
    if (available_ < n) {
        if (!file_) return false;
        const std::size_t missing = n - available_;
        const host::IoResult got = file_->read(buffer_.get() + readOffset_ + available_, missing);
        available_ += std::min(got.bytes, missing);
        if (got.ok && available_ < n) metFileEnd_ = true;
        if (!got.ok || available_ < n) return false;
    }
    if (n > 0) std::memcpy(destination, buffer_.get() + readOffset_, n);
    available_ -= n;
    readOffset_ = available_ == 0 ? 0 : readOffset_ + n;
    position_ += static_cast<std::int64_t>(n);
    return true;
}

bool BinaryReader::readBlock(std::unique_ptr<BinaryReader>& out)
{
    std::int32_t length = 0;
    if (!readInt32(&length)) return false;
    out.reset();
    if (length < 0 || length >= kMaxBlock) return false;
    auto block = std::make_unique<BinaryReader>(static_cast<std::size_t>(std::max(length, 1)));
    if (!block->buffer_) return false;
    if (!read(block->buffer_.get(), static_cast<std::size_t>(length))) return false;
    block->available_ = static_cast<std::size_t>(length);
    out = std::move(block);
    return true;
}

bool BinaryReader::seek(std::int64_t offset)
{
    if (!file_) return false;
    const bool ok = file_->seek(offset, host::SeekFrom::start).has_value();
    available_ = 0;
    readOffset_ = 0;
    position_ = offset;
    metFileEnd_ = false;
    return ok;
}

int BinaryReader::inflate()
{
    // Only a memory reader holds a whole block (a file reader's buffer is a window on its file),
    // and the size word must be there, at the start of the block.
    if (file_ || !buffer_ || position_ != 0 || readOffset_ != 0 || available_ < 4) return kBadData;
    std::int32_t size = 0;
    std::memcpy(&size, buffer_.get(), 4);
    if (size < 0 || size >= kMaxBlock) return kBadData;
    const std::size_t outSize = static_cast<std::size_t>(std::max(size, 1));
    auto inflated = allocate(outSize);
    if (!inflated) return kNoMemory;
    uLongf produced = static_cast<uLongf>(outSize);
    const int rc = uncompress(inflated.get(), &produced, buffer_.get() + 4, static_cast<uLong>(available_ - 4));
    // A stream shorter than its size word would leave bytes that were never written: bad data.
    if (rc != Z_OK || produced != static_cast<uLongf>(size)) return kBadData;
    buffer_ = std::move(inflated);
    capacity_ = outSize;
    available_ = static_cast<std::size_t>(size);
    readOffset_ = 0;
    position_ = 0;
    return kOk;
}
