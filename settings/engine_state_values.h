#pragma once
// The engine page's state words that the state saver keeps in State.dat.

#include <atomic>

// Fuel remaining of the fuel totaliser, volume units (key 11): the "Fuel Total" item's remaining
// fuel, one word that the item, the fuel entry and the computations read and write.
extern std::atomic<float> gFuelRemaining;
// The quantity the fuel entry set last, tenths (key 34); 200 (20.0) before any state is loaded.
extern std::atomic<int> gFuelPreviousTenths;
// The engine display mode (key 47; the documents call it EngineDisplayMode).
extern std::atomic<int> gEngineDisplayMode;

// Sets the fuel on board as an entry made on this display (a quantity received from another
// display). The engine page puts in its own setter when it is made (setFuelRemaining: under its
// mutex, the endurance started again from the new quantity); until then the word alone is stored.
using FuelOnBoardSetter = void (*)(float quantity);
void installFuelOnBoardSetter(FuelOnBoardSetter setter);
void setFuelOnBoard(float quantity);

// The fuel totaliser's remaining fuel (the low-fuel alarm, the flight display, the live values).
float getFuelRemaining();
// The value of the engine page's "Fuel Total" item: fuel remaining in the user's volume unit
// (read by the fuel/air output): getFuelRemaining.
float enginePageFuelTotal();
