// test-label: threads
// The correction table is published whole: a reader on another thread (the AHRS thread's
// applyAirspeedCorrection) never sees a table half rebuilt.
#include "setup_pages/tas_corrections_page.h"
#include "setup_pages/maintenance_pages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(TasTablePublication, ReaderSeesOnlyWholeTables)
{
    // Two tables the rebuilds alternate between; each is recognisable by its count.
    auto setA = [] {
        for (int i = 0; i < kTasCalPoints; ++i) {
            gTasCalIas[i] = 1000 + 10 * (kTasCalPoints - i);
            gTasCalCorrection[i] = 1;
        }
    };
    auto setB = [] {
        for (int i = 0; i < kTasCalPoints; ++i) {
            gTasCalIas[i] = i < 3 ? 500 + i : 0;
            gTasCalCorrection[i] = 2;
        }
    };
    setA();
    rebuildTasCorrectionTable();
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            TasCorrectionTable t;
            readTasCorrectionTable(t);
            const int want = t.values[0] == 1 ? kTasCalPoints : 3;
            bool ok = t.count == want;
            for (int i = 0; i < t.count; ++i) {
                ok = ok && t.values[i] == t.values[0];
                if (i > 0) ok = ok && t.speeds[i - 1] <= t.speeds[i];
            }
            if (!ok) ++bad;
            ++reads;
        }
    });
    for (int n = 0; n < 2000; ++n) {
        (n & 1) ? setA() : setB();
        rebuildTasCorrectionTable();
    }
    while (reads.load() < 100) std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    for (int i = 0; i < kTasCalPoints; ++i) gTasCalIas[i] = gTasCalCorrection[i] = 0;
    rebuildTasCorrectionTable();
}
