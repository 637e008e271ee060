/*
 * Holds a drawing state (picture, pen, brush, font, text and background colours, background mode,
 * optional clip and pen position) and turns each drawing call into writes on a Canvas built from
 * the picture and clipBounds. Each drawing call first records its name, arguments and a snapshot
 * of that state when a recorder is set, and only then draws, so calls that draw nothing are still
 * recorded. Colours become stored values through the picture's valueFor. Outlines go through
 * strokePath to the thin or wide line rasterisers, and fills go through Paint::of.
 */
#include "host/draw_context.h"

#include "canvas.h"
#include "raster.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace host {

using gdi::Canvas;
using gdi::Paint;

namespace {

// Boxes are put in order and kept within +-2^28, far beyond any picture, so that the pen's
// widening never overflows.
Rect normalised(const Rect& r)
{
    static constexpr int kFar = 1 << 28;
    auto c = [](int v) { return std::clamp(v, -kFar, kFar); };
    return {c(std::min(r.left, r.right)), c(std::min(r.top, r.bottom)), c(std::max(r.left, r.right)),
            c(std::max(r.top, r.bottom))};
}

}  // namespace

DrawContext::DrawContext() : DrawContext(nullptr) {}

// A null picture is replaced by a 1 by 1 32-bit picture, so picture_ starts non-null; the stock
// black pen, white brush and stock font start selected.
DrawContext::DrawContext(PictureRef picture)
    : picture_(picture ? std::move(picture) : Picture::makeRgb32(1, 1)),
      pen_(Pen::blackPen()),
      brush_(Brush::whiteBrush()),
      font_(stockFont()),
      textColour_(rgb(0, 0, 0)),
      backgroundColour_(rgb(255, 255, 255))
{
}

DrawContext::~DrawContext() = default;

namespace {
// Puts an object in its slot and gives back the one it displaced; a null object keeps the slot.
template <class Ref>
Ref selectInto(Ref& slot, Ref incoming)
{
    if (!incoming) return nullptr;
    // After the swap, incoming holds the object that was in the slot, and that object goes back to
    // the caller.
    std::swap(slot, incoming);
    return incoming;
}
}  // namespace

PictureRef DrawContext::selectPicture(PictureRef picture) { return selectInto(picture_, std::move(picture)); }
PenRef DrawContext::selectPen(PenRef pen) { return selectInto(pen_, std::move(pen)); }
BrushRef DrawContext::selectBrush(BrushRef brush) { return selectInto(brush_, std::move(brush)); }
FontRef DrawContext::selectFont(FontRef font) { return selectInto(font_, std::move(font)); }

// Both colours keep only their low 24 bits, and each setter returns the value it replaced.
Colour DrawContext::setTextColour(Colour c) { return std::exchange(textColour_, c & 0xFFFFFF); }
Colour DrawContext::setBackgroundColour(Colour c) { return std::exchange(backgroundColour_, c & 0xFFFFFF); }
BackgroundMode DrawContext::setBackgroundMode(BackgroundMode mode) { return std::exchange(backgroundMode_, mode); }

void DrawContext::setClip(const Rect& clip) { clip_ = clip; }
void DrawContext::clearClip() { clip_.reset(); }

Point DrawContext::setPosition(Point p)
{
    // Moving the pen resets the dash phase to 0 for lines drawn from the new position.
    dashPhase_ = 0;
    return std::exchange(position_, p);
}

Rect DrawContext::clipBounds() const
{
    if (!picture_)
        return {};
    const Rect bounds = picture_->bounds();
    if (!clip_)
        return bounds;
    const Rect r = bounds.intersect(*clip_);
    return r.empty() ? Rect{} : r;
}

PictureRef DrawContext::makeCompatiblePicture(int width, int height) const
{
    // An indexed picture gets an indexed companion with the same row order and either its colour
    // table or the system palette; every other case gets a 32-bit picture.
    if (picture_ && picture_->format() == PixelFormat::Indexed8) {
        if (picture_->usesSystemPalette())
            return Picture::makeIndexed8(width, height, picture_->rowOrder());
        return Picture::makeIndexed8(width, height, picture_->rowOrder(), picture_->colours());
    }
    return Picture::makeRgb32(width, height);
}

Colour DrawContext::pixelAt(int x, int y) const { return picture_ ? picture_->colourAt(x, y) : 0; }

void DrawContext::record(const char* name, std::initializer_list<long long> args, const BrushRef& brush,
                         std::wstring_view text)
{
    // The argument list is copied into a vector only when a recorder is set, so calls without a
    // recorder allocate nothing here.
    if (recorder_)
        recordArgs(name, std::vector<long long>(args), brush, text);
}

