/*
 * Runs the ring with two level-flag semaphores. The producer takes space before writing and sets
 * data when the ring goes from empty to holding bytes. The consumer takes data before reading and
 * sets space when it frees a full ring. Each side copies outside the mutex from a snapshot of the
 * indices, then updates the counts under the mutex. It re-sets its own semaphore while its
 * condition still holds.
 */
#include "base/byte_fifo.h"

#include <algorithm>
#include <cstring>
#include <mutex>

ByteFifo::ByteFifo() = default;
ByteFifo::~ByteFifo() = default;

void ByteFifo::put(std::uint8_t byte)
{
    // The byte is counted before the room check, so the received count includes overflowed bytes.
    received_.fetch_add(1, std::memory_order_relaxed);
    if (!host::acquired(space_.wait(0))) {
        overflow_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ring_[writeIndex_] = byte;
    commitWritten(1);
}

bool ByteFifo::waitForSpace(std::uint32_t timeoutMs)
{
    return host::acquired(space_.wait(timeoutMs));
}

std::span<std::uint8_t> ByteFifo::writableRun()
{
    std::uint32_t readIndex;
    std::uint32_t freeCount;
    {
        std::lock_guard lock(mutex_);
        readIndex = readIndex_;
        freeCount = free_;
    }
    // A run ends at the read index or the ring's end, capped by the free count. With write 120,
    // read 10 and free 18, the run is 8 bytes, up to index 128.
    std::uint32_t run = readIndex > writeIndex_ ? readIndex - writeIndex_ : kSize - writeIndex_;
    run = std::min(run, freeCount);
    return {ring_ + writeIndex_, run};
}

bool ByteFifo::commitWritten(std::uint32_t n)
{
    std::lock_guard lock(mutex_);
    writeIndex_ = (writeIndex_ + n) % kSize;
    free_ -= n;
    const bool wasEmpty = count_ == 0;
    count_ += n;
    const bool room = free_ > 0;
    // The producer's wait took the space semaphore. It is given back only while room remains, so a
    // full ring leaves it taken until a read frees bytes.
    if (room) space_.release();
    if (wasEmpty && n > 0) data_.release();
    return room;
}

void ByteFifo::releaseSpace()
{
    space_.release();
}

std::uint32_t ByteFifo::heldCount()
{
    std::lock_guard lock(mutex_);
    return count_;
}

void ByteFifo::cancelRead()
{
    // The data semaphore wakes the reader; finding nothing held, it returns with count 0. A
    // release that finds the semaphore set (bytes held) changes nothing.
    data_.release();
}

void ByteFifo::dropCancel()
{
    // Under the mutex the producer cannot set the semaphore for new bytes meanwhile: with
    // nothing held, a set semaphore is a cancel's.
    std::lock_guard lock(mutex_);
    if (count_ == 0) data_.wait(0);
}

bool ByteFifo::read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count)
{
    count = 0;
    if (!host::acquired(data_.wait(readTimeout()))) return true;
    std::uint32_t readIndex;
    std::uint32_t writeIndex;
    std::uint32_t held;
    {
        std::lock_guard lock(mutex_);
        readIndex = readIndex_;
        writeIndex = writeIndex_;
        held = count_;
    }
    std::uint32_t room = maximum;
    std::uint32_t copied = 0;
    while (held > 0 && room > 0) {
        // A wrapped span takes two passes: first up to index 128, then from 0.
        std::uint32_t run = writeIndex > readIndex ? writeIndex - readIndex : kSize - readIndex;
        run = std::min({run, room, held});
        std::memcpy(buffer + copied, ring_ + readIndex, run);
        copied += run;
        held -= run;
        room -= run;
        readIndex = (readIndex + run) % kSize;
    }
    {
        std::lock_guard lock(mutex_);
        const bool wasFull = free_ == 0;
        free_ += copied;
        readIndex_ = readIndex;
        count_ -= copied;
        // Bytes left over keep data set, so the next read returns at once.
        if (count_ > 0) data_.release();
        // Space is set only when the ring was full, because otherwise the producer's last commit
        // already left it set.
        if (wasFull && copied > 0) space_.release();
    }
    count = copied;
    return true;
}
