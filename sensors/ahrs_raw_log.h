#pragma once
// The raw AHRS packet log: a bounded in-memory record of every packet sent to and received from a
// unit, kept as a list of 4096-byte chunks (4088 data bytes each) from oldest to newest, and written
// to a file (AHRS.LOG, AHRS2.LOG) as one byte stream: a direction byte (1 sent by the display,
// 0 received) then the whole packet, records running on across chunks, no header.
//
// Threads: the reader thread appends received packets (never waiting: a busy log drops the packet),
// senders append what they send (waiting), and a maintenance page writes the log to a file. The file
// write happens outside the log's mutex, so appending never waits for the disk; a chunk is freed
// only once the write that holds its bytes has succeeded.

#include "host/mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace host {
class File;
}

struct AhrsRecordChunk {
    static constexpr std::uint32_t kDataBytes = 4088;
    AhrsRecordChunk* next = nullptr;
    std::uint32_t used = 0;
    std::uint8_t data[kDataBytes];
};

class AhrsRawLog {
public:
    // The log keeps at most this many bytes of chunks before an append (the oldest go first).
    static constexpr std::uint64_t kMaxBytes = 5242880;
    // The staging buffer of a file write, and the fill at which it is written (128 full chunks).
    static constexpr std::size_t kStagingBytes = 524288;
    static constexpr std::size_t kStagingWriteAt = 128 * AhrsRecordChunk::kDataBytes;

    AhrsRawLog() = default;
    ~AhrsRawLog();
    AhrsRawLog(const AhrsRawLog&) = delete;
    AhrsRawLog& operator=(const AhrsRawLog&) = delete;

    // Appends one record (direction byte, then count bytes). A received record is dropped when the
    // log is busy; a sent one waits. Nothing for count 0. A failed chunk allocation loses the rest.
    void append(const std::uint8_t* bytes, std::size_t count, bool sent);
    // Writes every chunk to the file and empties the log; an empty log writes nothing and succeeds.
    // On a failed write: false, host::lastError() that of the failed write, and every chunk whose
    // bytes were not written stays in the log, ahead of anything appended meanwhile.
    bool writeTo(host::File& file);

    std::uint32_t chunkCount() const { return count_.load(std::memory_order_relaxed); }
    // Frees every chunk.
    void clear();

private:
    void appendLocked(const std::uint8_t* bytes, std::size_t count);
    void trimLocked();

    mutable host::Mutex mutex_;
    AhrsRecordChunk* first_ = nullptr;
    AhrsRecordChunk* last_ = nullptr;
    std::atomic<std::uint32_t> count_{0};
};
