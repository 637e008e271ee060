#pragma once
// A set of alternative files holding one persistent text file ("Settings.dat" and "Settings.bak").
//
// Each file carries an UPDATE counter (in the user's counters table). Reading tries the newest file
// first; writing goes to the oldest one, or, within 30 s of the last good write, to the file written
// last. A write never goes into the file it replaces: the new file is written beside it under the
// name "<name>.tmp", put on the medium, and put in place of the chosen file in one rename when the
// write closes (the folder is then put on the medium too). A write cut short, at any moment, leaves
// every file of the set whole: the chosen one as it was, or the new one complete. While it writes and reads the
// set keeps a running byte count, 32-bit byte sum and CRC-32 (zlib's) of every byte that passes, for
// the trailer lines the users end their files with:
//
//   "UPDATE=%u\n"        the write's new UPDATE
//   "CHECKTYPE=<type>\n" the file type
//   "CHECKSIZE=%u\n"     byteCount() before this line
//   "CHECKSUM=%u\n"      byteSum() before this line
//   "CRC32=%08X\n"       crc() before this line
//
// Users load with: counters all 0; sortByUpdate; for each rank openRead, check the file and, when
// it passes, put its UPDATE value into counters[fileAtRank(rank)] (a damaged file's counter is
// never used: it keeps 0), close; sortByUpdate again; read rank 0 and, when its check fails,
// rank 1. They save with beginWrite, printf the lines and the trailer, close. A set is used by one
// thread at a time; the shared buffer's mutex is held from a successful open until close.
//
// Every call that returns a boolean returns the ok flag as it stands at its end (readLine: see
// there). A failure to create, write or fully write the target file makes the set not ok: later
// printf, flush and readLine do nothing and close returns false without storing the counter,
// moving the order or setting the time of the last good write; the chosen file stays as it was
// and the temporary file is deleted. A failure to put the finished file in place counts the same.
//
// What the users' check found in each file (noteCheck, while they read the counters), and good for
// a file a write of this set put in place whole, tells keepDamagedFiles (base/persist/
// damaged_files.h) which files are damaged, at the first load and at every later one. A file marked kept
// (damaged, and it could not be kept aside) is never written over in this run: a write aimed at
// it goes to the oldest other file, and with no other file it fails at beginWrite.

#include "base/persist/shared_file_buffer.h"
#include "host/file.h"
#include "host/time.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The folder of a unit path: everything before its last separator ("\\" for a file in the root).
std::wstring unitFolderOf(std::wstring_view path);

class CheckedFileSet {
public:
    static constexpr std::uint32_t kRewriteWindowMs = 30000;

    // names and counters are the user's tables of count entries; they must outlive the set. The
    // set does not sort: call sortByUpdate before the first open.
    CheckedFileSet(SharedFileBuffer* shared, int count, const wchar_t* const* names, std::uint32_t* counters);
    ~CheckedFileSet();
    CheckedFileSet(const CheckedFileSet&) = delete;
    CheckedFileSet& operator=(const CheckedFileSet&) = delete;

    // Orders the files newest first by their counters (a counter may wrap: the one furthest past
    // the others counts as newest; equal counters keep file order) and aims the next write at the
    // oldest file.
    void sortByUpdate();

