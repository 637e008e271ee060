// test-label: threads
#include "host/options.h"
#include "host/window.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Each test gets a fresh TempDir as unit root and a headless display. SetUp installs these options
// through setOptions before any window is created.
class WindowThreads : public ::testing::Test {
protected:
    TempDir root;
    void SetUp() override
    {
        host::HostOptions o;
        o.unitRoot = root.path();
        o.display = "headless";
        o.fps = 0;
        o.runMs = 600000;  // a bound in case a request is lost; never reached when all is well
        host::setOptions(o);
    }
    // Spins with yield until the frame counter reaches n; it has no timeout of its own.
    static void waitForFrames(const host::Window& w, std::uint64_t n)
    {
        while (w.frames() < n) std::this_thread::yield();
    }
};

TEST_F(WindowThreads, DestroySentFromAnotherThreadRunsOnTheLoopAndWaits)
{
    std::thread::id destroyedOn;
    bool destroyedBeforeReturn = false;
    host::WindowClass cls;
    cls.title = "Kelvo";
    // Invalidating in every paint keeps frames coming, so the other thread's wait for three frames
    // can end.
    cls.onPaint = [](host::Window& w, bool) { w.invalidate(); };
    cls.onDestroy = [&](host::Window& w) {
        destroyedOn = std::this_thread::get_id();
        // The code passed to quit becomes run's return value, checked as 3 below.
        w.quit(3);
    };
    std::string error;
    auto w = host::Window::create(cls, error);
    ASSERT_TRUE(w) << error;
    std::thread boot([&] {
        waitForFrames(*w, 3);
        EXPECT_TRUE(w->sendDestroy());
        // This is read right after sendDestroy returns. It is set only if onDestroy already ran,
        // which shows that the call waits.
        destroyedBeforeReturn = destroyedOn != std::thread::id();
    });
    EXPECT_EQ(w->run(), 3);
    boot.join();
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
    EXPECT_TRUE(destroyedBeforeReturn);
    EXPECT_FALSE(w->sendDestroy());
}

TEST_F(WindowThreads, InvalidationsAndCloseFromAnotherThreadWakeAnIdleLoop)
{
    host::WindowClass cls;
    cls.title = "Kelvo";
    cls.background = 0;
    int erased = 0;
    cls.onPaint = [&](host::Window&, bool erase) { erased += erase ? 1 : 0; };  // paints only when asked
    std::string error;
    auto w = host::Window::create(cls, error);
    ASSERT_TRUE(w) << error;
    std::thread boot([&] {
        waitForFrames(*w, 1);
        // onPaint never invalidates, so the loop idles after each frame. Frames 2 to 4 come only
        // from these cross-thread calls, making four frames in all, each painted with erase set.
        for (std::uint64_t n = 2; n <= 4; ++n) {
            w->invalidate(true);
            waitForFrames(*w, n);
        }
        w->postClose();
    });
    EXPECT_EQ(w->run(), 0);
    boot.join();
    EXPECT_EQ(w->frames(), 4u);
    EXPECT_EQ(erased, 4);
}

TEST_F(WindowThreads, DestroySentAfterTheLoopEndedReturnsAtOnce)
{
    host::WindowClass cls;
    cls.title = "EFIS";
    // Quitting in the first paint ends run before any other thread exists, so the later
    // sendDestroy meets a finished loop.
    cls.onPaint = [](host::Window& w, bool) { w.quit(0); };
    std::string error;
    auto w = host::Window::create(cls, error);
    ASSERT_TRUE(w) << error;
    EXPECT_EQ(w->run(), 0);
    std::thread late([&] { EXPECT_FALSE(w->sendDestroy()); });
    late.join();
}

}  // namespace
