#pragma once
// The meaning of the ARINC 429 words that pass through the module: the record of received values
// (gArincData), the traffic table (gArincTargets), the transmit block and the transmit schedule,
// and the roll-steering command the autopilot follows.

#include "host/time.h"

#include <atomic>
#include <cstdint>

// The values the writer transmits, filled by the flight-data computation on every attitude packet
// under the module's transmit-block lock and copied whole by the writer once per turn.
struct ArincTransmitBlock {
    std::uint32_t headingValid = 0;
    std::uint32_t rollSteeringValid = 0;
    std::uint32_t rollValid = 0;
    std::uint32_t label122Valid = 0;
    std::uint32_t pitchValid = 0;
    std::uint32_t pressureAltitudeValid = 0;
    std::uint32_t baroAltitudeValid = 0;
    std::uint32_t airspeedValid = 0;
    float heading = 0.0f;           // radians
    float roll = 0.0f;              // radians
    float rollSteering = 0.0f;      // radians
    float pitch = 0.0f;             // radians
    float label122Command = 0.0f;   // radians
    std::int32_t pressureAltitude = 0;  // feet
    std::int32_t baroAltitude = 0;      // feet
    float indicatedAirspeed = 0.0f;     // knots
    host::Tick blockTick = 0;
};

// Decoder memories and the transmit schedule, kept inside the module object. Filled in by the
// labels' own code.
struct ArincLabelState {
    // Receive side (reader thread).
    host::Tick previousTimeTick = 0;
    std::uint8_t previousTimeSeconds = 0;
    // Transmit side (writer thread): when each scheduled label was last sent.
    host::Tick lastSent[16] = {};
    bool everSent[16] = {};
};

// Stores the block in the module (when it exists) under its transmit-block lock.
void storeArincTransmitBlock(const ArincTransmitBlock& block);

// The roll-steering command the autopilot follows; false when none. Called per attitude packet.
bool getRollSteeringCommand(float& radians);
// Set while the GPS roll-steering mode has no fresh command.
extern std::atomic<int> gRollSteeringMissing;

// Brings the fresh flags of the received groups up to date; per frame.
void updateArincFreshness();

// Clears the traffic table (at the module's construction).
void clearArincTargets();

// Former own-data block, still filled by the flight-data computation until it fills
// ArincTransmitBlock. A non-finite value is never stored as valid.
struct ArincOwnData {
    bool headingValid = false;
    float heading = 0.0f;
    bool attitudeValid = false;
    float roll = 0.0f;
    float pitch = 0.0f;
    bool airspeedValid = false;
    float indicatedAirspeed = 0.0f;
    float trueAirspeed = 0.0f;
    bool altitudeValid = false;
    int pressureAltitude = 0;
    int baroAltitude = 0;
    bool rollCommandValid = false;
    float rollCommand = 0.0f;
    bool pitchCommandValid = false;
    float pitchCommand = 0.0f;
    host::Tick tick = 0;
};
void storeArincOwnData(const ArincOwnData& block);
ArincOwnData readArincOwnData();
