#include "font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <vector>

namespace host {
namespace {

// Sizes kept per face before the oldest set is dropped (each keeps the hinted size program state).
constexpr std::size_t kMaxSizes = 64;

// Glyph origins and rotations work in 26.6 and 16.16 fixed point.
constexpr double kOne16 = 65536.0;

// A gap of at least half a pixel between the parts of a hinted outline is drawn (the dot of "i").
constexpr long kDrawnGap = 32;

// The rows of the hinted outline, in 26.6 pixels (y up), that no contour crosses: the lowest such gap
// of kDrawnGap or more, as {bottom, top}; {0, 0} when there is none.
std::pair<long, long> partGap(const FT_Outline& outline)
{
    std::vector<std::pair<long, long>> spans;  // each contour's {lowest, highest} y
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        const int last = outline.contours[c];
        if (last < first || last >= outline.n_points) return {0, 0};
        long low = outline.points[first].y;
        long high = low;
        for (int p = first; p <= last; ++p) {
            low = std::min(low, static_cast<long>(outline.points[p].y));
            high = std::max(high, static_cast<long>(outline.points[p].y));
        }
        spans.emplace_back(low, high);
        first = last + 1;
    }
    if (spans.size() < 2) return {0, 0};
    std::sort(spans.begin(), spans.end());
    long reach = spans.front().second;
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].first - reach >= kDrawnGap) return {reach, spans[i].first};
        reach = std::max(reach, spans[i].second);
    }
    return {0, 0};
}

// Whether a row of a monochrome bitmap sets no pixel.
bool emptyRow(const FT_Bitmap& bm, int row)
{
    const unsigned char* line =
        bm.pitch >= 0 ? bm.buffer + static_cast<long>(row) * bm.pitch : bm.buffer + static_cast<long>(bm.rows - 1 - row) * -bm.pitch;
    for (int col = 0; col < static_cast<int>(bm.width); ++col)
        if (((line[col >> 3] >> (7 - (col & 7))) & 1) != 0) return false;
    return true;
}

// The bitmap row to leave out so that the parts of a glyph stay apart: the hinting of some faces at
// some sizes joins a gap of most of a pixel (the dot of "i" and "j" of the bold face at 12 pixels,
// which then reads "l"). The upper part's lowest row goes, so the lower part keeps its height; -1
// when the gap shows already or no part would be left.
int joinedRow(const FT_Bitmap& bm, int bitmapTop, std::pair<long, long> gap)
{
    if (gap.second - gap.first < kDrawnGap) return -1;
    const int rows = static_cast<int>(bm.rows);
    // Row r covers y from (bitmapTop - r - 1) to (bitmapTop - r) pixels.
    int row = -1;
    int straddling = -1;
    for (int r = 0; r < rows; ++r) {
        const long bottom = static_cast<long>(bitmapTop - r - 1) * 64;
        if (bottom >= gap.second || bottom + 64 <= gap.first) continue;  // not in the gap
        if (emptyRow(bm, r)) return -1;                                   // the gap shows
        if (bottom >= gap.first) row = r;                                 // the upper part's
        else if (straddling < 0) straddling = r;
    }
    if (row < 0) row = straddling;
    if (row <= 0 || emptyRow(bm, row - 1)) return -1;
    return row;
}

}  // namespace

std::shared_ptr<FontFace> FontFace::open(const std::string& path)
{
    static std::mutex registryMutex;
    // Faces live as long as the process: fonts and glyph caches of any thread may point at them.
    static auto* registry = new std::unordered_map<std::string, std::shared_ptr<FontFace>>();
    std::lock_guard<std::mutex> lock(registryMutex);
    auto it = registry->find(path);
    if (it != registry->end()) return it->second;
    std::shared_ptr<FontFace> face(new FontFace(path));
    if (!face->load()) face.reset();
    registry->emplace(path, face);
    return face;
}

FontFace::FontFace(std::string path) : path_(std::move(path)) {}

FontFace::~FontFace()
{
    for (auto& [key, size] : sizes_) FT_Done_Size(size);
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
}

