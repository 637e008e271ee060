#pragma once
// The wire a simulated device talks on: the far end of an in-process line, or a real serial
// device (a pseudo-terminal the tool opens).
#include "host/serial.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace sim {

class SimLink {
public:
    virtual ~SimLink() = default;
    // Waits up to timeoutMs for bytes; returns how many were read (0 on time-out).
    virtual std::size_t read(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) = 0;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    // True once the line is gone for good.
    virtual bool stopped() const = 0;
};

std::unique_ptr<SimLink> endpointLink(std::shared_ptr<host::SerialEndpoint> farEnd);
std::unique_ptr<SimLink> deviceLink(std::unique_ptr<host::SerialDevice> device);

}  // namespace sim
