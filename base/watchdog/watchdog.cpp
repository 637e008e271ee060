/*
 * A clock thread advances gWatchdogClock, and a check thread sends heartbeats and inspects the
 * client slots under mutex_. Clients stamp their own atomics and register or unregister under a
 * separate life lock. That lock also guards creating and deleting gWatchdog. A client far past its
 * time-out gets one report, counted against the run's limit. One past its critical time-out lowers
 * every watched thread's priority, is reported and makes the check thread launch the restart
 * program.
 */
#include "base/watchdog/watchdog.h"

#include "base/program_version.h"
#include "base/watchdog/fault_capture.h"
#include "common/fault_log.h"
#include "host/event.h"
#include "host/format.h"
#include "host/msg_queue.h"
#include "host/process.h"
#include "host/time.h"

#include <mutex>

std::atomic<std::uint32_t> gWatchdogClock{1000};
std::atomic<Watchdog*> gWatchdog{nullptr};

namespace {

// Guards gWatchdog against a client registering or unregistering while the watchdog is made or
// deleted, so a client never touches a watchdog that is going away.
host::Mutex& watchdogLifeLock()
{
    // The mutex is never deleted, so client destructors that run late can still take it.
    static auto* lock = new host::Mutex;
    return *lock;
}

constexpr host::MessageQueueOptions kHeartbeatQueueOptions{2, 4};

const void* asPointer(std::uint32_t v) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(v)); }

// now minus the heartbeat, or 0 when now is not after it.
std::uint32_t ageOf(std::uint32_t now, std::uint32_t heartbeat)
{
    const std::uint32_t age = now - heartbeat;
    // The subtraction wraps and is read as signed. With now 5000 and heartbeat 2000 the age is
    // 3000; with now 2000 and heartbeat 5000 it is -3000, so 0.
    return static_cast<std::int32_t>(age) > 0 ? age : 0;
}

}  // namespace

// The stop signal of the two threads: their sleeps end early when the watchdog goes.
struct Watchdog::Stop {
    host::Event event{host::EventReset::Manual};
};

// ---- Clients ----

WatchdogClient::WatchdogClient(const char* clientName, host::ThreadId id, host::ThreadHandle handle)
    : name(clientName), threadId(id), threadHandle(handle)
{
    std::lock_guard life(watchdogLifeLock());
    // When no watchdog exists yet, the client stays unregistered for its whole life, even if one
    // is created later.
    if (Watchdog* w = gWatchdog.load(std::memory_order_acquire)) w->registerClient(this);
}

WatchdogClient::~WatchdogClient()
{
    std::lock_guard life(watchdogLifeLock());
    if (Watchdog* w = gWatchdog.load(std::memory_order_acquire)) w->unregisterClient(this);
}

void createWatchdog()
{
    std::lock_guard life(watchdogLifeLock());
    if (gWatchdog.load(std::memory_order_acquire) != nullptr) return;
    // A failed nothrow allocation leaves gWatchdog null, and clients then simply go unwatched.
    gWatchdog.store(new (std::nothrow) Watchdog(WatchdogThreads::start), std::memory_order_release);
}

void destroyWatchdog()
{
    std::lock_guard life(watchdogLifeLock());
    // The life lock stays held while the destructor joins both threads, so client constructors and
    // destructors wait. Neither watchdog thread takes that lock, so the join can finish.
    delete gWatchdog.load(std::memory_order_acquire);
    gWatchdog.store(nullptr, std::memory_order_release);
}

// ---- The watchdog ----

Watchdog::Watchdog(WatchdogThreads threads) : stop_(std::make_unique<Stop>())
{
    // Set before the threads start, since both loop only while it is nonzero.
    running_.store(1, std::memory_order_relaxed);
    if (threads == WatchdogThreads::none) return;
    // The check thread is started only when the clock thread started. Without the clock the
    // heartbeats would never age.
    if (clockThread_.start("Watchdog::clock", [this] { clockThreadMain(); }, host::kPriorityTimeCritical))
        checkThread_.start("Watchdog::check", [this] { checkThreadMain(); }, host::kPriorityTimeCritical);
}

Watchdog::~Watchdog()
{
    running_.store(0, std::memory_order_relaxed);
    // The event resets manually, so one set wakes both threads' waits.
    stop_->event.set();
    if (checkThread_.started()) checkThread_.wait(host::kInfinite);
    if (clockThread_.started()) clockThread_.wait(host::kInfinite);
}

void Watchdog::registerClient(WatchdogClient* client)
{
    std::lock_guard lock(mutex_);
    for (auto& slot : slots_) {
        if (slot == nullptr) {
            // When all 40 slots are taken, the loop ends without storing the client.
            slot = client;
            return;
        }
    }
}

void Watchdog::unregisterClient(WatchdogClient* client)
{
    std::lock_guard lock(mutex_);
    // Every matching slot is cleared, including duplicates.
    for (auto& slot : slots_)
        if (slot == client) slot = nullptr;
}

int Watchdog::reportCount() const
{
    std::lock_guard lock(mutex_);
    return reportCount_;
}

Watchdog::CheckOutcome Watchdog::checkClients()
{
    std::lock_guard lock(mutex_);
    return checkLocked();
}

