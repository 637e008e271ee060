#pragma once
// The code tables of airport records: frequency types, runway surfaces, fuel letters, states.

#include <cstdint>

// Frequency type codes (AirportFrequency::type).
enum AirportFrequencyType : std::uint8_t {
    kFreqFss = 0, kFreqCntr = 1, kFreqApp = 2, kFreqDep = 3, kFreqAppDep = 4, kFreqCtaf = 5,
    kFreqTwr = 6, kFreqGnd = 7, kFreqRdo = 8, kFreqUnicom = 9, kFreqCld = 10, kFreqAtis = 11,
    kFreqAsos = 12, kFreqAwos = 13, kFreqMulticom = 14, kFreqAcc = 15, kFreqArr = 16, kFreqAwib = 17,
    kFreqAwis = 18, kFreqCtl = 19, kFreqGco = 20, kFreqInfo = 21,
};
inline constexpr std::uint8_t kAirportFrequencyTypeCount = 22;

// "FSS" .. "INFO"; "UNKNOWN" for other codes.
const char* airportFrequencyTypeName(std::uint8_t type);
// 2 hard, 1 soft, 0 anything else (null included); compared whole and case-sensitively.
int runwaySurfaceClass(const char* surface);
// The name of a fuel code letter ("100LL" for 'L'), null for a letter not in the table.
const char* fuelCodeName(char letter);
// The name of a state number (53 "WASHINGTON"), null for numbers that name none.
const char* stateNameOfNumber(long number);
// The number of a state name in capitals ("WASHINGTON" 53), 0 for none.
int stateNumberOfName(const char* name);
