#pragma once
// The FIS-B NOTAM overlays as the map cursor, its marker and panel and the object details page
// read them. Not built yet: no entry is found, no point has a position or altitudes, and there are
// no points to visit. Read under gNotamStoreMutex.

#include "host/mutex.h"

#include <cstdint>

using NotamPointKey = std::uint32_t;

struct NotamEntry {
    unsigned reportYear = 0;
    unsigned reportNumber = 0;
    bool hasOverlay = false;
    const char* text = nullptr;  // the report text, may be null
};

extern host::Mutex gNotamStoreMutex;

// The entry a point belongs to, or null.
const NotamEntry* findNotam(NotamPointKey key);
// The point's position (degrees); false when it is unknown.
bool getNotamPointPosition(NotamPointKey key, float* latitude, float* longitude);
bool getOverlayPointPosition(NotamPointKey key, float* latitude, float* longitude);
// The overlay's altitudes (feet) and whether they are above mean sea level.
bool getNotamPointAltitudes(NotamPointKey key, int* lower, int* upper, bool* msl);
int countNotamPoints();
// Calls visit(key) for every overlay point.
void forEachNotamPoint(void (*visit)(NotamPointKey key, void* context), void* context);
