#pragma once
// The ARINC 429 module link as the start-up, the frame and the shut-down use it. Not built yet:
// no module object and no threads.

void createArinc();
void destroyArinc();
void sendArincConfig();

#include "host/time.h"

// The own-data block the ARINC 429 module transmits, each value with its validity. The flight-data
// computation fills it on every packet of the selected AHRS unit; the module's writer (not built
// yet) encodes it. A non-finite value is never stored as valid.
struct ArincOwnData {
    bool headingValid = false;
    float heading = 0.0f;  // radians, magnetic
    bool attitudeValid = false;
    float roll = 0.0f;     // radians
    float pitch = 0.0f;    // radians
    bool airspeedValid = false;
    float indicatedAirspeed = 0.0f;  // knots
    float trueAirspeed = 0.0f;       // knots
    bool altitudeValid = false;
    int pressureAltitude = 0;        // feet
    int baroAltitude = 0;            // feet, with the altimeter correction
    bool rollCommandValid = false;
    float rollCommand = 0.0f;        // radians
    bool pitchCommandValid = false;
    float pitchCommand = 0.0f;       // radians
    host::Tick tick = 0;             // when the block was stored
};
// Stores the block under the module's block mutex (waiting without limit), and a copy of it.
void storeArincOwnData(const ArincOwnData& block);
ArincOwnData readArincOwnData();
// The roll-steering command of an external GPS navigator (ARINC label 121) while fresh, in the
// GNAV lateral mode; none yet.
bool getRollSteeringCommand(float& radians);
