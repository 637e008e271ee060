#pragma once
// A simulator's side of a pseudo-terminal: the end-to-end tests open the terminal the router binds
// and hand this link to a simulated device, which then talks to the display over a real line.

#include "sim/sim_link.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

class PtySimLink final : public sim::SimLink {
public:
    explicit PtySimLink(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (fd_ < 0) return;
        termios t{};
        if (::tcgetattr(fd_, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~PtySimLink() override
    {
        if (fd_ >= 0) ::close(fd_);
    }
    bool opened() const { return fd_ >= 0; }
    std::size_t read(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) override
    {
        pollfd p{fd_, POLLIN, 0};
        if (fd_ < 0 || ::poll(&p, 1, static_cast<int>(timeoutMs)) <= 0 || (p.revents & POLLIN) == 0) return 0;
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    void write(std::span<const std::uint8_t> bytes) override
    {
        std::size_t done = 0;
        while (fd_ >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
            } else if (n < 0 && errno != EINTR) {
                return;
            }
        }
    }
    bool stopped() const override { return fd_ < 0; }

private:
    int fd_;
};

}  // namespace testsupport