    // Opens the file at a rank (0 newest) for reading. False when it is missing or cannot be
    // opened; the set then holds nothing and need not be closed.
    bool openRead(int rank);
    // Prepares a write of a whole file. The temporary file beside the target is created at the
    // first flush (or close); the target keeps its old content until a good close replaces it.
    bool beginWrite();
    // Appends formatted 8-bit text (the host formatter's conventions).
    bool printf(const char* format, ...);
    bool vprintf(const char* format, va_list args);
    // Writes the buffered bytes to the temporary file of the write.
    bool flush();
    // After a write: back to the start of the written file to read it back (close still records
    // the write). After a read: reads the file again, also once a readLine has met its end. Does
    // nothing once the set is not ok for any other reason.
    void rewind();
    // Reads one line, with its LF and any CR, into destination: at most size - 1 characters and a
    // NUL (a longer line comes in pieces). NUL bytes are counted but not delivered. The call that
    // meets the end of the file returns true with what it gathered and leaves the set not ok; the
    // next one returns false and leaves destination untouched. With size 1: an empty text, nothing
    // read.
    bool readLine(char* destination, std::size_t size);
    // Ends the open. After a good write: the written file replaces the target (false when it
    // cannot: the target stays as it was), the time of the last good write is now, the target
    // file's counter becomes the new UPDATE, its check good, and the file moves to rank 0.
    bool close();
    // Ends an open without recording anything (after a fault cut a write short): the temporary
    // file of a write is deleted, the target stays as it was, the counters and the order stay,
    // and the set holds nothing.
    void abandon();

    // What the check of a file found (by file index): unknown until noted.
    enum class FileCheck : std::uint8_t { unknown, good, damaged };
    // Notes the check of a file.
    void noteCheck(int file, bool good);
    FileCheck fileCheck(int file) const { return flags_[static_cast<std::size_t>(file)].check; }
    // Marks a damaged file that could not be kept aside: no write of this run goes into it.
    void protectFile(int file) { flags_[static_cast<std::size_t>(file)].isProtected = true; }
    bool fileProtected(int file) const { return flags_[static_cast<std::size_t>(file)].isProtected; }
    int fileCount() const { return count_; }
    const wchar_t* fileName(int file) const { return names_[file]; }
    std::uint32_t counter(int file) const { return counters_[file]; }
    // Sets a file's counter (the set's order changes at the next sortByUpdate).
    void setCounter(int file, std::uint32_t value) { counters_[file] = value; }

    // What the users read.
    std::uint32_t newUpdate() const { return newUpdate_; }
    std::uint32_t byteCount() const { return byteCount_; }
    std::uint32_t byteSum() const { return byteSum_; }
    std::uint32_t crc() const { return crc_; }
    bool ok() const { return ok_; }
    int fileAtRank(int rank) const { return order_[static_cast<std::size_t>(rank)]; }
    int targetRank() const { return targetRank_; }
    host::Tick lastGoodWrite() const { return lastGoodWrite_; }
    bool isOpen() const { return holding_; }

    // The name of the temporary file a write of target goes to.
    static std::wstring temporaryName(std::wstring_view target);

private:
    void account(const char* bytes, std::size_t n);
    // Appends bytes through the buffer, writing it out each time it fills.
    bool appendBytes(const char* bytes, std::size_t n);
    void releaseBuffer();
    // Puts a finished write in place of its target; false when it could not.
    bool commitWrite();
    // Closes the file and deletes a temporary file not put in place.
    void discardTemporary();

    SharedFileBuffer* shared_;
    const wchar_t* const* names_;
    std::uint32_t* counters_;
    std::unique_ptr<int[]> order_;
    struct FileFlags {
        FileCheck check = FileCheck::unknown;
        bool isProtected = false;
    };
    std::unique_ptr<FileFlags[]> flags_;
    int count_;
    bool writing_ = false;
    bool writePending_ = false;
    bool ok_ = false;
    bool atEnd_ = false;     // not ok only because a read met the end of the file
    host::File file_;
    std::wstring temporary_;  // the write's temporary file while it is not yet in place
    bool holding_ = false;   // the shared buffer's mutex is ours
    char* buffer_ = nullptr;
    std::uint32_t buffered_ = 0;
    std::uint32_t readOffset_ = 0;
    std::uint32_t newUpdate_ = 0;
    int targetRank_ = 0;
    host::Tick lastGoodWrite_ = 0;
    std::uint32_t byteCount_ = 0;
    std::uint32_t byteSum_ = 0;
    std::uint32_t crc_ = 0;
};
