#pragma once
// Creators and destroyers of the peripheral drivers that the start-up and the shut-down call.
// Not built yet: none creates an object or a thread.

#include "host/time.h"

// The altitude encoder outputs (io/alt_enc_writer.cpp): both serial writers and the discrete
// encoder with its thread.
void createAltEncOutputs();
void destroyAltEncOutputs();
// Wakes both serial altitude-encoder writers and the discrete encoder.
void signalAltEncOutputs();
// Wake the fuel/air data writer (io/fuel_air_writer.cpp) and the discrete (Gray code) encoder.
void signalFuelAirWriter();
void signalDiscreteAltEncoder();
void createFuelAirWriter();
void destroyFuelAirWriter();
// The roll-steering command the GPS output to an external autopilot carries, with the tick it
// was computed at (0: no lateral target). A non-finite command is stored with tick 0.
void setAutopilotRollSteering(float radians, host::Tick tick);
void getAutopilotRollSteering(float& radians, host::Tick& tick);
void createAutopilotGpsWriter();
void destroyAutopilotGpsWriter();
