#pragma once
// How the window's keyboard and mouse work the bezel.
//
// Keys: F1..F5 the soft keys; Page Up / Page Down turn knob 1 (left) forward / back, Z pushes it;
// Up / Down turn knob 2 (right) forward / back, Enter pushes it. Held keys hold (a soft key or
// a push stays down while its key is down; auto-repeat of a turning key turns on). F12 writes a
// snapshot.
// Mouse: under the 400 x 240 screen the window shows a bezel strip with the five soft keys
// (centred under x = 96, 148, 200, 252, 304) and the two knobs at the ends. A click on a key or a
// knob holds it while the button is down; the wheel over a knob turns it.

#include "host/bezel.h"
#include "host/geometry.h"

#include <optional>

namespace host {

// The screen and the strip under it, in window pixels before scaling.
inline constexpr int kScreenWidth = 400;
inline constexpr int kScreenHeight = 240;
inline constexpr int kBezelStripHeight = 24;

// The keys the window knows; the window's toolkit maps its own key codes to these.
enum class HostKey { Other, F1, F2, F3, F4, F5, PageUp, PageDown, Up, Down, Z, Enter, F12 };

struct BezelAction {
    enum class Kind { None, Press, Release, Turn, Snapshot };
    Kind kind = Kind::None;
    BezelControl control = BezelControl::Key1;
    int detents = 0;  // Turn: +1 or -1
    friend bool operator==(const BezelAction&, const BezelAction&) = default;
};

// What a key going down (repeat: by auto-repeat) or up does.
BezelAction actionForKey(HostKey key, bool down, bool repeat);

// The strip's controls, in window pixels before scaling.
Rect bezelControlRect(BezelControl c);
// The control under a point of the window (before scaling), if any.
std::optional<BezelControl> bezelControlAt(int x, int y);

}  // namespace host
