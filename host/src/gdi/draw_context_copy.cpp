// Block copies between pictures of either format, plain or colour-keyed.
#include "host/draw_context.h"

#include "canvas.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace host {

using gdi::loadPixel;
using gdi::storePixel;

namespace {

// Reads the source's stored value at (x, y); x and y lie inside it.
struct SourceReader {
    const Picture& picture;
    std::uint32_t operator()(int x, int y) const
    {
        // The value comes out raw, before any colour conversion: a 32-bit pixel or an 8-bit index.
        const std::uint8_t* row = picture.rowBytes(y);
        if (picture.format() == PixelFormat::Rgb32)
            return loadPixel(reinterpret_cast<const Pixel32*>(row) + x);
        return loadPixel(row + x);
    }
};

// A copy of a block of stored values, for copies within one picture.
struct Snapshot {
    int left = 0;
    int top = 0;
    int width = 0;
    std::vector<std::uint32_t> values;
    std::uint32_t operator()(int x, int y) const
    {
        // values holds the block row by row: with left = 5, top = 3 and width = 4, pixel (7, 4) is
        // entry 1 * 4 + 2 = 6.
        return values[static_cast<std::size_t>(y - top) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x - left)];
    }
};

// Turns source values into destination values; false = skip the pixel (it has the key colour).
class ValueMap {
public:
    ValueMap(const Picture& source, const Picture& dest, std::optional<Colour> key) : source_(source), dest_(dest)
    {
        // The key keeps only its low 24 bits, which matches how 32-bit source pixels are compared.
        key_ = key ? std::optional<Colour>(*key & 0xFFFFFF) : std::nullopt;
        if (source.format() == PixelFormat::Indexed8) {
            // Two indexed pictures share a table when both use the system palette or their colour
            // lists are equal, and then each index maps to itself.
            const bool sameTable = dest.format() == PixelFormat::Indexed8 &&
                                   ((source.usesSystemPalette() && dest.usesSystemPalette()) || source.colours() == dest.colours());
            // For an 8-bit source, all 256 conversions and key checks are worked out once here, so
            // copying a pixel costs two table lookups.
            for (int i = 0; i < 256; ++i) {
                const Colour c = source.colours()[static_cast<std::size_t>(i)] & 0xFFFFFF;
                skip_[static_cast<std::size_t>(i)] = key_ && c == *key_;
                if (dest.format() == PixelFormat::Rgb32)
                    table_[static_cast<std::size_t>(i)] = toPixel32(c);
                else
                    table_[static_cast<std::size_t>(i)] = sameTable ? static_cast<std::uint32_t>(i) : dest.indexFor(c);
            }
        }
        // keyPixel_ is the key in 32-bit pixel form, the form that masked source pixels are
        // compared against.
        if (key_)
            keyPixel_ = toPixel32(*key_);
    }

    // For an 8-bit source: the destination value of each index, and which indexes are skipped.
    const std::array<std::uint32_t, 256>& table() const { return table_; }
    const std::array<bool, 256>& skipped() const { return skip_; }

    bool operator()(std::uint32_t in, std::uint32_t& out)
    {
        if (source_.format() == PixelFormat::Indexed8) {
            const std::size_t i = in & 0xFF;
            out = table_[i];
            return !skip_[i];
        }
        in &= 0xFFFFFF;
        if (key_ && in == keyPixel_)
            return false;
        if (dest_.format() == PixelFormat::Rgb32) {
            out = in;
        } else {
            // An indexed destination caches the last conversion, so a run of equal pixels calls
            // indexFor once.
            if (!haveLast_ || in != lastIn_) {
                lastIn_ = in;
                lastOut_ = dest_.indexFor(fromPixel32(in));
                haveLast_ = true;
            }
            out = lastOut_;
        }
        return true;
    }

private:
    const Picture& source_;
    const Picture& dest_;
    std::optional<Colour> key_;
    Pixel32 keyPixel_ = 0;
    std::array<std::uint32_t, 256> table_{};
    std::array<bool, 256> skip_{};
    bool haveLast_ = false;
    std::uint32_t lastIn_ = 0;
    std::uint32_t lastOut_ = 0;
};

