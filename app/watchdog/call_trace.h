#pragma once
// A trace of the calls the start-up, the shut-down and the frame make into the subsystems, for
// tests that check their order. Off (one relaxed load per call) unless a hook is installed.

#include <string_view>

using CallTraceHook = void (*)(std::string_view name);

// Installs the hook (nullptr removes it); returns the previous one.
CallTraceHook setCallTraceHook(CallTraceHook hook);
bool callTraceActive();
// Passes the name to the hook, if any. The hook runs on the calling thread, inside the caller's
// guarded region.
void traceCall(std::string_view name);
// The same with a page routine's rectangle appended: "name(left,top,right,bottom)".
void traceCallRect(std::string_view name, int left, int top, int right, int bottom);
