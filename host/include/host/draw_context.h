#pragma once
// A drawing context: draws into the picture selected into it with the selected pen, brush and font.
//
// A new context has a 1 x 1 picture of its own, the stock black pen, the stock white brush, the
// stock font, black text on a white opaque background, no clip and its position at (0, 0).
// Selecting a null object keeps the current one and returns null; otherwise a select returns the
// object it displaced. Each thread draws with its own context; the pens, brushes, fonts and
// pictures may be shared.
//
// Conventions (as the display's drawing code expects them):
// - Right and bottom edges are exclusive: Rect{0, 0, 10, 5} covers columns 0-9, rows 0-4.
// - A 1-pixel line is walked from its start point (Bresenham) and leaves out its last point; a
//   half-way pixel rounds toward the larger minor coordinate when the major one increases.
// - Polygons fill even-odd, a pixel when its centre (x + 0.5, y + 0.5) lies inside.
// - Rectangles and ellipses: the outline runs along the box's outer pixels; with the null pen the
//   fill covers one pixel less on the right and at the bottom. An ellipse covers the pixels whose
//   centres lie in the ellipse inscribed in its box.
// - Wide pens are centred on the path with round ends and joins.
// - The clip (and the picture's bounds) apply to everything: lines, fills, text and copies.
// - No anti-aliasing: every pixel gets exactly the colour drawn (through the nearest palette
//   index in an 8-bit picture).

#include "host/brush.h"
#include "host/draw_recorder.h"
#include "host/font.h"
#include "host/geometry.h"
#include "host/pen.h"
#include "host/picture.h"

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <initializer_list>
#include <vector>

namespace host {

// Whole-area operations of fillArea.
enum class AreaOp {
    Pattern,  // fill with the selected brush
    Black,
    White,
    Invert,   // every bit of the stored value inverted (32-bit: the colour; 8-bit: the index)
};

class DrawContext {
public:
    DrawContext();
    explicit DrawContext(PictureRef picture);
    DrawContext(DrawContext&&) noexcept = default;
    DrawContext& operator=(DrawContext&&) noexcept = default;
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;
    ~DrawContext();

    // Selection. A null argument keeps the current object and returns null.
    PictureRef selectPicture(PictureRef picture);
    PenRef selectPen(PenRef pen);
    BrushRef selectBrush(BrushRef brush);
    FontRef selectFont(FontRef font);
    const PictureRef& picture() const { return picture_; }
    // A new picture in the format of the selected one (an 8-bit one with the same row order and
    // colour table); null on the conditions of Picture's makers.
    PictureRef makeCompatiblePicture(int width, int height) const;
    const PenRef& pen() const { return pen_; }
    const BrushRef& brush() const { return brush_; }
    const FontRef& font() const { return font_; }

    // Colours and background mode; each setter returns the previous value.
    Colour setTextColour(Colour c);
    Colour setBackgroundColour(Colour c);
    BackgroundMode setBackgroundMode(BackgroundMode mode);
    Colour textColour() const { return textColour_; }
    Colour backgroundColour() const { return backgroundColour_; }
    BackgroundMode backgroundMode() const { return backgroundMode_; }

    // The clip rectangle (a copy is kept), or none.
    void setClip(const Rect& clip);
    void clearClip();
    const std::optional<Rect>& clip() const { return clip_; }

    // The current position; setPosition returns the previous one.
    Point setPosition(Point p);
    Point position() const { return position_; }

    // Lines and shapes with the selected pen and brush.
    void drawLineTo(Point to);  // from the current position, which becomes `to`
    void drawPolyline(std::span<const Point> points);
    void drawPolygon(std::span<const Point> points);
    void drawRectangle(const Rect& box);
    void drawEllipse(const Rect& box);

    // Fills: a rectangle with a brush (no outline), one pixel, whole-area operations.
    void fillWithBrush(const Rect& area, const BrushRef& brush);
    void plot(Point p, Colour c);
    void fillArea(const Rect& area, AreaOp op);
    void fillSolid(const Rect& area, Colour c);

    // Copies a width x height block from (sx, sy) of the source to (x, y) here, converting between
    // formats (8-bit through the colour table; to 8-bit through the nearest index). The keyed form
    // skips source pixels whose colour equals key (an 8-bit pixel's colour is its table entry, so
    // index 0 of the system palette is black). Source pixels outside the source are not copied.
    void copyFrom(int x, int y, int width, int height, const Picture& source, int sx, int sy);
    void copyFrom(int x, int y, int width, int height, const DrawContext& source, int sx, int sy);
    void copyKeyedFrom(int x, int y, int width, int height, const Picture& source, int sx, int sy, Colour key);
    void copyKeyedFrom(int x, int y, int width, int height, const DrawContext& source, int sx, int sy, Colour key);

    // Formatted text in a rectangle with the dt:: flags. With dt::kCalcRect nothing is drawn and
    // rect becomes the rectangle the text covers. Returns the height of the text (with kVCenter
    // or kBottom: from rect's top to the bottom of the text).
    int drawTextInRect(std::wstring_view text, Rect& rect, unsigned flags);
    // One run with the top-left of its cell at (x, y); no prefixes, no line breaks, no clip other
    // than the context's.
    void drawTextAt(int x, int y, std::wstring_view text);
    Size textExtent(std::wstring_view text) const;
    FontMetrics textMetrics() const;

    // Tests: attach a recorder (null detaches it), read a pixel (0 outside the picture).
    void attachRecorder(std::shared_ptr<DrawRecorder> recorder) { recorder_ = std::move(recorder); }
    Colour pixelAt(int x, int y) const;

private:
    Rect clipBounds() const;
    // Nothing is built unless a recorder is attached: drawing allocates nothing for it.
    void record(const char* name, std::initializer_list<long long> args, const BrushRef& brush = nullptr,
                std::wstring_view text = {});
    void recordArgs(const char* name, std::vector<long long> args, const BrushRef& brush, std::wstring_view text);
    void recordPoints(const char* name, std::span<const Point> points);
    void strokePath(std::span<const Point> points, bool closed);
    void copyBlock(int x, int y, int width, int height, const Picture& source, int sx, int sy,
                   std::optional<Colour> key);
    void fillTextCell(int x, int y, int width, int height, const Rect& clip);
    void drawRun(std::wstring_view text, const TextLine& line, const Rect& clip);
    static bool plainSingleLine(std::wstring_view text, unsigned flags);
    int drawPlainLineInRect(std::wstring_view text, Rect& rect, const Rect& box, unsigned flags);

    PictureRef picture_;
    PenRef pen_;
    BrushRef brush_;
    FontRef font_;
    Colour textColour_ = 0;
    Colour backgroundColour_ = 0xFFFFFF;
    BackgroundMode backgroundMode_ = BackgroundMode::Opaque;
    std::optional<Rect> clip_;
    Point position_{};
    int dashPhase_ = 0;  // pixels into the dash pattern of a dashed pen
    std::shared_ptr<DrawRecorder> recorder_;
};

}  // namespace host
