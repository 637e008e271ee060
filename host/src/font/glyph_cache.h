#pragma once
// The process-wide cache of rendered glyphs, keyed by face, em (which carries the horizontal
// scale), angle and character. Safe to use from several threads at once.

#include "glyph.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace host {

class FontFace;

struct GlyphKey {
    const FontFace* face = nullptr;
    long emX = 0;  // 26.6 pixels
    long emY = 0;
    int angle = 0;  // tenths of a degree, 0..3599
    char32_t ch = 0;
    friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};

struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const;
};

using GlyphRef = std::shared_ptr<const Glyph>;

class GlyphCache {
public:
    static GlyphCache& instance();
    // The glyph for a character, rendered by the face on first use.
    GlyphRef glyph(FontFace& face, long emX, long emY, int angle, char32_t ch);
    std::size_t size() const;

private:
    GlyphCache() = default;
    mutable std::mutex mutex_;
    std::unordered_map<GlyphKey, GlyphRef, GlyphKeyHash> glyphs_;
};

}  // namespace host
