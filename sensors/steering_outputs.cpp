/*
 * Defines the shared outputs of the flight-data computation as atomics with their start values.
 * The altitude capture state starts at 1 (at the target), the vertical steering mode at none, and
 * every other output at zero.
 */
#include "sensors/steering_outputs.h"

std::atomic<int> gRollSteeringValid{0};
std::atomic<float> gFlightDirectorRoll{0.0f};
std::atomic<int> gPitchSteeringValid{0};
std::atomic<float> gFlightDirectorPitch{0.0f};
std::atomic<std::int32_t> gVerticalSteeringMode{kVerticalSteeringNone};
std::atomic<std::int32_t> gVerticalSpeedCommand{0};
std::atomic<int> gVsRampActive{0};
std::atomic<std::int32_t> gEnvelopeLimit{0};
std::atomic<std::int32_t> gAltitudeCaptureState{1};
std::atomic<float> gLevelPitch{0.0f};
std::atomic<float> gAngleOfAttack{0.0f};
std::atomic<int> gAoaMeasured{0};
std::atomic<int> gAutopilotModeChanged{0};

// A relaxed store is enough because the flag is raised on its own and carries no other data with
// it.
void setAutopilotModeChanged() { gAutopilotModeChanged.store(1, std::memory_order_relaxed); }
