#pragma once
// The display program the boot program started, shared by the boot thread (which starts and
// watches it) and the window's thread (which ends it when the boot program's own run ends).

#include "host/time.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <sys/types.h>

namespace host {
class Process;
}

namespace kelvo {

class StartedProgram {
public:
    StartedProgram();
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Keeps a newly started program (replacing one kept before, which is left running) and the
    // tick of its start.
    void keep(std::unique_ptr<host::Process> process);
    bool running() const;
    // The host process id; 0 when none was started.
    pid_t id() const;
    host::Tick startTick() const;
    // True when a kept program has ended (checked without waiting).
    bool hasEnded();
    // Ends the kept program with exit code 0. True when there was one to end.
    bool end();
    // Ends the kept program and waits up to timeoutMs for it. True when none is left running.
    bool endAndWait(std::uint32_t timeoutMs);
    // Forgets the kept program (tests).
    void reset();

private:
    mutable std::mutex mutex_;
    std::unique_ptr<host::Process> process_;
    host::Tick startTick_ = 0;
};

extern StartedProgram gStartedProgram;

}  // namespace kelvo
