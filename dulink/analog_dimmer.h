#pragma once
// The analog board's external dimmer as the co-processor thread and the display-unit link read
// it. The words are written by the "Analog" thread (io/analog_input_board.cpp; the presence flag
// by assignFunctions on the UI thread) and read without a lock. Beside it, the dimmer of another
// display as the link relays it.

#include "host/time.h"

#include <atomic>
#include <cstdint>

// Presence flag: some input has function 16 ("Dimmer").
extern std::atomic<int> gAnalogDimmerAssigned;
// The external dimmer's target backlight level (0 to 255) and the tick until which it holds
// control of the backlight.
extern std::atomic<std::uint32_t> gAnalogDimmerTarget;
extern std::atomic<host::Tick> gAnalogDimmerUntil;

// The co-processor thread's view of the dimmer: true while a dimmer input is assigned; holding
// while the tick count is below gAnalogDimmerUntil; level the target.
bool readAnalogDimmer(bool& holding, std::uint8_t& level);

// The co-processor thread's view of another display's dimmer: true, with the level it sent, while
// the link's last analog data says that display's dimmer is in control (and carried its level) and
// that data is still fresh (the frame's freshness word), so a display that falls silent stops
// setting this one's backlight. False without a link.
bool readRelayedBacklight(std::uint8_t& level);
