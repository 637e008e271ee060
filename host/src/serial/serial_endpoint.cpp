/*
 * Gives a test or simulated device the far end of a VirtualLine. Its writes go into toSystem
 * without waiting, and its reads take from fromSystem. The line's atomics show whether the system
 * has the port open, the rate it set and how many bytes were dropped.
 */
#include "host/serial.h"

#include "host/time.h"
#include "virtual_line.h"

#include <algorithm>

namespace host {

SerialEndpoint::SerialEndpoint(std::shared_ptr<detail::VirtualLine> line, std::string deviceOptions)
    : line_(std::move(line)), deviceOptions_(std::move(deviceOptions))
{
}

SerialEndpoint::~SerialEndpoint() = default;

std::size_t SerialEndpoint::write(std::span<const std::uint8_t> bytes)
{
    const std::size_t n = line_->toSystem.put(bytes);
    // Bytes that do not fit are dropped, as on a wire, and counted as overruns.
    if (n < bytes.size()) line_->overruns.fetch_add(bytes.size() - n, std::memory_order_relaxed);
    return n;
}

std::size_t SerialEndpoint::write(std::string_view bytes)
{
    return write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::size_t SerialEndpoint::read(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs)
{
    return line_->fromSystem.take(buffer, timeoutMs);
}

std::string SerialEndpoint::readExactly(std::size_t n, std::uint32_t timeoutMs)
{
    std::string out;
    std::uint8_t buf[256];
    const Tick start = tick();
    while (out.size() < n) {
        const std::uint32_t elapsed = ageMs(tick(), start);
        // The remaining time shrinks on each pass; e.g. timeoutMs 100 with 40 ms gone waits 60 ms
        // for the next chunk, and once the time has passed it waits 0. kInfinite is passed on
        // unchanged.
        const std::uint32_t wait =
            timeoutMs == kInfinite ? kInfinite : (elapsed >= timeoutMs ? 0 : timeoutMs - elapsed);
        const std::size_t want = std::min(sizeof buf, n - out.size());
        const std::size_t got = read(std::span<std::uint8_t>(buf, want), wait);
        // An empty read ends the loop only after the time-out or a stop; otherwise it reads again,
        // and fewer than n bytes may be returned.
        if (got == 0 && (wait == 0 || stopped())) break;
        out.append(reinterpret_cast<const char*>(buf), got);
    }
    return out;
}

bool SerialEndpoint::systemOpen() const { return line_->systemOpen.load(std::memory_order_acquire); }
std::uint32_t SerialEndpoint::baud() const { return line_->baud.load(std::memory_order_relaxed); }
std::uint64_t SerialEndpoint::overruns() const { return line_->overruns.load(std::memory_order_relaxed); }
bool SerialEndpoint::stopped() const { return line_->fromSystem.stopped(); }

}  // namespace host
