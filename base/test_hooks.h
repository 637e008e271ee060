#pragma once
// Test hooks: the only seams the product code offers its tests, gathered here so that they are
// easy to find and plainly test-only. The program itself never installs one.
//
// Each hook is a function pointer that is null unless a test installs it. Where product code
// asks, an unset hook costs one relaxed load of that pointer and a branch, so a trace point may
// sit on the frame's path; everything else a hook needs (building a name, calling out) happens
// only while a test listens. Hooks run on the calling thread, inside the caller's guarded region:
// a hook that faults or throws exercises that region's handling.
//
// - Call trace: the start-up, the shut-down and the frame name the calls they make into the
//   subsystems (traceCall, traceCallRect, RZ_TRACED_STEP); tests check the order, or fault at a
//   chosen name.
// - Singleton allocation filter: start-up's heap singletons fail as when memory runs out.
// - Thread start filter: a named thread is refused as when the system cannot make a thread.
// - Serial device drivers: the port router calls a test's recording drivers instead of the
//   unit's.
// - Table growth filter: a growing in-memory table fails as when memory runs out.

#include <atomic>
#include <string_view>

class SerialDeviceDrivers;

namespace test_hooks_detail {
using CallTraceHook = void (*)(std::string_view name);
using NameFilter = bool (*)(std::string_view name);
extern std::atomic<CallTraceHook> callTrace;
extern std::atomic<NameFilter> singletonAllocationFilter;
extern std::atomic<NameFilter> threadStartFilter;
extern std::atomic<SerialDeviceDrivers*> serialDeviceDrivers;
extern std::atomic<NameFilter> tableGrowthFilter;
void traceCallRectSlow(CallTraceHook hook, std::string_view name, int left, int top, int right, int bottom);
}  // namespace test_hooks_detail

// ---- Call trace ----

using CallTraceHook = test_hooks_detail::CallTraceHook;

// Installs the hook (nullptr removes it); returns the previous one.
CallTraceHook setCallTraceHook(CallTraceHook hook);

// Passes the name to the hook, if any.
inline void traceCall(std::string_view name)
{
    if (CallTraceHook hook = test_hooks_detail::callTrace.load(std::memory_order_relaxed)) hook(name);
}

// The same with a page routine's rectangle appended: "name(left,top,right,bottom)". The text is
// built only while a hook is installed.
inline void traceCallRect(std::string_view name, int left, int top, int right, int bottom)
{
    if (CallTraceHook hook = test_hooks_detail::callTrace.load(std::memory_order_relaxed))
        test_hooks_detail::traceCallRectSlow(hook, name, left, top, right, bottom);
}

// A start-up or shut-down step: traces the function's name, then calls it.
#define RZ_TRACED_STEP(function, ...) \
    do {                              \
        traceCall(#function);         \
        function(__VA_ARGS__);        \
    } while (false)

// ---- Singleton allocation filter ----

// When set and it answers false for a name ("DULink", "Weather", ...), start-up's allocation of
// that heap singleton fails and its pointer stays null. nullptr: every allocation is made.
using SingletonAllocationFilter = test_hooks_detail::NameFilter;
void setSingletonAllocationFilter(SingletonAllocationFilter filter);

inline bool singletonAllocationAllowed(std::string_view name)
{
    SingletonAllocationFilter filter = test_hooks_detail::singletonAllocationFilter.load(std::memory_order_relaxed);
    return !filter || filter(name);
}

// ---- Thread start filter ----

// When set and it answers false for a thread's full name (e.g. "InternalSerialPort(COM1:)"), the
// code that would start that thread acts as if the system could not make it. nullptr: every
// thread starts. Only the starts that ask threadStartAllowed can be refused.
using ThreadStartFilter = test_hooks_detail::NameFilter;
void setThreadStartFilter(ThreadStartFilter filter);

inline bool threadStartAllowed(std::string_view threadName)
{
    ThreadStartFilter filter = test_hooks_detail::threadStartFilter.load(std::memory_order_relaxed);
    return !filter || filter(threadName);
}

// ---- Serial device drivers ----

// Installs drivers in place of the unit's for the port router (io/serial_device_drivers.h);
// nullptr puts the unit's back. Returns the previous ones (nullptr for the unit's). Install them
// before the router runs and remove them after it has stopped: the drivers must outlive its use.
SerialDeviceDrivers* setSerialDeviceDrivers(SerialDeviceDrivers* drivers);

inline SerialDeviceDrivers* installedSerialDeviceDrivers()
{
    return test_hooks_detail::serialDeviceDrivers.load(std::memory_order_acquire);
}

// ---- Table growth filter ----

// When set and it answers false for a table's name ("gUserWaypoints"), growing that table fails
// as when memory runs out. nullptr: every growth is tried.
using TableGrowthFilter = test_hooks_detail::NameFilter;
void setTableGrowthFilter(TableGrowthFilter filter);

inline bool tableGrowthAllowed(std::string_view table)
{
    TableGrowthFilter filter = test_hooks_detail::tableGrowthFilter.load(std::memory_order_relaxed);
    return !filter || filter(table);
}
