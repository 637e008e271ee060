#pragma once
// An open file (see host/files.h for unit paths, letter case and error codes).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

namespace host {

enum class Access { read = 1, write = 2, readWrite = 3 };
// What other opens of the same file (in this process) may do meanwhile.
enum class Share { none = 0, read = 1, readWrite = 3 };
enum class Disposition {
    openExisting,  // err::fileNotFound when missing
    createAlways,  // create, or truncate an existing file
    createNew,     // err::fileExists when it exists
    openAlways,    // open, creating it when missing
};
enum class SeekFrom { start, current, end };

// The outcome of a read or write: the bytes moved, and whether the call succeeded.
struct IoResult {
    std::size_t bytes = 0;
    bool ok = false;
    explicit operator bool() const { return ok; }
};

class File {
public:
    File() = default;  // closed
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens a unit path. On failure the File is closed and lastError() says why:
    // fileNotFound / pathNotFound, fileExists (createNew), accessDenied (a folder, or write access
    // to a read-only file, or create-always on one), sharingViolation (an open of the same file in
    // this process does not share what this one asks, or this one does not share what that one
    // has). A refused open never truncates. As on the unit, create-always and open-always on an
    // existing file succeed with lastError() == err::alreadyExists (0 when they created it).
    static File open(std::wstring_view unitPath, Access access, Share share, Disposition disposition);

    bool isOpen() const { return fd_ >= 0; }
    explicit operator bool() const { return isOpen(); }

    // Reads up to size bytes; 0 bytes and ok at the end of the file.
    IoResult read(void* data, std::size_t size);
    // Writes size bytes. A full disk gives a short count and err::diskFull.
    IoResult write(const void* data, std::size_t size);
    // Moves the position; returns the new one. A position before the start: err::negativeSeek.
    std::optional<std::uint64_t> seek(std::int64_t offset, SeekFrom from);
    std::optional<std::uint64_t> size() const;
    // Puts the file's data on the medium before it returns (fsync), so that a power cut after it
    // cannot lose or cut what was written. False when the file is not open or the medium fails.
    bool sync();
    // Closes (also done by the destructor). False when the file was not open (err::invalidHandle).
    bool close();

private:
    int fd_ = -1;
    Access access_ = Access::read;
    std::uint64_t shareId_ = 0;
    int volume_ = 0;
};

// Opens a unit path as a C stream, always binary (no text translation): "r", "w", "a", "r+", "w+",
// "a+" with an optional "b" or "t". The stream shares read and write with other opens and follows
// the read-only attribute; close it with fclose (or hold it in a StdioFile). nullptr on failure.
std::FILE* openStdio(std::wstring_view unitPath, std::string_view mode);

struct StdioCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioCloser>;

}  // namespace host
