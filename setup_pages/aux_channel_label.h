#pragma once
// The label of an aux channel as the engine pages show it: the user's name while the channel's
// aux function is 4 "Aux", else the name of its function.

#include <string>

// Aux input 0..5 of the engine monitor.
std::wstring auxInputLabel(int aux);
// Analog input 0..7's aux channel.
std::wstring analogAuxLabel(int channel);
// True while aux input 0..5 is not used as a value (function 0, 11, 12, 18, 19, 20 or 21), which
// hides its number format, graph levels and limits.
bool isAuxInputValueless(int aux);
// True unless analog input 0..7 is an aux input (function 6) with an aux function (not 0).
bool isAnalogAuxUnused(int channel);
