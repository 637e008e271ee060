#pragma once
// The engine monitor reader and the current engine data record, as the start-up, the frame and the
// flight display's data fields use them. Not built yet: no reader, and the record was never
// received (gEngineDataValid stays clear, so every value shown from it reads "---").

#include "host/time.h"

#include <atomic>
#include <cstdint>

// The engine monitor's cylinders with an EGT each, and those with a CHT.
inline constexpr int kEngineEgtCount = 12;
inline constexpr int kEngineChtCount = 6;
// Its auxiliary inputs ("Aux1 Function" ... "Aux6 Function" say what each measures).
inline constexpr int kEngineAuxChannelCount = 6;

// Every field is a word of its own, read without a lock: a reader may see fields of two records.
struct EngineData {
    std::atomic<host::Tick> receiveTick{0};
    std::atomic<bool> received{false};
    // Outside air temperature, degrees F (the monitor reports whole degrees).
    std::atomic<float> outsideAirTemp{0.0f};
    // Fuel flow, US gallons per hour.
    std::atomic<float> fuelFlow{0.0f};
    // The three tachometers and the three turbine speeds.
    std::atomic<std::int16_t> rpm{0};
    std::atomic<std::int16_t> rpm2{0};
    std::atomic<std::int16_t> rpm3{0};
    std::atomic<std::int16_t> n1{0};
    std::atomic<std::int16_t> n2{0};
    std::atomic<std::int16_t> n3{0};
    // Temperatures in degrees F, oil pressure in psi.
    std::atomic<std::int16_t> oilTemp{0};
    std::atomic<std::uint8_t> oilPressure{0};
    std::atomic<std::int16_t> coolantTemp{0};
    std::atomic<std::int8_t> carbTemp{0};
    std::atomic<std::int16_t> egt[kEngineEgtCount] = {};
    std::atomic<std::int16_t> cht[kEngineChtCount] = {};
    // The auxiliary inputs' raw values (their unit is that of the input's function).
    std::atomic<std::int16_t> aux[kEngineAuxChannelCount] = {};
    // Bus voltage, volts.
    std::atomic<float> busVoltage{0.0f};
};

extern EngineData gEngineData;

void createEngineMonitorReader();
void destroyEngineMonitorReader();
