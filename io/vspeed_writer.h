#pragma once
// The "V-Speed ADS" output (device code 38): one fixed-width air-data text record of 53 bytes for
// every new set of air data (combineAhrsData signals the writer after every attitude packet).
//
// Record fields (no separators): UTC hhmmss and 64ths of a second (8), "+000+0000000" (12),
// airspeed in tenths of m/s (4), sign and altitude in metres (5: odd records the pressure
// altitude, even records the indicated altitude), sign and vertical speed in ft/min (4: odd
// records; even records "+000"), "+00" (3), sign and load factor -(g x 10) (3), angle of attack
// x 100 / 15 (2), recordToggle "%06X" (6), "00" (2), and the checksum "%02X\r\n" (4): the byte sum
// of everything before it modulo 256.
//
// The time is the UTC clock's even when no source has set it: the record has no validity field.
#include "host/semaphore.h"
#include "host/thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class SerialPort;

struct VSpeedInputs {
    std::uint32_t utcSeconds = 0;    // UtcClock::now
    std::uint32_t tick = 0;          // tick count (for the 64ths of a second)
    float airspeedFps = 0.0f;        // gAhrsData airspeed, ft/s
    std::int32_t pressureAltitude = 0;  // gAhrsData, ft
    std::int32_t baroAltitude = 0;      // gBaroAltitude, ft
    std::int16_t verticalSpeed = 0;     // gAhrsData, ft/min
    float normalAcceleration = 0.0f;    // gAhrsData, g
    float angleOfAttack = 0.0f;         // degrees
    static VSpeedInputs read();
};

inline constexpr std::size_t kVSpeedRecordLength = 53;

class VSpeedWriter {
public:
    VSpeedWriter() = default;
    // Detaches.
    virtual ~VSpeedWriter();
    VSpeedWriter(const VSpeedWriter&) = delete;
    VSpeedWriter& operator=(const VSpeedWriter&) = delete;

    // Detaches first; binds the port when its output starts and starts the "VSpeed" thread.
    void attachWriter(SerialPort* port);
    // Wakes the thread at once, waits for it and releases the output.
    void detachWriter();
    bool hasWritePort() const { return port_.load(std::memory_order_acquire) != nullptr; }

    // Wakes the writer thread to send one record (signals during a write collapse into one).
    void signal() { newData_.release(); }

    // Flips recordToggle and writes the record for the inputs into out (53 bytes and a NUL);
    // returns its length. Called by the writer thread (and by tests without one).
    std::size_t composeRecord(const VSpeedInputs& in, char (&out)[kVSpeedRecordLength + 1]);
    std::uint32_t recordToggle() const { return recordToggle_; }
    void resetRecordToggle() { recordToggle_ = 0; }

private:
    void threadMain();

    std::atomic<bool> running_{false};
    std::atomic<SerialPort*> port_{nullptr};
    host::Semaphore newData_{0, 1};
    host::Thread thread_;
    std::uint32_t recordToggle_ = 0;  // the writer thread's own
};

extern VSpeedWriter* gVSpeedWriter;
