#include "base/persist/checked_file_set.h"

#include "host/files.h"
#include "host/format.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {
constexpr std::uint32_t kBufferSize = SharedFileBuffer::kSize;
}  // namespace

std::wstring unitFolderOf(std::wstring_view path)
{
    const std::size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring_view::npos || cut == 0) return L"\\";
    return std::wstring(path.substr(0, cut));
}

std::wstring CheckedFileSet::temporaryName(std::wstring_view target)
{
    std::wstring name(target);
    name += L".tmp";
    return name;
}

CheckedFileSet::CheckedFileSet(SharedFileBuffer* shared, int count, const wchar_t* const* names, std::uint32_t* counters)
    : shared_(shared), names_(names), counters_(counters), order_(new int[static_cast<std::size_t>(count)]),
      flags_(new FileFlags[static_cast<std::size_t>(count)]),
      count_(count), targetRank_(count - 1)
{
    for (int r = 0; r < count_; ++r) order_[r] = r;
}

CheckedFileSet::~CheckedFileSet()
{
    if (holding_) close();
}

void CheckedFileSet::sortByUpdate()
{
    for (int r = 0; r < count_; ++r) order_[r] = r;
    // The base: a counter that no other lies half the 32-bit range or more behind. With counters
    // spread over more than half the range no base exists; the passes stop after count_ rounds.
    std::uint32_t base = counters_[0];
    for (int pass = 0; pass < count_; ++pass) {
        bool changed = false;
        for (int i = 1; i < count_; ++i) {
            if (counters_[i] - base >= 2147483647u) {
                base = counters_[i];
                changed = true;
            }
        }
        if (!changed) break;
    }
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int r = 0; r + 1 < count_; ++r) {
            if (counters_[order_[r]] - base < counters_[order_[r + 1]] - base) {
                std::swap(order_[r], order_[r + 1]);
                swapped = true;
            }
        }
    }
    targetRank_ = count_ - 1;
}

void CheckedFileSet::noteCheck(int file, bool good)
{
    if (file < 0 || file >= count_) return;
    flags_[static_cast<std::size_t>(file)].check = good ? FileCheck::good : FileCheck::damaged;
}

void CheckedFileSet::releaseBuffer()
{
    if (!holding_) return;
    shared_->unlock();
    holding_ = false;
    buffer_ = nullptr;
}

bool CheckedFileSet::openRead(int rank)
{
    if (holding_) close();
    ok_ = true;
    atEnd_ = false;
    writing_ = false;
    buffer_ = shared_->lock();
    holding_ = true;
    if (buffer_ == nullptr) ok_ = false;
    if (ok_ && (rank < 0 || rank >= count_)) ok_ = false;
    if (ok_) {
        file_ = host::File::open(names_[order_[rank]], host::Access::read, host::Share::read,
                                 host::Disposition::openExisting);
        if (!file_) ok_ = false;
    }
    if (!ok_) releaseBuffer();
    buffered_ = 0;
    readOffset_ = 0;
    byteCount_ = 0;
    byteSum_ = 0;
    crc_ = 0;
    writePending_ = false;
    return ok_;
}

bool CheckedFileSet::beginWrite()
{
    if (holding_) close();
    discardTemporary();
    writing_ = true;
    ok_ = true;
    atEnd_ = false;
    buffered_ = 0;
    byteCount_ = 0;
    byteSum_ = 0;
    crc_ = 0;
    newUpdate_ = counters_[order_[0]] + 1;
    if (host::ageMs(host::tick(), lastGoodWrite_) >= kRewriteWindowMs) targetRank_ = count_ - 1;
    // A damaged file that could not be kept aside is left as it is: the oldest other file takes
    // the write, and with none the write fails before the buffer is taken.
    if (fileProtected(order_[targetRank_])) {
        int rank = count_ - 1;
        while (rank >= 0 && fileProtected(order_[rank])) --rank;
        if (rank < 0) {
            ok_ = false;
            writePending_ = false;
            return false;
        }
        targetRank_ = rank;
    }
    buffer_ = shared_->lock();
    holding_ = true;
    if (buffer_ == nullptr) ok_ = false;
    writePending_ = true;
    return ok_;
}

void CheckedFileSet::account(const char* bytes, std::size_t n)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<unsigned char>(bytes[i]);
    byteSum_ += sum;
    crc_ = static_cast<std::uint32_t>(::crc32(crc_, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(n)));
    byteCount_ += static_cast<std::uint32_t>(n);
}

bool CheckedFileSet::appendBytes(const char* bytes, std::size_t n)
{
    while (n > 0 && ok_) {
        const std::size_t room = kBufferSize - buffered_;
        const std::size_t piece = n < room ? n : room;
        std::copy(bytes, bytes + piece, buffer_ + buffered_);
        account(buffer_ + buffered_, piece);
        buffered_ += static_cast<std::uint32_t>(piece);
        bytes += piece;
        n -= piece;
        if (buffered_ == kBufferSize) flush();
    }
    return ok_;
}

