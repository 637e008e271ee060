// test-label: threads
#include "host/palette.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

// Several threads look up overlapping colours at once: every answer must equal the one a single
// thread gets, whatever the cache holds at that moment.
TEST(PaletteThreads, ConcurrentLookupsAgree)
{
    std::vector<host::Colour> colours;
    std::mt19937 rng(7);
    for (int i = 0; i < 4000; ++i)
        colours.push_back(rng() & 0xFFFFFFu);
    std::vector<std::uint8_t> expected;
    for (host::Colour c : colours)
        expected.push_back(host::nearestPaletteIndex(c));

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 local(static_cast<unsigned>(t));
            for (int n = 0; n < 20000; ++n) {
                const std::size_t i = local() % colours.size();
                // Colliding neighbours keep replacing each other's cache slots.
                const host::Colour c = colours[i] ^ static_cast<host::Colour>((local() & 1) << 23);
                const std::uint8_t got = host::nearestPaletteIndex(c);
                if (c == colours[i] && got != expected[i])
                    mismatches.fetch_add(1);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
