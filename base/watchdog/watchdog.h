#pragma once
// The thread watchdog.
//
// Every long-running thread holds a WatchdogClient and kicks it at the top of every turn of its
// loop with the time-outs of its slowest step. The check thread looks at the clients every 5 s: a
// client not kicked within its time-out is reported once in FAULT.LOG (at most five reports a run);
// one not kicked within its critical time-out makes the unit restart. Every 5 s the check thread
// also sends a 4-byte heartbeat on the message queue "watchdog", which the boot program watches.
//
// Heartbeats are stamped with gWatchdogClock, which the clock thread advances by 1000 once a
// second, so a thread that stopped because the whole system stalled is not blamed afterwards.
//
// A thread body (createWatchdog runs before the threads start):
//
//   void Reader::threadMain()
//   {
//       WatchdogClient client("ADSB::reader", host::currentThreadId(), host::kCurrentThreadPseudoHandle);
//       runGuardedRegion(kFirst, kLast, [&] {
//           while (running_) {
//               client.kick(15000, 0);
//               ...
//           }
//       });
//   }   // the client unregisters when it goes

#include "host/mutex.h"
#include "host/thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class Watchdog;

// Milliseconds; starts at 1000 and only the clock thread advances it.
extern std::atomic<std::uint32_t> gWatchdogClock;
// The one watchdog of the program (null before createWatchdog and after destroyWatchdog).
extern std::atomic<Watchdog*> gWatchdog;

inline constexpr std::size_t kWatchdogSlots = 40;
inline constexpr int kWatchdogReportLimit = 5;
inline constexpr std::uint32_t kWatchdogCheckPeriodMs = 5000;

// One watched thread. Its fields are written by its own thread without locks and read by the check
// thread.
class WatchdogClient {
public:
    // Registers with gWatchdog when there is one. name is not copied: it must outlive the client.
    WatchdogClient(const char* name, host::ThreadId threadId, host::ThreadHandle threadHandle);
    // Unregisters from gWatchdog when there is one.
    virtual ~WatchdogClient();
    WatchdogClient(const WatchdogClient&) = delete;
    WatchdogClient& operator=(const WatchdogClient&) = delete;

    // heartbeat = gWatchdogClock, with the time-outs in ms (0: not watched / no restart).
    void kick(std::uint32_t timeoutMs, std::uint32_t criticalMs)
    {
        heartbeat.store(gWatchdogClock.load(std::memory_order_relaxed), std::memory_order_relaxed);
        timeout.store(timeoutMs, std::memory_order_relaxed);
        critical.store(criticalMs, std::memory_order_relaxed);
    }
    // Not watched until the next kick.
    void unwatch()
    {
        heartbeat.store(0, std::memory_order_relaxed);
        timeout.store(0, std::memory_order_relaxed);
        critical.store(0, std::memory_order_relaxed);
    }

    const char* const name;
    const host::ThreadId threadId;
    const host::ThreadHandle threadHandle;
    std::atomic<std::uint32_t> heartbeat{0};  // gWatchdogClock at the last kick; 0 not watched
    std::atomic<std::uint32_t> timeout{0};    // ms; 0 not watched
    std::atomic<std::uint32_t> critical{0};   // ms; 0 no restart
    std::atomic<int> reported{0};             // 1 once reported
};

enum class WatchdogThreads { start, none };

class Watchdog {
public:
    // With WatchdogThreads::start (what createWatchdog does) the clock and check threads start at
    // the highest priority; with none, nothing runs by itself (tests drive checkClients).
    explicit Watchdog(WatchdogThreads threads = WatchdogThreads::start);
    // Stops both threads and waits for them (a critical restart under way is finished first).
    virtual ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Stores the client in the first free slot; with all 40 slots used it is silently not watched.
    void registerClient(WatchdogClient* client);
    void unregisterClient(WatchdogClient* client);

    enum class CheckOutcome { allAlive, reported, critical };
    // One look at the clients, as the check thread makes it every 5 s (writing reports). On a
    // critical client it lowers the registered threads' priority and writes the report, and the
    // check thread then runs the restart program; this call does not.
    CheckOutcome checkClients();

    // Non-critical reports written so far.
    int reportCount() const;
    // The threads (for tests): true when they were started.
    bool threadsStarted() const { return clockThread_.started() && checkThread_.started(); }

private:
    CheckOutcome checkLocked();
    void writeReport(const WatchdogClient& dead, std::uint32_t now);
    void clockThreadMain();
    void checkThreadMain();

    struct Stop;
    host::Thread checkThread_;
    host::Thread clockThread_;
    std::atomic<int> running_{0};
    mutable host::Mutex mutex_;  // the slots and the report count
    std::array<WatchdogClient*, kWatchdogSlots> slots_{};
    int reportCount_ = 0;
    std::unique_ptr<Stop> stop_;
};

// gWatchdog = a new Watchdog with its threads running.
void createWatchdog();
// Deletes gWatchdog when it exists (clients that unregister meanwhile wait for it).
void destroyWatchdog();

// The guarded regions of the watchdog's own threads.
inline constexpr int kWatchdogClockRegionFirst = 1167;
inline constexpr int kWatchdogClockRegionLast = 1172;
inline constexpr int kWatchdogCheckRegionFirst = 1176;
inline constexpr int kWatchdogCheckRegionLast = 1214;
