#pragma once
// The port every device driver reads and writes its device through. The built-in COM ports, the
// multiplexer's channels, the ARINC module's auxiliary port and the replay ports implement it.
//
// Contract of every port kind:
// - one reader and one writer: startInput/startOutput register the caller and fail when that side
//   is already registered or the device cannot be opened; startInput sets the read time-out to
//   1000 ms. The device is open while either side is registered.
// - stopInput clears the reader, dataTimeoutMs and lastDataTick, and returns true even when no
//   reader was registered.
// - read waits up to the read time-out for received bytes and copies at most `maximum` of them,
//   oldest first. It returns true also when the time-out passed with nothing (count 0); false
//   means the port is gone.
// - write sends all bytes or reports failure; `written` is the number sent.
// - flush discards what has been received and keeps the read time-out.
// - cancelRead ends a read that is waiting at once, with nothing (count 0, true), as if its
//   time-out had passed; when no read waits, the next read returns at once with what has
//   arrived (a cancel that no read took is forgotten when a reader next registers). A driver's detach calls it after telling its reader thread to stop, so that the
//   join does not wait out the read time-out. Kinds whose reads never wait keep the default.
#include <atomic>
#include <cstdint>

class SerialPort {
public:
    SerialPort() = default;
    virtual ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Stores the rate for the next open; the port kinds apply it as they can.
    virtual void setBaud(std::uint32_t rate);
    virtual bool startInput() = 0;
    virtual bool stopInput() = 0;
    virtual bool startOutput() = 0;
    virtual bool stopOutput() = 0;
    virtual bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) = 0;
    virtual bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) = 0;
    virtual std::uint32_t receivedCount() = 0;
    virtual void resetReceivedCount() = 0;
    virtual void flush() = 0;
    virtual void setReadTimeout(std::uint32_t ms) = 0;
    virtual std::uint32_t overflowCount() = 0;
    // The read time-out now in force (flush restores it).
    virtual std::uint32_t readTimeout() const = 0;
    virtual void cancelRead() {}

    // True when the reader's data counts as lost at `now`: monitored, and at least dataTimeoutMs
    // since lastDataTick (a stamp ahead of now counts as fresh).
    bool dataLost(std::uint32_t now) const;

    // The line rate in bits per second (115200 after construction).
    std::atomic<std::uint32_t> baud{115200};
    // How long the reader driver may go without a valid message; 0 = not monitored.
    std::atomic<std::uint32_t> dataTimeoutMs{0};
    // When the reader driver last accepted a valid message.
    std::atomic<std::uint32_t> lastDataTick{0};

protected:
    // The common flush: with the read time-out at 0, read and drop blocks of 128 bytes until a
    // read returns fewer, then restore the time-out.
    void discardReceived();
};
