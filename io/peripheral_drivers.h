#pragma once
// Creators and destroyers of the peripheral drivers that the start-up and the shut-down call.
// Not built yet: none creates an object or a thread.

#include "host/time.h"

void createAltEncOutputs();
void destroyAltEncOutputs();
// Wakes the altitude-encoder writers (when the AHRS has just stopped being current).
void signalAltEncOutputs();
// Wake the fuel/air data writer and the discrete (Gray code) altitude encoder (none yet).
void signalFuelAirWriter();
void signalDiscreteAltEncoder();
void createFuelAirWriter();
void destroyFuelAirWriter();
// The autopilot GPS output's writer (io/autopilot_gps_writer.h).
void createAutopilotGpsWriter();
void destroyAutopilotGpsWriter();
void createRadioLinks();
void destroyRadioLinks();
void setupRadioFlipLines();
