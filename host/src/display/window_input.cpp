/*
 * Turns host keys into bezel actions and lays out the bezel strip below the screen: the two knobs
 * at the edges and every other control between them. bezelControlAt hit-tests mouse positions
 * against the same rectangles that the SDL screen draws.
 */
#include "host/window_input.h"

namespace host {

BezelAction actionForKey(HostKey key, bool down, bool repeat)
{
    using K = BezelAction::Kind;
    // Auto-repeats are ignored, so holding a key gives one press and one release.
    auto hold = [&](BezelControl c) -> BezelAction {
        if (repeat) return {};
        return {down ? K::Press : K::Release, c, 0};
    };
    // Turns act on every key-down, repeats included, so holding PageUp keeps turning the knob.
    auto turn = [&](BezelControl c, int d) -> BezelAction {
        if (!down) return {};
        return {K::Turn, c, d};
    };
    switch (key) {
    case HostKey::F1: return hold(BezelControl::Key1);
    case HostKey::F2: return hold(BezelControl::Key2);
    case HostKey::F3: return hold(BezelControl::Key3);
    case HostKey::F4: return hold(BezelControl::Key4);
    case HostKey::F5: return hold(BezelControl::Key5);
    case HostKey::Z: return hold(BezelControl::Knob1);
    case HostKey::Enter: return hold(BezelControl::Knob2);
    case HostKey::PageUp: return turn(BezelControl::Knob1, +1);
    case HostKey::PageDown: return turn(BezelControl::Knob1, -1);
    case HostKey::Up: return turn(BezelControl::Knob2, +1);
    case HostKey::Down: return turn(BezelControl::Knob2, -1);
    case HostKey::F12:
        // Key1 only fills the control field; handleInput ignores the control for a snapshot.
        if (down && !repeat) return {K::Snapshot, BezelControl::Key1, 0};
        return {};
    case HostKey::Other: break;
    }
    return {};
}

Rect bezelControlRect(BezelControl c)
{
    const int top = kScreenHeight;
    switch (c) {
    case BezelControl::Knob1: return {4, top + 2, 44, top + kBezelStripHeight - 2};
    case BezelControl::Knob2: return {kScreenWidth - 44, top + 2, kScreenWidth - 4, top + kBezelStripHeight - 2};
    default: {
        // Each step in enum value moves the centre 52 pixels: value 2 sits at the middle of the
        // screen and value 3 sits 52 to its right, each 44 wide.
        const int centre = kScreenWidth / 2 + 52 * (static_cast<int>(c) - 2);
        return {centre - 22, top + 3, centre + 22, top + kBezelStripHeight - 3};
    }
    }
}

std::optional<BezelControl> bezelControlAt(int x, int y)
{
    // The first match in enum order wins.
    for (int i = 0; i < kBezelControlCount; ++i) {
        const auto c = static_cast<BezelControl>(i);
        if (bezelControlRect(c).contains(x, y)) return c;
    }
    return std::nullopt;
}

}  // namespace host
