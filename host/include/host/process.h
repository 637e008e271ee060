#pragma once
// Starting, ending and waiting for programs.
//
// A program is named by its unit path ("\Riduzeru.exe", "\Hard Disk\Update.exe"); the host file
// there must be executable (a program built for this host, or a script). It starts with no
// command line of its own: its only arguments are the host options in force, so that the child
// sees the same unit root, ports and display settings as its parent.
//
// "\WINDOWS\RESTART.EXE" (any letter case) is not a file: starting it runs the restart action of
// the host options (HostOptions::restart):
//   record       write "restart: ..." to the record log and return (the default: no test and no
//                development run ever restarts the machine);
//   exit:CODE    record, flush, and end this program at once with CODE (for a supervisor that
//                restarts the programs);
//   run:COMMAND  record and start COMMAND with /bin/sh -c (an installer's own host option).
//
// Calls set lastError() (host/last_error.h): 0 on success, else the code named below.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace host {

// lastError() when a file is there but is not a program this host can run.
inline constexpr std::uint32_t kNotAProgram = 193;

class Process {
public:
    // Starts the program at unitPath. nullptr with lastError(): err::fileNotFound /
    // err::pathNotFound when it is missing, err::invalidName / err::nameTooLong for a bad path,
    // err::accessDenied when it may not be run, kNotAProgram when it is no program,
    // err::generalFailure when the system cannot start it.
    static std::unique_ptr<Process> start(std::wstring_view unitPath);

    // Leaves the program running (it is not ended with the object).
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The host process id; 0 for the restart action's record (which has ended at once).
    pid_t id() const { return pid_; }

    // Ends the program at once (it gets no chance to clean up); exitCode() then gives `code`.
    // True also when it had ended already (its own exit code is kept then).
    bool end(std::uint32_t code = 0);

    // Waits up to timeoutMs (layer clock; kInfinite for ever) for the program to end. True when
    // it has ended, false on time-out.
    bool wait(std::uint32_t timeoutMs);

    // The exit code once the program has ended: its own, the code given to end(), or 128 plus
    // the signal that ended it.
    std::optional<std::uint32_t> exitCode();

private:
    explicit Process(pid_t pid);
    static std::unique_ptr<Process> finished(std::uint32_t code);
    // Collects the exit status when the program has ended. True when it has.
    bool poll();

    friend std::unique_ptr<Process> runRestartProgram();

    pid_t pid_;
    int pidFd_ = -1;  // readable when the program ends (where the system offers it)
    std::optional<std::uint32_t> exitCode_;
    std::optional<std::uint32_t> endedWith_;  // the code given to end()
};

// Runs the restart action of the host options (see above). Returns the started command's process
// for "run:", an already ended record (exit code 0) for "record"; never returns for "exit:".
std::unique_ptr<Process> runRestartProgram();

// True for "\WINDOWS\RESTART.EXE" in any letter case (and with "/" separators).
bool isRestartProgram(std::wstring_view unitPath);

}  // namespace host
