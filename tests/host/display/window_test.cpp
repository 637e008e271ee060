/*
 * Tests headless runs of host::Window driven by HostOptions. The fixture's program paints a colour
 * made from the frame number, presents it, asks for the next paint and can move the manual clock
 * each frame. Tests check how a run ends (frame count, run time, the ten-second default, the close
 * and destroy handlers), which snapshots are written and what they are named, and how an input
 * script works the bezel and waits on shown key labels. Erasing, clipping on present and the cases
 * create refuses are covered too. Each test sets its options before Window::create.
 */
#include "host/options.h"
#include "host/png.h"
#include "host/shown_key_labels.h"
#include "host/time.h"
#include "host/window.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A program that fills its back buffer with a colour made from the frame number.
host::Pixel32 colourOf(std::uint64_t frame) { return 0x010203u * static_cast<host::Pixel32>(frame); }

class HeadlessWindow : public ::testing::Test {
protected:
    TempDir root;
    host::HostOptions opts;
    std::vector<std::string> calls;
    std::vector<host::Pixel32> back = std::vector<host::Pixel32>(host::kScreenWidth * host::kScreenHeight);
    // Zero leaves the clock alone; a test sets it to move a manual clock that many ms per paint.
    std::uint32_t advancePerFrame = 0;  // manual clock ms per frame

    void SetUp() override
    {
        opts.unitRoot = root.path();
        opts.display = "headless";
        // With fps 0 a run without limits writes only the exit snapshot, as the ten-second test
        // shows.
        opts.fps = 0;
    }
    // Script-driven runs send bezel bytes, so the sink is cleared for later tests.
    void TearDown() override { host::setBezelSink({}); }

    host::WindowClass program()
    {
        host::WindowClass c;
        c.title = "EFIS";
        c.onPaint = [this](host::Window& w, bool) {
            // frames() counts finished frames, so frames() + 1 is the frame being drawn and
            // snapshot N holds colourOf(N).
            std::fill(back.begin(), back.end(), colourOf(w.frames() + 1));
            w.present({back.data(), host::kScreenWidth, host::kScreenHeight, host::kScreenWidth});
            // Asking for another paint keeps the headless loop drawing frame after frame.
            w.invalidate();
            if (advancePerFrame) host::clock::advance(advancePerFrame);
        };
        return c;
    }

    std::string snapshot(const char* name) const { return opts.snapshotDir() + "/" + name; }
};

TEST_F(HeadlessWindow, EndsAfterNFramesThroughTheCloseAndWritesListedSnapshots)
{
    opts.frames = 5;
    // 99 is beyond the five-frame run and is never written; the exit snapshot adds frame 5.
    opts.snapshotAt = {2, 4, 99};
    opts.snapshotAtExit = true;
    host::setOptions(opts);
    auto cls = program();
    cls.onClose = [this](host::Window& w) {
        calls.push_back(std::string("close at ").append(std::to_string(w.frames())));
        // Destroying from inside the close handler runs the destroy handler at once, so "destroy"
        // follows "close at 5".
        EXPECT_TRUE(w.sendDestroy());  // the program's own shut-down
    };
    cls.onDestroy = [this](host::Window& w) {
        calls.push_back("destroy");
        // The code passed to quit becomes the return value of run.
        w.quit(7);
    };
    std::string error;
    auto w = host::Window::create(cls, error);
    ASSERT_TRUE(w) << error;
    EXPECT_TRUE(w->headless());
    EXPECT_EQ(w->run(), 7);
    EXPECT_EQ(w->frames(), 5u);
    EXPECT_EQ(calls, (std::vector<std::string>{"close at 5", "destroy"}));
    EXPECT_FALSE(w->sendDestroy());  // already gone

    // Snapshot names are the lowercased title and the frame number padded to six digits.
    const std::vector<std::string> want = {snapshot("efis-000002.png"), snapshot("efis-000004.png"),
                                           snapshot("efis-000005.png")};
    EXPECT_EQ(w->snapshots(), want);
    for (std::uint64_t frame : {2u, 4u, 5u}) {
        host::Image img;
        ASSERT_TRUE(host::readPng(want[frame == 2 ? 0 : frame == 4 ? 1 : 2], img, error)) << error;
        ASSERT_EQ(img.width, host::kScreenWidth);
        ASSERT_EQ(img.height, host::kScreenHeight);
        EXPECT_EQ(img.at(0, 0), colourOf(frame));
        EXPECT_EQ(img.at(399, 239), colourOf(frame));
    }
}

