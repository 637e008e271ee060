// test-label: threads
#include "host/font.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace host {
namespace {

// A checksum of what a run draws, so that threads can compare their results with one thread's.
std::uint64_t drawn(const Font& font, std::wstring_view text)
{
    std::uint64_t sum = 0;
    font.render(text, 3, 40, [&sum](int x, int y, int length) {
        sum = sum * 1000003u + static_cast<std::uint64_t>(x * 7919 + y * 104729 + length);
    });
    return sum;
}

TEST(FontThreads, FontsAreSharedAndDrawnFromManyThreadsAtOnce)
{
    // Every thread makes and drops the rotated label font of the same frames (the pitch ladder),
    // draws with the shared fonts, and lays out text, all on fresh cache entries.
    const FontRef shared = createFont({L"Tahoma", -16, 0, 900});
    const std::wstring text = L"+10 \u00B0\u00B2\u2014 PITCH";
    constexpr int kThreads = 4;
    constexpr int kFrames = 40;
    std::vector<std::uint64_t> expected;
    for (int frame = 0; frame < kFrames; ++frame) {
        const FontSpec spec{L"", 16, 0, 400, 3300 + frame * 7};
        expected.push_back(drawn(*createFont(spec), text));
    }
    // Fresh glyphs for the threads: the narrowed font was never used before.
    const FontSpec fresh{L"", -30, 11, 900};

    std::atomic<int> mismatches{0};
    std::atomic<std::uint64_t> freshSum{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFrames; ++i) {
                const int frame = (i + t * 11) % kFrames;
                const FontRef label = createFont({L"", 16, 0, 400, 3300 + frame * 7});
                if (drawn(*label, text) != expected[static_cast<std::size_t>(frame)]) ++mismatches;
                if (shared->extent(text).cx <= 0) ++mismatches;
                const TextLayout l = layoutText(*shared, L"ATTITUDE FAIL\nPUSH STATUS", {0, 0, 200, 100}, dt::kCenter);
                if (l.lines.size() != 2) ++mismatches;
            }
            const std::uint64_t sum = drawn(*createFont(fresh), L"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
            std::uint64_t none = 0;
            if (!freshSum.compare_exchange_strong(none, sum) && none != sum) ++mismatches;
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(freshSum.load(), drawn(*createFont(fresh), L"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
}

}  // namespace
}  // namespace host
