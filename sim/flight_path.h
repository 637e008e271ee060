#pragma once
// A small scripted flight for the simulated sensors: taxi, take-off, climb, turns, level flight
// and descent, then circling at pattern height for ever. The state moves by integration, so that
// attitude, rates, airspeed, altitude, position and temperature agree with each other: the heading
// turns at the rate the bank gives at the true airspeed, the altitude follows the vertical speed,
// the pitch is the flight-path angle plus an angle of attack, the load factor is 1 / cos(bank).

#include <cstddef>
#include <cstdint>

namespace sim {

// The flight's clock: second 0 of a flight (scripted or modelled) is 12:00:00 UTC on 14 June 2024,
// the time the simulated GPS receivers report. Products the simulated receivers date (reports,
// forecasts, TFRs, radar frames) carry the flight's time, not the computer's.
inline constexpr std::uint32_t kFlightEpochUtc = 1718366400u;
inline std::uint32_t flightUtcSeconds(double flightSeconds)
{
    return kFlightEpochUtc + static_cast<std::uint32_t>(flightSeconds > 0.0 ? flightSeconds : 0.0);
}

struct FlightState {
    double seconds = 0.0;          // since the start of the script
    bool onGround = true;
    double latitudeDeg = 47.45;    // positions north and east positive
    double longitudeDeg = -122.31;
    double altitudeFt = 430.0;     // pressure altitude (standard day)
    double verticalSpeedFpm = 0.0;
    double indicatedKt = 0.0;
    double trueAirspeedKt = 0.0;
    double groundSpeedKt = 0.0;
    double headingDeg = 160.0;     // true, 0..360
    double trackDeg = 160.0;       // true (no wind)
    double rollDeg = 0.0;          // right wing down positive
    double pitchDeg = 0.0;         // nose up positive
    double turnRateDps = 0.0;      // heading change, degrees per second
    double normalG = 1.0;
    double outsideAirTempF = 59.0;
    double magneticVariationDeg = -15.0;  // positive west (this field is east of true)
    double airspeedTrendKtps = 0.0;

    double magneticHeadingDeg() const;
};

class FlightPath {
public:
    FlightPath();
    // Moves the flight on to `seconds` since its start (never backwards) in small steps.
    void advanceTo(double seconds);
    const FlightState& state() const { return state_; }
    // The script's length before the endless circling starts.
    static double scriptSeconds();

private:
    void step(double dt);

    FlightState state_;
    std::size_t segment_ = 0;
    double segmentStart_ = 0.0;
};

}  // namespace sim
