/*
 * Opens files named by unit paths as host descriptors and keeps sharing rules between open handles
 * in the process-wide OpenTable, keyed by device and inode. Every operation sets the last error,
 * success included, mapping errno through errorFromErrno. open resolves the path, opens the
 * descriptor under the table's lock, checks type, read-only mode and sharing, and only then
 * truncates and registers the handle; close and the destructor remove that registration.
 */
#include "host/file.h"

#include "host/files.h"
#include "host/options.h"
#include "host/sync_record.h"
#include "open_table.h"
#include "unit_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace host {

using files_detail::OpenTable;

namespace {

bool writes(Access a) { return (static_cast<int>(a) & static_cast<int>(Access::write)) != 0; }
bool reads(Access a) { return (static_cast<int>(a) & static_cast<int>(Access::read)) != 0; }
// Read-only means no write bit for owner, group or others.
bool readOnlyMode(mode_t mode) { return (mode & 0222) == 0; }

File fail(std::uint32_t code)
{
    setLastError(code);
    return File();
}

}  // namespace

// The caller's last error is kept, so an implicit close does not overwrite it.
File::~File()
{
    if (!isOpen()) return;
    const auto saved = lastError();
    close();
    setLastError(saved);
}

// The moved-from handle is left with fd -1 and share id 0, so its destructor does nothing.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      access_(other.access_),
      shareId_(std::exchange(other.shareId_, 0)),
      volume_(other.volume_)
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        if (isOpen()) {
            const auto saved = lastError();
            close();
            setLastError(saved);
        }
        fd_ = std::exchange(other.fd_, -1);
        access_ = other.access_;
        shareId_ = std::exchange(other.shareId_, 0);
        volume_ = other.volume_;
    }
    return *this;
}

