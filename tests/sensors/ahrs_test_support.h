#pragma once
// Test helpers for the AHRS driver: packets built by hand from the wire layout (not by the driver's
// own code), a serial port double, and a fixture that owns the two units.

#include "base/serial_port.h"
#include "sensors/ahrs_units.h"

#include "host/time.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// 7F FF type data... NOT(sum of type and data).
Bytes ahrsTestPacket(std::uint8_t type, const Bytes& data);
void appendI16(Bytes& b, int v);

struct AttitudeWords {
    std::uint8_t flags = 0;
    int roll = 0, pitch = 0, heading = 0;  // angle words (32768 = pi)
    unsigned altitude = 5000;              // feet + 5000; 0 = invalid
    int verticalSpeed = 0;                 // ft/min
    int airspeed = 0;                      // 0.1 ft/s
    int trend = 0, accelRoll = 0;
    int g = 1000;                          // 0.001 g
};
// An attitude packet; with ext the 5-byte extension (yaw word, two unused bytes, checksum over the
// type, the 19 data bytes and the 4 extension bytes); badExt spoils its checksum.
Bytes attitudePacket(const AttitudeWords& w, bool ext = false, int yaw = 0, bool badExt = false);

struct StatusBytes {
    int oat = 59;
    std::uint8_t d7 = 0, d8 = 0, d9 = 0;
    std::uint8_t major = 0, minor = 70;
    std::uint8_t b13 = 0, b14 = 0;
    std::uint8_t headingStatus = 1;
};
Bytes statusPacket(const StatusBytes& s);
// A parameter reply: address, count byte as given, then `payload` (which may be shorter or longer
// than the count says).
Bytes parameterReply(std::uint16_t address, std::uint8_t count, const Bytes& payload);

// A port double: records what is written; reads serve queued bytes (waiting up to the read time-out
// on the layer clock).
class TestSerialPort : public SerialPort {
public:
    bool startInput() override;
    bool stopInput() override;
    bool startOutput() override;
    bool stopOutput() override;
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override;
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override;
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    void flush() override {}
    void setReadTimeout(std::uint32_t ms) override { timeout_ = ms; }
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override { return timeout_; }

    void feed(const Bytes& bytes);
    // Everything written so far, and clears it.
    Bytes takeWritten();
    bool inputStarted() const;
    // Reads then wait until release(), delivering nothing: a bound reader that stays out of the way
    // of a test driving the unit itself. Release before the unit is detached.
    void holdReads() { hold_ = true; }
    void release();

private:
    mutable std::mutex mutex_;
    std::condition_variable_any cv_;
    std::deque<std::uint8_t> in_;
    Bytes out_;
    bool input_ = false;
    bool output_ = false;
    std::uint32_t timeout_ = 0;
    std::atomic<bool> hold_{false};
    bool released_ = false;
};

// Appends b to a.
void append(Bytes& a, const Bytes& b);
