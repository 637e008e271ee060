// test-label: threads
#include "host/guard.h"

#include "faults_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the runtime is told to allow the program's own SIGSEGV handler, so the
// faults these tests provoke reach the guard instead of ending the run.
extern "C" const char* __asan_default_options() { return "allow_user_segv_handler=1"; }
#endif

namespace {

using host::FaultRecord;

// Filter given to every guarded call: it returns 1 for each fault record, and the tests expect the
// handler to run for each fault.
auto takeIt = [](const FaultRecord&) { return 1; };

// Four threads each fault 25 times; caught must reach 4 * 25 = 100 and wrong stay 0. A record with
// another thread's address, a guard still marked active in the handler, or a body that returns
// normally counts as wrong.
TEST(GuardedThreads, EachThreadCatchesItsOwnFaults)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    std::atomic<int> caught{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value so each thread keeps its own index for its address, while the
        // counters are shared by reference.
        threads.emplace_back([&, i] {
            for (int round = 0; round < kRounds; ++round) {
                // Each thread writes to its own address, so a record handed to the wrong thread shows.
                const std::uintptr_t address = 0x100 + static_cast<std::uintptr_t>(i) * 0x10;
                const bool ended = host::guarded([&] { guardtest::writeTo(address); }, takeIt, [&](const FaultRecord& r) {
                    if (r.dataAddress == address && r.code == host::kFaultAccessViolation && !host::insideGuard())
                        ++caught;
                    else
                        ++wrong;
                });
                // A true result means the body ran to its end, which a faulting write must not do.
                if (ended) ++wrong;
            }
            // Once the rounds are done, no guard may still be active on this thread.
            if (host::insideGuard()) ++wrong;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(caught.load(), kThreads * kRounds);
    EXPECT_EQ(wrong.load(), 0);
}

TEST(GuardedThreads, StackOverflowInAThread)
{
    std::uint32_t code = 0;
    std::thread t([&] {
        // code stays 0 if the handler never runs, so the check below also fails in that case.
        host::guarded([] { guardtest::overflowStack(0); }, takeIt, [&](const FaultRecord& r) { code = r.code; });
    });
    t.join();
    EXPECT_EQ(code, host::kFaultStackOverflow);
}

// The guard is active only on the main thread while the null write runs on a thread it spawned, so
// the process must die with the unguarded-fault message.
TEST(GuardedThreadsDeathTest, AnotherThreadsGuardDoesNotCoverAFault)
{
    EXPECT_DEATH(host::guarded(
                     [] {
                         std::thread t([] { guardtest::writeNull(); });
                         t.join();
                     },
                     takeIt, [](const FaultRecord&) {}),
                 "fault outside any guard");
}

}  // namespace
