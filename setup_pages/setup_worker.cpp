/*
 * Runs one body at a time on a named thread inside a guarded fault region, with running, stop and
 * fault kept in atomics. start clears the stop flag, stop event and fault flag before creating the
 * thread, and the thread clears running when its body ends. requestStop sets the flag and the
 * event together so a pause wakes early.
 */
#include "setup_pages/setup_worker.h"

#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "host/wait.h"

#include <utility>

SetupWorker::SetupWorker() : stopEvent_(host::EventReset::Manual) {}

SetupWorker::~SetupWorker()
{
    requestStop();
    join();
}

bool SetupWorker::start(std::string name, std::function<void(SetupWorker&)> body, int regionFirst,
                        int regionLast, int priority)
{
    if (running()) return false;
    // running() was false, so this only collects and closes the ended thread's handle before it is
    // reused.
    join();
    stop_.store(false, std::memory_order_release);
    stopEvent_.reset();
    faulted_.store(false, std::memory_order_release);
    if (!threadStartAllowed(name)) return false;
    // Set before the thread exists so running() is true right after a successful start; creation
    // failure clears it again.
    running_.store(true, std::memory_order_release);
    auto run = [this, body = std::move(body), regionFirst, regionLast] {
        const bool ok = runGuardedRegion(regionFirst, regionLast, [&] { body(*this); });
        if (!ok) faulted_.store(true, std::memory_order_release);
        running_.store(false, std::memory_order_release);
    };
    if (!thread_.start(std::move(name), std::move(run), priority)) {
        running_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

void SetupWorker::requestStop()
{
    stop_.store(true, std::memory_order_release);
    stopEvent_.set();
}

void SetupWorker::join()
{
    if (!thread_.started()) return;
    thread_.wait(host::kInfinite);
    thread_.close();
}

bool SetupWorker::pause(std::uint32_t ms)
{
    if (stopRequested()) return false;
    if (ms == 0) return true;
    // Signalled means requestStop fired during the wait, so false; a timeout returns true.
    return stopEvent_.wait(ms) != host::WaitResult::Signalled;
}
