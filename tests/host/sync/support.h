#pragma once
// Helpers of the sync tests: waiting for another thread to reach a state without timing it.

#include <chrono>
#include <thread>

namespace synctest {

// Spins (yielding) until cond() holds. A test that never gets there is ended by ctest's time-out.
template <class Cond>
void until(Cond cond)
{
    while (!cond()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace synctest
