// Unit files as C streams (for the C runtime calls), through a cookie stream over host::File so
// that sharing, the read-only attribute and the write budget hold for them too.
#include "host/file.h"
#include "host/files.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace host {
namespace {

// Owned by the C stream once fopencookie succeeds, and freed by cookieClose.
struct Cookie {
    File file;
    bool append = false;
};

// Codes without a mapping of their own become EINVAL.
int errnoFor(std::uint32_t code)
{
    switch (code) {
    case err::fileNotFound: case err::pathNotFound: return ENOENT;
    case err::accessDenied: case err::sharingViolation: return EACCES;
    case err::fileExists: case err::alreadyExists: return EEXIST;
    case err::diskFull: return ENOSPC;
    case err::nameTooLong: return ENAMETOOLONG;
    case err::tooManyOpenFiles: return EMFILE;
    case err::invalidHandle: return EBADF;
    default: return EINVAL;
    }
}

// A result of 0 is the end of file; -1 with errno set is a failure.
ssize_t cookieRead(void* c, char* buf, size_t size)
{
    auto r = static_cast<Cookie*>(c)->file.read(buf, size);
    if (!r) {
        errno = errnoFor(lastError());
        return -1;
    }
    return static_cast<ssize_t>(r.bytes);
}

// In append mode every write first seeks to the end, so it lands after any data added through
// other opens.
ssize_t cookieWrite(void* c, const char* buf, size_t size)
{
    auto* cookie = static_cast<Cookie*>(c);
    if (cookie->append && !cookie->file.seek(0, SeekFrom::end)) {
        errno = errnoFor(lastError());
        // A return of 0 is taken by the C library as a failed write.
        return 0;
    }
    auto r = cookie->file.write(buf, size);
    if (!r) errno = errnoFor(lastError());
    // On failure the count of bytes written before it is returned, with errno set.
    return static_cast<ssize_t>(r.bytes);
}

int cookieSeek(void* c, off64_t* offset, int whence)
{
    // Any whence other than SEEK_SET or SEEK_CUR is treated as the end.
    const SeekFrom from = whence == SEEK_SET ? SeekFrom::start : whence == SEEK_CUR ? SeekFrom::current : SeekFrom::end;
    auto pos = static_cast<Cookie*>(c)->file.seek(*offset, from);
    if (!pos) {
        errno = lastError() == err::negativeSeek ? EINVAL : errnoFor(lastError());
        return -1;
    }
    *offset = static_cast<off64_t>(*pos);
    return 0;
}

int cookieClose(void* c)
{
    delete static_cast<Cookie*>(c);
    return 0;
}

}  // namespace

// The mode is 'r', 'w' or 'a' followed by any mix of '+', 'b' and 't': "rb+" opens an existing
// file for reading and writing. Every stream shares both reading and writing with other opens.
std::FILE* openStdio(std::wstring_view unitPath, std::string_view mode)
{
    if (mode.empty()) {
        setLastError(err::invalidParameter);
        errno = EINVAL;
        return nullptr;
    }
    bool plus = false;
    for (char c : mode.substr(1)) {
        if (c == '+') plus = true;
        else if (c != 'b' && c != 't') {
            setLastError(err::invalidParameter);
            errno = EINVAL;
            return nullptr;
        }
    }
    Access access;
    Disposition disposition;
    switch (mode[0]) {
    case 'r': access = plus ? Access::readWrite : Access::read; disposition = Disposition::openExisting; break;
    case 'w': access = plus ? Access::readWrite : Access::write; disposition = Disposition::createAlways; break;
    case 'a': access = plus ? Access::readWrite : Access::write; disposition = Disposition::openAlways; break;
    default:
        setLastError(err::invalidParameter);
        errno = EINVAL;
        return nullptr;
    }
    auto cookie = std::make_unique<Cookie>();
    cookie->file = File::open(unitPath, access, Share::readWrite, disposition);
    if (!cookie->file) {
        errno = errnoFor(lastError());
        return nullptr;
    }
    cookie->append = mode[0] == 'a';
    // The last error comes from the failed seek, and the cookie is freed with its file when the
    // unique_ptr goes out of scope.
    if (cookie->append && !cookie->file.seek(0, SeekFrom::end)) return nullptr;
    // 'b' and 't' are dropped, so "wb+" becomes "w+".
    const std::string cmode = std::string(1, mode[0]) + (plus ? "+" : "");
    std::FILE* f = ::fopencookie(cookie.get(), cmode.c_str(), {cookieRead, cookieWrite, cookieSeek, cookieClose});
    if (!f) {
        setLastError(err::generalFailure);
        return nullptr;
    }
    // Ownership passes to the stream only now; on every earlier return the unique_ptr frees the
    // cookie.
    cookie.release();
    setLastError(err::none);
    return f;
}

}  // namespace host
