#pragma once
// Counts heap allocations made through the global operator new, for benchmarks that check that a
// path allocates nothing. Linked into every benchmark program.

#include <cstdint>

namespace bench {
// Allocations so far in this process.
std::uint64_t allocationCount();
}  // namespace bench
