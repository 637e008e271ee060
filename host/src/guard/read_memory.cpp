// Reading memory that may not be readable, without faulting: the kernel copies it for us and
// reports an unreadable range as an error instead of a signal.

#include "host/guard.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace host {

namespace {

// Fallback when process_vm_readv is not allowed (some sandboxes): write() from the range into a
// pipe fails with EFAULT when the range is unreadable. Only async-signal-safe calls.
bool readThroughPipe(const void* address, void* out, std::size_t n) noexcept
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    bool ok = true;
    const char* from = static_cast<const char*>(address);
    char* to = static_cast<char*>(out);
    while (ok && n > 0) {
        const std::size_t chunk = n < 4096 ? n : 4096;
        const ssize_t written = ::write(fds[1], from, chunk);
        if (written <= 0) {
            ok = false;
            break;
        }
        std::size_t got = 0;
        while (got < static_cast<std::size_t>(written)) {
            const ssize_t r = ::read(fds[0], to + got, static_cast<std::size_t>(written) - got);
            if (r <= 0) {
                ok = false;
                break;
            }
            got += static_cast<std::size_t>(r);
        }
        from += written;
        to += written;
        n -= static_cast<std::size_t>(written);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    return ok;
}

}  // namespace

bool readMemory(const void* address, void* out, std::size_t n) noexcept
{
    if (n == 0) return true;
    if (address == nullptr || out == nullptr) return false;
    const int savedErrno = errno;
    const pid_t self = ::getpid();
    char* to = static_cast<char*>(out);
    const char* from = static_cast<const char*>(address);
    bool ok = true;
    while (n > 0) {
        iovec local{to, n};
        iovec remote{const_cast<char*>(from), n};
        const ssize_t got = ::process_vm_readv(self, &local, 1, &remote, 1, 0);
        if (got < 0 && (errno == ENOSYS || errno == EPERM)) {
            ok = readThroughPipe(from, to, n);
            break;
        }
        if (got <= 0) {
            ok = false;
            break;
        }
        // A partial read stops at the first unreadable page.
        to += got;
        from += got;
        n -= static_cast<std::size_t>(got);
    }
    errno = savedErrno;
    return ok;
}

}  // namespace host
