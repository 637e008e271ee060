#include "sensors/air_data.h"

void computeAirData() {}
