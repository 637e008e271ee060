/*
 * Defines the playback's approach-executed marker as a shared atomic, starting at 0.
 */
#include "dulink/demo_from_link.h"

std::atomic<int> gDemoExecutedMarker{0};
