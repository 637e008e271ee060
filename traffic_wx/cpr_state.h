#pragma once
// Compact Position Reporting: the positions of 1090ES airborne, surface and coarse TIS-B frames.
// One CprState per traffic target collects its even and odd frames, finds a first position by
// global decoding of a pair, confirms it by a local and a global decode that agree, and then
// tracks it by local decoding of each new frame. Single precision, as the frames carry no more.
#include "host/time.h"

#include <cstdint>

float cprMod(float x, float y);
// Number of longitude zones at a latitude (1..59).
int cprNL(float lat);

class CprState {
public:
    enum : std::uint32_t { kNoFix = 0, kGlobalFix = 1, kTracking = 2 };

    void init();
    void reset();
    void setBits(std::uint32_t bits);
    // The own aircraft when the frame arrived: airborne flag and position (degrees).
    void setReference(std::uint32_t airborne, float lat, float lon);
    // format 0 even, 1 odd; speed in knots or -1; encoded values as received.
    void addFrame(std::uint32_t format, std::uint32_t bits, bool surface, std::int32_t speed, host::Tick tick,
                  std::uint32_t encodedLon, std::uint32_t encodedLat);
    void update();
    bool decodeGlobal();
    bool decodeLocal();

    std::uint32_t state = kNoFix;
    std::uint32_t bits = 17;
    std::uint32_t bitsAgain = 17;
    float divisor = 131072.0f;
    float divisorAgain = 131072.0f;
    float zoneSpan = 360.0f;
    std::uint32_t latestFormat = 0;
    float positionLat = 0.0f;
    float positionLon = 0.0f;
    float encodedLon[2] = {0.0f, 0.0f};
    float encodedLat[2] = {0.0f, 0.0f};
    host::Tick frameTick[2] = {0, 0};  // 0: no frame pending
    host::Tick lastFixTick = 0;
    std::int32_t speed[2] = {-1, -1};
    std::uint32_t surface[2] = {0, 0};
    std::uint32_t referenceAirborne = 0;
    float referenceLat = 0.0f;
    float referenceLon = 0.0f;
    float localLat = 0.0f;
    float localLon = 0.0f;
    float globalLat = 0.0f;
    float globalLon = 0.0f;
};
