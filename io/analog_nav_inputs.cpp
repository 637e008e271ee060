/*
 * Definitions of the analog navigation and heading-mode outputs, each starting at 0: nothing
 * assigned, every discrete off.
 */
#include "io/analog_nav_inputs.h"

std::atomic<int> gAnalogHdgModeAssigned{0};
std::atomic<int> gAnalogHdgModeSelect{0};
std::atomic<int> gAnalogHdgModeHandled{0};
std::atomic<int> gAnalogVorIlsDevAssigned{0};
std::atomic<int> gAnalogVorIlsDev2Assigned{0};
std::atomic<int> gAnalogNavDiscretes{0};
std::atomic<int> gAnalogHoldSequence{0};
