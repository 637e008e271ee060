#pragma once
// The serial altitude encoder outputs ("Altitude Encoder #1" and "#2", device codes 14 and 17):
// the AHRS pressure altitude as text sentences for a transponder, one sentence per signal and at
// most one per 500 ms. The format setting of each output:
//   1 "ALT %05d\r"                       no data "ALT 99900\r"
//   2 "ALT %05d\r"                       no data "ALT -2500\r"
//   0 "#AL +12345T+25" + checksum        the sum of the body from "#", "%02X\r"
//   3 "$MGL+12345T+25" + checksum        the sum of the body after "$", "%02X\r"
// Formats 0 and 3 send the altitude -09980 while the AHRS is not current, -09981 with an altimeter
// or temperature sensor failure and -09982 while the altitude is not valid or out of range.
//
// The flight-data computation signals both writers and the discrete encoder after every attitude
// packet; the frame signals them once when the AHRS stops being current.
#include "host/semaphore.h"
#include "host/thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class SerialPort;

// The two "AltEnc1/2 Serial Format" settings (1 at start, until the set-up item registers them).
extern std::atomic<int> gAltEncSerialFormat[2];

// What a sentence is made of.
struct AltEncInputs {
    bool ahrsCurrent = false;
    bool altitudeValid = false;
    bool altimeterFailed = false;    // the first failure flag: also clears the Gray-code lines
    bool temperatureFailed = false;  // the second
    std::int32_t altitude = 0;       // pressure altitude, feet
    int outsideAirTempF = 0;
    // From gAhrsCurrent and gAhrsData.
    static AltEncInputs read();
};

// The longest sentence with its NUL.
inline constexpr std::size_t kAltEncSentenceSize = 32;

class AltEncWriter {
public:
    // format: the setting this output follows.
    explicit AltEncWriter(std::atomic<int>& format) : format_(format) {}
    // Detaches.
    virtual ~AltEncWriter();
    AltEncWriter(const AltEncWriter&) = delete;
    AltEncWriter& operator=(const AltEncWriter&) = delete;

    // Detaches a bound port; binds the port when its output starts and starts the "AltEnc" thread.
    void attachWriter(SerialPort* port);
    // Stops the thread (it wakes within 500 ms), waits for it and releases the output.
    void detachWriter();
    bool hasWritePort() const { return port_.load(std::memory_order_acquire) != nullptr; }

    void signal() { newData_.release(); }

    // The sentence of a format (0..3) for the inputs, NUL-terminated; returns its length (0 for
    // another format value: nothing is sent).
    static std::size_t formatSentence(int format, const AltEncInputs& in, char (&out)[kAltEncSentenceSize]);

private:
    void threadMain();

    std::atomic<int>& format_;
    std::atomic<bool> running_{false};
    std::atomic<SerialPort*> port_{nullptr};
    host::Semaphore newData_{0, 1};
    host::Thread thread_;
};

// The two outputs: index 0 follows gAltEncSerialFormat[0] (code 14), index 1 [1] (code 17).
extern std::atomic<AltEncWriter*> gAltEncWriters[2];
