// unity: alone (its file-local names clash with its neighbours')
#include "sim/aircraft_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {
namespace {

// Integrates a point-mass aircraft from its two servo positions in fixed 20 ms steps. advanceTo
// takes the mutex and calls step until the state's clock is within one step of the requested time.
// The servo calls change the pitch_ and roll_ positions and engagement under the same mutex, and
// step reads them to derive roll and pitch, then speed, path, heading and position. step takes no
// lock itself, so it must only run with mutex_ held.
constexpr double kPi = std::numbers::pi;
constexpr double kG = 32.174;  // ft/s^2
constexpr double kKtToFps = 6076.115 / 3600.0;

double wrap360(double deg)
{
    // std::fmod keeps the sign of its argument, so -20 gives -20, which is then shifted to 340.
    const double r = std::fmod(deg, 360.0);
    return r < 0 ? r + 360.0 : r;
}

// At 10000 ft the base is 0.93124 and the ratio is about 0.7385, so 120 kt indicated is about
// 139.6 kt true.
double densityRatio(double altitudeFt) { return std::pow(1.0 - 6.8755856e-6 * altitudeFt, 4.2558797); }

double trueAirspeed(double indicatedKt, double altitudeFt)
{
    // The clamp keeps the base of the power positive; at 40000 ft it is still about 0.725.
    return indicatedKt / std::sqrt(densityRatio(std::clamp(altitudeFt, -2000.0, 40000.0)));
}

}  // namespace

AircraftModel::AircraftModel(AircraftModelConfig config) : config_(config)
{
    FlightState& s = state_;
    s.seconds = 0.0;
    s.onGround = false;
    s.latitudeDeg = config_.latitudeDeg;
    s.longitudeDeg = config_.longitudeDeg;
    s.altitudeFt = config_.altitudeFt;
    s.verticalSpeedFpm = 0.0;
    s.indicatedKt = config_.cruiseIndicatedKt;
    s.trueAirspeedKt = trueAirspeed(s.indicatedKt, s.altitudeFt);
    s.groundSpeedKt = s.trueAirspeedKt;
    s.headingDeg = wrap360(config_.headingDeg);
    s.trackDeg = s.headingDeg;
    s.rollDeg = 0.0;
    s.pitchDeg = config_.trimPitchDeg;
    s.turnRateDps = 0.0;
    s.normalG = 1.0;
    s.outsideAirTempF = 59.0 - 3.566 * s.altitudeFt / 1000.0;
    s.magneticVariationDeg = config_.magneticVariationDeg;
    s.airspeedTrendKtps = 0.0;
}

FlightState AircraftModel::advanceTo(double seconds)
{
    std::lock_guard lock(mutex_);
    while (state_.seconds + kStepSeconds <= seconds + 1e-9) step(kStepSeconds);
    return state_;
}

FlightState AircraftModel::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

double AircraftModel::seconds() const
{
    std::lock_guard lock(mutex_);
    return state_.seconds;
}

AircraftModel::Servo* AircraftModel::servo(int address)
{
    if (address == kPitchServo) return &pitch_;
    if (address == kRollServo) return &roll_;
    return nullptr;
}

const AircraftModel::Servo* AircraftModel::servo(int address) const
{
    // The const overload reuses the non-const lookup; the pointer it returns is only read.
    return const_cast<AircraftModel*>(this)->servo(address);
}

void AircraftModel::servoMove(int address, int steps)
{
    std::lock_guard lock(mutex_);
    Servo* s = servo(address);
    if (!s) return;
    const double limit = config_.servoLimitSteps;
    // With a limit of 60, a position of 58 moved by +5 stops at 60.
    s->position = std::clamp(s->position + steps, -limit, limit);
    s->engaged = true;
}

void AircraftModel::servoHold(int address)
{
    std::lock_guard lock(mutex_);
    if (Servo* s = servo(address)) s->engaged = true;
}

void AircraftModel::servoRelease(int address)
{
    std::lock_guard lock(mutex_);
    if (Servo* s = servo(address)) s->engaged = false;
}

