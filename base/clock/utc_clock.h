#pragma once
// The system's UTC clock: seconds since 1970 anchored to the millisecond tick.
//
// Sources offer the time with a quality (lower is better): 0 and 1 the NMEA GPS receivers, 2 the
// satellite weather receiver, 3 the ARINC 429 module, 0..5 the aviation-format GPS reader and the
// display-unit link. An offer is taken from a source at least as good as the current one, or from a
// worse one once 600 s have passed since the last accepted offer. A difference of 1 s or less never
// moves the clock; 10 s or more also sets the unit's system time (never during demo playback).

#include "host/mutex.h"
#include "host/time.h"

#include <cstdint>

inline constexpr std::uint8_t kTimeQualityNone = 255;
// 2008-01-01 00:00:00: a system clock before it is not trusted without a source.
inline constexpr std::uint32_t kTrustedSystemTimeFrom = 1199145600;
inline constexpr std::uint32_t kSourceHoldMs = 600000;

class UtcClock {
public:
    // Starts from the system time (quality none) at its first use; see syncFromSystem.
    UtcClock();
    UtcClock(const UtcClock&) = delete;
    UtcClock& operator=(const UtcClock&) = delete;

    // Back to the system time, quality none (also what the demo playback does when it ends).
    void syncFromSystem();
    // Sets the clock (quality none); with setSystemClock, and not during demo playback, the unit's
    // system time too.
    void setTime(const host::SystemTime& t, bool setSystemClock);
    // An offer: year with four digits, month 1-12. The tick is taken before the clock's mutex.
    void offerTime(unsigned quality, int year, int month, int day, int hour, int minute, int second);
    void offerSeconds(unsigned quality, std::uint32_t seconds);

    // The time now. True when the clock has been set and a source has been accepted or the
    // seconds are at 2008 or later.
    bool now(std::uint32_t& seconds);
    bool nowAsSystemTime(host::SystemTime& out);
    // The last GPS-class (qualities 0, 1, 4, 5) or weather (2) time, advanced to now; true when
    // one was offered.
    bool gpsSourceTime(std::uint32_t& seconds);
    bool weatherSourceTime(std::uint32_t& seconds);

    // The current source's quality (255: system clock or manual setting).
    std::uint8_t quality();

private:
    void arbitrate(unsigned quality, std::uint32_t seconds, host::Tick tick);
    void startLocked();
    void setTimeLocked(const host::SystemTime& t, bool setSystemClock);

    host::Mutex mutex_;
    bool started_ = false;  // synced from the system time yet
    std::uint32_t seconds_ = 0;
    host::Tick baseTick_ = 0;
    host::Tick lastOfferTick_ = 0;
    std::uint8_t quality_ = kTimeQualityNone;
    std::uint8_t gpsQuality_ = kTimeQualityNone;
    std::uint32_t gpsSeconds_ = 0;
    host::Tick gpsTick_ = 0;
    std::uint32_t weatherSeconds_ = 0;
    host::Tick weatherTick_ = 0;
};

// The program's clock. It reads the system time at its first use rather than at program start, so
// that it never depends on the order in which the program's static objects are made.
extern UtcClock gUtcClock;