void DrawContext::recordArgs(const char* name, std::vector<long long> args, const BrushRef& brush, std::wstring_view text)
{
    if (!recorder_)
        return;
    DrawCall call;
    call.name = name;
    call.args = std::move(args);
    call.text.assign(text);
    call.pen = pen_;
    // A brush passed in, as fillWithBrush does, is recorded instead of the selected one.
    call.brush = brush ? brush : brush_;
    call.font = font_;
    call.textColour = textColour_;
    call.backgroundColour = backgroundColour_;
    call.backgroundMode = backgroundMode_;
    call.clip = clip_;
    recorder_->add(std::move(call));
}

void DrawContext::recordPoints(const char* name, std::span<const Point> points)
{
    if (!recorder_)
        return;
    std::vector<long long> args;
    // Points are flattened to x, y pairs: {(1,2),(3,4)} records 1, 2, 3, 4.
    args.reserve(points.size() * 2);
    for (const Point& p : points) {
        args.push_back(p.x);
        args.push_back(p.y);
    }
    recordArgs(name, std::move(args), nullptr, {});
}

void DrawContext::strokePath(std::span<const Point> points, bool closed)
{
    if (!picture_ || pen_->isNull() || points.empty())
        return;
    Canvas canvas(*picture_, clipBounds());
    if (canvas.clip().empty())
        return;
    const Paint paint = Paint::solid(picture_->valueFor(pen_->colour()));
    const std::size_t n = points.size();
    // A closed path adds the segment from the last point back to the first through (i + 1) % n, so
    // three points give 0-1, 1-2 and 2-0; an open path stops at n - 1 segments.
    const std::size_t segments = closed ? n : n - 1;
    // Dashed pens are drawn thin whatever their width, and the gap paint is passed only in opaque
    // background mode.
    if (pen_->width() <= 1 || pen_->style() == PenStyle::Dashed) {
        const bool dashed = pen_->style() == PenStyle::Dashed;
        const Paint gapPaint = Paint::solid(picture_->valueFor(backgroundColour_));
        const Paint* gap = backgroundMode_ == BackgroundMode::Opaque ? &gapPaint : nullptr;
        for (std::size_t i = 0; i < segments; ++i)
            gdi::drawThinLine(canvas, points[i], points[(i + 1) % n], paint, dashed, gap, dashPhase_);
    } else {
        // A single point with a wide pen is drawn as a segment from the point to itself.
        if (n == 1)
            gdi::drawWideLine(canvas, points[0], points[0], pen_->width(), paint);
        for (std::size_t i = 0; i < segments; ++i)
            gdi::drawWideLine(canvas, points[i], points[(i + 1) % n], pen_->width(), paint);
    }
}

void DrawContext::drawLineTo(Point to)
{
    const Point from = position_;
    record("line", {from.x, from.y, to.x, to.y});
    const Point path[] = {from, to};
    strokePath(path, false);
    // The position moves to the end point even when nothing could be drawn.
    position_ = to;
}

void DrawContext::drawPolyline(std::span<const Point> points)
{
    recordPoints("polyline", points);
    // Fewer than two points are still recorded but draw nothing.
    if (points.size() >= 2)
        strokePath(points, false);
}

void DrawContext::drawPolygon(std::span<const Point> points)
{
    recordPoints("polygon", points);
    if (!picture_ || points.size() < 2)
        return;
    // The fill comes first so that the outline is drawn over its edge.
    if (!brush_->isHollow()) {
        Canvas canvas(*picture_, clipBounds());
        gdi::fillPolygon(canvas, points, Paint::of(*brush_, *picture_));
    }
    strokePath(points, true);
}

void DrawContext::drawRectangle(const Rect& box)
{
    record("rectangle", {box.left, box.top, box.right, box.bottom});
    const Rect b = normalised(box);
    if (!picture_ || b.empty())
        return;
    Canvas canvas(*picture_, clipBounds());
    const bool fill = !brush_->isHollow();
    if (pen_->isNull()) {
        // Right and bottom are exclusive, and without a pen the fill also stops one short of them:
        // box (0,0)-(10,10) fills columns and rows 0 to 8.
        if (fill)
            canvas.fill({b.left, b.top, b.right - 1, b.bottom - 1}, Paint::of(*brush_, *picture_));
        return;
    }
    // With a pen, the fill covers only the interior (columns and rows 1 to 8 for the same box),
    // and the outline takes columns 0 and 9 and rows 0 and 9.
    if (fill)
        canvas.fill({b.left + 1, b.top + 1, b.right - 1, b.bottom - 1}, Paint::of(*brush_, *picture_));
    if (pen_->width() <= 1 && pen_->style() == PenStyle::Solid) {
        const Paint paint = Paint::solid(picture_->valueFor(pen_->colour()));
        canvas.fill({b.left, b.top, b.right, b.top + 1}, paint);
        canvas.fill({b.left, b.bottom - 1, b.right, b.bottom}, paint);
        canvas.fill({b.left, b.top, b.left + 1, b.bottom}, paint);
        canvas.fill({b.right - 1, b.top, b.right, b.bottom}, paint);
        return;
    }
    // Other pens stroke a closed path through the corner pixels. The dash phase is set to 0 for
    // this rectangle and then put back, so later lines keep their phase.
    const Point corners[] = {{b.left, b.top}, {b.right - 1, b.top}, {b.right - 1, b.bottom - 1}, {b.left, b.bottom - 1}};
    const int savedPhase = dashPhase_;
    dashPhase_ = 0;
    strokePath(corners, true);
    dashPhase_ = savedPhase;
}

