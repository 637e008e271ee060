#pragma once
// General set-up (block 2) settings read by the start-up and the frame: flight plan sources,
// the virtual GPS2 and the recorder's automatic start. Their items are on the General Setup page
// (setup_pages/general_setup_second_block.cpp); each holds its declared default until edited or loaded.

#include <atomic>

// "GPS1 Flight Plan Source" (386), "GPS2 Flight Plan Source" (480): 0 External, 1 Internal.
extern std::atomic<int> gGps1PlanSource;
extern std::atomic<int> gGps2PlanSource;
// "Virtual GPS2" (481): 0 Off, 1 On.
extern std::atomic<int> gVirtualGps2;
// "Automatic Start/Stop" (877): 0 Off, 1 Start and Stop, 2 Start only, 3 Stop only.
extern std::atomic<int> gAutomaticStartStop;
// "Auto Start Airspeed" (880), "Auto Stop Airspeed" (884): 0 never, 1 the airspeed sensor's own
// threshold, else a speed in the user's unit. Default 1.
extern std::atomic<int> gAutoStartAirspeed;
extern std::atomic<int> gAutoStopAirspeed;
// "Outside Air Temperature Source" (255): 0 Auto, 1 AHRS, 2 OKU. Default Auto.
extern std::atomic<int> gOutsideAirTemperatureSource;
