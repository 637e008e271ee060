#include "fd_backend.h"

#include "host/last_error.h"
#include "host/time.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace host::detail {
namespace {

speed_t speedFor(std::uint32_t baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

std::uint32_t openErrorCode(int e)
{
    switch (e) {
    case ENOENT:
    case ENXIO:
    case ENODEV: return err::fileNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK: return err::accessDenied;
    case EMFILE:
    case ENFILE: return err::tooManyOpenFiles;
    default: return err::generalFailure;
    }
}

// Raw line: no echo, no translation, no signals; 8N1, receiver on, modem lines ignored for
// open and hang-up, no hardware or software flow control; reads never block on their own.
void makeRaw(termios& t)
{
    cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNCR | ICRNL | INLCR | PARMRK);
    t.c_iflag |= IGNBRK;
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // One byte minimum: a non-blocking read of an empty line then says "try again" rather than
    // returning 0, which stays the sign of a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

// Slices of a poll: under the manual clock short real slices, so that an advance is seen.
int sliceMs(std::uint64_t leftMs)
{
    if (clock::isManual()) return 2;
    return static_cast<int>(std::min<std::uint64_t>(leftMs, 500));
}

}  // namespace

FdBackend::FdBackend(int fd, int holdFd, bool tty, std::string peerPath)
    : fd_(fd), holdFd_(holdFd), tty_(tty), wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), peerPath_(std::move(peerPath))
{
}

FdBackend::~FdBackend()
{
    if (tty_) {
        ::ioctl(fd_, TIOCNXCL);
        ::flock(fd_, LOCK_UN);
    }
    ::close(fd_);
    if (holdFd_ >= 0) ::close(holdFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void FdBackend::cancelRead()
{
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

std::unique_ptr<FdBackend> FdBackend::openTty(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setLastError(openErrorCode(errno));
        return nullptr;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        setLastError(err::fileNotFound);
        return nullptr;
    }
    // Exclusive: another program (or another open here) cannot have the line at the same time.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        setLastError(openErrorCode(e));
        return nullptr;
    }
    ::ioctl(fd, TIOCEXCL);
    return std::unique_ptr<FdBackend>(new FdBackend(fd, -1, true, {}));
}

std::unique_ptr<FdBackend> FdBackend::openPty()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        setLastError(openErrorCode(errno));
        return nullptr;
    }
    char name[PATH_MAX] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        setLastError(err::generalFailure);
        return nullptr;
    }
    const int hold = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (hold < 0) {
        const int e = errno;
        ::close(master);
        setLastError(openErrorCode(e));
        return nullptr;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    termios t{};
    if (::tcgetattr(hold, &t) == 0) {
        makeRaw(t);
        ::tcsetattr(hold, TCSANOW, &t);
    }
    return std::unique_ptr<FdBackend>(new FdBackend(master, hold, false, name));
}

bool FdBackend::configure(std::uint32_t baud)
{
    const int target = tty_ ? fd_ : holdFd_;
    termios t{};
    if (::tcgetattr(target, &t) != 0) return false;
    makeRaw(t);
    const speed_t speed = speedFor(baud);
    if (speed == B0) {
        // A pseudo-terminal has no rate; a real line takes only the standard ones.
        if (tty_) return false;
    } else {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    if (::tcsetattr(target, TCSANOW, &t) != 0) return false;
    if (tty_) {
        // DTR on, RTS off. Lines without modem control (USB adapters without them) refuse;
        // that is not a failure of the port.
        int dtr = TIOCM_DTR;
        int rts = TIOCM_RTS;
        ::ioctl(fd_, TIOCMBIS, &dtr);
        ::ioctl(fd_, TIOCMBIC, &rts);
    }
    return true;
}

short FdBackend::waitReady(short events, std::uint64_t timeoutMs, std::uint32_t start) const
{
    for (;;) {
        const std::uint64_t elapsed = ageMs(tick(), start);
        if (elapsed >= timeoutMs) return 0;
        // A read wait also watches the cancel signal, and takes it when it ends the wait.
        const bool cancellable = (events & POLLIN) != 0 && wakeFd_ >= 0;
        pollfd p[2] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
        const int r = ::poll(p, cancellable ? 2 : 1, sliceMs(timeoutMs - elapsed));
        if (r > 0 && p[0].revents != 0) return p[0].revents;
        if (r > 0 && cancellable && (p[1].revents & POLLIN) != 0) {
            std::uint64_t signalled = 0;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &signalled, sizeof signalled);
            return 0;
        }
        if (r < 0 && errno != EINTR) return POLLERR;
    }
}

bool FdBackend::read(std::span<std::uint8_t> buffer, std::size_t& count, std::uint32_t waitMs)
{
    count = 0;
    if (buffer.empty()) return true;
    const Tick start = tick();
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n > 0) {
            count = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) return false;  // the line hung up
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (waitMs == 0) return true;
        const short ready = waitReady(POLLIN, waitMs == kInfinite ? UINT64_MAX : waitMs, start);
        if (ready == 0) return true;  // nothing came in time
        if ((ready & POLLIN) == 0) return false;
    }
}

bool FdBackend::write(std::span<const std::uint8_t> bytes, std::size_t& written, std::uint64_t timeoutMs)
{
    written = 0;
    const Tick start = tick();
    bool flushedOnce = false;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            flushedOnce = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (!tty_ && !flushedOnce) {
            // A pseudo-terminal is full when nobody (or a stalled program) reads its other side.
            // A wire never pushes back: what the far side has not taken is lost, as on a line
            // with no listener, and the write goes on (within its time-out).
            ::tcflush(holdFd_, TCIFLUSH);
            flushedOnce = true;
            continue;
        }
        const short ready = waitReady(POLLOUT, timeoutMs, start);
        if (ready == 0) return true;  // time-out: short
        if ((ready & POLLOUT) == 0) return false;
    }
    return true;
}

void FdBackend::purge() { ::tcflush(fd_, TCIOFLUSH); }

}  // namespace host::detail
