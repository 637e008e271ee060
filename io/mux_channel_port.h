#pragma once
// The SerialPort of one multiplexer channel. Writes go out in chunks of at most 32 bytes; after
// every 32 bytes sent the port pauses for the time 32 ten-bit characters take at its rate
// (320000 / baud ms), so the co-processor's UART transmit buffer never overflows. The count of
// bytes since the last pause carries over from one write to the next.
#include "base/serial_port.h"

#include <atomic>
#include <cstdint>

class SerialMux;

class MuxChannelPort : public SerialPort {
public:
    MuxChannelPort(SerialMux& mux, std::uint32_t channel);
    ~MuxChannelPort() override;

    bool startInput() override;
    bool stopInput() override;
    bool startOutput() override;
    bool stopOutput() override;
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override;
    void cancelRead() override;
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override;
    std::uint32_t receivedCount() override;
    void resetReceivedCount() override;
    void flush() override;
    void setReadTimeout(std::uint32_t ms) override;
    std::uint32_t overflowCount() override;
    std::uint32_t readTimeout() const override;

    std::uint32_t channel() const { return channel_; }
    bool readerStarted() const { return readerStarted_.load(std::memory_order_relaxed); }
    bool writerStarted() const { return writerStarted_.load(std::memory_order_relaxed); }

private:
    SerialMux& mux_;
    std::uint32_t channel_;
    std::atomic<bool> readerStarted_{false};
    std::atomic<bool> writerStarted_{false};
    std::uint32_t sincePause_ = 0;  // the writer's
};