bool CheckedFileSet::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool result = vprintf(format, args);
    va_end(args);
    return result;
}

bool CheckedFileSet::vprintf(const char* format, va_list args)
{
    if (!ok_) return false;
    va_list again;
    va_copy(again, args);
    const int n = host::vformatTo(buffer_ + buffered_, kBufferSize - buffered_, format, args);
    if (n >= 0) {
        va_end(again);
        if (n > 0) {
            account(buffer_ + buffered_, static_cast<std::size_t>(n));
            buffered_ += static_cast<std::uint32_t>(n);
        }
        if (buffered_ == kBufferSize) flush();
        return ok_;
    }
    // The text does not fit the room left: it goes through the buffer whole and in order, the
    // buffer being written out each time it fills.
    const std::string text = host::vformat(format, again);
    va_end(again);
    return appendBytes(text.data(), text.size());
}

bool CheckedFileSet::flush()
{
    if (!ok_) return false;
    if (!file_) {
        // The new file grows beside the one it replaces, which stays whole until close puts the
        // finished file in its place.
        temporary_ = temporaryName(names_[order_[targetRank_]]);
        file_ = host::File::open(temporary_, host::Access::readWrite, host::Share::none,
                                 host::Disposition::createAlways);
        if (!file_) {
            temporary_.clear();
            ok_ = false;
            return false;
        }
    }
    if (buffered_ > 0) {
        const host::IoResult r = file_.write(buffer_, buffered_);
        if (!r || r.bytes != buffered_) {
            ok_ = false;
            return false;
        }
    }
    buffered_ = 0;
    return ok_;
}

void CheckedFileSet::rewind()
{
    if (writePending_) flush();
    // The end of the file is no failure: the file is still open and reads again from its start.
    // (A file whose last line has no LF is met at its end while its check is read.)
    if (!ok_ && !atEnd_) return;
    atEnd_ = false;
    if (!file_.seek(0, host::SeekFrom::start)) {
        ok_ = false;
        return;
    }
    ok_ = true;
    buffered_ = 0;
    readOffset_ = 0;
    byteCount_ = 0;
    byteSum_ = 0;
    crc_ = 0;
    writePending_ = false;
}

bool CheckedFileSet::readLine(char* destination, std::size_t size)
{
    if (!ok_ || size == 0) return false;
    if (size == 1) {
        destination[0] = '\0';
        return true;
    }
    std::size_t stored = 0;
    for (;;) {
        if (readOffset_ == buffered_) {
            const host::IoResult r = file_.read(buffer_, kBufferSize);
            if (!r || r.bytes == 0) {
                ok_ = false;
                atEnd_ = static_cast<bool>(r);
                destination[stored] = '\0';
                return true;
            }
            buffered_ = static_cast<std::uint32_t>(r.bytes);
            readOffset_ = 0;
        }
        const char c = buffer_[readOffset_++];
        account(&c, 1);
        if (c != '\0') destination[stored++] = c;
        if (c == '\n' || stored == size - 1) {
            destination[stored] = '\0';
            return true;
        }
    }
}

bool CheckedFileSet::commitWrite()
{
    const wchar_t* target = names_[order_[targetRank_]];
    // On the medium first, then in place in one rename, then the folder's entry on the medium:
    // at every moment the target is its old whole self or the new whole file.
    bool ok = file_.sync();
    file_.close();
    ok = ok && host::replaceFile(temporary_, target);
    if (ok) temporary_.clear();
    ok = ok && host::syncFolder(unitFolderOf(target));
    return ok;
}

void CheckedFileSet::discardTemporary()
{
    file_.close();
    if (temporary_.empty()) return;
    host::deleteFile(temporary_);
    temporary_.clear();
}

bool CheckedFileSet::close()
{
    if (writePending_) flush();
    writePending_ = false;
    if (writing_ && ok_ && !temporary_.empty() && !commitWrite()) ok_ = false;
    discardTemporary();
    releaseBuffer();
    if (!writing_ || !ok_) return ok_;
    lastGoodWrite_ = host::tick();
    counters_[order_[targetRank_]] = newUpdate_;
    // Written whole and on the medium: whatever the file held when the counters were read, it
    // passes its check now (a later load must not take it for damaged).
    flags_[static_cast<std::size_t>(order_[targetRank_])].check = FileCheck::good;
    if (targetRank_ != 0) {
        const int moved = order_[targetRank_];
        for (int r = targetRank_; r > 0; --r) order_[r] = order_[r - 1];
        order_[0] = moved;
    }
    targetRank_ = 0;
    writing_ = false;  // recorded once: a second close records nothing more
    return true;
}

void CheckedFileSet::abandon()
{
    writePending_ = false;
    discardTemporary();
    releaseBuffer();
    writing_ = false;
    ok_ = false;
}