TEST_F(HeadlessWindow, EndsAfterRunTimeOnTheLayerClockAndEverySnapshot)
{
    // The clock starts at 1000 and moves 10 ms a frame, so a 100 ms run paints 10 frames.
    // Snapshots every 4 give frames 4 and 8, and no exit snapshot is written because a limit was
    // set.
    host::ManualClock clock(1000);
    advancePerFrame = 10;
    opts.runMs = 100;
    opts.snapshotEvery = 4;
    host::setOptions(opts);
    std::string error;
    auto w = host::Window::create(program(), error);
    ASSERT_TRUE(w) << error;
    EXPECT_EQ(w->run(), 0);  // no handlers: closing destroys, destroying quits with 0
    EXPECT_EQ(w->frames(), 10u);
    EXPECT_EQ(w->snapshots(), (std::vector<std::string>{snapshot("efis-000004.png"), snapshot("efis-000008.png")}));
}

TEST_F(HeadlessWindow, WithoutLimitsRunsTenSecondsAndSnapshotsAtExit)
{
    host::ManualClock clock;
    // With no limits the run lasts ten seconds on the clock; at 1000 ms a frame that is 10 frames,
    // with one snapshot at exit.
    advancePerFrame = 1000;
    host::setOptions(opts);
    std::string error;
    auto w = host::Window::create(program(), error);
    ASSERT_TRUE(w) << error;
    EXPECT_EQ(w->run(), 0);
    EXPECT_EQ(w->frames(), 10u);
    EXPECT_EQ(w->snapshots(), (std::vector<std::string>{snapshot("efis-000010.png")}));
}

// Without snapshot options the default run also writes one every fps frames, so that its
// pictures show the screen moving; a snapshot option of the person's own replaces that.
TEST_F(HeadlessWindow, WithoutLimitsSnapshotsEveryFpsFramesUnlessTold)
{
    struct Case {
        std::vector<std::uint64_t> snapshotAt;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {{}, {"efis-000005.png", "efis-000010.png", "efis-000015.png", "efis-000020.png"}},
        {{7}, {"efis-000007.png", "efis-000020.png"}},
    };
    for (const Case& c : cases) {
        host::ManualClock clock;
        // With fps 5 the default writes every fifth frame. A snapshotAt list replaces that,
        // leaving frame 7 and the exit frame 20.
        advancePerFrame = 500;  // 2 frames a second on the layer clock: 20 in the 10 s
        opts.fps = 5;
        opts.snapshotAt = c.snapshotAt;
        host::setOptions(opts);
        std::string error;
        auto w = host::Window::create(program(), error);
        ASSERT_TRUE(w) << error;
        EXPECT_EQ(w->run(), 0);
        EXPECT_EQ(w->frames(), 20u);
        std::vector<std::string> want;
        for (const std::string& name : c.want) want.push_back(snapshot(name.c_str()));
        EXPECT_EQ(w->snapshots(), want);
    }
}