Watchdog::CheckOutcome Watchdog::checkLocked()
{
    CheckOutcome outcome = CheckOutcome::allAlive;
    for (WatchdogClient* client : slots_) {
        if (client == nullptr) continue;
        const std::uint32_t now = gWatchdogClock.load(std::memory_order_relaxed);
        const std::uint32_t heartbeat = client->heartbeat.load(std::memory_order_relaxed);
        const std::uint32_t timeout = client->timeout.load(std::memory_order_relaxed);
        const std::uint32_t critical = client->critical.load(std::memory_order_relaxed);
        const std::uint32_t age = ageOf(now, heartbeat);
        // Zero heartbeat or time-out means unwatched. With timeout 30000, critical 60000 and
        // heartbeat 1000, now 40000 gives an age of 39000, which is reported, and now 62000 gives
        // 61000, which is critical.
        if (heartbeat == 0 || timeout == 0 || age <= timeout) continue;
        if (critical != 0 && age > critical) {
            // The critical case returns at once, so later slots go unchecked. Its report is not
            // counted in reportCount_.
            for (WatchdogClient* c : slots_)
                if (c != nullptr) host::setThreadPriority(c->threadHandle, host::kPriorityNormal);
            writeReport(*client, now);
            return CheckOutcome::critical;
        }
        // reported is never cleared, so each client is reported at most once per run.
        if (client->reported.load(std::memory_order_relaxed) == 0 && reportCount_ < kWatchdogReportLimit) {
            ++reportCount_;
            client->reported.store(1, std::memory_order_relaxed);
            writeReport(*client, now);
            outcome = CheckOutcome::reported;
        }
    }
    return outcome;
}

void Watchdog::writeReport(const WatchdogClient& dead, std::uint32_t now)
{
    FaultLogWriter log;
    if (!log.isOpen()) return;
    char line[512];
    auto writeLine = [&](int n) { log.write(std::string_view(line, n < 0 ? sizeof line : static_cast<std::size_t>(n))); };
    auto clientLine = [&](const WatchdogClient& c) {
        const std::uint32_t heartbeat = c.heartbeat.load(std::memory_order_relaxed);
        const std::uint32_t timeout = c.timeout.load(std::memory_order_relaxed);
        const std::uint32_t age = ageOf(now, heartbeat);
        const std::uint32_t over = age > timeout ? age - timeout : 0;
        writeLine(host::formatTo(line, sizeof line, "%s/%08X/%p start %u dead %u crit %u check %u over %u\r\n", c.name,
                                 c.threadId, asPointer(c.threadHandle), heartbeat, timeout,
                                 c.critical.load(std::memory_order_relaxed), now, over));
    };
    writeLine(host::formatTo(line, sizeof line, "<watchdog>ver %u%ls\r\n", kProgramVersion, kProgramVersionSuffix));
    // The late client comes first, then every other registered client.
    clientLine(dead);
    for (const WatchdogClient* c : slots_)
        if (c != nullptr && c != &dead) clientLine(*c);
    log.write("</watchdog>\r\n");
}

void Watchdog::clockThreadMain()
{
    runGuardedRegion(kWatchdogClockRegionFirst, kWatchdogClockRegionLast, [&] {
        while (running_.load(std::memory_order_relaxed) != 0) {
            if (stop_->event.wait(1000) == host::WaitResult::Signalled) break;
            // The clock is not advanced on a timed-out wait only, so a whole-system stall adds at
            // most one step per wake.
            gWatchdogClock.fetch_add(1000, std::memory_order_relaxed);
        }
    });
}

void Watchdog::checkThreadMain()
{
    std::unique_ptr<host::MessageQueueWriter> queue;
    runGuardedRegion(kWatchdogCheckRegionFirst, kWatchdogCheckRegionLast, [&] {
        // A null queue is tolerated: heartbeats are then skipped but the checks still run.
        queue = host::MessageQueueWriter::open("watchdog", kHeartbeatQueueOptions);
        while (running_.load(std::memory_order_relaxed) != 0) {
            // The heartbeat: the tick count, least significant byte first. A full or missing queue
            // is ignored.
            const host::Tick now = host::tick();
            // The heartbeat is sent before the wait, so one goes out as soon as the thread starts.
            const std::uint8_t heartbeat[4] = {static_cast<std::uint8_t>(now), static_cast<std::uint8_t>(now >> 8),
                                               static_cast<std::uint8_t>(now >> 16),
                                               static_cast<std::uint8_t>(now >> 24)};
            if (queue) queue->write(heartbeat);
            if (stop_->event.wait(kWatchdogCheckPeriodMs) == host::WaitResult::Signalled) break;
            // Taken after the wait, so clients can register and unregister while the thread
            // sleeps.
            std::lock_guard lock(mutex_);
            if (checkLocked() == CheckOutcome::critical) {
                // The unit restarts; the watchdog does not try to recover. The mutex stays held so
                // no client changes meanwhile.
                host::sleep(5000);
                // The destructor waits for this thread, so destroyWatchdog during a critical
                // restart blocks through both sleeps.
                host::Process::start(L"\\WINDOWS\\RESTART.EXE");
                host::sleep(5000);
                break;
            }
        }
    });
    // Released after the guarded region, so the queue is closed even when the body faulted.
    queue.reset();
}
