// test-label: threads
// Routes shared between threads: a GPS reader thread hands its route in while the frame selects
// the active route each frame and other threads take copies of it.

#include "base/geo/own_position.h"
#include "plan/flight_plan.h"
#include "plan/route.h"
#include "sensors/gps_receivers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace route_threads_test {

TEST(RouteThreads, ReceivedRoutesAgainstTheFrameAndCopies)
{
    GpsWaypoint source;
    source.valid = true;
    gInternalPlanActive = 0;
    gDestinationSource = &source;
    gRouteSource = &source;
    setOwnPosition(40.0f, -100.0f);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};

    // The reader: its own route, rebuilt and handed in over and over (lengths 1 to 40), from the
    // first frame on (on a loaded machine it could otherwise be done before the frames start).
    std::thread reader([&] {
        while (frames.load() == 0) std::this_thread::yield();
        Route own;
        for (int n = 0; n < 400; ++n) {
            const int length = 1 + n % 40;
            own.lock();
            for (int i = 0; i < length; ++i)
                own.setWaypoint(i, (std::string("WP").append(std::to_string(i))).c_str(), 40.0f + i * 0.1f, -100.0f + n * 0.001f);
            own.truncate(length - 1);
            own.setActiveIndex(length / 2);
            own.unlock();
            receiveRoute(&source, own);
        }
        stop = true;
    });
    // Another reader of the active route (the link writer, the autopilot output).
    std::thread copier([&] {
        Route copy;
        RouteWaypoint w;
        while (!stop.load()) {
            copy.copyFrom(gActiveRoute);
            int i = -1;
            int positioned = 0;
            while (copy.nextPositioned(i, w)) ++positioned;
            EXPECT_EQ(positioned, copy.positionedCount());
            gActiveRoute.getLandingWaypoint(w);
        }
    });
    while (!stop.load()) {
        updateActiveRoute();
        ++frames;
    }
    reader.join();
    copier.join();
    updateActiveRoute();
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(gActiveRoute.lastIndex(), 399 % 40);
    EXPECT_EQ(gReceivedRoute.lastIndex(), 399 % 40);

    gDestinationSource = nullptr;
    gRouteSource = nullptr;
    gActiveRoute.clear();
    gReceivedRoute.clear();
    setOwnPosition(0.0f, 0.0f);
}

}  // namespace route_threads_test
