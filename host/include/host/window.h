#pragma once
// The program's window and its message loop: how frames reach a person (an SDL window, scaled
// by whole pixels) or a test (PNG snapshots of a headless run).
//
// One window per program, 400 x 240. The program gives a window class (title and handlers) to
// Window::create and then calls run() on the same thread, which is the program's UI thread:
//
//   - onCreate runs inside create() (start-up work goes there); false refuses the window.
//   - onPaint runs once per frame while the window is invalid: the program draws, hands its
//     picture to present(), and usually calls invalidate() again so that painting never stops.
//     Frames are paced by the host option fps (0: as fast as possible).
//   - onClose runs when a person closes the window (or the run ends by host option: after
//     `frames` frames or `run-ms` ms, or by an input script's "close"). Without a handler the
//     window is destroyed.
//   - onDestroy runs when the window is destroyed; the program then calls quit(code). Without a
//     handler the window quits with 0.
//   - run() returns the quit code.
//
// Requests from other threads are queued and handled by the loop in order, before painting:
// postClose() returns at once; sendDestroy() waits until the loop has destroyed the window.
//
// Display: host option display = window (fails without SDL2 or a display), headless, or auto
// (a window when the build has SDL2 and DISPLAY or WAYLAND_DISPLAY is set, else headless). A
// headless run with neither `frames` nor `run-ms` runs for 10 s and writes a snapshot at exit and,
// unless `snapshot-every` or `snapshot-at` says otherwise, one every `fps` frames (about one a
// second while the program paints at full pace; every 30 frames with fps 0), so that the pictures
// show how the screen moves.
// Snapshots (PNG) go to <unit root>/host/snapshots/<title>-<frame>.png (title in lower case,
// frame number of six or more digits): every `snapshot-every` frames, at the frames listed in
// `snapshot-at`, at exit with `snapshot-exit`, on F12, and at an input script's "snapshot".
// SIGINT and SIGTERM during run() close the window as a person would (a second one ends the
// process).

#include "host/bezel.h"
#include "host/geometry.h"
#include "host/png.h"
#include "host/window_input.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace host {

class Window;
class ScreenBackend;
class InputScript;
struct InputEvent;

struct WindowClass {
    std::string title;
    // The colour an erasing invalidate() fills the screen with before the paint; none: the
    // window never erases (every paint draws the whole screen).
    std::optional<Pixel32> background;
    std::function<bool(Window&)> onCreate;
    std::function<void(Window&, bool erase)> onPaint;
    std::function<void(Window&)> onClose;
    std::function<void(Window&)> onDestroy;
    // False: the window ignores the host option `input` (a program that hands the script on to
    // the program it starts, and takes no keys itself).
    bool takesInputScript = true;
};

class Window {
public:
    // Opens the window as the host options in force say. Returns null, with a message in error,
    // when a window is already open, a window was asked for and cannot open, the input script
    // is refused, or onCreate refuses.
    static std::unique_ptr<Window> create(WindowClass cls, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The message loop; call on the thread that created the window. Returns the quit code.
    int run();

    // Copies a picture to the screen (clipped to 400 x 240), as a paint's copy to the window.
    void present(const FrameView& frame);
    // Asks for a paint; with erase the screen is first filled with the class's background.
    // Any thread.
    void invalidate(bool erase = false);
    // A person closes the window. Any thread.
    void postClose();
    // Destroys the window and waits until that is done. On the window's own thread (the one that
    // created it and runs its loop) it runs at once.
    // Returns false when the window is already destroyed or its loop has ended.
    bool sendDestroy();
    // Ends run() with this code once the loop sees it. Any thread.
    void quit(int code);

    // Writes a snapshot of the screen now; returns its path (empty, with a message on stderr,
    // when it cannot be written).
    std::string writeSnapshot();

    const std::string& title() const { return cls_.title; }
    bool headless() const { return !backend_; }
    bool destroyed() const { return destroyed_.load(); }
    std::uint64_t frames() const { return frames_.load(); }
    Bezel& bezel() { return bezel_; }
    // A copy of what the screen shows now.
    Image screen() const;
    // The snapshots written so far.
    std::vector<std::string> snapshots() const;

private:
    struct Pending;
    enum class Request { Close, Destroy };
    struct Message {
        Request request;
        std::shared_ptr<Pending> done;
    };

    explicit Window(WindowClass cls);
    void post(Message m);
    void wake();
    void handleClose();
    void destroyNow();
    void handleInput(const InputEvent& e);
    void applyScript(std::uint64_t elapsedMs);
    void paintOnce();
    void showScreen();
    void finishPending();

    WindowClass cls_;
    std::unique_ptr<ScreenBackend> backend_;
    std::unique_ptr<InputScript> script_;
    Bezel bezel_;
    std::optional<BezelControl> mouseHeld_;

    // Settings taken from the host options at creation.
    int fps_ = 30;
    std::uint64_t frameLimit_ = 0;
    std::uint64_t runMs_ = 0;
    std::uint64_t snapshotEvery_ = 0;
    std::vector<std::uint64_t> snapshotAt_;
    bool snapshotAtExit_ = false;
    std::string snapshotDir_;

    mutable std::mutex screenMutex_;
    Image screen_;
    std::vector<std::string> snapshots_;

    std::mutex mutex_;
    std::condition_variable_any cv_;
    std::deque<Message> queue_;
    std::uint64_t wakes_ = 0;
    bool invalid_ = true;
    bool eraseRequested_ = true;  // a new window is painted erased
    std::optional<int> quitCode_;
    bool loopEnded_ = false;
    std::thread::id loopThread_;

    std::atomic<bool> destroyed_{false};
    std::atomic<std::uint64_t> frames_{0};
    bool limitClosed_ = false;
};

}  // namespace host