bool FontFace::load()
{
    if (path_.empty()) return false;
    if (FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        return false;
    }
    if (FT_New_Face(library_, path_.c_str(), 0, &face_) != 0) {
        face_ = nullptr;
        return false;
    }
    if (!FT_IS_SCALABLE(face_) || face_->units_per_EM == 0) return false;
    FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
    design_.unitsPerEm = face_->units_per_EM;
    design_.ascent = face_->ascender;
    design_.descent = -face_->descender;
    design_.maxAdvance = face_->max_advance_width;
    design_.averageWidth = design_.unitsPerEm / 2;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2))) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            design_.ascent = os2->usWinAscent;
            design_.descent = os2->usWinDescent;
        }
        if (os2->xAvgCharWidth > 0) design_.averageWidth = os2->xAvgCharWidth;
    }
    if (design_.ascent + design_.descent <= 0) {
        design_.ascent = design_.unitsPerEm * 4 / 5;
        design_.descent = design_.unitsPerEm / 5;
    }
    return true;
}

FT_SizeRec_* FontFace::sizeFor(long emX, long emY)
{
    const auto key = std::make_pair(emX, emY);
    auto it = sizes_.find(key);
    if (it != sizes_.end()) {
        FT_Activate_Size(it->second);
        return it->second;
    }
    if (sizes_.size() >= kMaxSizes) {
        for (auto& [k, size] : sizes_) FT_Done_Size(size);
        sizes_.clear();
    }
    FT_Size size = nullptr;
    if (FT_New_Size(face_, &size) != 0) return nullptr;
    FT_Activate_Size(size);
    if (FT_Set_Char_Size(face_, emX, emY, 72, 72) != 0) {
        FT_Done_Size(size);
        return nullptr;
    }
    sizes_.emplace(key, size);
    return size;
}

Glyph FontFace::renderGlyph(char32_t ch, long emX, long emY, int angle)
{
    Glyph glyph;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!face_ || !sizeFor(emX, emY)) return glyph;

    if (angle != 0) {
        const double radians = angle / 10.0 * std::numbers::pi / 180.0;
        const double c = std::cos(radians);
        const double s = std::sin(radians);
        FT_Matrix m;
        m.xx = static_cast<FT_Fixed>(std::lround(c * kOne16));
        m.xy = static_cast<FT_Fixed>(std::lround(-s * kOne16));
        m.yx = static_cast<FT_Fixed>(std::lround(s * kOne16));
        m.yy = static_cast<FT_Fixed>(std::lround(c * kOne16));
        FT_Set_Transform(face_, &m, nullptr);
    } else {
        FT_Set_Transform(face_, nullptr, nullptr);
    }

    const FT_UInt index = FT_Get_Char_Index(face_, static_cast<FT_ULong>(ch));
    const FT_Int32 flags = FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
    if (FT_Load_Glyph(face_, index, flags) != 0) return glyph;
    const FT_GlyphSlot slot = face_->glyph;
    std::pair<long, long> gap{0, 0};
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (angle == 0) gap = partGap(slot->outline);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return glyph;
    }
    // The untransformed hinted advance: measuring and drawing both step by it.
    glyph.advance = static_cast<int>((slot->metrics.horiAdvance + 32) >> 6);

    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO || bm.buffer == nullptr) return glyph;
    const int rows = static_cast<int>(bm.rows);
    const int width = static_cast<int>(bm.width);
    const int pitch = bm.pitch;
    const int leftOut = joinedRow(bm, slot->bitmap_top, gap);
    for (int row = 0; row < rows; ++row) {
        if (row == leftOut) continue;
        const unsigned char* line =
            pitch >= 0 ? bm.buffer + static_cast<long>(row) * pitch : bm.buffer + static_cast<long>(rows - 1 - row) * -pitch;
        int start = -1;
        for (int col = 0; col <= width; ++col) {
            const bool set = col < width && ((line[col >> 3] >> (7 - (col & 7))) & 1) != 0;
            if (set && start < 0) start = col;
            if (!set && start >= 0) {
                glyph.spans.push_back({slot->bitmap_left + start, row - slot->bitmap_top, col - start});
                start = -1;
            }
        }
    }
    return glyph;
}

}  // namespace host
