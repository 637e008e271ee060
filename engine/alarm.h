#pragma once
// The base of every alarm: its id and priority group, its three texts, its acknowledged state, the
// tick its condition last held, and an inhibit with a start and a duration. Derived classes supply
// the condition and override texts, severity, the SHOW action, the first key of the alarm menu
// and, for some, the inhibit.
//
// Ticks: a last-held tick or inhibit start of 0 means none; a hold or inhibit that falls on tick
// 0 is stored as 1. Every comparison is an unsigned difference (wrap-safe).
//
// Threads: the state words are written by the poll (UI thread), the key handlers (key thread) and
// the display link's requests (its reader thread); each is an atomic word of its own.

#include "host/time.h"

#include <atomic>
#include <cstdint>

struct MenuItem;

inline constexpr std::uint32_t kAlarmInhibitFlight = 0xFFFFFFFFu;
// How long an unacknowledged alarm stays present after its condition ended.
inline constexpr std::uint32_t kAlarmHoldMs = 5000;

class Alarm {
public:
    Alarm(std::uint32_t id, std::int32_t group, const wchar_t* shortName, const wchar_t* title, const wchar_t* helpText);
    virtual ~Alarm();
    Alarm(const Alarm&) = delete;
    Alarm& operator=(const Alarm&) = delete;

    virtual bool condition() = 0;
    virtual void acknowledge();
    virtual bool isAcknowledged();
    virtual void reset();
    virtual bool isWarning();
    virtual const wchar_t* shortName();
    virtual const wchar_t* title();
    virtual const wchar_t* helpText();
    // The cause's page (the Engine page).
    virtual void show();
    // 0 ends any inhibit and resets the alarm; 0xFFFFFFFF inhibits for the rest of the flight;
    // any other duration from now.
    virtual void inhibit(std::uint32_t durationMs);
    // True while an inhibit runs; a timed inhibit that has run out ends (and resets the alarm) in
    // the same call.
    virtual bool isInhibited();
    virtual bool inhibitsAtOnce();
    // Sets the first key of the alarm menu (a momentary "SHOW") and returns the menu.
    virtual MenuItem* menu();

    std::uint32_t id() const { return id_; }
    std::int32_t group() const { return group_; }
    // The tick of the last poll in which the condition held (0 none).
    host::Tick lastHeldTick() const { return lastHeld_.load(std::memory_order_relaxed); }
    void noteHeld(host::Tick now) { lastHeld_.store(now != 0 ? now : 1, std::memory_order_relaxed); }
    host::Tick inhibitStart() const { return inhibitStart_.load(std::memory_order_relaxed); }
    std::uint32_t inhibitDuration() const { return inhibitDuration_.load(std::memory_order_relaxed); }

protected:
    // Sets the alarm menu's first key (kind and label) when it differs, under the menu engine's
    // lock; returns the menu (null while no menu tables are registered).
    static MenuItem* setFirstAlarmKey(std::uint32_t kind, const wchar_t* label);

    const std::uint32_t id_;
    const std::int32_t group_;
    const wchar_t* const shortName_;
    const wchar_t* const title_;
    const wchar_t* const helpText_;
    std::atomic<host::Tick> inhibitStart_{0};
    std::atomic<std::uint32_t> inhibitDuration_{0};
    std::atomic<std::uint32_t> acknowledged_{0};
    std::atomic<host::Tick> lastHeld_{0};
};
