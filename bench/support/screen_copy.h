#pragma once
// The drawing benchmarks' yardstick: nanoseconds of one full-screen (400 x 240) copy, measured
// once per process.

namespace bench {
double fullScreenCopyNs();
}  // namespace bench
