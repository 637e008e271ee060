#pragma once
// The fuel and air data output to another instrument, one port, three text formats by device
// code: 12 the Z format, 13 the S format, 28 the D format.
//
// Z and S: STX, the lettered lines (each the format letter, the line letter and its value, CR LF),
// a checksum line (the byte sum of everything before it, STX included, modulo 256: "ZR%03u" in
// the Z format, "S*%03u" in the S format, which also has the fuel-remaining line R) and ETX; sent
// after new air data, at most one block per 500 ms.
// D: STX, "G", nineteen fixed-width fields and ETX, every 1600 ms whether or not new data came.
// Each field is printed, then its last `width` characters are appended in reverse order with a
// check digit (the sum of its digits modulo 10).
//
// Rounding: a quantity rounded to a unit u is t = trunc(10 x quantity / u), then
// floor((t + 5) / 10): halves go upward (12.5 gives 13, -12.5 gives -12).
#include "host/semaphore.h"
#include "host/thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

class SerialPort;

// The values a block or record carries (read without a lock from the words that hold them).
struct FuelAirInputs {
    float indicatedAirspeed = 0.0f;  // kt
    float trueAirspeed = 0.0f;       // kt
    float mach = 0.0f;
    std::int32_t pressureAltitude = 0;  // ft
    std::int32_t densityAltitude = 0;   // ft
    std::int32_t baroAltitude = 0;      // indicated altitude, ft
    float outsideAirTempC = 0.0f;
    float windDirection = 0.0f;  // radians true, 0..2 pi
    float windSpeed = 0.0f;      // kt
    float turnRate = 0.0f;       // rad/s
    float accelRoll = 0.0f;      // radians: the attitude packet's accelerometer roll angle
    float verticalSpeed = 0.0f;  // ft/min
    float trueHeading = 0.0f;    // radians
    float magneticVariationDeg = 0.0f;  // positive west
    float altimeterSetting = 0.0f;      // inHg
    bool fuelFlowValid = false;
    float fuelFlow = 0.0f;       // US gal/h as the engine monitor stores it
    float fuelUsed = 0.0f;       // user's volume unit
    float fuelRemaining = 0.0f;  // user's volume unit
    float fuelUsedGallons = 0.0f;       // converted from the user's unit
    float fuelRemainingGallons = 0.0f;  // converted from the user's unit
    static FuelAirInputs read();
};

// floor((trunc(10 x quantity / unit) + 5) / 10); 0 for a value that is not finite.
std::int32_t roundFuelAir(double quantity, double unit = 1.0);
// The same for a whole value rounded to tens: floor((value + 5) / 10).
std::int32_t roundTens(std::int64_t value);
// Appends the last min(length, width) characters of text in reverse order and their check digit
// (the sum of the digit characters modulo 10); "0" alone for an empty text. Returns the new
// length (never past capacity; what does not fit is left out).
std::size_t appendReversedWithCheckDigit(char* out, std::size_t length, std::size_t capacity, std::string_view text,
                                         std::size_t width);

inline constexpr std::size_t kFuelAirBlockSize = 256;

class FuelAirWriter {
public:
    enum Format : std::uint32_t { kFormatS = 0, kFormatZ = 1, kFormatD = 2 };

    FuelAirWriter() = default;
    virtual ~FuelAirWriter();
    FuelAirWriter(const FuelAirWriter&) = delete;
    FuelAirWriter& operator=(const FuelAirWriter&) = delete;

    // 1 for code 12, 0 for code 13, 2 for code 28; set by the router before attachWriter.
    void setFormat(std::uint32_t format) { format_.store(format, std::memory_order_relaxed); }
    std::uint32_t format() const { return format_.load(std::memory_order_relaxed); }
    // Detaches first; binds the port when its output starts and starts the "FuelAirData" thread.
    void attachWriter(SerialPort* port);
    // Stops the thread, waits for it and releases the output.
    void detachWriter();
    bool hasWritePort() const { return port_.load(std::memory_order_acquire) != nullptr; }

    void signal() { newData_.release(); }

    // The Z (letter 'Z') or S ('S') block; returns its length.
    static std::size_t composeLetteredLines(char letter, const FuelAirInputs& in, char (&out)[kFuelAirBlockSize]);
    // The D record; returns its length.
    static std::size_t composeFixedRecord(const FuelAirInputs& in, char (&out)[kFuelAirBlockSize]);

private:
    void threadMain();
    void writeBlock(const char* bytes, std::size_t length);

    std::atomic<std::uint32_t> format_{kFormatZ};
    std::atomic<bool> running_{false};
    std::atomic<SerialPort*> port_{nullptr};
    host::Semaphore newData_{0, 1};
    host::Thread thread_;
};

extern std::atomic<FuelAirWriter*> gFuelAirWriter;