// Copies n pixels, eight bytes at a time when both ends allow it.
void copyPixels(const Pixel32* from, Pixel32* to, std::size_t n)
{
    const auto misaligned = [](const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 7) != 0; };
    // misaligned tests eight-byte alignment. If only one end is aligned, no word can move whole,
    // so every pixel is copied singly. If both ends are misaligned, one single pixel brings both
    // to a boundary, and after that each pair of pixels moves as one 64-bit word.
    if (misaligned(from) != misaligned(to)) {
        for (std::size_t i = 0; i < n; ++i)
            storePixel(to + i, loadPixel(from + i));
        return;
    }
    if (n > 0 && misaligned(to)) {
        storePixel(to++, loadPixel(from++));
        --n;
    }
    for (; n >= 2; n -= 2, from += 2, to += 2)
        storePixel(reinterpret_cast<std::uint64_t*>(to), loadPixel(reinterpret_cast<const std::uint64_t*>(from)));
    // An odd last pixel is copied alone.
    if (n)
        storePixel(to, loadPixel(from));
}

template <typename Reader>
void copyRows(Picture& dest, const Rect& area, long offsetX, long offsetY, const Reader& read, ValueMap& map)
{
    for (int y = area.top; y < area.bottom; ++y) {
        std::uint8_t* row = dest.rowBytes(y);
        // Each destination pixel reads its source at (x - offsetX, y - offsetY), and pixels the
        // map skips keep their destination value.
        const int syy = static_cast<int>(y - offsetY);
        for (int x = area.left; x < area.right; ++x) {
            std::uint32_t v;
            if (!map(read(static_cast<int>(x - offsetX), syy), v))
                continue;
            if (dest.format() == PixelFormat::Rgb32)
                storePixel(reinterpret_cast<Pixel32*>(row) + x, static_cast<Pixel32>(v));
            else
                storePixel(row + x, static_cast<std::uint8_t>(v));
        }
    }
}

}  // namespace

