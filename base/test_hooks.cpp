/*
 * Stores the installed test hooks as relaxed atomics and swaps or sets them. setCallTraceHook and
 * setSerialDeviceDrivers return what they replace, so a test can put it back afterwards.
 */
#include "base/test_hooks.h"

#include <string>

namespace test_hooks_detail {

std::atomic<CallTraceHook> callTrace{nullptr};
std::atomic<NameFilter> singletonAllocationFilter{nullptr};
std::atomic<NameFilter> threadStartFilter{nullptr};
std::atomic<SerialDeviceDrivers*> serialDeviceDrivers{nullptr};
std::atomic<NameFilter> tableGrowthFilter{nullptr};

// The text is built here, out of line, so the inline traceCallRect builds no string when no hook
// is set. Example: name "draw" with 1, 2, 30, 40 gives "draw(1,2,30,40)".
void traceCallRectSlow(CallTraceHook hook, std::string_view name, int left, int top, int right, int bottom)
{
    std::string text(name);
    text += '(' + std::to_string(left) + ',' + std::to_string(top) + ',' + std::to_string(right) + ',' +
            std::to_string(bottom) + ')';
    hook(text);
}

}  // namespace test_hooks_detail

CallTraceHook setCallTraceHook(CallTraceHook hook)
{
    return test_hooks_detail::callTrace.exchange(hook, std::memory_order_relaxed);
}

void setSingletonAllocationFilter(SingletonAllocationFilter filter)
{
    test_hooks_detail::singletonAllocationFilter.store(filter, std::memory_order_relaxed);
}

void setThreadStartFilter(ThreadStartFilter filter)
{
    test_hooks_detail::threadStartFilter.store(filter, std::memory_order_relaxed);
}

SerialDeviceDrivers* setSerialDeviceDrivers(SerialDeviceDrivers* drivers)
{
    // Acquire-release, unlike the other hooks, so the router's acquire load also sees the drivers'
    // setup done before installing them.
    return test_hooks_detail::serialDeviceDrivers.exchange(drivers, std::memory_order_acq_rel);
}

void setTableGrowthFilter(TableGrowthFilter filter)
{
    test_hooks_detail::tableGrowthFilter.store(filter, std::memory_order_relaxed);
}
