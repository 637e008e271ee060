#pragma once
// Where the window's picture goes when a person watches: the toolkit behind the window.
// Private to the display module.

#include "host/geometry.h"
#include "host/window_input.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

struct InputEvent {
    enum class Kind { Key, MouseDown, MouseUp, Wheel, CloseRequest, FocusLost, Exposed, Wake };
    Kind kind = Kind::Wake;
    HostKey key = HostKey::Other;
    bool down = false;
    bool repeat = false;
    int x = 0;  // window pixels before scaling
    int y = 0;
    int wheel = 0;  // + away from the person
};

class ScreenBackend {
public:
    virtual ~ScreenBackend() = default;
    // Shows the screen and the bezel strip (held controls drawn lit).
    virtual void show(const FrameView& screen, const bool (&held)[kBezelControlCount]) = 0;
    // Waits up to waitMs for input (0: only what is there), then returns everything pending.
    virtual void pump(std::uint32_t waitMs, std::vector<InputEvent>& out) = 0;
    // Wakes a pump that waits; any thread.
    virtual void wake() = 0;
    // The window goes away (the program destroyed it); the loop may still run until it quits.
    virtual void hide() = 0;
};

// Opens the SDL window; null with a message when this build has no SDL2 or no display opens.
// Must be called on the thread that will run the window's loop.
std::unique_ptr<ScreenBackend> openSdlScreen(const std::string& title, int scale, std::string& error);

// True when the environment names a display a window could open on.
bool displayAvailable();

}  // namespace host