void DrawContext::drawEllipse(const Rect& box)
{
    record("ellipse", {box.left, box.top, box.right, box.bottom});
    const Rect b = normalised(box);
    if (!picture_ || b.empty())
        return;
    Canvas canvas(*picture_, clipBounds());
    const bool fill = !brush_->isHollow();
    if (pen_->isNull()) {
        if (fill)
            gdi::fillEllipse(canvas, {b.left, b.top, b.right - 1, b.bottom - 1}, Paint::of(*brush_, *picture_));
        return;
    }
    const Paint paint = Paint::solid(picture_->valueFor(pen_->colour()));
    const int w = pen_->width();
    // Thin and dashed pens draw a one-pixel outline over a fill of the whole box.
    if (w <= 1 || pen_->style() == PenStyle::Dashed) {
        if (fill)
            gdi::fillEllipse(canvas, b, Paint::of(*brush_, *picture_));
        gdi::outlineEllipse(canvas, b, paint);
        return;
    }
    // The pen is centred on the outer pixels: at the top it covers rows top - w/2 .. top - w/2 + w - 1.
    const int before = w / 2;
    const int after = w - 1 - w / 2;
    const Rect outer{b.left - before, b.top - before, b.right + after, b.bottom + after};
    // For w = 3 and box (0,0)-(20,10), before = 1 and after = 1, so outer is (-1,-1)-(21,11) and
    // inner is (2,2)-(18,8); the brush fills inner and the pen fills the ring between them.
    const Rect inner{b.left - before + w, b.top - before + w, b.right - 1 - before, b.bottom - 1 - before};
    if (fill)
        gdi::fillEllipse(canvas, inner, Paint::of(*brush_, *picture_));
    gdi::fillEllipseRing(canvas, outer, inner, paint);
}

void DrawContext::fillWithBrush(const Rect& area, const BrushRef& brush)
{
    record("fillWithBrush", {area.left, area.top, area.right, area.bottom}, brush);
    // A null or hollow brush is recorded but draws nothing; canvas.fill cuts the area to the clip.
    if (!picture_ || !brush || brush->isHollow())
        return;
    Canvas canvas(*picture_, clipBounds());
    canvas.fill(area, Paint::of(*brush, *picture_));
}

void DrawContext::plot(Point p, Colour c)
{
    record("plot", {p.x, p.y, static_cast<long long>(c)});
    if (!picture_)
        return;
    Canvas canvas(*picture_, clipBounds());
    canvas.pixel(p.x, p.y, Paint::solid(picture_->valueFor(c)));
}

void DrawContext::fillArea(const Rect& area, AreaOp op)
{
    record("fillArea", {area.left, area.top, area.right, area.bottom, static_cast<long long>(op)});
    if (!picture_)
        return;
    Canvas canvas(*picture_, clipBounds());
    switch (op) {
    // Pattern uses the selected brush and skips a hollow one; Invert flips the stored bits of each
    // pixel in the area instead of writing a colour.
    case AreaOp::Pattern:
        if (!brush_->isHollow())
            canvas.fill(area, Paint::of(*brush_, *picture_));
        break;
    case AreaOp::Black:
        canvas.fill(area, Paint::solid(picture_->valueFor(rgb(0, 0, 0))));
        break;
    case AreaOp::White:
        canvas.fill(area, Paint::solid(picture_->valueFor(rgb(255, 255, 255))));
        break;
    case AreaOp::Invert:
        canvas.fill(area, Paint::invert());
        break;
    }
}

void DrawContext::fillSolid(const Rect& area, Colour c)
{
    record("fillSolid", {area.left, area.top, area.right, area.bottom, static_cast<long long>(c)});
    if (!picture_)
        return;
    Canvas canvas(*picture_, clipBounds());
    canvas.fill(area, Paint::solid(picture_->valueFor(c)));
}

}  // namespace host
