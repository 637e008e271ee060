#pragma once
// The advised runway's final-approach data as the synthetic-approach bias filters read them,
// written by the runway advisory (pfd/runway_advisory.h) when it applies a choice; valid while a
// runway is advised.

#include <atomic>

struct AdvisedRunwayApproach {
    std::atomic<bool> finalApproachValid{false};
    std::atomic<float> referenceLat{0.0f};  // degrees
    std::atomic<float> referenceLon{0.0f};
    std::atomic<float> finalApproachCourse{0.0f};  // degrees true
    std::atomic<float> thresholdLat{0.0f};
    std::atomic<float> thresholdLon{0.0f};
    std::atomic<float> thresholdElevation{0.0f};  // feet
    // The two glide-path flags: both set when the runway has a usable glide path.
    std::atomic<bool> glidePathKnown{false};
    std::atomic<bool> glidePathUsable{false};
    std::atomic<float> glidePathAngle{3.0f};  // degrees
};
extern AdvisedRunwayApproach gAdvisedRunwayApproach;
