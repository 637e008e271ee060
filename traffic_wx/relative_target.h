#pragma once
// One traffic target relative to this aircraft, as a traffic system reports it. The ARINC 429
// reader fills gArincTargets (indexed by the 5-bit track index of labels 130, 131 and 132), the
// GTX 330 reader gGtx330Targets (rangeValid "valid", bearingValid "usable"); the
// map's traffic display and the display-unit link read the entries on other threads without a
// lock, so every field is one atomic word.

#include "host/time.h"

#include <atomic>
#include <cstdint>

struct RelativeTarget {
    std::atomic<std::uint32_t> rangeValid{0};
    std::atomic<std::uint32_t> altitudeValid{0};
    std::atomic<std::uint32_t> bearingValid{0};
    // The GTX 330 reader's second flag (1 on every entry it fills).
    std::atomic<std::uint32_t> secondFlag{0};
    std::atomic<float> range{0.0f};               // nm
    std::atomic<std::uint32_t> rawRange{0};       // 1/16 nm
    std::atomic<std::int32_t> relativeAltitude{0};  // feet, positive above
    std::atomic<float> bearing{0.0f};             // degrees 0-360, relative
    std::atomic<std::uint32_t> rawBearing{0};
    // Three status fields as the words carry them (their meaning is the readers').
    std::atomic<std::uint32_t> status1{0};
    std::atomic<std::uint32_t> status2{0};
    std::atomic<std::uint32_t> status3{0};
    // Bearing, range and altitude when one of them last changed, and the tick of that change.
    std::atomic<float> changeBearing{0.0f};
    std::atomic<float> changeRange{0.0f};
    std::atomic<std::int32_t> changeAltitude{0};
    std::atomic<host::Tick> changeTick{0};
    // Tick of the last word that updated the entry.
    std::atomic<host::Tick> updateTick{0};

    // Every field back to 0.
    void clear();
};

inline void RelativeTarget::clear()
{
    constexpr auto r = std::memory_order_relaxed;
    rangeValid.store(0, r);
    altitudeValid.store(0, r);
    bearingValid.store(0, r);
    secondFlag.store(0, r);
    range.store(0.0f, r);
    rawRange.store(0, r);
    relativeAltitude.store(0, r);
    bearing.store(0.0f, r);
    rawBearing.store(0, r);
    status1.store(0, r);
    status2.store(0, r);
    status3.store(0, r);
    changeBearing.store(0.0f, r);
    changeRange.store(0.0f, r);
    changeAltitude.store(0, r);
    changeTick.store(0, r);
    updateTick.store(0, r);
}