double AircraftModel::servoPosition(int address) const
{
    std::lock_guard lock(mutex_);
    const Servo* s = servo(address);
    return s ? s->position : 0.0;
}

bool AircraftModel::servoEngaged(int address) const
{
    std::lock_guard lock(mutex_);
    const Servo* s = servo(address);
    return s && s->engaged;
}

void AircraftModel::step(double dt)
{
    FlightState& s = state_;
    const AircraftModelConfig& c = config_;
    s.seconds += dt;

    // Released servos drift back to the centre.
    const double centring = std::exp(-dt / std::max(0.01, c.releaseCentringS));
    for (Servo* v : {&pitch_, &roll_}) {
        if (!v->engaged) v->position *= centring;
    }

    // Attitude from the servo positions.
    const double rollSign = c.rollServoReversed ? -1.0 : 1.0;
    const double pitchSign = c.pitchServoReversed ? -1.0 : 1.0;
    // A roll position of 10 steps at 0.4 gives 4 deg/s, less 0.05 deg/s for each degree of bank.
    const double rollRate = rollSign * c.rollRateDpsPerStep * roll_.position - c.rollStabilityPerS * s.rollDeg;
    s.rollDeg = std::clamp(s.rollDeg + rollRate * dt, -c.maximumBankDeg, c.maximumBankDeg);
    const double pitchRate = pitchSign * c.pitchRateDpsPerStep * pitch_.position -
                             c.pitchStabilityPerS * (s.pitchDeg - c.trimPitchDeg);
    s.pitchDeg = std::clamp(s.pitchDeg + pitchRate * dt, -c.maximumPitchDeg, c.maximumPitchDeg);

    // Path and speed.
    const double previousIas = s.indicatedKt;
    s.trueAirspeedKt = trueAirspeed(s.indicatedKt, s.altitudeFt);
    // The 1 ft/s floor keeps the turn-rate division finite.
    const double tasFps = std::max(1.0, s.trueAirspeedKt * kKtToFps);
    const double gamma = (s.pitchDeg - c.trimPitchDeg) * kPi / 180.0;
    // Pitch 3.5 deg with trim 2.5 deg gives 1 deg of path; at 236.4 ft/s (140 kt) that is about
    // 247 ft/min.
    s.verticalSpeedFpm = tasFps * std::sin(gamma) * 60.0;
    const double targetIas = std::clamp(c.cruiseIndicatedKt - c.climbPenaltyKtPerFpm * s.verticalSpeedFpm,
                                        c.minimumIndicatedKt, c.maximumIndicatedKt);
    // A first-order lag; the min(1.0) stops the speed overshooting the target when dt exceeds the
    // time constant.
    s.indicatedKt += (targetIas - s.indicatedKt) * std::min(1.0, dt / std::max(0.01, c.speedTimeConstantS));
    s.airspeedTrendKtps = (s.indicatedKt - previousIas) / dt;

    const double bank = s.rollDeg * kPi / 180.0;
    // At 30 deg of bank and 236.4 ft/s this gives about 4.5 deg/s.
    s.turnRateDps = kG * std::tan(bank) / tasFps * 180.0 / kPi;
    s.headingDeg = wrap360(s.headingDeg + s.turnRateDps * dt);
    // There is no wind, so the track follows the heading and the ground speed follows only the
    // path angle.
    s.trackDeg = s.headingDeg;
    s.normalG = 1.0 / std::cos(bank);
    s.groundSpeedKt = s.trueAirspeedKt * std::cos(gamma);
    s.altitudeFt += s.verticalSpeedFpm / 60.0 * dt;
    s.outsideAirTempF = 59.0 - 3.566 * s.altitudeFt / 1000.0;

    const double distanceNm = s.groundSpeedKt * dt / 3600.0;
    const double track = s.trackDeg * kPi / 180.0;
    s.latitudeDeg += distanceNm * std::cos(track) / 60.0;
    // Longitude degrees shrink with the cosine of the latitude already updated in this step.
    s.longitudeDeg += distanceNm * std::sin(track) / (60.0 * std::cos(s.latitudeDeg * kPi / 180.0));
}

}  // namespace sim
