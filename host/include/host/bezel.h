#pragma once
// The unit's bezel: five soft keys under the screen and two push-and-turn knobs (knob 1 on the
// left, knob 2 on the right). Every change becomes one key-panel byte, as the co-processor
// sends them:
//
//   soft key n (1..5): pressed 2n, released 2n - 1        (2/1, 4/3, 6/5, 8/7, 10/9)
//   knob 1: turned one detent 11 (+), the other way 12 (-); pushed 15, released 16
//   knob 2: turned one detent 13 (+), the other way 14 (-); pushed 17, released 18
//
// A long push is a knob held pushed (3 s or more); the both-knobs action is one knob pushed
// while the other is held: both are timing of pushes and releases, so they need no bytes of
// their own.
//
// The bytes go to the bezel sink: whatever the host options connect the bezel to installs
// itself there (the simulated co-processor forwards them on its panel channel; tests install a
// hook). The simulated co-processor installs itself when the host option `bezel` is
// `coprocessor` (the default); with `hook` it leaves the sink to a test. With no sink installed
// the bytes are dropped.

#include <cstdint>
#include <functional>
#include <mutex>

namespace host {

enum class BezelControl : std::uint8_t { Key1, Key2, Key3, Key4, Key5, Knob1, Knob2 };
inline constexpr int kBezelControlCount = 7;

constexpr bool isKnob(BezelControl c) { return c == BezelControl::Knob1 || c == BezelControl::Knob2; }

// The byte for pressing a soft key or pushing a knob, and for letting it go.
constexpr std::uint8_t pressByte(BezelControl c)
{
    switch (c) {
    case BezelControl::Knob1: return 15;
    case BezelControl::Knob2: return 17;
    default: return static_cast<std::uint8_t>(2 * (static_cast<int>(c) + 1));
    }
}
constexpr std::uint8_t releaseByte(BezelControl c)
{
    switch (c) {
    case BezelControl::Knob1: return 16;
    case BezelControl::Knob2: return 18;
    default: return static_cast<std::uint8_t>(2 * (static_cast<int>(c) + 1) - 1);
    }
}
// One detent of a knob: forward (+) or back (-). Only meaningful for knobs.
constexpr std::uint8_t turnByte(BezelControl knob, bool forward)
{
    return knob == BezelControl::Knob2 ? (forward ? 13 : 14) : (forward ? 11 : 12);
}

// Where bezel bytes go. An empty function disconnects. Thread-safe; the sink is called on the
// thread that works the bezel (the window's loop), one byte at a time, in order.
using BezelSink = std::function<void(std::uint8_t)>;
void setBezelSink(BezelSink sink);
void sendBezelByte(std::uint8_t byte);

// The state of the controls: which keys and knobs are held down. A press of a control that is
// already held and a release of one that is not send nothing, so a key's auto-repeat or a
// stray release never makes a second press or a lone release.
class Bezel {
public:
    void press(BezelControl c);
    void release(BezelControl c);
    void tap(BezelControl c);  // press and release at once
    // Turns a knob by detents (+ forward, - back); a soft key or 0 detents sends nothing.
    // At most 1000 detents at once.
    void turn(BezelControl knob, int detents);
    // Lets go of everything held (the window lost the keyboard).
    void releaseAll();
    bool held(BezelControl c) const;

private:
    mutable std::mutex mutex_;
    bool held_[kBezelControlCount] = {};
};

}  // namespace host
