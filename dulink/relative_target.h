#pragma once
// One traffic target relative to this aircraft, as a traffic system reports it. The ARINC 429
// reader fills gArincTargets (indexed by the 5-bit track index of labels 130, 131 and 132), the
// GTX 330 reader gGtx330Targets (rangeValid "valid", bearingValid "usable"); the
// map's traffic display and the display-unit link read the entries on other threads without a
// lock, so every field is one atomic word.
//
// The map (map/map_traffic.h) keeps its display lists in the same record and names some report
// fields by their use there: rangeValid "valid", bearingValid "present" (both must be set), range
// "distance", updateTick "report tick". The fields from trueBearing on, except
// updateTick, are the map's own: the readers never write them, and the map writes them only into
// its display lists and its private copies of the source tables.

#include "host/time.h"

#include <atomic>
#include <cstdint>

struct RelativeTarget {
    std::atomic<std::uint32_t> rangeValid{0};
    std::atomic<std::uint32_t> altitudeValid{0};
    std::atomic<std::uint32_t> bearingValid{0};
    // 1 when the target's direction of flight is known: the GTX 330 reader sets it on every entry
    // it fills (its "second flag"); the map sets it in its display lists once a direction is found.
    std::atomic<std::uint32_t> directionKnown{0};
    std::atomic<float> range{0.0f};               // nm
    std::atomic<std::uint32_t> rawRange{0};       // 1/16 nm
    std::atomic<std::int32_t> relativeAltitude{0};  // feet, positive above
    std::atomic<float> bearing{0.0f};             // degrees 0-360, relative
    std::atomic<std::uint32_t> rawBearing{0};
    // The threat level the map colours by (ARINC label 130 bits 16-18, GTX 330 target byte 0, the
    // Zaon alert level 0-2).
    std::atomic<std::uint32_t> threatLevel{0};
    // The second status field as the source carries it (ARINC label 130 bits 20-21, GTX 330
    // target byte 1); only passed on.
    std::atomic<std::uint32_t> status2{0};
    // The vertical trend the map draws as an arrow (ARINC label 131 bits 16-18, GTX 330 target
    // byte 2).
    std::atomic<std::uint32_t> verticalTrend{0};
    // Bearing, range and altitude when one of them last changed, and the tick of that change.
    std::atomic<float> changeBearing{0.0f};
    std::atomic<float> changeRange{0.0f};
    std::atomic<std::int32_t> changeAltitude{0};
    std::atomic<host::Tick> changeTick{0};
    // The map's: true bearing (radians from north), position (degrees), the position samples the
    // ARINC direction comes from, the absolute altitude (feet), the direction sector (0 north,
    // 1 north-east, ... 7 north-west) and the ticks of the last direction and sample.
    std::atomic<float> trueBearing{0.0f};
    std::atomic<float> latitude{0.0f};
    std::atomic<float> longitude{0.0f};
    std::atomic<std::uint32_t> historyValid{0};
    std::atomic<float> sampleLatitude{0.0f};
    std::atomic<float> sampleLongitude{0.0f};
    std::atomic<float> olderLatitude{0.0f};
    std::atomic<float> olderLongitude{0.0f};
    std::atomic<std::int32_t> altitude{0};
    std::atomic<std::uint32_t> directionSector{0};
    std::atomic<host::Tick> directionTick{0};
    std::atomic<host::Tick> sampleTick{0};
    // Tick of the last word that updated the entry.
    std::atomic<host::Tick> updateTick{0};
    // The map's: set by its merge when the entry is current.
    std::atomic<std::uint32_t> fresh{0};

    // Every field back to 0.
    void clear();
};
static_assert(sizeof(RelativeTarget) == 120, "a traffic entry is 30 words");

inline void RelativeTarget::clear()
{
    constexpr auto r = std::memory_order_relaxed;
    rangeValid.store(0, r);
    altitudeValid.store(0, r);
    bearingValid.store(0, r);
    directionKnown.store(0, r);
    range.store(0.0f, r);
    rawRange.store(0, r);
    relativeAltitude.store(0, r);
    bearing.store(0.0f, r);
    rawBearing.store(0, r);
    threatLevel.store(0, r);
    status2.store(0, r);
    verticalTrend.store(0, r);
    changeBearing.store(0.0f, r);
    changeRange.store(0.0f, r);
    changeAltitude.store(0, r);
    changeTick.store(0, r);
    trueBearing.store(0.0f, r);
    latitude.store(0.0f, r);
    longitude.store(0.0f, r);
    historyValid.store(0, r);
    sampleLatitude.store(0.0f, r);
    sampleLongitude.store(0.0f, r);
    olderLatitude.store(0.0f, r);
    olderLongitude.store(0.0f, r);
    altitude.store(0, r);
    directionSector.store(0, r);
    directionTick.store(0, r);
    sampleTick.store(0, r);
    updateTick.store(0, r);
    fresh.store(0, r);
}
