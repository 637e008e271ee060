#pragma once
// FAULT.LOG: the fault log on the internal flash volume, written by both programs (fault records
// and watchdog reports of the display application, the boot program's heartbeat record).
//
// Writing rule, the same for every writer: open the file for writing, letting others read it,
// creating it when missing. When its size cannot be read or is below 131072 bytes the record goes
// at its end; otherwise it is written from offset 0 over the old bytes and the file keeps its
// length (a reader may find the remainder of older records after the new one).
//
// Within one process the writers are serialised: a FaultLogWriter holds a process-wide lock from
// its construction to its destruction, so records of two threads never mix and a writer never
// finds the file held open by another writer of this process. The programs take no lock between
// them; each opens and closes the file per record.
//
// A FaultLogWriter is safe inside a guarded region (host/guard.h): when a fault cuts the record
// short, the guard's clean-ups close the file and give the lock back.

#include <cstdint>
#include <string_view>

inline constexpr std::wstring_view kFaultLogPath = L"\\FlashFX Disk\\FAULT.LOG";
// At this size or more a record is written from the start of the file.
inline constexpr std::uint64_t kFaultLogRewriteSize = 131072;

class FaultLogWriter {
public:
    // Takes the writer lock (waiting for another writer of this process to finish) and opens the
    // file by the writing rule. The lock is held even when the open failed.
    FaultLogWriter();
    ~FaultLogWriter();
    FaultLogWriter(const FaultLogWriter&) = delete;
    FaultLogWriter& operator=(const FaultLogWriter&) = delete;

    bool isOpen() const;
    // One write of the bytes at the current position. False when the file is not open or the
    // write failed or came back short.
    bool write(std::string_view bytes);
};

// One whole record: a writer, one write, closed again. False when nothing or not all was written.
bool appendFaultLogRecord(std::string_view record);
