#pragma once
// The steering tables that tune the steering laws for one kind of autopilot: three built-in
// profiles of 24 integers each (scales and uses listed beside the entries), and the one in use.

#include <array>
#include <atomic>
#include <cstdint>

struct SteeringProfile {
    std::array<std::int32_t, 24> entries;
};

// First: another maker's autopilot; second: own servos, standard; third: own servos, enhanced.
extern const SteeringProfile kSteeringProfiles[3];
// The profile in use; the second at start. The lateral laws recognise the first by identity.
extern std::atomic<const SteeringProfile*> gSteeringProfile;

// From "Autopilot Control Profile": Auto gives the second while the servo link is present and the
// first otherwise; 1, 2, 3 the first, second, third; any other value keeps the profile.
void selectSteeringProfile();
