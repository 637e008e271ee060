#pragma once
// What a port's backend does; SerialDevice adds the port table, the profiles and the time-outs.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace host::detail {

class SerialBackend {
public:
    virtual ~SerialBackend() = default;
    // Rate with 8N1, DTR on, RTS off, no flow control. False: the device refused it.
    virtual bool configure(std::uint32_t baud) = 0;
    // Returns at once with what has arrived; when nothing has, waits up to waitMs for the first
    // byte. False when the device has failed.
    virtual bool read(std::span<std::uint8_t> buffer, std::size_t& count, std::uint32_t waitMs) = 0;
    // Sends as much as it can within timeoutMs. False when the device has failed.
    virtual bool write(std::span<const std::uint8_t> bytes, std::size_t& written, std::uint64_t timeoutMs) = 0;
    virtual void purge() = 0;
    // Ends a read that is waiting for its first byte at once, with nothing read. When no read is
    // waiting, the next read returns at once with what has arrived (possibly nothing).
    virtual void cancelRead() = 0;
    virtual std::string peerPath() const { return {}; }
};

}  // namespace host::detail
