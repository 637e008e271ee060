#include "host/process.h"

#include "host/files.h"
#include "host/last_error.h"
#include "host/options.h"
#include "host/record.h"
#include "host/time.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <cstdio>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace host {
namespace {

std::string narrow(std::wstring_view w)
{
    std::string s;
    s.reserve(w.size());
    for (const wchar_t c : w) s.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return s;
}

std::uint32_t spawnErrorCode(int e)
{
    switch (e) {
    case ENOENT: return err::fileNotFound;
    case ENOTDIR: return err::pathNotFound;
    case EACCES:
    case EPERM: return err::accessDenied;
    case ENOEXEC: return kNotAProgram;
    case ENAMETOOLONG: return err::nameTooLong;
    default: return err::generalFailure;
    }
}

// Spawns argv[0] with these arguments, the signal mask cleared and every signal at its default,
// so that the child does not inherit what this program blocks or ignores.
pid_t spawn(const std::vector<std::string>& args, int& error)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    error = ::posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return error == 0 ? pid : -1;
}

int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) return static_cast<int>(fd);  // close-on-exec from the start
#else
    (void)pid;
#endif
    return -1;
}

// Programs whose Process object went away while they ran: their exit status is collected later,
// so that none lingers as a zombie while this program runs on.
std::mutex gOrphansMutex;
std::vector<pid_t> gOrphans;

void reapOrphans()
{
    std::lock_guard<std::mutex> lock(gOrphansMutex);
    std::erase_if(gOrphans, [](pid_t pid) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r != 0;  // collected, or no longer ours
    });
}

}  // namespace

bool isRestartProgram(std::wstring_view unitPath)
{
    static constexpr std::wstring_view kRestart = L"\\windows\\restart.exe";
    std::wstring p;
    if (unitPath.empty() || (unitPath[0] != L'\\' && unitPath[0] != L'/')) p.push_back(L'\\');
    for (const wchar_t c : unitPath) {
        if (c == L'/') p.push_back(L'\\');
        else if (c >= L'A' && c <= L'Z') p.push_back(static_cast<wchar_t>(c - L'A' + L'a'));
        else p.push_back(c);
    }
    return p == kRestart;
}

Process::Process(pid_t pid) : pid_(pid), pidFd_(pid > 0 ? openPidFd(pid) : -1) {}

Process::~Process()
{
    if (!poll() && pid_ > 0) {
        std::lock_guard<std::mutex> lock(gOrphansMutex);
        gOrphans.push_back(pid_);
    }
    if (pidFd_ >= 0) ::close(pidFd_);
    reapOrphans();
}

std::unique_ptr<Process> Process::finished(std::uint32_t code)
{
    std::unique_ptr<Process> p(new Process(0));
    p->exitCode_ = code;
    return p;
}

std::unique_ptr<Process> Process::start(std::wstring_view unitPath)
{
    reapOrphans();
    if (isRestartProgram(unitPath)) return runRestartProgram();
    const auto path = hostPath(unitPath);
    if (!path) return nullptr;  // hostPath has set the error
    const auto info = fileInfo(unitPath);  // err::fileNotFound or err::pathNotFound when missing
    if (!info) return nullptr;
    if (info->directory) {
        setLastError(err::accessDenied);
        return nullptr;
    }
    // On the unit any file can be started; here the host wants the execute mark. A program the
    // system wrote itself (an installed update) has none yet: give it the mark where it may be read.
    struct stat st {};
    if (::stat(path->c_str(), &st) == 0 && (st.st_mode & S_IXUSR) == 0) {
        const mode_t mode = st.st_mode | S_IXUSR | ((st.st_mode & S_IRGRP) ? S_IXGRP : 0) | ((st.st_mode & S_IROTH) ? S_IXOTH : 0);
        ::chmod(path->c_str(), mode & 07777);
    }
    std::vector<std::string> args = {*path};
    for (auto& a : optionArguments()) args.push_back(std::move(a));
    int error = 0;
    const pid_t pid = spawn(args, error);
    if (pid < 0) {
        setLastError(spawnErrorCode(error));
        record("process", "start " + narrow(unitPath) + " failed");
        return nullptr;
    }
    record("process", "start " + narrow(unitPath) + " (pid " + std::to_string(pid) + ")");
    setLastError(err::none);
    return std::unique_ptr<Process>(new Process(pid));
}

bool Process::poll()
{
    if (exitCode_) return true;
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return false;
    if (r < 0) {
        // Collected elsewhere (or not our child): it has ended, its code is unknown.
        exitCode_ = endedWith_.value_or(0);
        return true;
    }
    if (endedWith_) exitCode_ = *endedWith_;
    else if (WIFEXITED(status)) exitCode_ = static_cast<std::uint32_t>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status)) exitCode_ = 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    else exitCode_ = 0;
    return true;
}

bool Process::end(std::uint32_t code)
{
    if (poll()) {
        setLastError(err::none);
        return true;
    }
    // Through the process descriptor where there is one: a recycled id never hits another program.
    int r = -1;
#ifdef SYS_pidfd_send_signal
    if (pidFd_ >= 0) r = static_cast<int>(::syscall(SYS_pidfd_send_signal, pidFd_, SIGKILL, nullptr, 0));
#endif
    if (r != 0) r = ::kill(pid_, SIGKILL);
    if (r != 0 && errno != ESRCH) {
        setLastError(err::accessDenied);
        return false;
    }
    endedWith_ = code;
    record("process", "end pid " + std::to_string(pid_) + " with " + std::to_string(code));
    setLastError(err::none);
    return true;
}

bool Process::wait(std::uint32_t timeoutMs)
{
    const Tick start = tick();
    for (;;) {
        if (poll()) return true;
        const std::uint32_t elapsed = ageMs(tick(), start);
        if (timeoutMs != kInfinite && elapsed >= timeoutMs) return false;
        int slice = 2;
        if (!clock::isManual() && pidFd_ >= 0)
            slice = timeoutMs == kInfinite ? 1000 : static_cast<int>(std::min<std::uint32_t>(timeoutMs - elapsed, 1000));
        if (pidFd_ >= 0) {
            pollfd p{pidFd_, POLLIN, 0};
            ::poll(&p, 1, slice);
        } else {
            ::usleep(static_cast<useconds_t>(slice) * 1000);
        }
    }
}

std::optional<std::uint32_t> Process::exitCode()
{
    poll();
    return exitCode_;
}

std::unique_ptr<Process> runRestartProgram()
{
    const std::string action = options().restart;
    record("restart", "\\WINDOWS\\RESTART.EXE: " + action);
    if (action.rfind("exit:", 0) == 0) {
        int code = 0;
        try {
            code = std::stoi(action.substr(5));
        } catch (...) {
            code = 0;
        }
        std::fflush(nullptr);
        ::_exit(code & 0xFF);
    }
    if (action.rfind("run:", 0) == 0 && action.size() > 4) {
        int error = 0;
        const pid_t pid = spawn({"/bin/sh", "-c", action.substr(4)}, error);
        if (pid < 0) {
            setLastError(spawnErrorCode(error));
            return nullptr;
        }
        setLastError(err::none);
        return std::unique_ptr<Process>(new Process(pid));
    }
    setLastError(err::none);
    return Process::finished(0);
}

}  // namespace host
