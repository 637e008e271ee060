#pragma once
// A silent serial port for router and binding tests: counts the starts and stops of each side,
// reads nothing (waiting a millisecond, as a port's time-out would) and takes every write.

#include "base/serial_port.h"

#include "host/time.h"

#include <atomic>
#include <cstdint>

class CountingPort : public SerialPort {
public:
    bool startInput() override { return ++inputStarts, true; }
    bool stopInput() override { return ++inputStops, true; }
    bool startOutput() override { return ++outputStarts, true; }
    bool stopOutput() override { return ++outputStops, true; }
    bool read(std::uint8_t*, std::uint32_t, std::uint32_t& count) override
    {
        count = 0;
        host::sleep(1);
        return true;
    }
    bool write(const std::uint8_t*, std::uint32_t count, std::uint32_t& written) override
    {
        written = count;
        return true;
    }
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    void flush() override {}
    void setReadTimeout(std::uint32_t) override {}
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override { return 1; }

    std::atomic<int> inputStarts{0}, inputStops{0}, outputStarts{0}, outputStops{0};
};
