/*
 * Adapts the two kinds of host line to SimLink. EndpointLink forwards every call to a shared
 * in-process endpoint, while DeviceLink owns a real serial device and keeps its own stopped flag.
 * The two factories hand each one back as an owning SimLink pointer.
 */
#include "sim/sim_link.h"

#include <atomic>

namespace sim {
namespace {

class EndpointLink final : public SimLink {
public:
    explicit EndpointLink(std::shared_ptr<host::SerialEndpoint> e) : end_(std::move(e)) {}
    std::size_t read(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) override { return end_->read(buffer, timeoutMs); }
    void write(std::span<const std::uint8_t> bytes) override { end_->write(bytes); }
    bool stopped() const override { return end_->stopped(); }

private:
    std::shared_ptr<host::SerialEndpoint> end_;
};

class DeviceLink final : public SimLink {
public:
    explicit DeviceLink(std::unique_ptr<host::SerialDevice> d) : device_(std::move(d)) {}
    // The time-out is not passed on, so how long a read waits is up to the device.
    std::size_t read(std::span<std::uint8_t> buffer, std::uint32_t) override
    {
        std::size_t n = 0;
        // One failed read latches failed_, and stopped() reports true from then on; n still
        // returns whatever the device filled in.
        if (!device_->read(buffer, n)) failed_ = true;
        return n;
    }
    void write(std::span<const std::uint8_t> bytes) override
    {
        std::size_t n = 0;
        device_->write(bytes, n);
    }
    bool stopped() const override { return failed_.load(); }

private:
    std::unique_ptr<host::SerialDevice> device_;
    std::atomic<bool> failed_{false};
};

}  // namespace

std::unique_ptr<SimLink> endpointLink(std::shared_ptr<host::SerialEndpoint> farEnd)
{
    return std::make_unique<EndpointLink>(std::move(farEnd));
}

std::unique_ptr<SimLink> deviceLink(std::unique_ptr<host::SerialDevice> device)
{
    return std::make_unique<DeviceLink>(std::move(device));
}

}  // namespace sim