File File::open(std::wstring_view unitPath, Access access, Share share, Disposition disposition)
{
    auto r = files_detail::resolve(unitPath);
    if (!r) return File();
    // A root or volume folder is never opened as a file: denied if it exists, otherwise path not
    // found.
    if (r->isRoot || r->isVolumeFolder) return fail(r->exists ? err::accessDenied : err::pathNotFound);
    if (!r->parentExists) return fail(err::pathNotFound);

    // Truncation happens only after the share check, so an open that is refused never harms the
    // file; a create-always open therefore needs write access to the descriptor.
    int flags = O_CLOEXEC;
    const bool truncating = disposition == Disposition::createAlways;
    // E.g. createAlways with read-only access still opens read-write, so the later ftruncate can
    // work.
    if (access == Access::readWrite || (truncating && !writes(access))) flags |= O_RDWR;
    else flags |= writes(access) ? O_WRONLY : O_RDONLY;

    auto& table = OpenTable::instance();
    // Held until table.add, so two opens of one file cannot both pass the sharing check before
    // either is recorded.
    std::lock_guard lock(table.mutex());
    bool existed = r->exists;
    int fd = -1;
    switch (disposition) {
    case Disposition::openExisting:
        if (!existed) return fail(err::fileNotFound);
        fd = ::open(r->host.c_str(), flags);
        break;
    case Disposition::createNew:
        if (existed) return fail(err::fileExists);
        fd = ::open(r->host.c_str(), flags | O_CREAT | O_EXCL, 0666);
        // A file created between resolve and this open still reports fileExists.
        if (fd < 0 && errno == EEXIST) return fail(err::fileExists);
        break;
    case Disposition::createAlways:
    case Disposition::openAlways:
        if (existed) {
            struct stat st {};
            // An existing directory is refused before O_CREAT is tried on it.
            if (::stat(r->host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(err::accessDenied);
        }
        fd = ::open(r->host.c_str(), flags | O_CREAT, 0666);
        break;
    }
    if (fd < 0) {
        const int e = errno;
        if (e == EISDIR) return fail(err::accessDenied);
        // ENOENT uses the resolver's missing error, which tells a missing file from a missing
        // path.
        return fail(e == ENOENT ? r->missingError() : files_detail::errorFromErrno(e));
    }
    struct stat st {};
    std::uint32_t problem = err::none;
    // The checks run on the opened descriptor in order, and the first failure closes it, so a
    // refused open never truncates.
    if (::fstat(fd, &st) != 0) problem = files_detail::errorFromErrno(errno);
    else if (S_ISDIR(st.st_mode)) problem = err::accessDenied;
    else if (readOnlyMode(st.st_mode) && (writes(access) || truncating)) problem = err::accessDenied;
    else if (!table.compatible({st.st_dev, st.st_ino}, access, share)) problem = err::sharingViolation;
    else if (truncating && ::ftruncate(fd, 0) != 0) problem = files_detail::errorFromErrno(errno);
    if (problem != err::none) {
        ::close(fd);
        return fail(problem);
    }
    File f;
    f.fd_ = fd;
    f.access_ = access;
    f.volume_ = static_cast<int>(r->volume);
    // shareId_ names the table entry that close removes.
    f.shareId_ = table.add({st.st_dev, st.st_ino}, access, share);
    // As on the unit: opening an existing file with a creating disposition says "already exists".
    setLastError(existed && (disposition == Disposition::createAlways || disposition == Disposition::openAlways)
                     ? err::alreadyExists
                     : err::none);
    return f;
}

IoResult File::read(void* data, std::size_t size)
{
    if (!isOpen()) return setLastError(err::invalidHandle), IoResult{};
    if (!reads(access_)) return setLastError(err::accessDenied), IoResult{};
    auto* p = static_cast<char*>(data);
    std::size_t done = 0;
    // Reads until size bytes or end of file and retries EINTR; a short count at end of file is
    // still success.
    while (done < size) {
        const ssize_t n = ::read(fd_, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            setLastError(files_detail::errorFromErrno(errno));
            // On error the bytes already read are returned with the failure.
            return {done, false};
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    setLastError(err::none);
    return {done, true};
}

IoResult File::write(const void* data, std::size_t size)
{
    if (!isOpen()) return setLastError(err::invalidHandle), IoResult{};
    if (!writes(access_)) return setLastError(err::accessDenied), IoResult{};
    std::size_t done = 0;
    // done counts the bytes written even when the volume's budget or the disk stops the write.
    const std::uint32_t error = files_detail::writeWithinBudget(fd_, static_cast<Volume>(volume_),
                                                                static_cast<const char*>(data), size, &done);
    setLastError(error);
    return {done, error == err::none};
}

std::optional<std::uint64_t> File::seek(std::int64_t offset, SeekFrom from)
{
    if (!isOpen()) return setLastError(err::invalidHandle), std::nullopt;
    const int whence = from == SeekFrom::start ? SEEK_SET : from == SeekFrom::current ? SEEK_CUR : SEEK_END;
    const off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        // lseek fails with EINVAL when the result would be negative, which maps to negativeSeek.
        setLastError(errno == EINVAL ? err::negativeSeek : files_detail::errorFromErrno(errno));
        return std::nullopt;
    }
    setLastError(err::none);
    return static_cast<std::uint64_t>(pos);
}

std::optional<std::uint64_t> File::size() const
{
    if (!isOpen()) return setLastError(err::invalidHandle), std::nullopt;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        setLastError(files_detail::errorFromErrno(errno));
        return std::nullopt;
    }
    setLastError(err::none);
    return static_cast<std::uint64_t>(st.st_size);
}

bool File::sync()
{
    if (!isOpen()) return setLastError(err::invalidHandle), false;
    // fsync runs only when syncToMedium is set; EINTR retries it.
    while (options().syncToMedium && ::fsync(fd_) != 0) {
        if (errno == EINTR) continue;
        setLastError(files_detail::errorFromErrno(errno));
        return false;
    }
    if (sync_record_detail::active()) {
        char target[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd_);
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
        // readlink does not terminate the name, so its length n is used; when the link cannot be
        // read, its own name is recorded.
        sync_record_detail::note(SyncCall::fileData, n > 0 ? std::string(target, static_cast<std::size_t>(n)) : link);
    }
    setLastError(err::none);
    return true;
}

bool File::close()
{
    if (!isOpen()) return setLastError(err::invalidHandle), false;
    auto& table = OpenTable::instance();
    {
        std::lock_guard lock(table.mutex());
        // The entry is removed and the descriptor closed together under the table lock.
        table.remove(shareId_);
        ::close(fd_);
    }
    fd_ = -1;
    shareId_ = 0;
    setLastError(err::none);
    return true;
}

}  // namespace host
