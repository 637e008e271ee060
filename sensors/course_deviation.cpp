/*
 * Defines the shared course-deviation and localizer steering words at their starting values.
 */
#include "sensors/course_deviation.h"

CdiOutput gCdi;
std::atomic<int> gApproachCaptured{0};
// Starts at 20 degrees in radians, the lower end of its range.
std::atomic<float> gLocInterceptAngle{0.34906587f};
std::atomic<bool> gLocInterceptActive{false};
std::atomic<float> gLocReferenceHeading{0.0f};
std::atomic<bool> gLocReferenceHeadingSet{false};
