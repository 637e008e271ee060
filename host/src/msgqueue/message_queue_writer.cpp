#include "host/last_error.h"
#include "host/msg_queue.h"
#include "socket_address.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace host {

std::unique_ptr<MessageQueueWriter> MessageQueueWriter::open(std::string_view name, MessageQueueOptions options)
{
    if (name.empty() || options.maxMessages == 0 || options.maxMessageBytes == 0) {
        setLastError(err::invalidParameter);
        return nullptr;
    }
    std::unique_ptr<MessageQueueWriter> w(new MessageQueueWriter(detail::messageQueueAddress(name), options));
    w->connect();  // a reader that is there already sees us now; a later one at our next write
    setLastError(err::none);
    return w;
}

MessageQueueWriter::MessageQueueWriter(std::string address, MessageQueueOptions options)
    : address_(std::move(address)), options_(options)
{
}

MessageQueueWriter::~MessageQueueWriter() { close(); }

void MessageQueueWriter::close()
{
    disconnect();
    open_ = false;
}

void MessageQueueWriter::disconnect()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    unread_ = 0;
}

bool MessageQueueWriter::connect()
{
    disconnect();
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr;
    const socklen_t len = detail::fillAddress(addr, address_);
    // A local connect never waits: it succeeds, or fails when no reader listens or its backlog
    // is full.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool MessageQueueWriter::collectAcks()
{
    std::uint8_t acks[64];
    for (;;) {
        const ssize_t n = ::recv(fd_, acks, sizeof acks, MSG_DONTWAIT);
        if (n > 0) {
            if (unread_ > 0) --unread_;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);  // 0 or an error: the reader has gone
    }
}

bool MessageQueueWriter::write(std::span<const std::uint8_t> message)
{
    if (!open_) {
        setLastError(err::invalidHandle);
        return false;
    }
    if (message.empty() || message.size() > options_.maxMessageBytes) {
        setLastError(err::invalidParameter);
        return false;
    }
    // At most two attempts: the connection we had may belong to a reader that has since gone, and
    // a new reader may be listening.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (fd_ < 0 && !connect()) break;
        if (!collectAcks()) {
            disconnect();
            continue;
        }
        if (unread_ >= options_.maxMessages) {
            setLastError(kQueueTimedOut);
            return false;
        }
        const ssize_t n = ::send(fd_, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(message.size())) {
            ++unread_;
            setLastError(err::none);
            return true;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            setLastError(kQueueTimedOut);
            return false;
        }
        disconnect();  // EPIPE, ECONNRESET, ...: the reader has gone
    }
    setLastError(kQueueNotConnected);
    return false;
}

}  // namespace host
