#pragma once
// What the simulated sensors report: a flight they move on in time and read the state of. The
// scripted FlightPath (each simulator's own, the default) or an AircraftModel flown by the
// simulated servos (shared by the simulators of one aircraft).

#include "sim/flight_path.h"

namespace sim {

class FlightSource {
public:
    virtual ~FlightSource() = default;
    // Moves the flight on to `seconds` since its start (never backwards: an earlier time leaves it
    // where it is) and returns its state. Safe to call from several threads when the source is
    // shared.
    virtual FlightState advanceTo(double seconds) = 0;
};

// The scripted flight as a source (one simulator's own; not shared between threads).
class ScriptedFlight final : public FlightSource {
public:
    FlightState advanceTo(double seconds) override
    {
        path_.advanceTo(seconds);
        return path_.state();
    }

private:
    FlightPath path_;
};

}  // namespace sim
