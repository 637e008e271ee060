// unity: alone (its file-local names clash with its neighbours')
// Copy, move, delete, the read-only attribute, folders and file information by unit path.
#include "host/files.h"
#include "host/options.h"
#include "host/sync_record.h"
#include "open_table.h"
#include "unit_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace host {

using files_detail::FileKey;
using files_detail::OpenTable;
using files_detail::ResolvedPath;

namespace {

// Lets callers write `return fail(code)` to set the error and report false in one step.
bool fail(std::uint32_t code)
{
    setLastError(code);
    return false;
}

bool succeed()
{
    setLastError(err::none);
    return true;
}

// True only when no one has a write bit: 0444 is read-only, 0644 is not.
bool readOnlyMode(mode_t mode) { return (mode & 0222) == 0; }

// Renames without ever replacing an existing target; returns 0 or an errno value.
int renameNoReplace(const std::string& from, const std::string& to)
{
    // With RENAME_NOREPLACE the call fails with EEXIST when the target exists.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL or ENOSYS means the flag or the call is not supported here; any other errno is
    // returned as it is.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A host file system without the no-replace rename: check, then rename (callers hold the
    // open table's lock, so this process cannot race itself).
    struct stat st {};
    // lstat, so that even a dangling link at the target counts as existing.
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Writes all of data, within the volume's write budget; returns an error code.
std::uint32_t writeAll(int fd, Volume volume, const char* data, std::size_t size)
{
    return files_detail::writeWithinBudget(fd, volume, data, size, nullptr);
}

// The checks on an existing copy target, with the open table locked.
std::uint32_t checkCopyTarget(const ResolvedPath& to, FileKey source, bool failIfExists)
{
    struct stat st {};
    // A missing target passes. stat follows links, so a link to a folder counts as a folder.
    if (::stat(to.host.c_str(), &st) != 0) return err::none;
    // A folder target is refused even when replacing is allowed.
    if (S_ISDIR(st.st_mode)) return err::accessDenied;
    if (failIfExists) return err::fileExists;
    if (readOnlyMode(st.st_mode)) return err::accessDenied;
    const FileKey key{st.st_dev, st.st_ino};
    // The target may be the source under another name, such as a hard link or another spelling; it
    // is refused just as an open target is.
    if (key == source || OpenTable::instance().isOpen(key)) return err::sharingViolation;
    return err::none;
}

// The data of an open source file into a new temporary file; returns an error code.
std::uint32_t copyData(File& source, const std::string& temp, Volume volume, const struct stat& srcStat)
{
    // O_EXCL refuses a temporary file that already exists; mode 0600 holds only until the source's
    // mode is copied.
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) return files_detail::errorFromErrno(errno);
    std::vector<char> buffer(64 * 1024);
    std::uint32_t error = err::none;
    for (;;) {
        const auto got = source.read(buffer.data(), buffer.size());
        // A failed read takes its code from the last error set by File::read.
        if (!got) {
            error = lastError();
            break;
        }
        // A read of zero bytes means the end of the source.
        if (got.bytes == 0) break;
        error = writeAll(out, volume, buffer.data(), got.bytes);
        if (error != err::none) break;
    }
    if (error == err::none) {
        // Access and modification times are set after all data is written, so the writes do not
        // overwrite them.
        const struct timespec times[2] = {srcStat.st_atim, srcStat.st_mtim};
        if (::fchmod(out, srcStat.st_mode & 07777) != 0 || ::futimens(out, times) != 0 ||
            (options().syncToMedium && ::fsync(out) != 0))
            error = files_detail::errorFromErrno(errno);
    }
    // A close error counts only when nothing failed before it.
    if (::close(out) != 0 && error == err::none) error = files_detail::errorFromErrno(errno);
    // On any error the temporary file is removed, so no partial copy is left behind.
    if (error != err::none) ::unlink(temp.c_str());
    return error;
}

// Puts a folder's entries (a name just given by a rename) on the medium.
std::uint32_t syncHostFolder(const std::string& host)
{
    // The folder is opened even when syncing is off, so a missing folder fails either way.
    const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == ENOTDIR ? err::notAFolder : files_detail::errorFromErrno(errno);
    int rc = 0;
    // fsync is retried on EINTR. With syncToMedium off the loop never runs and rc stays 0.
    while (options().syncToMedium && (rc = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    // errno is saved before close can change it.
    const int e = errno;
    ::close(fd);
    if (rc != 0) return files_detail::errorFromErrno(e);
    // The record hook hears of the folder even when syncing to the medium is off.
    if (sync_record_detail::active()) sync_record_detail::note(SyncCall::folder, host);
    return err::none;
}

}  // namespace

std::optional<FileInfo> fileInfo(std::wstring_view unitPath)
{
    auto r = files_detail::resolve(unitPath);
    if (!r) return std::nullopt;
    if (!r->exists) return setLastError(r->missingError()), std::nullopt;
    FileInfo info;
    // The root has no leaf, so its entry gets an empty name.
    if (!files_detail::statInfo(r->host, r->isRoot ? std::wstring() : files_detail::widen(r->leaf), info))
        return std::nullopt;
    setLastError(err::none);
    return info;
}

// The target is checked twice: before the copy, so a doomed copy fails early, and again under the
// lock just before the rename, since the target may change while data is copied without the lock.
bool copyFile(std::wstring_view from, std::wstring_view to, bool failIfExists)
{
    auto rs = files_detail::resolve(from);
    if (!rs) return false;
    auto rd = files_detail::resolve(to);
    if (!rd) return false;
    if (!rs->exists) return fail(rs->missingError());
    if (!rd->parentExists) return fail(err::pathNotFound);
    // The root and volume folders can never be copy targets.
    if (rd->isRoot || rd->isVolumeFolder) return fail(err::accessDenied);

    // The source is opened with read sharing only, for the whole of the copy.
    File source = File::open(from, Access::read, Share::read, Disposition::openExisting);
    if (!source) return false;
    struct stat srcStat {};
    // The source's device and inode identify it, so the target check can tell whether both paths
    // name the same file.
    if (::stat(rs->host.c_str(), &srcStat) != 0) return fail(files_detail::errorFromErrno(errno));
    const FileKey srcKey{srcStat.st_dev, srcStat.st_ino};
    auto& table = OpenTable::instance();
    {
        std::lock_guard lock(table.mutex());
        if (auto e = checkCopyTarget(*rd, srcKey, failIfExists)) return fail(e);
    }
    // The data goes to a temporary file beside the target, which replaces the target only when
    // it is complete: a copy that fails part way leaves the old target untouched.
    const std::string temp = rd->parent + "/" + files_detail::temporaryName();
    // The temporary file sits in the target's folder, so the rename below stays on one host file
    // system.
    if (auto e = copyData(source, temp, rd->volume, srcStat)) return fail(e);
    source.close();

    std::lock_guard lock(table.mutex());
    std::uint32_t e = checkCopyTarget(*rd, srcKey, failIfExists);
    if (e == err::none) {
        // With failIfExists, a target that appeared since the check is still not replaced;
        // otherwise rename replaces it in one step.
        const int rc = failIfExists ? renameNoReplace(temp, rd->host)
                                    : (::rename(temp.c_str(), rd->host.c_str()) == 0 ? 0 : errno);
        // EEXIST is reported as fileExists here, not as the alreadyExists that errorFromErrno
        // would give.
        if (rc != 0) e = rc == EEXIST ? err::fileExists : files_detail::errorFromErrno(rc);
    }
    if (e != err::none) {
        ::unlink(temp.c_str());
        return fail(e);
    }
    // The copy's data went to the medium before its name; the name follows it there.
    if (auto fe = syncHostFolder(rd->parent)) return fail(fe);
    return succeed();
}

// The lock is held from the open check through the rename. Only files are checked for opens, so a
// folder moves even with files open inside it.
bool moveFile(std::wstring_view from, std::wstring_view to)
{
    auto rs = files_detail::resolve(from);
    if (!rs) return false;
    auto rd = files_detail::resolve(to);
    if (!rd) return false;
    if (!rs->exists) return fail(rs->missingError());
    if (rs->isRoot || rs->isVolumeFolder) return fail(err::accessDenied);
    if (!rd->parentExists) return fail(err::pathNotFound);
    // A destination that is the root or a volume folder is refused: alreadyExists if it exists,
    // accessDenied if not.
    if (rd->isRoot || rd->isVolumeFolder) return fail(rd->exists ? err::alreadyExists : err::accessDenied);

    auto& table = OpenTable::instance();
    std::unique_lock lock(table.mutex());
    struct stat st {};
    if (::stat(rs->host.c_str(), &st) != 0) return fail(files_detail::errorFromErrno(errno));
    const bool folder = S_ISDIR(st.st_mode);
    const FileKey key{st.st_dev, st.st_ino};
    if (!folder && table.isOpen(key)) return fail(err::sharingViolation);

    std::string target = rd->host;
    // An existing target is allowed only when it is the source itself, a change of case. Example:
    // moving "a.txt" to "A.TXT" resolves the target to the existing ".../a.txt", the keys match,
    // and the target becomes ".../A.TXT".
    if (rd->exists) {
        struct stat dst {};
        if (::stat(rd->host.c_str(), &dst) != 0 || FileKey{dst.st_dev, dst.st_ino} != key)
            return fail(err::alreadyExists);
        // The same entry under another spelling: a change of letter case only.
        target = rd->parent + "/" + rd->callerLeaf;
        // The same spelling on both sides leaves nothing to do.
        if (target == rs->host) return succeed();
    }
    // No-replace, so an entry that appeared at the target meanwhile gives EEXIST, not a lost file.
    const int rc = renameNoReplace(rs->host, target);
    if (rc == 0) {
        if (sync_record_detail::active()) sync_record_detail::note(SyncCall::move, rs->host, target);
        return succeed();
    }
    if (rc == EEXIST) return fail(err::alreadyExists);
    // Only EXDEV, a move across host file systems, goes on to the copy.
    if (rc != EXDEV) return fail(files_detail::errorFromErrno(rc));
    if (folder) return fail(err::notSameDevice);

    // Another host file system (a volume moved by host option): copy, then delete the source.
    lock.unlock();
    // failIfExists is true, so a target that appeared meanwhile is never replaced.
    if (!copyFile(from, to, true)) return false;
    lock.lock();
    // If the source was opened during the copy, the new copy is removed and the source is kept.
    if (table.isOpen(key)) {
        ::unlink(rd->host.c_str());
        return fail(err::sharingViolation);
    }
    if (::unlink(rs->host.c_str()) != 0) return fail(files_detail::errorFromErrno(errno));
    return succeed();
}

// Like moveFile, but an existing target file is replaced. Folders, read-only targets and open
// files are refused.
bool replaceFile(std::wstring_view from, std::wstring_view to)
{
    auto rs = files_detail::resolve(from);
    if (!rs) return false;
    auto rd = files_detail::resolve(to);
    if (!rd) return false;
    if (!rs->exists) return fail(rs->missingError());
    if (rs->isRoot || rs->isVolumeFolder) return fail(err::accessDenied);
    if (!rd->parentExists) return fail(err::pathNotFound);
    if (rd->isRoot || rd->isVolumeFolder) return fail(err::accessDenied);

    auto& table = OpenTable::instance();
    std::unique_lock lock(table.mutex());
    struct stat st {};
    if (::stat(rs->host.c_str(), &st) != 0) return fail(files_detail::errorFromErrno(errno));
    if (S_ISDIR(st.st_mode)) return fail(err::accessDenied);
    const FileKey key{st.st_dev, st.st_ino};
    if (table.isOpen(key)) return fail(err::sharingViolation);
    if (rd->exists) {
        struct stat dst {};
        if (::stat(rd->host.c_str(), &dst) != 0) return fail(files_detail::errorFromErrno(errno));
        // Source and target are the same file, so nothing is done.
        if (FileKey{dst.st_dev, dst.st_ino} == key) return succeed();
        if (S_ISDIR(dst.st_mode) || readOnlyMode(dst.st_mode)) return fail(err::accessDenied);
        if (table.isOpen({dst.st_dev, dst.st_ino})) return fail(err::sharingViolation);
    }
    // An existing target keeps its own spelling; a new one takes the caller's.
    const std::string target = rd->exists ? rd->host : rd->parent + "/" + rd->callerLeaf;
    // rename replaces an existing target in one step.
    if (::rename(rs->host.c_str(), target.c_str()) == 0) {
        if (sync_record_detail::active()) sync_record_detail::note(SyncCall::replace, rs->host, target);
        return succeed();
    }
    // errno is read straight after the failed rename, before any other call can change it.
    if (errno != EXDEV) return fail(files_detail::errorFromErrno(errno));

    // Another host file system (a volume moved by host option): copyFile replaces the target only
    // once the copy is whole; then the source goes.
    lock.unlock();
    // failIfExists is false, so the copy replaces an existing target.
    if (!copyFile(from, to, false)) return false;
    lock.lock();
    // Unlike in moveFile, the copy stays at the target when the source was opened meanwhile.
    if (table.isOpen(key)) return fail(err::sharingViolation);
    if (::unlink(rs->host.c_str()) != 0) return fail(files_detail::errorFromErrno(errno));
    return succeed();
}

bool syncFolder(std::wstring_view unitPath)
{
    auto r = files_detail::resolve(unitPath);
    if (!r) return false;
    if (!r->exists) return fail(r->missingError());
    if (auto e = syncHostFolder(r->host)) return fail(e);
    return succeed();
}

bool deleteFile(std::wstring_view unitPath)
{
    auto r = files_detail::resolve(unitPath);
    if (!r) return false;
    if (!r->exists) return fail(r->missingError());
    auto& table = OpenTable::instance();
    std::lock_guard lock(table.mutex());
    struct stat st {};
    if (::stat(r->host.c_str(), &st) != 0) return fail(files_detail::errorFromErrno(errno));
    // Folders go through removeFolder; read-only files are refused.
    if (S_ISDIR(st.st_mode) || readOnlyMode(st.st_mode)) return fail(err::accessDenied);
    if (table.isOpen({st.st_dev, st.st_ino})) return fail(err::sharingViolation);
    if (::unlink(r->host.c_str()) != 0) return fail(files_detail::errorFromErrno(errno));
    return succeed();
}

// Folders are left alone and reported as a success.
bool setReadOnly(std::wstring_view unitPath, bool readOnly)
{
    auto r = files_detail::resolve(unitPath);
    if (!r) return false;
    if (!r->exists) return fail(r->missingError());
    struct stat st {};
    if (::stat(r->host.c_str(), &st) != 0) return fail(files_detail::errorFromErrno(errno));
    if (S_ISDIR(st.st_mode)) return succeed();
    // Setting clears every write bit (0644 becomes 0444); clearing adds only the owner's write bit
    // (0444 becomes 0644).
    const mode_t mode = readOnly ? (st.st_mode & 07555) : (st.st_mode | S_IWUSR);
    // chmod is called only when the permission bits would change.
    if ((mode & 07777) != (st.st_mode & 07777) && ::chmod(r->host.c_str(), mode & 07777) != 0)
        return fail(files_detail::errorFromErrno(errno));
    return succeed();
}

bool createFolder(std::wstring_view unitPath)
{
    auto r = files_detail::resolve(unitPath);
    if (!r) return false;
    if (r->exists) return fail(err::alreadyExists);
    if (!r->parentExists) return fail(err::pathNotFound);
    // Mode 0777 is reduced by the process umask. ENOENT means the parent vanished after it was
    // found.
    if (::mkdir(r->host.c_str(), 0777) != 0)
        return fail(errno == ENOENT ? err::pathNotFound : files_detail::errorFromErrno(errno));
    return succeed();
}

bool removeFolder(std::wstring_view unitPath)
{
    auto r = files_detail::resolve(unitPath);
    if (!r) return false;
    if (!r->exists) return fail(r->missingError());
    if (r->isRoot || r->isVolumeFolder) return fail(err::accessDenied);
    struct stat st {};
    if (::stat(r->host.c_str(), &st) != 0) return fail(files_detail::errorFromErrno(errno));
    if (!S_ISDIR(st.st_mode)) return fail(err::notAFolder);
    if (::rmdir(r->host.c_str()) != 0)
        return fail(errno == ENOTEMPTY || errno == EEXIST ? err::folderNotEmpty : files_detail::errorFromErrno(errno));
    return succeed();
}

}  // namespace host
