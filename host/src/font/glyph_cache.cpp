#include "glyph_cache.h"

#include "font_face.h"

#include <functional>
#include <mutex>
#include <unordered_map>

namespace host {
namespace {

// Turning labels make a new angle every frame: past this many glyphs the cache starts again.
// Glyphs in use stay alive through their shared pointers.
constexpr std::size_t kMaxGlyphs = 20000;

}  // namespace

std::size_t GlyphKeyHash::operator()(const GlyphKey& k) const
{
    std::size_t h = std::hash<const void*>()(k.face);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(static_cast<std::size_t>(k.emX));
    mix(static_cast<std::size_t>(k.emY));
    mix(static_cast<std::size_t>(k.angle));
    mix(static_cast<std::size_t>(k.ch));
    return h;
}

GlyphCache& GlyphCache::instance()
{
    static GlyphCache* cache = new GlyphCache();
    return *cache;
}

GlyphRef GlyphCache::glyph(FontFace& face, long emX, long emY, int angle, char32_t ch)
{
    const GlyphKey key{&face, emX, emY, angle, ch};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = glyphs_.find(key);
        if (it != glyphs_.end()) return it->second;
    }
    // Rendered outside the cache lock (the face has its own); two threads may render the same
    // glyph at once, and the first one stored wins.
    auto rendered = std::make_shared<const Glyph>(face.renderGlyph(ch, emX, emY, angle));
    std::lock_guard<std::mutex> lock(mutex_);
    if (glyphs_.size() >= kMaxGlyphs) glyphs_.clear();
    auto [it, inserted] = glyphs_.emplace(key, rendered);
    return it->second;
}

std::size_t GlyphCache::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return glyphs_.size();
}

}  // namespace host
