#include "io/peripheral_drivers.h"

void createAltEncOutputs() {}
void destroyAltEncOutputs() {}
void signalAltEncOutputs() {}
void createFuelAirWriter() {}
void destroyFuelAirWriter() {}
void createAutopilotGpsWriter() {}
void destroyAutopilotGpsWriter() {}
void createRadioLinks() {}
void destroyRadioLinks() {}
void setupRadioFlipLines() {}
