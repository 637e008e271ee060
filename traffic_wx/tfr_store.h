#pragma once
// The satellite weather receiver's temporary flight restrictions (TFRs), as the map cursor, its
// marker and panel and the object details page read them. Not built yet: the store holds no
// records. Read under gTfrStore.mutex.

#include "host/mutex.h"

#include <cstdint>
#include <vector>

struct TfrVertex {
    float latitude = 0.0f, longitude = 0.0f;  // degrees
};

struct TfrRecord {
    std::uint32_t id = 0;
    char texts[3][257] = {};  // identifier text, name, type
    char description[65] = {};
    int lowerAltitude = 0, upperAltitude = 0;
    // Bit 0 lower AGL, bit 1 lower AMSL, bit 2 upper AGL, bit 3 upper AMSL.
    std::uint32_t altitudeFlags = 0;
    // Seconds since 1970 (0: absent): created, modified, activated, expires.
    std::uint32_t times[4] = {};
    bool hasVertexList = false;
    std::vector<TfrVertex> vertices;
};

struct TfrStore {
    host::Mutex mutex;
    std::vector<TfrRecord> records;  // none yet
    // The record with that identifier, or null (call under the mutex).
    const TfrRecord* find(std::uint32_t id) const
    {
        for (const TfrRecord& r : records)
            if (r.id == id) return &r;
        return nullptr;
    }
};
extern TfrStore gTfrStore;
