/*
 * Shared SerialPort helpers: baud storage, the data-loss check and the common flush.
 */
#include "base/serial_port.h"

#include "host/time.h"

SerialPort::~SerialPort() = default;

void SerialPort::setBaud(std::uint32_t rate)
{
    baud.store(rate, std::memory_order_relaxed);
}

bool SerialPort::dataLost(std::uint32_t now) const
{
    const std::uint32_t timeout = dataTimeoutMs.load(std::memory_order_relaxed);
    // A time-out of 0 means the reader is not monitored.
    if (timeout == 0) return false;
    return host::isOlderThan(now, lastDataTick.load(std::memory_order_relaxed), timeout);
}

void SerialPort::discardReceived()
{
    // With the time-out at 0, each read returns only what has already arrived. A full block means
    // more may wait; a short read or a failed read ends the loop.
    const std::uint32_t saved = readTimeout();
    setReadTimeout(0);
    std::uint8_t block[128];
    for (;;) {
        std::uint32_t count = 0;
        if (!read(block, sizeof block, count) || count < sizeof block) break;
    }
    setReadTimeout(saved);
}
