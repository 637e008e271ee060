// The cost of guarded regions: entering and leaving a guard when nothing faults (every frame
// section and thread body pays it), a clean-up registration, and a caught fault.

#include "host/guard.h"

#include <benchmark/benchmark.h>

namespace {

// A volatile zero read at run time, so the compiler cannot see that the write in writeNull targets
// null.
volatile std::uintptr_t gZeroAddress = 0;

// Returns runHandler for every fault record it is given.
auto takeIt = [](const host::FaultRecord&) { return host::FaultDecision::runHandler; };

void BM_GuardNoFault(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        host::guarded([&] { benchmark::DoNotOptimize(++n); }, takeIt, [](const host::FaultRecord&) {});
    }
}
BENCHMARK(BM_GuardNoFault);

// The timed guard runs inside an outer guard, so this measures the nested case.
void BM_NestedGuardNoFault(benchmark::State& state)
{
    int n = 0;
    host::guarded(
        [&] {
            for (auto _ : state) {
                host::guarded([&] { benchmark::DoNotOptimize(++n); }, takeIt, [](const host::FaultRecord&) {});
            }
        },
        takeIt, [](const host::FaultRecord&) {});
}
BENCHMARK(BM_NestedGuardNoFault);

void BM_CleanupPushPopInGuard(benchmark::State& state)
{
    int lock = 0;
    host::guarded(
        [&] {
            for (auto _ : state) {
                // Each iteration pushes and then pops the same pointer, so registrations never
                // build up.
                host::guardCleanupPush([](void*) {}, &lock);
                host::guardCleanupPop(&lock);
            }
        },
        takeIt, [](const host::FaultRecord&) {});
}
BENCHMARK(BM_CleanupPushPopInGuard);

// noinline keeps the faulting write in its own call.
__attribute__((noinline)) void writeNull() { *reinterpret_cast<volatile int*>(gZeroAddress) = 1; }

void BM_CaughtNullWrite(benchmark::State& state)
{
    for (auto _ : state) {
        // Each iteration takes a real fault and runs the handler, which reads the record's code.
        host::guarded([] { writeNull(); }, takeIt, [](const host::FaultRecord& r) { benchmark::DoNotOptimize(r.code); });
    }
}
BENCHMARK(BM_CaughtNullWrite);

}  // namespace
