#pragma once
// What the navigation-source logic (pfd/navigation_source.h) leaves every frame for the steering
// and the output writers: the course-deviation indication chosen from the navigation-source
// records (gCdi), the approach capture and the localizer intercept.
//
// Deviations are signed integers in hundredths of a dot; 200 is full scale (two dots).

#include <atomic>

// The course-deviation indication, rewritten every frame from the chosen record. Each field is
// one word that other threads read on its own.
struct CdiOutput {
    std::atomic<int> source{0};  // kept when no record is chosen
    std::atomic<int> kind{0};    // kept when no record is chosen
    std::atomic<bool> isLocalizer{false};
    std::atomic<int> lateralDeviation{0};
    std::atomic<int> verticalDeviation{0};
    std::atomic<bool> lateralValid{false};
    std::atomic<bool> verticalValid{false};
    std::atomic<bool> analog{false};
    std::atomic<bool> from{false};
    std::atomic<bool> to{false};
    std::atomic<bool> showOnPfdScales{false};
    std::atomic<int> frequency{0};
    // 0 none; 2 the course is set outside the system and not yet confirmed; 1 confirmed.
    std::atomic<int> courseReminder{0};
    // A record was chosen this frame (cleared with the other fields when none qualifies).
    std::atomic<bool> found{false};
};
using CdiState = CdiOutput;
extern CdiOutput gCdi;

// 1 while the armed approach (gApproachMode) is captured.
extern std::atomic<int> gApproachCaptured;

// Steering outputs for the flight-data computation.
extern std::atomic<float> gLocInterceptAngle;  // radians, 20 to 90 degrees
extern std::atomic<bool> gLocInterceptActive;
extern std::atomic<float> gLocReferenceHeading;  // radians, true
extern std::atomic<bool> gLocReferenceHeadingSet;
