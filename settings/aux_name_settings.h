#pragma once
// The names the pilot gives the engine monitor's six aux inputs ("Aux1 Name" ..) and the analog
// board's eight channels ("Analog 1 Aux Name" ..): up to 11 characters of 8-bit text each, kept
// NUL-terminated in 24-byte buffers and saved as text. Written by the name items and the Aux Name
// Editor, read by the gauges and the data-source labels; read and written under gAuxNameMutex.

#include <cstddef>
#include <mutex>
#include <string>

inline constexpr std::size_t kAuxNameSize = 24;
inline constexpr std::size_t kAuxNameMaxLength = 11;
inline constexpr int kEngineAuxCount = 6;
inline constexpr int kAnalogAuxCount = 8;

extern char gAuxName[kEngineAuxCount][kAuxNameSize];
extern char gAnalogAuxName[kAnalogAuxCount][kAuxNameSize];
extern std::mutex gAuxNameMutex;

// Stores text cut to 11 characters ("%.11s") into a name buffer, under the mutex.
void setAuxName(char* name, const char* text);
// A copy of a name buffer, taken under the mutex.
std::string auxNameText(const char* name);
