#pragma once
// The worker thread of a set-up action line (backup, storage test, software loads, AHRS commands).
//
// One short-lived named thread per action. Its body runs in a guarded region with the item's own
// FAULT.LOG range and ends after one operation; it has no watchdog client. The item owns its
// SetupWorker and the destructor stops and joins it, so a page that goes away (shutdownSetup)
// neither hangs on a missing drive nor leaves a thread running on a freed item: every wait the
// body makes through pause() ends early once a stop was asked (poll other things between pauses).
//
// A start while the last run's thread is still working does nothing and returns false; a start
// after it ended joins it first. A failed thread creation returns false (the item's "failed"
// state, or the state it keeps so the next start tries again).

#include "host/thread.h"
#include "host/event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class SetupWorker {
public:
    SetupWorker();
    ~SetupWorker();
    SetupWorker(const SetupWorker&) = delete;
    SetupWorker& operator=(const SetupWorker&) = delete;

    // Starts body on a thread named name. regionFirst/regionLast number its guarded region.
    bool start(std::string name, std::function<void(SetupWorker&)> body, int regionFirst,
               int regionLast, int priority = host::kPriorityNormal);

    // True while a started thread has not yet ended its body.
    bool running() const { return running_.load(std::memory_order_acquire); }
    // True once a thread was started (and not yet joined by a later start or join()).
    bool started() const { return thread_.started(); }

    // Asks the body to end: pause() returns false from now on.
    void requestStop();
    bool stopRequested() const { return stop_.load(std::memory_order_acquire); }

    // Waits for the thread to end and lets go of it. Safe when none runs. Never call from the body.
    void join();

    // For the body: sleeps ms on the unit's clock. False (at once or early) when a stop was asked.
    bool pause(std::uint32_t ms);

    // The guarded body ended by a fault (reset by the next start).
    bool faulted() const { return faulted_.load(std::memory_order_acquire); }

private:
    host::Thread thread_;
    host::Event stopEvent_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> faulted_{false};
};