void DrawContext::copyBlock(int x, int y, int width, int height, const Picture& source, int sx, int sy,
                            std::optional<Colour> key)
{
    // Nothing is done without a picture or for a zero or negative size.
    if (!picture_ || width <= 0 || height <= 0)
        return;
    // Destination pixel (dx, dy) takes source pixel (dx - offsetX, dy - offsetY).
    const long offsetX = static_cast<long>(x) - sx;
    const long offsetY = static_cast<long>(y) - sy;
    const Rect clip = clipBounds();
    // The area is the destination block cut to the clip and to where the source lies. For example,
    // x = 10, sx = 4 and width = 30 give offsetX = 6; with a source 20 pixels wide and a clip of
    // 0..100, left = max(10, 0, 6) = 10 and right = min(40, 100, 26) = 26, so 16 columns are
    // copied.
    const long left = std::max({static_cast<long>(x), static_cast<long>(clip.left), offsetX});
    const long top = std::max({static_cast<long>(y), static_cast<long>(clip.top), offsetY});
    const long right = std::min({static_cast<long>(x) + width, static_cast<long>(clip.right), offsetX + source.width()});
    const long bottom = std::min({static_cast<long>(y) + height, static_cast<long>(clip.bottom), offsetY + source.height()});
    if (left >= right || top >= bottom)
        return;
    const Rect area{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
    ValueMap map(source, *picture_, key);
    const SourceReader reader{source};
    if (&source != picture_.get()) {
        // Unkeyed 32-bit to 32-bit copies move whole rows with copyPixels and no conversion.
        if (!key && source.format() == PixelFormat::Rgb32 && picture_->format() == PixelFormat::Rgb32) {
            for (int yy = area.top; yy < area.bottom; ++yy) {
                // Row pointers are shifted back by offsetX, so index area.left lands on source
                // column area.left - offsetX.
                const Pixel32* from = reinterpret_cast<const Pixel32*>(source.rowBytes(static_cast<int>(yy - offsetY))) - offsetX;
                Pixel32* to = reinterpret_cast<Pixel32*>(picture_->rowBytes(yy));
                copyPixels(from + area.left, to + area.left, static_cast<std::size_t>(area.width()));
            }
            return;
        }
        // An 8-bit source uses the map's precomputed tables directly instead of calling the map
        // for each pixel.
        if (source.format() == PixelFormat::Indexed8) {
            const auto& table = map.table();
            const auto& skipped = map.skipped();
            for (int yy = area.top; yy < area.bottom; ++yy) {
                const std::uint8_t* from = source.rowBytes(static_cast<int>(yy - offsetY)) - offsetX;
                std::uint8_t* row = picture_->rowBytes(yy);
                if (picture_->format() == PixelFormat::Rgb32) {
                    Pixel32* to = reinterpret_cast<Pixel32*>(row);
                    for (int xx = area.left; xx < area.right; ++xx) {
                        const std::uint8_t i = loadPixel(from + xx);
                        if (!skipped[i])
                            storePixel(to + xx, static_cast<Pixel32>(table[i]));
                    }
                } else {
                    for (int xx = area.left; xx < area.right; ++xx) {
                        const std::uint8_t i = loadPixel(from + xx);
                        if (!skipped[i])
                            storePixel(row + xx, static_cast<std::uint8_t>(table[i]));
                    }
                }
            }
            return;
        }
        // Other cases, such as a keyed 32-bit source or a 32-bit source into an indexed picture,
        // convert pixel by pixel through copyRows.
        copyRows(*picture_, area, offsetX, offsetY, reader, map);
        return;
    }
    // Within one picture the source block is read whole first, so overlapping blocks copy right.
    Snapshot snap;
    // The snapshot covers exactly the source block, so copyRows indexes it with the same source
    // coordinates it would pass to the reader.
    snap.left = static_cast<int>(area.left - offsetX);
    snap.top = static_cast<int>(area.top - offsetY);
    snap.width = area.width();
    snap.values.reserve(static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height()));
    for (int yy = 0; yy < area.height(); ++yy)
        for (int xx = 0; xx < area.width(); ++xx)
            snap.values.push_back(reader(snap.left + xx, snap.top + yy));
    copyRows(*picture_, area, offsetX, offsetY, snap, map);
}

void DrawContext::copyFrom(int x, int y, int width, int height, const Picture& source, int sx, int sy)
{
    // The call is recorded before any check, so empty or fully clipped copies still appear in the
    // record.
    record("copy", {x, y, width, height, sx, sy});
    copyBlock(x, y, width, height, source, sx, sy, std::nullopt);
}

void DrawContext::copyFrom(int x, int y, int width, int height, const DrawContext& source, int sx, int sy)
{
    record("copy", {x, y, width, height, sx, sy});
    // A source context without a picture is recorded but copies nothing.
    if (source.picture_)
        copyBlock(x, y, width, height, *source.picture_, sx, sy, std::nullopt);
}

void DrawContext::copyKeyedFrom(int x, int y, int width, int height, const Picture& source, int sx, int sy, Colour key)
{
    record("copyKeyed", {x, y, width, height, sx, sy, static_cast<long long>(key)});
    // The key is passed on unchanged; ValueMap drops its high byte.
    copyBlock(x, y, width, height, source, sx, sy, key);
}

void DrawContext::copyKeyedFrom(int x, int y, int width, int height, const DrawContext& source, int sx, int sy,
                                Colour key)
{
    record("copyKeyed", {x, y, width, height, sx, sy, static_cast<long long>(key)});
    if (source.picture_)
        copyBlock(x, y, width, height, *source.picture_, sx, sy, key);
}

}  // namespace host
