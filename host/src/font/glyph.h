#pragma once
// A rendered glyph: its hinted advance and its set pixels as horizontal spans.

#include <vector>

namespace host {

struct GlyphSpan {
    int dx = 0;  // from the pen position on the baseline, screen orientation (y grows down)
    int dy = 0;
    int length = 0;
};

struct Glyph {
    int advance = 0;  // along the run, whole pixels
    std::vector<GlyphSpan> spans;
};

}  // namespace host
