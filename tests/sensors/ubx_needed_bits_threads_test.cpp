// test-label: threads
// The configuration-needed word between the reader thread's handlers (which set bits) and the
// configuration thread (which clears others): no update is lost.

#include "tests/sensors/ubx_test_support.h"

#include "host/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace ubxtest;

TEST(UbxNeededBits, HandlersAndConfigurationNeverLoseABit)
{
    GpsReceiver receiver(1);
    UbxParser parser(receiver);
    const Bytes rate = frame(0x06, 0x08, Payload(6).u16(0, 1000).u16(2, 1).bytes);  // sets bit 2
    const Bytes sbas = frame(0x06, 0x16, Payload(8).bytes);                        // sets bit 8
    constexpr int kRounds = 20000;
    std::atomic<bool> done{false};
    std::atomic<int> lost{0};

    std::thread configuration([&] {
        // The configuration thread's side: clears the bits it has applied, sets none.
        while (!done.load()) receiver.clearConfigurationNeeded(kUbxNeedMessageRates | kUbxNeedFirstPass);
    });
    for (int i = 0; i < kRounds; ++i) {
        parser.parse(rate.data(), rate.size());
        parser.parse(sbas.data(), sbas.size());
        const std::uint32_t bits = receiver.configurationNeeded();
        if ((bits & (kUbxNeedRate | kUbxNeedSbas)) != (kUbxNeedRate | kUbxNeedSbas)) ++lost;
        receiver.clearConfigurationNeeded(kUbxNeedRate | kUbxNeedSbas);  // stands in for its applying them
    }
    done = true;
    configuration.join();
    EXPECT_EQ(lost.load(), 0);
}

}  // namespace
