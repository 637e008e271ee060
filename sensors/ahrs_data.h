#pragma once
// The record of one AHRS unit's latest outputs, the program-wide copy gAhrsData, and the
// program-wide values of the AHRS source choice.
//
// Units: angles in radians folded to -pi..pi (heading magnetic), airspeed in feet per second,
// temperatures in degrees F, altitude in feet, normal acceleration in g, ticks in milliseconds.
//
// Readers on other threads never read a record that a reader thread is rewriting: each shared record
// is a SharedAhrsData, which hands out whole copies (snapshot) and takes whole records (publish)
// under its own short lock.

#include "host/time.h"

#include <atomic>
#include <cstdint>
#include <mutex>

struct AhrsData {
    host::Tick lastChecksumErrorTick = 0;  // last packet with a bad checksum
    std::uint32_t checksumErrorCount = 0;  // packets with a bad checksum since start
    host::Tick lastAlignPacketTick = 0;    // last attitude packet that reported alignment
    bool aligning = false;                 // attitude flags bit 0
    std::uint8_t alignPhase = 0;           // 0 not aligned, 1 first alignment, 2 aligned, 3 re-alignment
    bool airAlign = false;                 // bit 1
    host::Tick alignStartTick = 0;
    std::uint8_t alignDurationSec = 0;     // 50, raised by 90 (to at most 140) by an air alignment
    bool maintenanceOutputEcho = false;    // bit 2
    bool factoryCalibrationMode = false;   // bit 3
    bool gyroBiasAveraging = false;        // bit 4
    bool fineMagCalInProgress = false;     // bit 5
    bool attitudeValid = false;            // not bit 6
    bool altitudeValid = false;            // pressure-altitude word non-zero
    float rollRaw = 0.0f;
    float roll = 0.0f;                     // through a 0.1 degree dead band
    float rollFilterState = 0.0f;          // the dead-band state (equal to roll)
    float pitchRaw = 0.0f;                 // as received plus the pitch-ladder offset term
    float pitch = 0.0f;                    // through a 0.1 degree dead band plus the offset term
    float headingRaw = 0.0f;               // magnetic, as received plus the offset term
    float heading = 0.0f;                  // through a 0.2 degree dead band plus the offset term
    float yawAngle = 0.0f;
    float yawRate = 0.0f;                  // change of yawAngle between packets x 15
    float headingAtRate = 0.0f;
    float headingRate = 0.0f;              // radians per second over at least 250 ms
    std::int32_t pressureAltitude = 0;     // feet, smoothed
    std::int32_t pressureAltitudeRaw = 0;  // feet as received
    std::int16_t verticalSpeed = 0;        // feet per minute
    float airspeed = 0.0f;                 // indicated, ft/s, smoothed 0.05 / 0.95
    float airspeedTrend = 0.0f;            // ft/s per second
    float accelRoll = 0.0f;                // roll from the accelerometers (the slip ball)
    float normalAcceleration = 0.0f;       // g
    host::Tick packetTick = 0;             // last attitude packet (0 before the first)
    host::Tick rateTick = 0;               // last heading-rate step
    std::int8_t outsideAirTemp = 0;        // degrees F; below -40 = not available
    float supplyVoltage[3] = {0.0f, 0.0f, 0.0f};
    // The 22 failure flags, in the order of status bytes d7 bits 0-7, d8 bits 0-6, d9 bits 0-6
    // (the 20th is inverted: airspeedValid).
    bool invalidCoarseMagCal = false;
    bool invalidFineMagCal = false;
    bool fineMagCalFailed = false;
    bool magnetometerFailed = false;
    bool builtInTestVoltageFailed = false;
    bool pitchGyroOverRate = false;
    bool rollGyroOverRate = false;
    bool yawGyroOverRate = false;
    bool movementDuringAlignment = false;
    bool magnetometerXFailed = false;
    bool magnetometerYFailed = false;
    bool magnetometerZFailed = false;
    bool gyroXNotAligned = false;
    bool gyroYNotAligned = false;
    bool gyroZNotAligned = false;
    bool accelerometerXFailed = false;
    bool accelerometerYFailed = false;
    bool accelerometerZFailed = false;
    bool altimeterSensorFailed = false;
    bool airspeedValid = false;
    bool internalTemperatureSensorFailed = false;
    bool badOrientationData = false;
    std::int16_t internalTemperature = 0;  // degrees F
    std::uint8_t softwareMajor = 0;
    std::uint8_t softwareMinor = 0;
    std::uint8_t statusByte13 = 0;         // further status bytes (software 0.43 on)
    std::uint8_t statusByte14 = 0;
    // Bit 0 magnetic heading (" HDG"), bit 1 follows the GPS track (" TRK"), bit 2 external
    // magnetometer (" EMAG"), bit 3 internal magnetometer (" IMAG"); 21 below software 0.45.
    std::uint8_t headingStatus = 0;
    host::Tick statusTick = 0;
    std::uint8_t aoaStatus = 0;            // bit 0: the unit delivers angle-of-attack sensor data
    float aoaPressure1 = 0.0f;             // kPa
    float aoaPressure1Filtered = 0.0f;
    float aoaPressure2 = 0.0f;
    float aoaPressure2Filtered = 0.0f;
    float aoaRatio = 0.0f;
    host::Tick aoaTick = 0;

    // The failure flags by index 0..21 (the order above).
    static constexpr int kFailureFlagCount = 22;
    bool failureFlag(int index) const;
    void setFailureFlag(int index, bool value);
};

// A record that one thread rewrites and others copy: every copy is one whole record.
class SharedAhrsData {
public:
    AhrsData snapshot() const
    {
        std::lock_guard lock(mutex_);
        return data_;
    }
    operator AhrsData() const { return snapshot(); }
    void publish(const AhrsData& data)
    {
        std::lock_guard lock(mutex_);
        data_ = data;
    }

private:
    mutable std::mutex mutex_;
    AhrsData data_;
};

// The combined or selected unit's data; all zero before the first attitude packet.
extern SharedAhrsData gAhrsData;

// 0 DUAL (automatic), 1 AHRS-1, 2 AHRS-2; 0 at every start, not saved.
extern std::atomic<std::int32_t> gAhrsSource;
// The unit gAhrsData stands for (0 when combined), and whether it is the average of both.
extern std::atomic<std::int32_t> gAhrsSelectedUnit;
extern std::atomic<std::int32_t> gAhrsCombined;
// Per unit: consecutive agreeing attitude packets, up to 150.
extern std::atomic<std::uint32_t> gAhrsAgreeCount[2];

// The "AHRS" menu's choice: 0, 1 or 2 (another stored value reads as 0), and its three handlers.
int getAhrsSource();
void setAhrsSourceDual();
void setAhrsSource1();
void setAhrsSource2();

// True when gAhrsData's airspeed has reached the speed from which the angle of attack is shown.
bool isAoaDisplaySpeedReached();
