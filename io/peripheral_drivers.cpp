/*
 * Gives these driver hooks empty bodies, so each call returns at once without doing anything.
 */
#include "io/peripheral_drivers.h"

void createAltEncOutputs() {}
void destroyAltEncOutputs() {}
void signalAltEncOutputs() {}
void signalFuelAirWriter() {}
void signalDiscreteAltEncoder() {}
void createFuelAirWriter() {}
void destroyFuelAirWriter() {}
void createRadioLinks() {}
void destroyRadioLinks() {}
void setupRadioFlipLines() {}
