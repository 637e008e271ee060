#pragma once
// Waits in benchmarks that cannot hang: a wait for another thread's work gives up after a
// generous bound, says what it saw and ends the benchmark with an error, so that a run that
// stalls (a byte dropped, a thread stuck) still ends.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace bench {

inline constexpr std::chrono::seconds kStallBound{30};

// Spins (yielding) until done() holds: true. After `bound` without it, ends the benchmark with
// an error that holds seen() (what the wait saw) and returns false; the caller leaves its loop.
template <class Done, class Seen>
bool waitUntil(benchmark::State& state, Done&& done, Seen&& seen, std::chrono::steady_clock::duration bound = kStallBound)
{
    if (done()) return true;
    const auto until = std::chrono::steady_clock::now() + bound;
    for (unsigned spins = 1;; ++spins) {
        if (done()) return true;
        if (spins % 256 == 0 && std::chrono::steady_clock::now() > until) break;
        std::this_thread::yield();
    }
    // The library keeps the pointer only until the benchmark's results are taken.
    static thread_local std::string message;
    message = "stalled: " + std::string(seen());
    std::fprintf(stderr, "%s\n", message.c_str());
    state.SkipWithError(message.c_str());
    return false;
}

// For a thread that does not end (it cannot be left behind): after the bound, says what it was
// waiting for and ends the program with a failure.
[[noreturn]] inline void stuck(const std::string& what)
{
    std::fprintf(stderr, "benchmark stuck: %s; ending the run\n", what.c_str());
    std::fflush(stderr);
    std::_Exit(3);
}

}  // namespace bench
