#include "boot/heartbeat_monitor.h"

#include "boot/boot_config.h"
#include "boot/boot_sequence.h"
#include "boot/boot_state.h"
#include "boot/started_program.h"
#include "common/fault_log.h"
#include "host/guard.h"
#include "host/last_error.h"
#include "host/msg_queue.h"
#include "host/process.h"
#include "host/record.h"
#include "host/thread.h"
#include "host/time.h"
#include "host/window.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kelvo {
namespace {

// Queue reads and waits are cut into slices of this length so that the started process, the
// start-up deadline and a stop are looked at while the monitor waits.
constexpr std::uint32_t kMonitorSliceMs = 500;

enum class Watch {
    heartbeat,     // a message arrived
    queueError,    // the read failed; the error is in `error`
    programEnded,  // the started process has ended
    silentStart,   // no heartbeat within the start-up deadline
    stop,          // the boot program's run ends
};

struct WatchResult {
    Watch what;
    std::uint32_t error = 0;
};

class HeartbeatWatch {
public:
    explicit HeartbeatWatch(host::MessageQueueReader& queue) : queue_(queue) {}

    // Reads one heartbeat, waiting up to timeoutMs.
    WatchResult read(std::uint32_t timeoutMs)
    {
        const host::Tick start = host::tick();
        for (;;) {
            const std::uint32_t elapsed = host::ageMs(host::tick(), start);
            const std::uint32_t slice = std::min(kMonitorSliceMs, timeoutMs - std::min(elapsed, timeoutMs));
            std::array<std::uint8_t, 4> heartbeat{};
            if (queue_.read(heartbeat, slice)) return {Watch::heartbeat};
            const std::uint32_t error = host::lastError();
            if (error != host::kQueueTimedOut) return {Watch::queueError, error};
            if (auto other = lookAround()) return *other;
            if (host::ageMs(host::tick(), start) >= timeoutMs) return {Watch::queueError, error};
        }
    }

    // Waits ms; nullopt when the whole wait passed quietly.
    std::optional<WatchResult> wait(std::uint32_t ms)
    {
        const host::Tick start = host::tick();
        for (;;) {
            const std::uint32_t elapsed = host::ageMs(host::tick(), start);
            if (elapsed >= ms) return std::nullopt;
            if (bootWait(std::min(kMonitorSliceMs, ms - elapsed))) return WatchResult{Watch::stop};
            if (auto other = lookAround()) return other;
        }
    }

    void sawHeartbeat() { seen_ = true; }
    bool seen() const { return seen_; }

private:
    std::optional<WatchResult> lookAround()
    {
        if (bootStopRequested()) return WatchResult{Watch::stop};
        if (gStartedProgram.hasEnded()) return WatchResult{Watch::programEnded};
        if (!seen_ && host::ageMs(host::tick(), gStartedProgram.startTick()) >= kFirstHeartbeatDeadlineMs) {
            // A heartbeat that came while the monitor was not reading still counts.
            std::array<std::uint8_t, 4> heartbeat{};
            if (queue_.read(heartbeat, 0)) return WatchResult{Watch::heartbeat};
            return WatchResult{Watch::silentStart};
        }
        return std::nullopt;
    }

    host::MessageQueueReader& queue_;
    bool seen_ = false;
};

// Ends the program, writes the record, and restarts the unit until it restarts (or the boot
// program's run ends).
void handleFault(bool timeout)
{
    // The program ended because the boot program's own run ends: no fault.
    if (bootStopRequested()) return;
    host::record("boot", std::string("watchdog fault: ") + (timeout ? "timeout" : "broken pipe"));
    // Each step in a guard that takes every fault: a fault while ending the program goes on with
    // the record, one while writing the record goes on with the restart.
    host::guarded([] { gStartedProgram.end(); }, [](const host::FaultRecord&) {});
    host::guarded([timeout] { appendFaultLogRecord(bootWatchdogRecord(timeout)); }, [](const host::FaultRecord&) {});
    for (;;) {
        if (bootWait(5000)) return;
        host::Process::start(BootConfig::kRestartProgram);
        if (bootWait(5000)) return;
        gStartedProgram.end();
    }
}

}  // namespace

std::string bootWatchdogRecord(bool timeout)
{
    return std::string("<watchdog>Kelvo:") + (timeout ? "timeout" : "broken pipe") + "</watchdog>\r\n";
}

void monitorWatchdog()
{
    host::setCurrentThreadPriority(0);
    std::unique_ptr<host::MessageQueueReader> queue =
        host::MessageQueueReader::create("watchdog", host::MessageQueueOptions{2, 4});
    if (!queue) {
        // Without a queue the boot program ends; the display program keeps running unwatched.
        host::record("boot", "watchdog queue: cannot be created (" + std::to_string(host::lastError()) + ")");
        if (host::Window* window = gBootWindow.load()) window->sendDestroy();
        return;
    }
    HeartbeatWatch watch(*queue);
    WatchResult r = watch.read(kHeartbeatSilenceMs);
    for (;;) {
        // What happened during a wait comes next; after a quiet wait the monitor reads again.
        std::optional<WatchResult> next;
        switch (r.what) {
        case Watch::heartbeat:
            if (!watch.seen()) {
                setBootState(gBootWindow.load(), BootState::WatchdogActive);
                watch.sawHeartbeat();
            }
            next = watch.wait(250);
            break;
        case Watch::queueError:
            if (!watch.seen()) {
                // The program may still be starting.
                next = watch.wait(10000);
            } else if (r.error == host::kQueueTimedOut || r.error == host::kQueueNotConnected ||
                       r.error == host::err::invalidHandle) {
                handleFault(r.error == host::kQueueTimedOut);
                return;
            } else {
                next = watch.wait(1000);
            }
            break;
        case Watch::programEnded: handleFault(false); return;
        case Watch::silentStart: handleFault(true); return;
        case Watch::stop: return;
        }
        r = next ? *next : watch.read(kHeartbeatSilenceMs);
    }
}

}  // namespace kelvo
