#include "sensors/ahrs_units.h"

AhrsData gAhrsData;
AhrsUnit* gAhrsUnits[2] = {nullptr, nullptr};

void createAhrsUnits() {}

void destroyAhrsUnits()
{
    for (AhrsUnit*& unit : gAhrsUnits) {
        delete unit;
        unit = nullptr;
    }
}
