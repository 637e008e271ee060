#pragma once
// Flight display settings read by the frame (their set-up items are not built yet; each holds
// its declared default).

#include <atomic>

// "Track/Heading display size" (key 37): 0 Normal, 1 Large. Default Normal.
extern std::atomic<int> gTrackHeadingDisplaySize;
