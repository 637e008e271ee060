/*
 * Declares the engine limit words that set-up items bind to and other code reads as thresholds;
 * the trailing number is each item's setting key. For most min/max pairs, the maximum's key is one
 * below the minimum's. The TIT, bus-voltage and analog pairs instead have the minimum first or sit
 * in separate blocks. Voltages are float, while every other limit is an integer.
 */
#pragma once
// "Engine Limits": the alarm limits of the engine and electrical values. Pressures in psi,
// temperatures in degrees F, fuel in gallons and gallons per hour, voltages in volts, times in
// hours. Every limit defaults to 0 (no limit). Each word is the bound variable of its item.

#include <atomic>

extern std::atomic<int> gMaxFlightTime;             // 115
extern std::atomic<int> gInterval;                  // 116
// Keys interleave across the three buses: bus i has its minimum at 353 + 2i and its maximum at 354
// + 2i, so the second bus uses 355 and 356.
extern std::atomic<float> gMinEfisVoltageBus[3];    // 353, 355, 357
extern std::atomic<float> gMaxEfisVoltageBus[3];    // 354, 356, 358
extern std::atomic<int> gMaxFuelFlow;               // 117
extern std::atomic<int> gMinOilPressure;            // 119
extern std::atomic<int> gMaxOilPressure;            // 118
extern std::atomic<int> gMinCruiseOilPressure;      // 120
extern std::atomic<int> gMinOilTemperature;         // 122
extern std::atomic<int> gMaxOilTemperature;         // 121
extern std::atomic<int> gMinRpm;                    // 124
extern std::atomic<int> gMaxRpm;                    // 123
// The second speed pair sits in the 724..729 block with the N1 and N2 limits, and the third in the
// 1039..1042 block with N3.
extern std::atomic<int> gMinRpm2;                   // 725
extern std::atomic<int> gMinRpm3;                   // 1040
extern std::atomic<int> gMaxRpm2;                   // 724
extern std::atomic<int> gMaxRpm3;                   // 1039
extern std::atomic<int> gMinN1;                     // 727
extern std::atomic<int> gMinN2;                     // 729
extern std::atomic<int> gMinN3;                     // 1042
extern std::atomic<int> gMaxN1;                     // 726
extern std::atomic<int> gMaxN2;                     // 728
extern std::atomic<int> gMaxN3;                     // 1041
extern std::atomic<int> gMinFuel;                   // 125
// Aux input i (0..5) has its maximum at 126 + 2i and its minimum at 127 + 2i, so aux 3 uses keys
// 130 and 131.
extern std::atomic<int> gAuxMinLimit[6];            // 127, 129, ... 137
extern std::atomic<int> gAuxMaxLimit[6];            // 126, 128, ... 136
// Analog input i has its minimum at 449 + i and its maximum at 457 + i, two blocks of eight; input
// 8 uses 456 and 464.
extern std::atomic<int> gAnalogMinLimit[8];         // 449 to 456
extern std::atomic<int> gAnalogMaxLimit[8];         // 457 to 464
extern std::atomic<int> gMinCoolantTemperature;     // 139
extern std::atomic<int> gMaxCoolantTemperature;     // 138
extern std::atomic<float> gMinOkuVoltage;           // 141
extern std::atomic<float> gMaxOkuVoltage;           // 140
extern std::atomic<int> gMinCarbTemperature;        // 143
extern std::atomic<int> gMaxCarbTemperature;        // 142
extern std::atomic<int> gMinEgt;                    // 145
extern std::atomic<int> gMaxEgt;                    // 144
// Unlike most pairs, the TIT minimum's key is one below its maximum's.
extern std::atomic<int> gMinTit;                    // 520
extern std::atomic<int> gMaxTit;                    // 521
extern std::atomic<int> gLimRpm;                    // 146
extern std::atomic<int> gMaxEgtSpan;                // 147
extern std::atomic<int> gMaxEgtIncrease;            // 148
extern std::atomic<int> gMaxEgtDecrease;            // 149
extern std::atomic<int> gMaxChtCoolingRate;         // 150
extern std::atomic<int> gMinCht;                    // 152
extern std::atomic<int> gMaxCht;                    // 151
