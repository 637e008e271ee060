#pragma once
// The AHRS units and the program-wide attitude record, as far as the frame and the start-up use
// them. The AHRS subsystem is not built yet: no unit is created, and the record stays empty
// (nothing valid), so the frame's attitude flags stay 0.

#include "host/time.h"

#include <cstdint>

// The program-wide copy of the combined or selected unit's outputs (the fields the frame reads).
struct AhrsData {
    host::Tick packetTick = 0;   // tick of the last attitude packet
    bool attitudeValid = false;
    bool altitudeValid = false;
    std::uint8_t headingStatus = 0;  // bit 0 magnetic heading, bit 1 other heading source
    bool airspeedValid = false;
    float airspeed = 0.0f;
};

// One AHRS unit's data copy (the fields the frame reads).
class AhrsUnit {
public:
    host::Tick packetTick = 0;
    host::Tick secondTick = 0;
    std::uint8_t versionBytes[2] = {0, 0};
};

extern AhrsData gAhrsData;
// Unit 1 then unit 2; null when not created.
extern AhrsUnit* gAhrsUnits[2];

// Creates AHRS-1 and AHRS-2 (none yet: both stay null).
void createAhrsUnits();
// Deletes both units and nulls the pointers.
void destroyAhrsUnits();
