// Text: formatted text in a rectangle, runs at a point, measuring.
#include "host/draw_context.h"
#include "host/text_layout_reuse.h"

#include "canvas.h"
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace host {

using gdi::Canvas;
using gdi::Paint;

namespace {

// Text positions are kept within +-2^28, far beyond any picture, so that no sum overflows.
constexpr int kFar = 1 << 28;
int nearby(int v) { return std::clamp(v, -kFar, kFar); }

}  // namespace

// The opaque background of one line: its cell, turned with the font's escapement about (x, y).
void DrawContext::fillTextCell(int x, int y, int width, int height, const Rect& clip)
{
    if (backgroundMode_ != BackgroundMode::Opaque || width <= 0 || height <= 0)
        return;
    Canvas canvas(*picture_, clip);
    const Paint paint = Paint::solid(picture_->valueFor(backgroundColour_));
    const int angle = ((font_->spec().escapement % 3600) + 3600) % 3600;
    if (angle == 0) {
        canvas.fill({x, y, x + width, y + height}, paint);
        return;
    }
    const double radians = angle / 10.0 * std::numbers::pi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    auto turn = [&](int dx, int dy) {
        return Point{x + static_cast<int>(std::lround(dx * c + dy * s)), y + static_cast<int>(std::lround(-dx * s + dy * c))};
    };
    const Point corners[] = {turn(0, 0), turn(width, 0), turn(width, height), turn(0, height)};
    gdi::fillPolygon(canvas, corners, paint);
}

void DrawContext::drawRun(std::wstring_view text, const TextLine& line, const Rect& clip)
{
    const FontMetrics m = font_->metrics();
    fillTextCell(line.x, line.y, line.width, m.height, clip);
    Canvas canvas(*picture_, clip);
    const Paint paint = Paint::solid(picture_->valueFor(textColour_));
    font_->render(text, line.x, line.y, [&](int x, int y, int length) {
        canvas.span(x, static_cast<long>(x) + length, y, paint);
    });
    if (line.underlineWidth > 0)
        canvas.span(static_cast<long>(line.x) + line.underlineX,
                    static_cast<long>(line.x) + line.underlineX + line.underlineWidth,
                    static_cast<long>(line.y) + line.underlineY, paint);
}

// One line without prefix marks or control characters: layoutText would give exactly one line of
// the text as it is, so it is placed here without building a layout (a frame's centred labels then
// allocate nothing).
bool DrawContext::plainSingleLine(std::wstring_view text, unsigned flags)
{
    if (!(flags & dt::kSingleLine))
        return false;
    const bool prefixes = (flags & dt::kNoPrefix) == 0;
    for (wchar_t c : text)
        if (c < L' ' || (prefixes && c == L'&'))
            return false;
    return true;
}

int DrawContext::drawPlainLineInRect(std::wstring_view text, Rect& rect, const Rect& box, unsigned flags)
{
    const int width = font_->extent(text).cx;
    const int cell = font_->metrics().height;
    int y = box.top;
    if (flags & dt::kVCenter) y = (box.top + box.bottom - cell) / 2;
    else if (flags & dt::kBottom) y = box.bottom - cell;
    if (flags & dt::kCalcRect) {
        rect = {box.left, box.top, box.left + width, box.top + cell};
        return cell;
    }
    int x = box.left;
    if (flags & dt::kCenter) x = (box.left + box.right - width) / 2;
    else if (flags & dt::kRight) x = box.right - width;
    if (picture_) {
        Rect clip = clipBounds();
        if (!(flags & dt::kNoClip)) {
            clip = clip.intersect(box);
            if (clip.empty())
                clip = {};
        }
        if (!clip.empty()) {
            TextLine line;  // its own text stays empty: the run draws the caller's
            line.x = x;
            line.y = y;
            line.width = width;
            drawRun(text, line, clip);
        }
    }
    if (flags & (dt::kVCenter | dt::kBottom))
        return y + cell - box.top;
    return cell;
}

int DrawContext::drawTextInRect(std::wstring_view text, Rect& rect, unsigned flags)
{
    record("drawTextInRect", {rect.left, rect.top, rect.right, rect.bottom, static_cast<long long>(flags)}, nullptr, text);
    const Rect box{nearby(rect.left), nearby(rect.top), nearby(rect.right), nearby(rect.bottom)};
    if (plainSingleLine(text, flags))
        return drawPlainLineInRect(text, rect, box, flags);
    Rect bounds{};
    const std::span<const TextLine> lines = layoutTextReused(*font_, text, box, flags, bounds);
    if (flags & dt::kCalcRect) {
        rect = bounds;
        return bounds.height();
    }
    if (picture_) {
        Rect clip = clipBounds();
        if (!(flags & dt::kNoClip)) {
            clip = clip.intersect(box);
            if (clip.empty())
                clip = {};
        }
        if (!clip.empty())
            for (const TextLine& line : lines)
                drawRun(line.text, line, clip);
    }
    if ((flags & dt::kSingleLine) && (flags & (dt::kVCenter | dt::kBottom)))
        return bounds.bottom - box.top;
    return bounds.height();
}

void DrawContext::drawTextAt(int x, int y, std::wstring_view text)
{
    record("drawTextAt", {x, y}, nullptr, text);
    if (!picture_)
        return;
    const Rect clip = clipBounds();
    if (clip.empty())
        return;
    TextLine line;  // its own text stays empty: the run draws the caller's
    line.x = nearby(x);
    line.y = nearby(y);
    line.width = font_->extent(text).cx;
    drawRun(text, line, clip);
}

Size DrawContext::textExtent(std::wstring_view text) const { return font_->extent(text); }

FontMetrics DrawContext::textMetrics() const { return font_->metrics(); }

}  // namespace host