TEST_F(HeadlessWindow, InputScriptWorksTheBezelOnTheLayerClock)
{
    // The clock starts at 5000, and the sink subtracts it so times are relative to the start of
    // the run.
    host::ManualClock clock(5000);
    advancePerFrame = 10;
    std::ofstream(root / "keys.txt") << "at 0 tap F1\n"
                                        "at 50 hold knob1 3000\n"
                                        "at 105 turn right +2\n"
                                        "at 200 snapshot\n"
                                        "at 3200 close\n";
    opts.inputScript = root / "keys.txt";
    // Without a headless default limit there is no exit snapshot, and the close at 3200 ends the
    // run at frame 320.
    opts.runMs = 60000;  // a bound of our own: no headless default, so no snapshot at exit
    host::setOptions(opts);
    std::vector<std::pair<int, host::Tick>> got;
    host::setBezelSink([&](std::uint8_t b) { got.emplace_back(b, host::tick() - 5000); });
    std::string error;
    auto w = host::Window::create(program(), error);
    ASSERT_TRUE(w) << error;
    EXPECT_EQ(w->run(), 0);
    // Steps run at the first loop turn at or after their time (the clock moves 10 ms a frame).
    const std::vector<std::pair<int, host::Tick>> want = {{2, 0}, {1, 0}, {15, 50}, {13, 110}, {13, 110}, {16, 3050}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(w->frames(), 320u);
    ASSERT_EQ(w->snapshots().size(), 1u);
    EXPECT_EQ(w->snapshots()[0], snapshot("efis-000020.png"));
}

TEST_F(HeadlessWindow, ARunThatEndsWhileItsScriptWaitsSaysWhichLineAndLabel)
{
    host::ManualClock clock(5000);
    advancePerFrame = 10;
    std::ofstream(root / "keys.txt") << "at 0 tap F1\n"
                                        "at 20 wait F2 Check  List\n"
                                        "at 30 snapshot\n";
    opts.inputScript = root / "keys.txt";
    // The wait never ends, so stderr names the wait's line and label, and the snapshot after it
    // never runs.
    opts.runMs = 100;  // no soft key ever shows CHECK LIST here
    host::setOptions(opts);
    std::string error;
    auto w = host::Window::create(program(), error);
    ASSERT_TRUE(w) << error;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(w->run(), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("EFIS: input script line 2: F2 never showed \"check list\""), std::string::npos) << said;
    EXPECT_TRUE(w->snapshots().empty()) << "nothing after the wait ran";
}

// A wait on a knob reads the function its column frames in the frame just drawn: RNG in frames 3
// to 5 here, nothing before or after. "-" waits until nothing is framed.
TEST_F(HeadlessWindow, AWaitOnAKnobHoldsTheScriptUntilItsColumnFramesTheLabel)
{
    host::ManualClock clock(5000);
    advancePerFrame = 10;
    // Clears labels left by earlier tests so the first frames show nothing.
    host::publishShownKeyLabels({}, {});
    std::ofstream(root / "keys.txt") << "at 0 wait knob1 RNG\n"
                                        "at 0 snapshot\n"
                                        "at 0 wait knob1 -\n"
                                        "at 0 snapshot\n"
                                        "at 0 wait knob2 SELECT\n"
                                        "at 0 snapshot\n";
    opts.inputScript = root / "keys.txt";
    opts.runMs = 200;  // knob 2 never frames SELECT
    host::setOptions(opts);
    auto cls = program();
    const auto draw = cls.onPaint;
    cls.onPaint = [&](host::Window& w, bool erase) {
        const std::uint64_t frame = w.frames() + 1;
        // The second list holds what the knob columns show: knob1 shows RNG in frames 3 to 5 and
        // empty otherwise, while knob2 always shows DIM.
        host::publishShownKeyLabels({}, {frame >= 3 && frame <= 5 ? L"RNG" : L"", L"DIM"});
        draw(w, erase);
    };
    std::string error;
    auto w = host::Window::create(cls, error);
    ASSERT_TRUE(w) << error;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(w->run(), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(w->snapshots(), (std::vector<std::string>{snapshot("efis-000003.png"), snapshot("efis-000006.png")}));
    EXPECT_NE(said.find("EFIS: input script line 5: knob2 never showed \"select\""), std::string::npos) << said;
    // Resets the published labels so they do not leak into other tests.
    host::publishShownKeyLabels({}, {});
}

TEST_F(HeadlessWindow, ErasingFillsTheBackgroundAndPresentClipsToTheScreen)
{
    opts.frames = 2;
    host::setOptions(opts);
    host::WindowClass cls;
    cls.title = "Kelvo";
    cls.background = 0x000000;
    std::vector<bool> erases;
    std::vector<host::Pixel32> big(500 * 300, 0x00FF00);
    cls.onPaint = [&](host::Window& w, bool erase) {
        erases.push_back(erase);
        if (w.frames() == 0) {
            // A 500 x 300 picture is larger than the screen and is clipped when presented.
            // invalidate(true) asks for the next paint to be erased, which the second true
            // confirms.
            w.present({big.data(), 500, 300, 500});
            w.invalidate(true);
        }
    };
    std::string error;
    auto w = host::Window::create(cls, error);
    ASSERT_TRUE(w) << error;
    host::Image seen;
    EXPECT_EQ(w->run(), 0);
    EXPECT_EQ(erases, (std::vector<bool>{true, true}));  // a new window is painted erased
    seen = w->screen();
    ASSERT_EQ(seen.width, host::kScreenWidth);
    // The erase before frame 2 filled the screen with the black background, covering the green of
    // frame 1.
    EXPECT_EQ(seen.at(10, 10), 0x000000u);
}

TEST_F(HeadlessWindow, RefusesASecondWindowABadScriptAndARefusingProgram)
{
    host::setOptions(opts);
    std::string error;
    {
        auto first = host::Window::create(program(), error);
        ASSERT_TRUE(first) << error;
        // Only one window may be open at once; leaving the block destroys the first so later
        // creates can succeed.
        EXPECT_FALSE(host::Window::create(program(), error));
        EXPECT_NE(error.find("already open"), std::string::npos) << error;
    }
    auto cls = program();
    // An onCreate handler that returns false makes create fail.
    cls.onCreate = [](host::Window&) { return false; };
    EXPECT_FALSE(host::Window::create(cls, error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;

    std::ofstream(root / "bad.txt") << "at 10 tap F1\nat 20 tap F9\n";
    opts.inputScript = root / "bad.txt";
    host::setOptions(opts);
    EXPECT_FALSE(host::Window::create(program(), error));
    // The script is parsed during create, and its error names the file and line.
    EXPECT_NE(error.find("bad.txt line 2: unknown control 'f9'"), std::string::npos) << error;

    // A missing script is said as a missing script, headless or not, with the option that named it.
    opts.inputScript = root / "missing.txt";
    host::setOptions(opts);
    EXPECT_FALSE(host::Window::create(program(), error));
    EXPECT_EQ(error, std::string("cannot open input script ") + (root / "missing.txt") +
                         " (the host option \"input\" names it)");

    opts.inputScript.clear();
    // With neither display variable set, the "auto" display option picks headless.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    opts.display = "auto";  // no display: headless
    host::setOptions(opts);
    auto w = host::Window::create(program(), error);
    ASSERT_TRUE(w) << error;
    EXPECT_TRUE(w->headless());
}

TEST_F(HeadlessWindow, DestroyOnTheWindowsOwnThreadRunsAtOnceEvenBeforeTheLoop)
{
    host::setOptions(opts);
    auto cls = program();
    cls.onDestroy = [this](host::Window& w) {
        calls.push_back("destroy");
        w.quit(16);
    };
    std::string error;
    auto w = host::Window::create(cls, error);
    ASSERT_TRUE(w) << error;
    // On the window's own thread sendDestroy runs the destroy handler at once, before run. run
    // then returns the quit code without painting.
    EXPECT_TRUE(w->sendDestroy());
    EXPECT_EQ(calls, (std::vector<std::string>{"destroy"}));
    EXPECT_FALSE(w->sendDestroy());
    EXPECT_EQ(w->run(), 16);
    EXPECT_EQ(w->frames(), 0u);  // a destroyed window is not painted
}

}  // namespace
