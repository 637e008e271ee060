#pragma once
// Creators and destroyers of the peripheral drivers that the start-up and the shut-down call.
// Not built yet: none creates an object or a thread.

void createAltEncOutputs();
void destroyAltEncOutputs();
// Wakes the altitude-encoder writers (when the AHRS has just stopped being current).
void signalAltEncOutputs();
void createFuelAirWriter();
void destroyFuelAirWriter();
void createAutopilotGpsWriter();
void destroyAutopilotGpsWriter();
void createRadioLinks();
void destroyRadioLinks();
void setupRadioFlipLines();
