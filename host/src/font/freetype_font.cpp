#include "freetype_font.h"

#include "face_table.h"
#include "font_face.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace host {
namespace {

constexpr int kDefaultEm = 12;     // a requested height of 0
constexpr int kMaxPixels = 1000;   // larger requests are clamped
constexpr int kFullTurn = 3600;    // tenths of a degree

// The characters 0x80..0x9F of the unit's 8-bit texts (Windows-1252); 0 = not a character.
constexpr std::array<char16_t, 32> kHighControls{
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// The character a text character draws as; 0 for the control characters, which take no room.
char32_t drawnChar(wchar_t ch)
{
    const auto c = static_cast<char32_t>(ch);
    if (c < 0x20 || c == 0x7F) return 0;
    if (c >= 0x80 && c <= 0x9F) return kHighControls[c - 0x80];
    if (c > 0x10FFFF) return 0;
    return c;
}

}  // namespace

FreeTypeFont::FreeTypeFont(FontSpec spec) : Font(std::move(spec))
{
    const int height = std::clamp(spec_.height, -kMaxPixels, kMaxPixels);
    const int width = std::clamp(spec_.width, 0, kMaxPixels);
    angle_ = ((spec_.escapement % kFullTurn) + kFullTurn) % kFullTurn;
    if (angle_ != 0) {
        const double radians = angle_ / 10.0 * std::numbers::pi / 180.0;
        cos_ = std::cos(radians);
        sin_ = std::sin(radians);
    }

    const std::string file = faceFile(spec_.face, spec_.weight);
    face_ = FontFace::open(file);
    if (!face_) {
        static std::once_flag warned;
        std::call_once(warned, [] { std::fprintf(stderr, "host: no DejaVu font file found, text is not drawn\n"); });
    }
    const FaceDesign d = face_ ? face_->design() : FaceDesign{2048, 1901, 483, 1100, 2500};
    const double upem = d.unitsPerEm;
    const double cell = d.ascent + d.descent;

    double em = kDefaultEm;
    if (height < 0) em = -height;
    if (height > 0) em = height * upem / cell;  // a positive height is the cell height
    emY_ = std::max(64L, std::lround(em * 64.0));
    em = emY_ / 64.0;
    if (height > 0) {
        metrics_.ascent = static_cast<int>(std::lround(height * d.ascent / cell));
        metrics_.descent = height - metrics_.ascent;
    } else {
        metrics_.ascent = static_cast<int>(std::lround(em * d.ascent / upem));
        metrics_.descent = static_cast<int>(std::lround(em * d.descent / upem));
    }
    metrics_.height = metrics_.ascent + metrics_.descent;

    // A logical width is the average character width: the em narrows (or widens) to match it.
    emX_ = emY_;
    if (width > 0 && d.averageWidth > 0) emX_ = std::max(64L, std::lround(width * upem / d.averageWidth * 64.0));
    const double emX = emX_ / 64.0;
    metrics_.averageCharWidth = width > 0 ? width : static_cast<int>(std::lround(emX * d.averageWidth / upem));
    metrics_.maxCharWidth = static_cast<int>(std::lround(emX * d.maxAdvance / upem));
}

std::string FreeTypeFont::file() const { return face_ ? face_->path() : std::string(); }

const Glyph* FreeTypeFont::glyph(wchar_t ch, GlyphRef& hold) const
{
    const char32_t c = drawnChar(ch);
    if (c == 0 || !face_) return nullptr;
    const auto index = static_cast<std::size_t>(ch);
    const bool latin = index < latin_.size();
    if (latin)
        if (const Glyph* known = latin_[index].load(std::memory_order_acquire)) return known;
    hold = GlyphCache::instance().glyph(*face_, emX_, emY_, angle_, c);
    if (latin && hold) {
        std::lock_guard<std::mutex> lock(ownedMutex_);
        if (const Glyph* known = latin_[index].load(std::memory_order_acquire)) return known;
        owned_.push_back(hold);
        latin_[index].store(hold.get(), std::memory_order_release);
    }
    return hold.get();
}

int FreeTypeFont::advance(wchar_t ch) const
{
    if (drawnChar(ch) == 0) return 0;
    if (!face_) return metrics_.averageCharWidth;
    GlyphRef hold;
    const Glyph* g = glyph(ch, hold);
    return g ? g->advance : 0;
}

Size FreeTypeFont::extent(std::wstring_view text) const
{
    int width = 0;
    for (wchar_t ch : text) width += advance(ch);
    return {width, metrics_.height};
}

void FreeTypeFont::render(std::wstring_view text, int x, int y,
                          const std::function<void(int x, int y, int length)>& span) const
{
    if (!span) return;
    int pen = 0;  // along the run from the start point
    for (wchar_t ch : text) {
        GlyphRef hold;
        const Glyph* g = glyph(ch, hold);
        if (!g) continue;
        long long ox = static_cast<long long>(x) + pen;
        long long oy = static_cast<long long>(y) + metrics_.ascent;
        if (angle_ != 0) {
            // The baseline point of this glyph, turned about the run's start point (screen y grows down).
            ox = x + std::llround(pen * cos_ + metrics_.ascent * sin_);
            oy = y + std::llround(-pen * sin_ + metrics_.ascent * cos_);
        }
        pen += g->advance;
        // A run placed at the far ends of the coordinate range has nothing drawable there.
        constexpr long long kFar = 1LL << 30;
        if (ox < -kFar || ox > kFar || oy < -kFar || oy > kFar) continue;
        for (const GlyphSpan& s : g->spans)
            span(static_cast<int>(ox) + s.dx, static_cast<int>(oy) + s.dy, s.length);
    }
}

}  // namespace host
