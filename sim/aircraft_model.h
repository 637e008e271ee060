#pragma once
// A small point-mass aircraft flown by its autopilot servos, integrated in fixed steps of 20 ms.
//
// Each servo's position is the running sum of the Move steps it accepted (as they arrive on the
// line, after the display applied the installed direction), limited to +-servoLimitSteps. A
// servo that is released lets its control go: the position drifts back to the centre. Moves and
// Holds engage the servo (its clutch holds the position).
//   - The roll servo's position sets the roll rate; a little roll stability levels the wings
//     slowly with the servo centred.
//   - The pitch servo's position sets the pitch rate about the trim attitude; a little pitch
//     stability brings the nose back to the trim attitude with the servo centred.
//   - The flight-path angle is the pitch less the trim attitude, which gives the vertical speed
//     at the true airspeed; the bank turns the heading at g tan(bank) / TAS, as the scripted
//     flight does; the indicated airspeed settles towards the cruise speed less a climb penalty
//     (more when diving), and the rest (true airspeed, ground speed, position, load factor,
//     temperature, airspeed trend) follows.
// A positive step of a servo installed "Forward" rolls right (roll servo) or raises the nose
// (pitch servo); a servo installed reversed turns the other way, and the display, set to
// "Reverse" for it, negates its steps.
//
// The model is shared by the simulators of one aircraft (AHRS and GPS threads read it, the servo
// thread moves it): every operation takes its mutex.

#include "sim/flight_source.h"

#include <mutex>

namespace sim {

struct AircraftModelConfig {
    // Start: level cruise.
    double latitudeDeg = 47.45;
    double longitudeDeg = -122.31;
    double altitudeFt = 4500.0;
    double headingDeg = 340.0;  // true
    double magneticVariationDeg = -15.0;
    double cruiseIndicatedKt = 120.0;
    // Indicated airspeed lost per foot per minute of climb (gained when descending), and how fast
    // the speed settles (time constant, seconds).
    double climbPenaltyKtPerFpm = 0.02;
    double speedTimeConstantS = 8.0;
    double minimumIndicatedKt = 50.0;
    double maximumIndicatedKt = 200.0;
    // Level-flight attitude.
    double trimPitchDeg = 2.5;
    // Degrees per second of roll rate and pitch rate per step of servo position.
    double rollRateDpsPerStep = 0.4;
    double pitchRateDpsPerStep = 0.25;
    int servoLimitSteps = 60;
    // A released servo's position decays to the centre with this time constant (seconds).
    double releaseCentringS = 1.0;
    // Roll and pitch return towards level and trim with these rates (per second).
    double rollStabilityPerS = 0.05;
    double pitchStabilityPerS = 0.05;
    double maximumBankDeg = 60.0;
    double maximumPitchDeg = 25.0;
    // Servos installed the other way round (their positive steps roll left or lower the nose).
    bool rollServoReversed = false;
    bool pitchServoReversed = false;
};

class AircraftModel final : public FlightSource {
public:
    static constexpr int kPitchServo = 2;
    static constexpr int kRollServo = 3;
    static constexpr double kStepSeconds = 0.02;

    explicit AircraftModel(AircraftModelConfig config = {});

    FlightState advanceTo(double seconds) override;
    FlightState state() const;
    double seconds() const;

    // What a servo accepted from the line (servo 2 pitch, 3 roll; others are ignored).
    void servoMove(int servo, int steps);
    void servoHold(int servo);
    void servoRelease(int servo);
    double servoPosition(int servo) const;
    bool servoEngaged(int servo) const;

    const AircraftModelConfig& config() const { return config_; }

private:
    struct Servo {
        double position = 0.0;
        bool engaged = false;
    };
    Servo* servo(int address);
    const Servo* servo(int address) const;
    void step(double dt);

    const AircraftModelConfig config_;
    mutable std::mutex mutex_;
    FlightState state_;
    Servo pitch_;
    Servo roll_;
};

}  // namespace sim
