/*
 * Holds the engine page's saved state words. It sends fuel-on-board entries to the setter the
 * engine page installs, or straight into the remaining-fuel word until then.
 */
#include "settings/engine_state_values.h"

#include "host/memory_order.h"

std::atomic<float> gFuelRemaining{0.0f};
std::atomic<int> gFuelPreviousTenths{200};
std::atomic<int> gEngineDisplayMode{0};

namespace {
std::atomic<FuelOnBoardSetter> gFuelOnBoardSetter{nullptr};
}

void installFuelOnBoardSetter(FuelOnBoardSetter setter) { gFuelOnBoardSetter.store(setter, kRelaxed); }

void setFuelOnBoard(float quantity)
{
    // The pointer is loaded once, so the call uses one setter; installing nullptr returns to
    // storing the word.
    if (FuelOnBoardSetter setter = gFuelOnBoardSetter.load(kRelaxed)) setter(quantity);
    else gFuelRemaining.store(quantity, kRelaxed);
}

float getFuelRemaining() { return gFuelRemaining.load(kRelaxed); }

float enginePageFuelTotal() { return getFuelRemaining(); }
