#pragma once
// The backends on a host file descriptor: a real serial line (tty:PATH) and a pseudo-terminal
// whose other side an outside program opens (pty).

#include "serial_backend.h"

#include <cstdint>
#include <memory>
#include <string>

namespace host::detail {

class FdBackend final : public SerialBackend {
public:
    // Opens a real tty exclusively. nullptr with lastError() set when it cannot.
    static std::unique_ptr<FdBackend> openTty(const std::string& path);
    // Makes a pseudo-terminal pair; the system keeps the controlling side, the other side's path
    // is peerPath(). nullptr with lastError() set when it cannot.
    static std::unique_ptr<FdBackend> openPty();

    ~FdBackend() override;

    bool configure(std::uint32_t baud) override;
    bool read(std::span<std::uint8_t> buffer, std::size_t& count, std::uint32_t waitMs) override;
    bool write(std::span<const std::uint8_t> bytes, std::size_t& written, std::uint64_t timeoutMs) override;
    void purge() override;
    void cancelRead() override;
    std::string peerPath() const override { return peerPath_; }

private:
    FdBackend(int fd, int holdFd, bool tty, std::string peerPath);
    // Waits on the layer clock until fd is ready for events or timeoutMs passed. Returns the
    // poll revents (0 on time-out, and for a read wait that cancelRead ended).
    short waitReady(short events, std::uint64_t timeoutMs, std::uint32_t start) const;

    int fd_;
    int holdFd_;  // the pty's other side, kept open so that the line lives while nobody attaches
    bool tty_;
    int wakeFd_;  // an eventfd that cancelRead signals (-1 when none could be made)
    std::string peerPath_;
};

}  // namespace host::detail
