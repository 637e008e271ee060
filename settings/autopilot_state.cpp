/*
 * Defines the shared autopilot and navigation words, each an atomic with its start value; the
 * header gives their meanings and writers.
 */
#include "settings/autopilot_state.h"

std::atomic<int> gNavSource{0};
std::atomic<float> gSelectedCourse{0.0f};
std::atomic<float> gNavSourceCourses[4] = {0.0f, 0.0f, 0.0f, 0.0f};
std::atomic<int> gPositionSource{0};
std::atomic<int> gSelectedAltitude{0};
std::atomic<int> gTargetAltitude{0};
std::atomic<int> gSteeringByCourse{1};
std::atomic<int> gHeadingHoldMode{0};
std::atomic<int> gHoldModeFlags{2};

