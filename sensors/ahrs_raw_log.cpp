/*
 * Keeps the raw packet log as a singly linked chunk list guarded by one mutex. append first trims
 * the oldest chunks, then writes a direction byte and the packet, spilling into newly allocated
 * chunks. writeTo detaches the whole list under the lock, stages chunks into a heap buffer and
 * writes them outside the lock, freeing chunks only after their bytes are written. count_ is
 * atomic so chunkCount can read it without the lock, yet every change to it is made while the
 * mutex is held.
 */
#include "sensors/ahrs_raw_log.h"

#include "host/file.h"
#include "host/last_error.h"
#include "host/memory_order.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

void freeChunks(AhrsRecordChunk* c)
{
    while (c) {
        AhrsRecordChunk* next = c->next;
        delete c;
        c = next;
    }
}
}  // namespace

AhrsRawLog::~AhrsRawLog() { clear(); }

void AhrsRawLog::clear()
{
    std::lock_guard lock(mutex_);
    freeChunks(first_);
    first_ = last_ = nullptr;
    count_.store(0, kRelaxed);
}

void AhrsRawLog::append(const std::uint8_t* bytes, std::size_t count, bool sent)
{
    if (count == 0) return;
    if (!sent) {
        // Received packets come from the reader thread, which must not stall, so a held lock drops
        // the record instead of waiting.
        if (!mutex_.tryLock()) return;
    } else {
        mutex_.wait(host::kInfinite);
    }
    trimLocked();
    const std::uint8_t direction = sent ? 1 : 0;
    appendLocked(&direction, 1);
    appendLocked(bytes, count);
    mutex_.release();
}

void AhrsRawLog::trimLocked()
{
    // The limit counts full chunk capacities, not used bytes. 1283 chunks make 5,244,904 bytes,
    // which is more than 5,242,880, so the oldest goes and 1282 remain; the record appended next
    // can then add more.
    while (first_ && static_cast<std::uint64_t>(count_.load(kRelaxed)) * AhrsRecordChunk::kDataBytes > kMaxBytes) {
        AhrsRecordChunk* old = first_;
        first_ = old->next;
        if (!first_) last_ = nullptr;
        delete old;
        count_.fetch_sub(1, kRelaxed);
    }
}

void AhrsRawLog::appendLocked(const std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        if (!last_ || last_->used == AhrsRecordChunk::kDataBytes) {
            auto* chunk = new (std::nothrow) AhrsRecordChunk;
            if (!chunk) return;  // the rest of this record is lost
            if (last_) {
                last_->next = chunk;
            } else {
                first_ = chunk;
            }
            last_ = chunk;
            count_.fetch_add(1, kRelaxed);
        }
        const std::size_t n = std::min<std::size_t>(count, AhrsRecordChunk::kDataBytes - last_->used);
        std::memcpy(last_->data + last_->used, bytes, n);
        last_->used += static_cast<std::uint32_t>(n);
        bytes += n;
        count -= n;
    }
}

bool AhrsRawLog::writeTo(host::File& file)
{
    // The buffer is allocated before the list is taken, so a failed allocation leaves the log
    // untouched.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kStagingBytes]);
    if (!buffer) return false;

    // Take the whole list; appends from here on start a new list.
    AhrsRecordChunk* taken;
    std::uint32_t takenCount;
    {
        std::lock_guard lock(mutex_);
        taken = first_;
        takenCount = count_.load(kRelaxed);
        first_ = last_ = nullptr;
        count_.store(0, kRelaxed);
    }

    // Chunks copied into the buffer but not yet written start at `pending`.
    AhrsRecordChunk* pending = taken;
    std::size_t filled = 0;
    auto flush = [&](AhrsRecordChunk* upTo) {
        if (filled > 0) {
            const host::IoResult r = file.write(buffer.get(), filled);
            if (!r || r.bytes != filled) return false;
        }
        while (pending != upTo) {
            AhrsRecordChunk* next = pending->next;
            delete pending;
            --takenCount;
            pending = next;
        }
        filled = 0;
        return true;
    };

    bool ok = true;
    for (AhrsRecordChunk* c = taken; c;) {
        // A chunk that would overflow the buffer first flushes everything staged, which frees
        // every chunk before c.
        if (filled + c->used > kStagingBytes && !flush(c)) {
            ok = false;
            break;
        }
        std::memcpy(buffer.get() + filled, c->data, c->used);
        filled += c->used;
        AhrsRecordChunk* next = c->next;  // a successful flush frees c
        // 128 full chunks fill 523,264 of the 524,288 staging bytes, leaving too little room for
        // another full chunk, so the buffer is written here.
        if (filled >= kStagingWriteAt && !flush(next)) {
            ok = false;
            break;
        }
        c = next;
    }
    if (ok) ok = flush(nullptr);
    if (ok) return true;

    // Put back what was not written, ahead of what was appended meanwhile.
    const std::uint32_t error = host::lastError() != 0 ? host::lastError() : host::err::writeFault;
    if (pending) {
        std::lock_guard lock(mutex_);
        AhrsRecordChunk* tail = pending;
        while (tail->next) tail = tail->next;
        tail->next = first_;
        if (!first_) last_ = tail;
        first_ = pending;
        // Each freed chunk lowered takenCount, so it now equals the chunks from pending to the end
        // of the taken list. trimLocked then applies the limit to the merged list.
        count_.fetch_add(takenCount, kRelaxed);
        trimLocked();
    }
    host::setLastError(error);
    return false;
}
