/*
 * Holds the display program the boot program started behind one mutex, so the boot thread that
 * keeps and watches it and the window's thread that ends it at close can both use it. startTick
 * feeds the monitor's first-heartbeat deadline.
 */
#include "boot/started_program.h"

#include "host/process.h"

namespace kelvo {

StartedProgram gStartedProgram;

StartedProgram::StartedProgram() = default;
StartedProgram::~StartedProgram() = default;

void StartedProgram::keep(std::unique_ptr<host::Process> process)
{
    std::lock_guard lock(mutex_);
    process_ = std::move(process);
    startTick_ = host::tick();
}

bool StartedProgram::running() const
{
    std::lock_guard lock(mutex_);
    return process_ != nullptr;
}

pid_t StartedProgram::id() const
{
    std::lock_guard lock(mutex_);
    return process_ ? process_->id() : 0;
}

host::Tick StartedProgram::startTick() const
{
    std::lock_guard lock(mutex_);
    return startTick_;
}

bool StartedProgram::hasEnded()
{
    std::lock_guard lock(mutex_);
    return process_ && process_->exitCode().has_value();
}

bool StartedProgram::end()
{
    std::lock_guard lock(mutex_);
    // False when nothing is kept; otherwise the host's end result.
    return process_ && process_->end(0);
}

bool StartedProgram::endAndWait(std::uint32_t timeoutMs)
{
    std::lock_guard lock(mutex_);
    // With nothing kept, nothing is left running, so this counts as success.
    if (!process_) return true;
    process_->end(0);
    return process_->wait(timeoutMs);
}

void StartedProgram::reset()
{
    std::lock_guard lock(mutex_);
    process_.reset();
    startTick_ = 0;
}

}  // namespace kelvo
