#pragma once
// Finding a text in a snapshot: the text is drawn in the font the page uses, and the image must
// show exactly those pixels in one colour somewhere (no other pixel of the text's box that colour).
#include "host/draw_context.h"
#include "host/font.h"
#include "host/picture.h"
#include "host/png.h"

#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// The pixels a font sets for a text, as offsets from the text's top-left, and the text's extent.
struct TextMask {
    int width = 0;
    int height = 0;
    std::vector<std::pair<int, int>> on;
};

inline TextMask textMask(std::wstring_view text, const host::FontRef& font)
{
    host::DrawContext dc;
    dc.selectFont(font);
    const host::Size size = dc.textExtent(text);
    dc.selectPicture(host::Picture::makeRgb32(size.cx, size.cy));
    dc.setTextColour(host::rgb(255, 255, 255));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.drawTextAt(0, 0, text);
    TextMask mask{size.cx, size.cy, {}};
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            if (dc.picture()->valueAt(x, y) != 0) mask.on.emplace_back(x, y);
    return mask;
}

// Whether the image shows the text in the font somewhere: every pixel of its glyphs one colour and
// no other pixel of its box that colour.
inline bool imageShowsText(const host::Image& image, std::wstring_view text, const host::FontRef& font = host::stockFont())
{
    const TextMask mask = textMask(text, font);
    if (mask.on.empty()) return false;
    std::vector<char> inGlyph(static_cast<std::size_t>(mask.width * mask.height), 0);
    for (const auto& [x, y] : mask.on) inGlyph[static_cast<std::size_t>(y * mask.width + x)] = 1;
    for (int top = 0; top + mask.height <= image.height; ++top) {
        for (int left = 0; left + mask.width <= image.width; ++left) {
            const host::Pixel32 colour = image.at(left + mask.on[0].first, top + mask.on[0].second) & 0xFFFFFF;
            bool match = true;
            for (int y = 0; y < mask.height && match; ++y)
                for (int x = 0; x < mask.width && match; ++x)
                    match = ((image.at(left + x, top + y) & 0xFFFFFF) == colour) ==
                            (inGlyph[static_cast<std::size_t>(y * mask.width + x)] != 0);
            if (match) return true;
        }
    }
    return false;
}

}  // namespace testsupport
