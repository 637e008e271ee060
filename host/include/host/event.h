#pragma once
// An event with auto or manual reset.
//
//  - set: a manual event stays signalled, releasing every waiter until reset. An auto event
//    releases one waiter (the longest waiting) and stays reset; with no waiter it stays
//    signalled until one wait consumes it.
//  - reset: not signalled.
//  - pulse: an auto event releases one current waiter, a manual event every current waiter;
//    either way it is left reset. With no waiter a pulse does nothing.
//  - wait: returns at once when signalled (an auto event is reset by it), else waits.

#include "host/wait.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace host {

enum class EventReset { Auto, Manual };

class Event final : public Waitable {
public:
    explicit Event(EventReset mode, bool initiallySet = false);
    ~Event() override;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    WaitResult wait(std::uint32_t timeoutMs = kInfinite) override;
    void set();
    void reset();
    void pulse();

    EventReset mode() const { return mode_; }
    bool isSet() const;
    // Threads waiting now (for tests that must know a waiter has arrived).
    std::uint32_t waiting() const;

private:
    struct Waiter {
        Waiter* next = nullptr;
        Waiter* prev = nullptr;
        bool released = false;
    };
    void enqueue(Waiter& w);
    void unlink(Waiter& w);
    void releaseFirst();
    void releaseAll();

    const EventReset mode_;
    mutable std::mutex m_;
    std::condition_variable_any cv_;
    bool signalled_;
    Waiter* head_ = nullptr;  // waiters in arrival order
    Waiter* tail_ = nullptr;
    std::uint32_t count_ = 0;
};

}  // namespace host
