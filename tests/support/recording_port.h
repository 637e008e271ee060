/*
 * Stands in for a serial port in driver tests. Writes are kept whole, each with the tick it
 * arrived at, under a mutex, because the driver's thread writes while the test's thread reads them
 * back. Reads return no bytes, optionally after a sleep. Start and stop calls only count. The
 * remaining port operations do nothing or report zero.
 */
#pragma once
// A serial port for driver tests: counts the starts and stops of each side, reads nothing (after
// readSleepMs, as a port's time-out would) and keeps every write whole with the tick it came at.

#include "base/serial_port.h"

#include "host/time.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One write call: its tick and its bytes exactly as passed.
struct PortWrite {
    host::Tick tick = 0;
    std::string bytes;
};

class RecordingPort : public SerialPort {
public:
    explicit RecordingPort(std::uint32_t readSleepMs = 0, std::uint32_t readTimeoutMs = 1)
        : readSleepMs_(readSleepMs), readTimeoutMs_(readTimeoutMs)
    {
    }
    // The comma operator counts the call, then reports success.
    bool startInput() override { return ++inputStarts, true; }
    bool stopInput() override { return ++inputStops, true; }
    bool startOutput() override { return ++outputStarts, true; }
    bool stopOutput() override { return ++outputStops, true; }
    // The buffer is never touched; success with a count of zero, after readSleepMs_ when it is
    // set, so a driver polling for input waits as it would on a port's time-out.
    bool read(std::uint8_t*, std::uint32_t, std::uint32_t& count) override
    {
        count = 0;
        if (readSleepMs_ > 0) host::sleep(readSleepMs_);
        return true;
    }
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override
    {
        std::lock_guard lock(mutex_);
        // Copied at once, so the caller may reuse its buffer.
        writes_.push_back({host::tick(), std::string(reinterpret_cast<const char*>(bytes), count)});
        written = count;
        return true;
    }
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    void flush() override {}
    void setReadTimeout(std::uint32_t) override {}
    std::uint32_t overflowCount() override { return 0; }
    // Reports the constructor's value; setReadTimeout does not change it.
    std::uint32_t readTimeout() const override { return readTimeoutMs_; }

    // A copy taken under the lock, so a caller can iterate it while writes continue.
    std::vector<PortWrite> writes() const
    {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    // Each write's bytes.
    std::vector<std::string> writeTexts() const
    {
        std::vector<std::string> out;
        for (const PortWrite& w : writes()) out.push_back(w.bytes);
        return out;
    }
    // Every byte written, in order.
    std::vector<std::uint8_t> sentBytes() const
    {
        std::vector<std::uint8_t> out;
        for (const PortWrite& w : writes()) out.insert(out.end(), w.bytes.begin(), w.bytes.end());
        return out;
    }
    // The writes so far, forgetting them.
    std::vector<std::string> take()
    {
        std::vector<PortWrite> taken;
        {
            std::lock_guard lock(mutex_);
            // Taking and emptying under one lock means a concurrent write lands either in this
            // batch or in the next one, never in neither.
            taken = std::exchange(writes_, {});
        }
        std::vector<std::string> out;
        for (PortWrite& w : taken) out.push_back(std::move(w.bytes));
        return out;
    }
    std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return writes_.size();
    }

    // Atomic because the driver's thread counts while the test reads.
    std::atomic<int> inputStarts{0}, inputStops{0}, outputStarts{0}, outputStops{0};

private:
    const std::uint32_t readSleepMs_;
    const std::uint32_t readTimeoutMs_;
    mutable std::mutex mutex_;
    std::vector<PortWrite> writes_;
};
