#pragma once

#include <atomic>

// Short names for the memory orders our atomics use, shared by every source file that needs them
// (the test builds compile several source files as one, where file-local copies would clash).
inline constexpr auto kRelaxed = std::memory_order_relaxed;
inline constexpr auto kAcquire = std::memory_order_acquire;
inline constexpr auto kRelease = std::memory_order_release;
