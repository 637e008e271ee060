#pragma once
// The in-process backends: a virtual line (far end held by a test), a simulated device on a line of
// its own, and the loopback (what is written is read back).

#include "host/serial.h"
#include "serial_backend.h"
#include "virtual_line.h"

#include <memory>

namespace host::detail {

class QueueBackend final : public SerialBackend {
public:
    enum class Kind { line, loopback };
    QueueBackend(std::shared_ptr<VirtualLine> line, Kind kind);
    ~QueueBackend() override;

    // Hands the far end to a simulated device; it is stopped and destroyed when the port closes.
    void attach(std::unique_ptr<SimulatedDevice> device) { device_ = std::move(device); }
    // Stops the line when the port closes (a simulated device's own line).
    void stopLineOnClose() { stopOnClose_ = true; }

    bool configure(std::uint32_t baud) override;
    bool read(std::span<std::uint8_t> buffer, std::size_t& count, std::uint32_t waitMs) override;
    bool write(std::span<const std::uint8_t> bytes, std::size_t& written, std::uint64_t timeoutMs) override;
    void purge() override;
    void cancelRead() override;

private:
    std::shared_ptr<VirtualLine> line_;
    ByteQueue& rx_;
    ByteQueue& tx_;
    std::unique_ptr<SimulatedDevice> device_;
    bool stopOnClose_ = false;
};

}  // namespace host::detail
