#include "sensors/flight_data.h"

#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "host/time.h"
#include "io/arinc.h"
#include "io/autopilot_gps_writer.h"
#include "io/peripheral_drivers.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_data.h"
#include "sensors/angle_of_attack.h"
#include "sensors/lateral_steering.h"
#include "sensors/steering_outputs.h"
#include "sensors/vertical_steering.h"
#include "settings/autopilot_gain_settings.h"
#include "traffic_wx/wx500.h"

#include <algorithm>
#include <cmath>

SteeringSpeeds gSteeringSpeeds;
std::atomic<int> gSteadyFlight{1};

namespace {

// A value and its validity as an output carries them: never valid when not finite.
bool validFinite(bool valid, float value) { return valid && std::isfinite(value); }

}  // namespace

void computeFlightData()
{
    const AhrsData ahrs = gAhrsData.snapshot();
    const host::Tick now = host::tick();

    // 1. Steering profile.
    selectSteeringProfile();

    // 2. Reference speeds.
    const float tas = gTrueAirspeed.load(kRelaxed);
    VerticalSpeeds speeds;
    speeds.steeringKnots = ahrs.airspeedValid && tas >= 25.0f ? tas : 25.0f;
    speeds.trueFpm = tas * 6076.115f / 60.0f;
    speeds.trueFps = tas * 6076.115f / 3600.0f;
    gSteeringSpeeds.steeringKnots.store(speeds.steeringKnots, kRelaxed);
    gSteeringSpeeds.trueFeetPerMinute.store(speeds.trueFpm, kRelaxed);
    gSteeringSpeeds.trueFeetPerSecond.store(speeds.trueFps, kRelaxed);

    // 3. Angle of attack.
    const bool aoaFromOtherDisplay = computeAngleOfAttack(ahrs, speeds.trueFpm);

    // 4-5. Lateral target and roll steering. A command that is not finite counts as no target.
    const LateralSteering lateral = computeLateralSteering(ahrs, speeds.steeringKnots, now);
    const bool lateralTarget = lateral.target && std::isfinite(lateral.rollCommand);
    const float ownRollCommand = lateralTarget ? lateral.rollCommand : 0.0f;
    const float bankLimit = lateral.bankLimit;

    // 6-7. Level-flight pitch and vertical steering; a pitch command that is not finite is invalid.
    updateLevelPitch(ahrs, speeds.trueFpm);
    const PitchSteering pitch = computeVerticalSteering(ahrs, speeds);
    const bool pitchValid = pitch.valid;
    const float flightDirectorPitchCommand = pitch.flightDirector;
    const float servoPitchCommand = pitch.command;

    // 8. GPS roll steering of an external navigator, else the own command.
    float navigatorCommand = 0.0f;
    const bool navigator = getRollSteeringCommand(navigatorCommand);
    float rollInput = 0.0f;
    if (navigator) {
        gRollSteeringValid.store(1, kRelaxed);
        rollInput = navigatorCommand;
    } else {
        gRollSteeringValid.store(lateralTarget ? 1 : 0, kRelaxed);
        rollInput = lateralTarget ? std::clamp(ownRollCommand, -bankLimit, bankLimit) : 0.0f;
    }

    // 9. Flight-director smoothing; non-finite inputs leave the cues unchanged.
    if (std::isfinite(rollInput))
        gFlightDirectorRoll.store(0.95f * gFlightDirectorRoll.load(kRelaxed) + 0.05f * rollInput, kRelaxed);
    gPitchSteeringValid.store(pitchValid ? 1 : 0, kRelaxed);
    const float pitchInput = pitchValid ? flightDirectorPitchCommand : 0.0f;
    if (std::isfinite(pitchInput))
        gFlightDirectorPitch.store(0.05f * pitchInput + 0.95f * gFlightDirectorPitch.load(kRelaxed), kRelaxed);

    // 10. External autopilot: the own roll command, tick 0 without a target (or when not finite).
    storeCouplerSteering(ownRollCommand, lateralTarget ? now : 0);

    // 11. Servo commands, only with both servo ports on this display.
    ServoLink* servos = gServoLink.load(std::memory_order_acquire);
    if (servos && servos->hasInputPort() && servos->hasOutputPort()) {
        servos->computeServoCommands(lateralTarget, ahrs.rollRaw, navigator ? navigatorCommand : ownRollCommand,
                                     pitchValid, ahrs.pitchRaw, servoPitchCommand);
    }

    // 12. ARINC 429 transmit block; a non-finite value goes out marked invalid.
    ArincTransmitBlock block;
    const bool headingValid = ahrs.attitudeValid && (ahrs.headingStatus & 1) != 0;
    block.headingValid = validFinite(headingValid, ahrs.headingRaw);
    block.heading = ahrs.headingRaw;
    block.rollSteeringValid = validFinite(lateralTarget, ownRollCommand);
    block.rollSteering = ownRollCommand;
    block.rollValid = validFinite(ahrs.attitudeValid, ahrs.rollRaw);
    block.roll = ahrs.rollRaw;
    block.pitchValid = validFinite(ahrs.attitudeValid, ahrs.pitchRaw);
    block.pitch = ahrs.pitchRaw;
    // The label-122 command is the pitch command, held within 20 degrees.
    block.label122Valid = validFinite(pitchValid, servoPitchCommand);
    block.label122Command = block.label122Valid ? std::clamp(servoPitchCommand, -0.349066f, 0.349066f) : 0.0f;
    block.pressureAltitudeValid = ahrs.altitudeValid;
    block.baroAltitudeValid = ahrs.altitudeValid;
    block.pressureAltitude = ahrs.pressureAltitudeRaw;
    block.baroAltitude = gBaroAltitudeUnfiltered.load(kRelaxed);
    block.indicatedAirspeed = gIndicatedAirspeed.load(kRelaxed);
    block.airspeedValid = validFinite(ahrs.airspeedValid, block.indicatedAirspeed);
    block.blockTick = now;
    storeArincTransmitBlock(block);

    // 13. Output writers.
    signalFuelAirWriter();
    signalAltEncOutputs();
    signalDiscreteAltEncoder();

    // 14. Lightning detector heading.
    if (WX500* wx = gWX500; wx && wx->hasReader() && (ahrs.headingStatus & 3) != 0)
        wx->sendHeading(static_cast<unsigned>(gTrueHeading.load(kRelaxed) * 57.29578f * 10.0f));

    // 15. Angle-of-attack link mark.
    if (!aoaFromOtherDisplay && gAoaMeasured.load(kRelaxed)) {
        if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markAoaDirty();
    }
}
