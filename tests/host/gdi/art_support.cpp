/*
 * Turns a picture into a text grid, one character a pixel read through colourAt, so tests can
 * compare drawings with strings, and finds the bounding box of the pixels that differ from a
 * background.
 */
#include "art_support.h"

#include <algorithm>

namespace gdi_test {

std::string art(const host::Picture& picture, const host::Rect& area)
{
    std::string s;
    // A newline goes before every row but the first, so there is no trailing one: a 3 x 2 white
    // area gives "...\n...".
    for (int y = area.top; y < area.bottom; ++y) {
        if (y > area.top)
            s += '\n';
        for (int x = area.left; x < area.right; ++x) {
            switch (picture.colourAt(x, y)) {
            case host::rgb(255, 255, 255): s += '.'; break;
            case host::rgb(0, 0, 0): s += '#'; break;
            case host::rgb(255, 0, 0): s += 'r'; break;
            case host::rgb(0, 255, 0): s += 'g'; break;
            case host::rgb(0, 0, 255): s += 'b'; break;
            case host::rgb(255, 255, 0): s += 'y'; break;
            default: s += '?'; break;
            }
        }
    }
    return s;
}

std::string art(const host::Picture& picture) { return art(picture, picture.bounds()); }

host::Rect inkBounds(const host::Picture& picture, host::Colour background)
{
    // The rectangle starts inverted so the first differing pixel sets all four edges; if none
    // differs it stays inverted and a default Rect is returned.
    host::Rect r{picture.width(), picture.height(), 0, 0};
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.colourAt(x, y) != background)
                r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
    return r.empty() ? host::Rect{} : r;
}

}  // namespace gdi_test
