#include "sensors/steering_profile.h"

#include "pfd/servo_link.h"
#include "settings/autopilot_gain_settings.h"

// Entries: 0 cross-track gain, 1 localizer cross-track percent, 2 track-error gain, 3 localizer
// track-error gain, 4 roll gain, 5 approach roll gain, 6 command integral gain, 7 cross-track
// integral gain, 8 turn-rate damping percent, 9 track-error integral gain, 10 its limit, 11
// airspeed-trend gain, 12-14 vertical-speed P/I/D gains, 15-17 low-speed P/I/trend percent,
// 18-20 high-speed P/I/trend percent, 21-23 glide-path deviation, integral and vertical-speed gains.
const SteeringProfile kSteeringProfiles[3] = {
    {{4, 100, 150, 0, 5, 10, 5, 4, 0, 0, 0, 52, 256, 8, 80, 100, 100, 100, 100, 100, 100, 18, 15, 2}},
    {{12, 100, 270, 270, 2, 4, 25, 4, 200, 10, 35, 25, 512, 80, 160, 200, 0, 100, 100, 100, 100, 18, 15, 2}},
    {{12, 200, 270, 600, 2, 4, 25, 2, 200, 10, 35, 25, 512, 80, 160, 200, 0, 100, 100, 100, 100, 54, 5, 15}},
};

std::atomic<const SteeringProfile*> gSteeringProfile{&kSteeringProfiles[1]};

void selectSteeringProfile()
{
    const SteeringProfile* profile = nullptr;
    switch (gAutopilotControlProfile.load(std::memory_order_relaxed)) {
    case 0: {
        const ServoLink* link = gServoLink.load(std::memory_order_acquire);
        profile = &kSteeringProfiles[link && link->isPresent() ? 1 : 0];
        break;
    }
    case 1: profile = &kSteeringProfiles[0]; break;
    case 2: profile = &kSteeringProfiles[1]; break;
    case 3: profile = &kSteeringProfiles[2]; break;
    default: return;
    }
    gSteeringProfile.store(profile, std::memory_order_relaxed);
}
