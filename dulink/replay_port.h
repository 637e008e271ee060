#pragma once
// The replay ports: while a flight recording plays back, the port router binds every device
// reader to the replay port of its recording channel instead of its real port, and the playback
// feeds the recorded bytes into it. A replay port is a SerialPort over one 128-byte ByteFifo;
// what is written to it is discarded.
//
// The recorder creates the 17 ports (channels 1 to 6 and 9 to 19, gReplayPorts of
// dulink/demo_recorder.h); the router finds the port of an input code through
// replayChannelOfInputCode.
#include "base/byte_fifo.h"
#include "base/serial_port.h"

#include <atomic>
#include <cstdint>

class ReplayPort final : public SerialPort {
public:
    ReplayPort() = default;
    ~ReplayPort() override;

    void setBaud(std::uint32_t rate) override;
    // False when that side is already started; input sets the read time-out to 1000 ms.
    bool startInput() override;
    bool stopInput() override;
    bool startOutput() override;
    bool stopOutput() override;
    // Waits up to the read time-out for bytes and copies at most `maximum` of them.
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override;
    void cancelRead() override;
    // Discards the bytes and reports all of them written.
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override;
    // Bytes offered by the playback (also those that overflowed).
    std::uint32_t receivedCount() override { return fifo_.receivedCount(); }
    void resetReceivedCount() override { fifo_.resetReceivedCount(); }
    void flush() override;
    void setReadTimeout(std::uint32_t ms) override { fifo_.setReadTimeout(ms); }
    std::uint32_t overflowCount() override { return overflow_.load(std::memory_order_relaxed); }
    std::uint32_t readTimeout() const override { return fifo_.readTimeout(); }

    // The playback's side: offers one byte. While the port's input is started it waits up to
    // 1000 ms for room (a reader that does not read slows the playback); otherwise it does not
    // wait. A byte that finds no room is counted as an overflow.
    void feed(std::uint8_t byte);
    bool inputStarted() const { return inputStarted_.load(std::memory_order_relaxed) != 0; }
    bool outputStarted() const { return outputStarted_.load(std::memory_order_relaxed) != 0; }
    // The last flush's byte count (the count of its last read).
    std::uint32_t lastFlushCount() const { return lastFlushCount_; }

    static constexpr std::uint32_t kFeedWaitMs = 1000;

private:
    std::atomic<int> inputStarted_{0};
    std::atomic<int> outputStarted_{0};
    ByteFifo fifo_;
    std::atomic<std::uint32_t> overflow_{0};
    std::uint32_t lastFlushCount_ = 0;
};

// The recording channel whose replay port an input device code reads in demo playback (0: the
// code has no replay port).
int replayChannelOfInputCode(std::uint32_t code);
