/*
 * Keeps one optional trace hook in an atomic pointer. Each trace call loads it with acquire order
 * and calls it only when it is set, so installing null stops tracing.
 */
#include "app/watchdog/call_trace.h"

#include <atomic>
#include <string>

namespace {
std::atomic<CallTraceHook> traceHook{nullptr};
}

CallTraceHook setCallTraceHook(CallTraceHook hook) { return traceHook.exchange(hook); }

bool callTraceActive() { return traceHook.load(std::memory_order_acquire) != nullptr; }

void traceCall(std::string_view name)
{
    if (CallTraceHook hook = traceHook.load(std::memory_order_acquire)) hook(name);
}

void traceCallRect(std::string_view name, int left, int top, int right, int bottom)
{
    CallTraceHook hook = traceHook.load(std::memory_order_acquire);
    if (!hook) return;
    // The text is built only when a hook is set. For example, "draw" with 0, 0, 399, 239 passes
    // "draw(0,0,399,239)".
    std::string text(name);
    text += '(' + std::to_string(left) + ',' + std::to_string(top) + ',' + std::to_string(right) + ',' +
            std::to_string(bottom) + ')';
    hook(text);
}
