#pragma once
// The 128-byte receive ring of the multiplexer channels, the ARINC auxiliary port, the replay
// ports and (built into it) the internal COM ports.
//
// One producer thread and one consumer thread. The producer alone writes ring bytes and the
// write index, the consumer alone reads ring bytes and moves the read index; both change the
// counts only under the ring mutex, which is never held while copying. The data semaphore is set
// exactly while bytes are held and the space semaphore exactly while room is left (both have a
// maximum of 1, so they work as level flags).
#include "host/mutex.h"
#include "host/semaphore.h"

#include <atomic>
#include <cstdint>
#include <span>

class ByteFifo {
public:
    static constexpr std::uint32_t kSize = 128;

    ByteFifo();
    ~ByteFifo();
    ByteFifo(const ByteFifo&) = delete;
    ByteFifo& operator=(const ByteFifo&) = delete;

    // Producer: stores one received byte without waiting; a byte that finds the ring full is
    // dropped and counted as an overflow. Every byte counts as received.
    void put(std::uint8_t byte);

    // Consumer: waits up to the read time-out for bytes, then copies at most `maximum` of them,
    // oldest first. True also when the time-out passed with nothing (count 0).
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count);
    // Any thread: ends a read's wait at once (it returns what is held, possibly nothing); when
    // no read waits, the next read does not wait.
    void cancelRead();
    // Forgets a cancel that no read took (a new reader registers): its first read waits as usual.
    void dropCancel();

    // Producer, bulk form (the internal ports read the device straight into the ring):
    // waits up to timeoutMs for room; then writableRun() is the contiguous free run at the write
    // index, and commitWritten(n) publishes n bytes written into it. commitWritten returns false
    // when the ring became full. releaseSpace() hands back a space wait that wrote nothing.
    bool waitForSpace(std::uint32_t timeoutMs);
    std::span<std::uint8_t> writableRun();
    bool commitWritten(std::uint32_t n);
    void releaseSpace();

    void setReadTimeout(std::uint32_t ms) { readTimeoutMs_.store(ms, std::memory_order_relaxed); }
    std::uint32_t readTimeout() const { return readTimeoutMs_.load(std::memory_order_relaxed); }
    std::uint32_t receivedCount() const { return received_.load(std::memory_order_relaxed); }
    void resetReceivedCount() { received_.store(0, std::memory_order_relaxed); }
    void addReceived(std::uint32_t n) { received_.fetch_add(n, std::memory_order_relaxed); }
    std::uint32_t overflowCount() const { return overflow_.load(std::memory_order_relaxed); }
    // Bytes held now (taken under the mutex).
    std::uint32_t heldCount();

    // Owned by the demultiplexer that fills the FIFO: a high nibble waiting for its low nibble.
    // Only the producer thread touches them.
    bool nibblePending = false;
    std::uint8_t assembly = 0;

private:
    host::Mutex mutex_;
    host::Semaphore data_{0, 1};
    host::Semaphore space_{1, 1};
    std::atomic<std::uint32_t> readTimeoutMs_{1000};
    std::uint8_t ring_[kSize] = {};
    std::uint32_t readIndex_ = 0;   // consumer's
    std::uint32_t writeIndex_ = 0;  // producer's
    std::uint32_t count_ = 0;       // under the mutex
    std::uint32_t free_ = kSize;    // under the mutex
    std::atomic<std::uint32_t> received_{0};
    std::atomic<std::uint32_t> overflow_{0};
};
