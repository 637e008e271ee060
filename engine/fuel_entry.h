#pragma once
// Fuel entry: the knob function "FUEL" of the engine page's knob menu. Turning the knob opens a
// list above the soft-key bar ("OK", the quantity set last, the full quantity, "ADJ"); choosing a
// quantity sets the totaliser's remaining fuel, "ADJ" dials it in tenths, and with "Prompt for
// Fuel Added" on the entry then asks for the amount added ("ADDED"), which goes to the logbook.
//
// Threads: fuelKnob runs on the key panel's thread, the drawing on the UI thread inside the
// soft-key bar's drawing; the entry's words are relaxed atomics.

#include "menus/menu_engine.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_state_values.h"

#include <atomic>
#include <cstdint>

namespace host { class DrawContext; }

enum FuelEntryMode : int {
    kFuelEntryClosed = 0,
    kFuelEntryList = 1,
    kFuelEntryAdjusting = 2,
    kFuelEntryAdded = 3,
};

// The entry's mode is the menu engine's knob overlay: every menu installation closes the entry.
inline std::atomic<int>& gFuelEntryMode = gMenuEngine.knobOverlay;
// The highlighted list row: 0 "OK", 1 the previous quantity, 2 the full quantity, 3 "ADJ".
extern std::atomic<int> gFuelEntryCursor;
// The amount added being entered, tenths, never below 0.
extern std::atomic<std::int32_t> gFuelAddedTenths;
// Knob acceleration: tick and direction (0 up, 1 down, 2 other) of the previous event, and the
// count of quick events in one direction.
extern std::atomic<std::uint32_t> gFuelKnobLastTick;
extern std::atomic<int> gFuelKnobLastDirection;
extern std::atomic<int> gFuelKnobFastCount;
// The settings' names in the fuel entry: "Fuel Flow MAX FUEL" (full quantity, tenths) and
// "Prompt for Fuel Added".
inline std::atomic<int>& gMaxFuelTenths = gFuelFlowMaxFuel;
inline std::atomic<int>& gPromptForFuelAdded = gPromptFuelAdded;

// The knob function: codes 1 step up, 2 step down, 3 push, 4 exit (0 engage). Returns 2 while
// the remaining fuel or the amount added is being dialled, else 1.
int fuelKnob(int code);

// The soft-key bar's drawing, each frame while the entry is open, for the left knob (position 5)
// or the right one: the list (or "ADDED") with `cursor` framed, the remaining fuel being dialled,
// the amount added being entered.
void drawFuelEntryKeys(host::DrawContext& dc, int knob, int cursor);
void drawFuelEntryValue(host::DrawContext& dc, int knob);
void drawFuelEntryTotal(host::DrawContext& dc, int knob);

// Fills the soft-key bar's fuel-entry overlay entry (start-up, with the menu tables).
void registerFuelEntryServices();
// Start-up state of the entry's words (the previous quantity is the saved state's; tests).
void resetFuelEntry();
