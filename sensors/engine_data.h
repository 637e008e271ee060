#pragma once
// The engine data record that the whole system reads engine values from, and the program-wide
// current record gEngineData (acceptEngineData, engine/engine_data.h, decides which record becomes
// the current one).
//
// All values are in the display's units (temperatures in degrees F). A receiveTick of 0 means the
// record was never received. Readers on any thread copy the whole current record
// (gEngineData.snapshot()): a copy is never made of two records.

#include "host/time.h"

#include <cstdint>
#include <mutex>

// The engine monitor's cylinders with an EGT each (7-9 copy CHT 4-6 on the large models), and
// those with a CHT.
inline constexpr int kEngineEgtCount = 9;
inline constexpr int kEngineChtCount = 6;
// Its auxiliary inputs ("Aux1 Function" ... "Aux6 Function" say what each measures).
inline constexpr int kEngineAuxChannelCount = 6;

struct EngineData {
    std::uint32_t frameErrorCount = 0;  // frames whose check byte failed (counted in gLocalEngineData)
    std::uint8_t runCount = 0;          // good frames in a row with speed 1 > 0, up to 10 (running)
    std::uint8_t stopCount = 0;         // once running: frames in a row with speed 1 <= 0, up to 10
    std::int16_t rpm = 0;               // speed 1 rounded to a multiple of 10
    std::int16_t rpm2 = 0;
    std::int16_t rpm3 = 0;
    std::int16_t turbineN1 = 0;         // speed 1 unrounded
    std::int16_t turbineN2 = 0;
    std::int16_t turbineN3 = 0;
    std::int16_t cht[kEngineChtCount] = {};
    std::int16_t egt[kEngineEgtCount] = {};
    std::int16_t extraWord = 0;         // stored unchanged
    std::int32_t extraScaled = 0;       // signed field x 10 (feet, while the AHRS is not current)
    float volts = 0.0f;                 // the monitor's bus voltage
    std::uint8_t flowRunCount = 0;      // frames in a row with raw fuel flow > 0, up to 10
    std::uint8_t flowStopCount = 0;     // once flowing: frames in a row with raw flow 0, up to 10
    float fuelFlow = 0.0f;              // volume units per hour
    std::int8_t temperatureByte = 0;
    std::int8_t carbTemp = 0;
    float hundredsValue = 0.0f;
    std::int16_t oat = 0;
    std::int16_t oilTemp = 0;
    std::uint8_t oilPressure = 0;       // psi
    std::int16_t aux[kEngineAuxChannelCount] = {};  // raw; each channel's function scales it
    std::int16_t coolantTemp = 0;
    float engineHours = 0.0f;           // the monitor's own hour meter
    std::uint8_t fuelRemainingCount = 0;  // frames in a row with raw remaining in 1..65499, up to 36
    float fuelRemaining = 0.0f;         // the monitor's own fuel remaining, volume units
    std::int8_t flightHours = 0;
    std::int8_t flightMinutes = 0;
    std::int8_t flightSeconds = 0;
    std::int8_t reservedBytes[2] = {};
    float baroSetting = 0.0f;           // inches of mercury
    host::Tick receiveTick = 0;         // when the record was received; 0 never
};

// A record that writers replace whole and readers copy whole, each under its own short lock.
class SharedEngineData {
public:
    EngineData snapshot() const
    {
        std::lock_guard lock(mutex_);
        return data_;
    }
    host::Tick receiveTick() const
    {
        std::lock_guard lock(mutex_);
        return data_.receiveTick;
    }
    void publish(const EngineData& data)
    {
        std::lock_guard lock(mutex_);
        data_ = data;
    }

private:
    mutable std::mutex mutex_;
    EngineData data_;
};

// The current record.
extern SharedEngineData gEngineData;
