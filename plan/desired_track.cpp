/*
 * Holds the desired track shared with its readers; it starts at 0.
 */
#include "plan/desired_track.h"

std::atomic<float> gDesiredTrack{0.0f};
