#pragma once
// A built-in COM port ("COM1:", "COM2:", "COM3:") on the host layer's serial devices.
//
// Closed after construction; the first start of either side opens it (configures 8N1 at `baud`,
// DTR on, RTS off, drains what the device holds and starts the receive thread "InternalSerialPort
// (<name>)" at priority 0); the stop of the last registered side closes it. The receive thread
// reads the device straight into the 128-byte ring; while the ring is full it stops reading and
// the device's own buffer holds the bytes. The thread start asks threadStartAllowed
// (base/test_hooks.h), so a test can refuse it as when the system cannot make a thread.
#include "base/byte_fifo.h"
#include "base/serial_port.h"

#include "host/serial.h"
#include "host/thread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class WatchdogClient;

class InternalSerialPort : public SerialPort {
public:
    explicit InternalSerialPort(std::wstring deviceName);
    ~InternalSerialPort() override;

    void setBaud(std::uint32_t rate) override;
    bool startInput() override;
    bool stopInput() override;
    bool startOutput() override;
    bool stopOutput() override;
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override;
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override;
    std::uint32_t receivedCount() override { return ring_.receivedCount(); }
    void resetReceivedCount() override { ring_.resetReceivedCount(); }
    void flush() override { discardReceived(); }
    void setReadTimeout(std::uint32_t ms) override { ring_.setReadTimeout(ms); }
    std::uint32_t overflowCount() override { return ringFull_.load(std::memory_order_relaxed); }
    std::uint32_t readTimeout() const override { return ring_.readTimeout(); }
    void cancelRead() override { ring_.cancelRead(); }

    // Puts the device into the normal read profile (at once with what has arrived, else up to
    // 1000 ms for the first byte). The write time-out follows the rate in the host layer.
    virtual void applyTimeouts();
    virtual bool open();
    virtual bool close();
    virtual std::uint32_t writeErrorCount() { return writeErrors_.load(std::memory_order_relaxed); }
    virtual void resetWriteErrorCount() { writeErrors_.store(0, std::memory_order_relaxed); }

    const std::wstring& deviceName() const { return deviceName_; }
    bool isOpen() const { return open_.load(std::memory_order_acquire); }
    bool receiving() const { return running_.load(std::memory_order_acquire); }

protected:
    virtual std::uint32_t readerThread(WatchdogClient& client);
    virtual std::uint32_t runReaderThread();

private:
    std::wstring deviceName_;
    std::mutex deviceMutex_;  // guards device_ and the registrations (start/stop, setBaud)
    std::unique_ptr<host::SerialDevice> device_;
    host::Thread receiveThread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> open_{false};
    bool readerRegistered_ = false;
    bool writerRegistered_ = false;
    ByteFifo ring_;
    std::atomic<std::uint32_t> writeErrors_{0};
    std::atomic<std::uint32_t> ringFull_{0};
};

// The write time-out multiplier the ports use: 10000 / baud + 1 ms per byte.
constexpr std::uint32_t writeTotalMultiplier(std::uint32_t baud) { return 10000 / baud + 1; }
