#pragma once
// A font drawn with FreeType: one face file at one em, horizontal scale and angle.

#include "host/font.h"

#include "glyph_cache.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace host {

class FontFace;

class FreeTypeFont final : public Font {
public:
    explicit FreeTypeFont(FontSpec spec);

    FontMetrics metrics() const override { return metrics_; }
    int advance(wchar_t ch) const override;
    Size extent(std::wstring_view text) const override;
    void render(std::wstring_view text, int x, int y,
                const std::function<void(int x, int y, int length)>& span) const override;

    // The file the face table chose ("" when no font file could be opened).
    std::string file() const;

private:
    // The glyph a character draws, or null for the characters that take no room. hold keeps a
    // glyph from outside the font's own table alive while it is used.
    const Glyph* glyph(wchar_t ch, GlyphRef& hold) const;

    std::shared_ptr<FontFace> face_;  // null when no font file could be opened: nothing is drawn
    long emX_ = 0;                    // 26.6 pixels
    long emY_ = 0;
    int angle_ = 0;  // tenths of a degree, 0..3599
    double cos_ = 1.0;
    double sin_ = 0.0;
    FontMetrics metrics_;

    // The first 256 characters' glyphs, looked up without a lock once known (the glyphs are kept
    // alive by owned_). Filling them in does not change what the font draws.
    mutable std::array<std::atomic<const Glyph*>, 256> latin_{};
    mutable std::mutex ownedMutex_;
    mutable std::vector<GlyphRef> owned_;
};

}  // namespace host
