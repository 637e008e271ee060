#pragma once
// Creators, destroyers and wake-ups of the output drivers that the start-up, the shut-down and the
// flight-data computation call.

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
// The autopilot GPS output's writer (io/autopilot_gps_writer.h).
void createAutopilotGpsWriter();
void destroyAutopilotGpsWriter();
