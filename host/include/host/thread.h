#pragma once
// Threads with a name and a priority, waitable with a time-out.
//
// Names: the layer keeps the full name (watchdog reports print it); the operating system gets
// a shortened one (Linux keeps 15 bytes).
//
// Priorities use the unit's numbering, 0 highest:
//   0 time-critical, 1 highest, 2 above normal, 3 normal, 4 below normal, 5 lowest,
//   6 above idle, 7 idle.
// The layer records the number. Below-normal ones (4..7) also get a higher nice value than the
// process started with; nothing needs privilege, so 0..3 all run at the starting nice value
// (a move back from below normal is recorded, and the nice value is lowered only where the
// system allows it).
//
// Handles: a thread object has a handle value (never 65). The value 65 stands for "the calling
// thread" (the current-thread pseudo handle); setThreadPriority on it acts on the caller.
//
// Closing a thread object (its destructor, close()) does not stop the thread: it runs on, as a
// closed handle does on the unit. Wait for it first when that matters.

#include "host/wait.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace host {

using ThreadId = std::uint32_t;       // the system's thread id, never 0
using ThreadHandle = std::uint32_t;   // a thread object's handle value, or 65

inline constexpr int kPriorityTimeCritical = 0;
inline constexpr int kPriorityHighest = 1;
inline constexpr int kPriorityAboveNormal = 2;
inline constexpr int kPriorityNormal = 3;
inline constexpr int kPriorityBelowNormal = 4;
inline constexpr int kPriorityLowest = 5;
inline constexpr int kPriorityAboveIdle = 6;
inline constexpr int kPriorityIdle = 7;

inline constexpr ThreadHandle kCurrentThreadPseudoHandle = 65;
constexpr ThreadHandle currentThreadPseudoHandle() { return kCurrentThreadPseudoHandle; }

// The longest name the operating system keeps.
inline constexpr std::size_t kSystemThreadNameMax = 15;

class Thread final : public Waitable {
public:
    Thread() = default;  // holds no thread
    // Starts a thread at once; check started().
    Thread(std::string name, std::function<void()> body, int priority = kPriorityNormal);
    ~Thread() override;  // closes the handle; the thread runs on
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;  // closes what this held first
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts body on a new thread named name at priority (0..7). Returns once the thread runs
    // under its name. False when this object already holds a thread, the priority is out of
    // range or the system cannot make a thread.
    bool start(std::string name, std::function<void()> body, int priority = kPriorityNormal);
    bool started() const { return state_ != nullptr; }

    // Waits for the thread to end: Signalled once it has, TimedOut, or Failed when this object
    // holds no thread.
    WaitResult wait(std::uint32_t timeoutMs = kInfinite) override;
    bool finished() const;

    // False for a number outside 0..7 or when this object holds no thread.
    bool setPriority(int priority);
    int priority() const;          // -1 when no thread
    std::string name() const;      // the full name
    ThreadId id() const;           // 0 when no thread
    ThreadHandle handle() const;   // 0 when no thread

    // Lets go of the thread (it runs on); this object then holds none.
    void close();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The calling thread.
ThreadId currentThreadId();
// Its full name: the name a Thread was started with, or one given by setCurrentThreadName;
// empty for an unnamed thread.
std::string currentThreadName();
// Names the calling thread (full name kept, system name shortened).
void setCurrentThreadName(std::string_view name);
// The name the operating system holds for the calling thread (for checks and diagnostics).
std::string currentThreadSystemName();
// Its priority number (3 for a thread never given one).
int currentThreadPriority();
// Sets it (0..7); false for a number outside that range.
bool setCurrentThreadPriority(int priority);

// Sets the priority of the thread behind a handle value: 65 is the calling thread, any other
// value a Thread's handle() while that object is open. False for an unknown handle or a number
// outside 0..7.
bool setThreadPriority(ThreadHandle handle, int priority);

// Waits up to timeoutMs (layer clock) until every thread whose object was closed while it ran
// (it runs on) has returned from its body. True when none is left running, false on time-out.
bool waitForLetGoThreads(std::uint32_t timeoutMs);

// The name the operating system gets for a full name: at most 15 bytes, cut at a whole byte.
std::string systemThreadName(std::string_view fullName);

// The nice value the layer gives a priority, relative to the process's starting nice value.
int niceOffsetForPriority(int priority);

}  // namespace host
