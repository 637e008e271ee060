/*
 * Receives messages sent over a local sequenced-packet socket bound to an address derived from the
 * queue name. Each writer is a separate accepted connection; read() first accepts any waiting
 * connections, then scans them round-robin for one packet, acknowledges it to its writer with one
 * byte, and copies it to the caller. When nothing is ready it polls the listening socket and every
 * writer until data, a new writer or the timeout arrives. After close() every read fails with
 * invalidHandle.
 */
#include "host/last_error.h"
#include "host/msg_queue.h"
#include "host/time.h"
#include "socket_address.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace host {

// Accepted writer connections, owned here: each fd is closed on drop or when the object is
// destroyed.
struct MessageQueueReader::Writers {
    std::vector<int> fds;
    std::size_t next = 0;  // where the next scan starts, so that no writer starves another

    // Erasing shifts later writers down one place, so callers restart their scan rather than keep
    // an index.
    void drop(std::size_t i)
    {
        ::close(fds[i]);
        fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
    }
    ~Writers()
    {
        for (const int fd : fds) ::close(fd);
    }
};

std::unique_ptr<MessageQueueReader> MessageQueueReader::create(std::string_view name, MessageQueueOptions options)
{
    if (name.empty() || options.maxMessages == 0 || options.maxMessageBytes == 0) {
        setLastError(err::invalidParameter);
        return nullptr;
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setLastError(err::generalFailure);
        return nullptr;
    }
    sockaddr_un addr;
    const socklen_t len = detail::fillAddress(addr, detail::messageQueueAddress(name));
    // The backlog of 16 only bounds writers not yet accepted; accepted writers are not limited. An
    // address already bound by another reader is reported as alreadyExists.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0 || ::listen(fd, 16) != 0) {
        const int e = errno;
        ::close(fd);
        setLastError(e == EADDRINUSE ? err::alreadyExists : err::generalFailure);
        return nullptr;
    }
    setLastError(err::none);
    return std::unique_ptr<MessageQueueReader>(new MessageQueueReader(fd, options));
}

MessageQueueReader::MessageQueueReader(int listenFd, MessageQueueOptions options)
    : listenFd_(listenFd), options_(options), writers_(std::make_unique<Writers>())
{
}

MessageQueueReader::~MessageQueueReader() { close(); }

void MessageQueueReader::close()
{
    if (listenFd_ < 0) return;
    ::close(listenFd_);
    listenFd_ = -1;
    // Replacing the set closes every writer's fd, so writers see the queue as gone.
    writers_ = std::make_unique<Writers>();
}

std::size_t MessageQueueReader::writerCount() const { return writers_->fds.size(); }

// Accepts until accept4 reports nothing waiting; EINTR and ECONNABORTED only retry.
void MessageQueueReader::acceptPending()
{
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // none waiting (or a passing failure: the writer retries at its next write)
        }
        // Only programs of this user (or the administrator) may write.
        ucred cred{};
        socklen_t len = sizeof cred;
        // Connections whose peer runs under another user id, other than root, are closed without
        // being added.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
            (cred.uid != ::getuid() && cred.uid != 0)) {
            ::close(fd);
            continue;
        }
        writers_->fds.push_back(fd);
    }
}

std::optional<std::size_t> MessageQueueReader::read(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs)
{
    if (listenFd_ < 0) {
        setLastError(err::invalidHandle);
        return std::nullopt;
    }
    // One byte more than the longest message shows a message that is too long.
    std::vector<std::uint8_t> packet(std::max<std::size_t>(options_.maxMessageBytes, buffer.size()) + 1);
    const Tick start = tick();
    for (;;) {
        acceptPending();
        auto& fds = writers_->fds;
        for (std::size_t k = 0; k < fds.size();) {
            // For example, with three writers and next at 2 the scan order is 2, 0, 1.
            const std::size_t i = (writers_->next + k) % fds.size();
            // MSG_TRUNC makes recv return the packet's full length even when it exceeded the
            // buffer, which the size check below relies on.
            const ssize_t n = ::recv(fds[i], packet.data(), packet.size(), MSG_DONTWAIT | MSG_TRUNC);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                ++k;
                continue;
            }
            // A drop reorders the vector, so the scan starts again from the first writer.
            if (n <= 0) {  // the writer has gone (ended or crashed), after its last message
                writers_->drop(i);
                k = 0;
                writers_->next = 0;
                continue;
            }
            writers_->next = (i + 1) % fds.size();
            // Tell the writer one of its messages has left the queue.
            const std::uint8_t ack = 1;
            ::send(fds[i], &ack, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            const auto size = static_cast<std::size_t>(n);
            // A message that is too long is already consumed and acknowledged at this point; it is
            // lost, not left for a retry.
            if (size > buffer.size() || size > options_.maxMessageBytes) {
                setLastError(kQueueBufferTooSmall);
                return std::nullopt;
            }
            std::copy_n(packet.begin(), size, buffer.begin());
            setLastError(err::none);
            return size;
        }
        // Without any writer there is nothing to wait for, so the call fails at once even with
        // time left.
        if (fds.empty()) {
            setLastError(kQueueNotConnected);
            return std::nullopt;
        }
        const std::uint32_t elapsed = ageMs(tick(), start);
        if (timeoutMs != kInfinite && elapsed >= timeoutMs) {
            setLastError(kQueueTimedOut);
            return std::nullopt;
        }
        std::vector<pollfd> polls;
        polls.reserve(fds.size() + 1);
        polls.push_back({listenFd_, POLLIN, 0});
        for (const int fd : fds) polls.push_back({fd, POLLIN, 0});
        // Waits at most one second per pass, or the time left if shorter: timeout 2500 with 600
        // elapsed gives 1000. A manual clock is polled every 2 ms so its time is noticed.
        int slice = -1;
        if (clock::isManual()) slice = 2;
        else if (timeoutMs != kInfinite) slice = static_cast<int>(std::min<std::uint32_t>(timeoutMs - elapsed, 1000));
        ::poll(polls.data(), polls.size(), slice);
    }
}

}  // namespace host
