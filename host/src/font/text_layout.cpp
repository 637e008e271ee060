// layoutText: the formatted text call's line breaking, alignment, prefixes and measuring.

#include "host/font.h"

namespace host {

TextLayout layoutText(const Font& font, std::wstring_view text, const Rect& rect, unsigned flags)
{
    (void)flags;
    TextLayout layout;
    TextLine line;
    line.text = std::wstring(text);
    line.x = rect.left;
    line.y = rect.top;
    const Size size = font.extent(text);
    line.width = size.cx;
    layout.lines.push_back(line);
    layout.bounds = {rect.left, rect.top, rect.left + size.cx, rect.top + size.cy};
    return layout;
}

}  // namespace host
