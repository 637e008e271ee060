/*
 * Defines the playback's state marker, which starts at 0.
 */
#include "settings/demo_from_link.h"

std::atomic<int> gDemoStateMarker{0};
