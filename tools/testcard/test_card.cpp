/*
 * Draws a test card of the display's drawing objects into a DrawContext: every pen and brush of
 * the drawing table, the fonts, rotated text, a banked pitch ladder, a keyed 8-bit picture, a
 * pattern brush, opaque and transparent text, and clipping. drawTestCard saves the context's pen,
 * brush, font, colours, background mode and clip, then clears the clip. It makes the fonts once
 * with makeFonts, paints the background, and calls each section with its own rectangle. The
 * sections share only the context and the Fonts, and select what they draw with. At the end the
 * saved state is put back.
 */
#include "test_card.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

namespace testcard {
namespace {

using host::BackgroundMode;
using host::Brush;
using host::BrushRef;
using host::Colour;
using host::DrawContext;
using host::FontRef;
using host::FontSpec;
using host::Pen;
using host::PenRef;
using host::PenStyle;
using host::Picture;
using host::Point;
using host::Rect;
using host::rgb;

// Colours of the card itself (all entries of the system palette).
constexpr Colour kBlack = rgb(0, 0, 0);
constexpr Colour kWhite = rgb(255, 255, 255);
constexpr Colour kTitle = rgb(153, 153, 153);
constexpr Colour kPanel = rgb(51, 51, 51);
constexpr Colour kSky = rgb(0, 102, 204);
constexpr Colour kGround = rgb(153, 102, 51);
constexpr Colour kYellow = rgb(255, 255, 0);

// ---------------------------------------------------------------------------------------------
// The objects of the display's drawing table
// ---------------------------------------------------------------------------------------------

struct PenEntry {
    PenStyle style;
    int width;
    Colour colour;
};

// A solid pen entry; only entry 39 of the table is not made with it, or with the null style.
constexpr PenEntry solid(int width, Colour colour) { return {PenStyle::Solid, width, colour}; }

// Pens 0-51; 0-2 are the stock null, white and black pens.
constexpr PenEntry kPens[] = {
    {PenStyle::Null, 1, kBlack}, solid(1, kWhite), solid(1, kBlack),  // 0-2 (stock)
    solid(2, rgb(255, 255, 255)), solid(3, rgb(255, 255, 255)), solid(4, rgb(255, 255, 255)),  // 3-5
    solid(1, rgb(234, 0, 122)), solid(6, rgb(255, 255, 255)), solid(2, rgb(255, 0, 0)),  // 6-8
    solid(1, rgb(0, 255, 0)), solid(3, rgb(0, 255, 0)), solid(3, rgb(255, 0, 0)),  // 9-11
    solid(1, rgb(255, 0, 0)), solid(3, rgb(0, 0, 255)), solid(1, rgb(255, 255, 0)),  // 12-14
    solid(3, rgb(255, 255, 0)), solid(2, rgb(255, 255, 0)), solid(1, rgb(224, 128, 64)),  // 15-17
    solid(1, rgb(0, 0, 255)), solid(1, rgb(255, 0, 255)), solid(2, rgb(0, 0, 255)),  // 18-20
    solid(1, rgb(127, 127, 127)), solid(3, rgb(0, 0, 0)), solid(3, rgb(234, 0, 122)),  // 21-23
    solid(3, rgb(127, 127, 127)), solid(9, rgb(0, 0, 255)), solid(9, rgb(255, 0, 255)),  // 24-26
    solid(2, rgb(0, 128, 0)), solid(2, rgb(128, 0, 0)), solid(1, rgb(126, 63, 20)),  // 27-29
    solid(4, rgb(0, 255, 255)), solid(4, rgb(0, 255, 0)), solid(2, rgb(255, 0, 255)),  // 30-32
    solid(1, rgb(0, 255, 255)), solid(3, rgb(0, 255, 255)), solid(3, rgb(255, 0, 255)),  // 33-35
    solid(4, rgb(0, 0, 0)), solid(5, rgb(0, 0, 0)), solid(1, rgb(51, 51, 51)),  // 36-38
    {PenStyle::Dashed, 1, rgb(128, 128, 128)}, solid(1, rgb(204, 204, 204)), solid(2, rgb(0, 128, 0)),  // 39-41
    solid(2, rgb(0, 255, 0)), solid(1, rgb(0, 51, 102)), solid(3, rgb(102, 102, 51)),  // 42-44
    solid(1, rgb(102, 102, 102)), solid(3, rgb(51, 51, 0)), solid(1, rgb(51, 51, 51)),  // 45-47
    solid(3, rgb(0, 102, 153)), solid(3, rgb(102, 0, 153)), solid(1, rgb(51, 51, 255)),  // 48-50
    solid(1, rgb(153, 153, 153)),  // 51
};
// 52 entries, so the two bands of 26 in drawPens find a table entry for every number.
static_assert(std::size(kPens) == 52);

// The index must be 0-51. Entries 0-2 return the stock pens themselves; every other entry is made
// from its style, width and colour.
PenRef makePen(int index)
{
    switch (index) {
    case 0: return Pen::nullPen();
    case 1: return Pen::whitePen();
    case 2: return Pen::blackPen();
    default: {
        const PenEntry& e = kPens[index];
        return Pen::make(e.style, e.width, e.colour);
    }
    }
}

// None marks table slots that hold no brush.
enum class BrushKind { Solid, Hollow, Black, White, None };

struct BrushEntry {
    BrushKind kind;
    Colour colour;
};

constexpr BrushEntry fill(Colour colour) { return {BrushKind::Solid, colour}; }
// The colour is left 0; the stock kinds and None never read it.
constexpr BrushEntry stock(BrushKind kind) { return {kind, 0}; }

// Brushes 0-21; entries 16 and 19 hold no brush.
constexpr BrushEntry kBrushes[] = {
    fill(rgb(127, 127, 0)), fill(rgb(0, 0, 128)), stock(BrushKind::Hollow), stock(BrushKind::Black),  // 0-3
    stock(BrushKind::White), fill(rgb(234, 19, 131)), fill(rgb(255, 0, 0)), fill(rgb(0, 255, 0)),  // 4-7
    fill(rgb(255, 255, 0)), fill(rgb(224, 128, 64)), fill(rgb(255, 0, 255)), fill(rgb(0, 255, 255)),  // 8-11
    fill(rgb(0, 0, 255)), fill(rgb(127, 127, 127)), fill(rgb(0, 128, 0)), fill(rgb(128, 128, 128)),  // 12-15
    stock(BrushKind::None), fill(rgb(0, 51, 102)), fill(rgb(102, 102, 51)), stock(BrushKind::None),  // 16-19
    fill(rgb(51, 51, 255)), fill(rgb(0, 0, 102)),  // 20-21
};
// 22 entries fill the two rows of 11 swatches in drawBrushes.
static_assert(std::size(kBrushes) == 22);

// Null for a None entry; drawBrushes tests for this and draws a dash in its place.
BrushRef makeBrush(const BrushEntry& e)
{
    switch (e.kind) {
    case BrushKind::Solid: return Brush::solid(e.colour);
    case BrushKind::Hollow: return Brush::hollowBrush();
    case BrushKind::Black: return Brush::blackBrush();
    case BrushKind::White: return Brush::whiteBrush();
    case BrushKind::None: break;
    }
    return nullptr;
}

// Fonts 1-13 as the display makes them (0 is the context's own font, 11 and 12 are empty). The
// heavy fonts are 900 weight unless that makes the small Tahoma "0" wider than 7 pixels; then 700.
struct Fonts {
    // Indexes 0-13 as the table numbers them; slots 11 and 12 stay empty.
    std::array<FontRef, 14> byIndex;
};

// Slot 0 is whatever font the context holds when this runs. drawTestCard calls it before changing
// any font, so that is the caller's font.
Fonts makeFonts(DrawContext& dc)
{
    Fonts f;
    f.byIndex[0] = dc.font();
    FontRef tahoma11 = host::createFont({L"Tahoma", -11, 0, 900});
    const FontRef before = dc.selectFont(tahoma11);
    Rect zero{0, 0, 0, 0};
    // With kCalcRect the zero rectangle is only measured, not drawn into, and grows to the size of
    // "0" in the 900-weight Tahoma.
    dc.drawTextInRect(L"0", zero, host::dt::kCalcRect | host::dt::kSingleLine | host::dt::kNoPrefix);
    dc.selectFont(before);
    // Example: a "0" 8 pixels wide gives 700, so Tahoma 11 is remade at 700, and fonts 1, 6 and 7
    // use 700 too.
    const int heavy = zero.width() > 7 ? 700 : 900;
    if (heavy != 900)
        tahoma11 = host::createFont({L"Tahoma", -11, 0, 700});
    f.byIndex[1] = host::createFont({L"", -30, 12, heavy});
    f.byIndex[2] = host::createFont({L"", -11, 0, 100});
    f.byIndex[3] = host::createFont({L"", 0, 0, 400});
    f.byIndex[4] = host::createFont({L"", -20, 0, 700});
    f.byIndex[5] = host::createFont({L"Times", -11, 0, 100});
    f.byIndex[6] = host::createFont({L"Tahoma", -16, 0, heavy});
    f.byIndex[7] = host::createFont({L"", -42, 16, heavy});
    f.byIndex[8] = tahoma11;
    f.byIndex[9] = host::createFont({L"Tahoma", -10, 0, 100});
    f.byIndex[10] = host::createFont({L"Tahoma", -9, 0, 100});
    f.byIndex[13] = host::createFont({L"Times", -20, 0, 700});
    return f;
}

// Escapement is in tenths of a degree, so 900 turns the text to 90 degrees.
FontRef rotated(const FontRef& font, int tenths)
{
    FontSpec spec = font->spec();
    spec.escapement = tenths;
    return host::createFont(spec);
}

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------

void line(DrawContext& dc, Point a, Point b)
{
    // Leaves the current position at b.
    dc.setPosition(a);
    dc.drawLineTo(b);
}

// The background is set to transparent on every call, so an opaque mode left by another section
// never fills the text cell.
void text(DrawContext& dc, const FontRef& font, int x, int y, std::wstring_view s, Colour colour)
{
    dc.selectFont(font);
    dc.setTextColour(colour);
    dc.setBackgroundMode(BackgroundMode::Transparent);
    dc.drawTextAt(x, y, s);
}

// Text centred on x.
void centred(DrawContext& dc, const FontRef& font, int x, int y, std::wstring_view s, Colour colour)
{
    // The font is selected before measuring so the extent is that font's. Example: a run 10 pixels
    // wide centred on x 17 starts at 12.
    dc.selectFont(font);
    text(dc, font, x - dc.textExtent(s).cx / 2, y, s, colour);
}

// A small grey section title.
void title(DrawContext& dc, const Fonts& f, int x, int y, std::wstring_view s)
{
    text(dc, f.byIndex[10], x, y, s, kTitle);
}

// An 8 x 8 pattern: yellow and dark grey diagonal stripes, made in an 8-bit picture.
BrushRef stripeBrush()
{
    // In row y, the pixels at x = y, y+1 and y+2 (mod 8) are yellow, so row 7 gets 7, 0 and 1. The
    // wrap keeps the stripes unbroken when the pattern tiles.
    auto p = Picture::makeIndexed8(8, 8, host::RowOrder::TopDown);
    DrawContext pc(p);
    pc.fillSolid({0, 0, 8, 8}, rgb(68, 68, 68));
    for (int y = 0; y < 8; ++y)
        for (int k = 0; k < 3; ++k)
            pc.plot({(y + k) % 8, y}, kYellow);
    return Brush::pattern(*p);
}

// A 4 x 4 checker of two greys (the background that shows through hollow things).
BrushRef checkerBrush()
{
    auto p = Picture::makeRgb32(8, 8);
    DrawContext pc(p);
    pc.fillSolid({0, 0, 8, 8}, rgb(102, 102, 102));
    pc.fillSolid({0, 0, 4, 4}, rgb(170, 170, 170));
    pc.fillSolid({4, 4, 8, 8}, rgb(170, 170, 170));
    return Brush::pattern(*p);
}

// ---------------------------------------------------------------------------------------------
// Sections
// ---------------------------------------------------------------------------------------------

// Every font with a label saying what it is; the big ones show the digits they are made for.
void drawFonts(DrawContext& dc, const Fonts& f)
{
    const auto& F = f.byIndex;
    title(dc, f, 2, 0, L"FONTS");
    text(dc, F[7], 2, 4, L"7 142°", kWhite);
    text(dc, F[1], 2, 44, L"1 2992", kYellow);
    text(dc, F[4], 2, 76, L"4 Bold m/s²", kWhite);
    text(dc, F[13], 2, 100, L"13 Times —", rgb(0, 255, 255));

    struct Row {
        int index;
        const wchar_t* label;
    };
    const Row rows[] = {
        {6, L"6 Tahoma 16"}, {0, L"0 Stock 12 bold"},   {3, L"3 Default 12"},     {2, L"2 Default 11 thin"},
        {8, L"8 Tahoma 11 heavy"}, {5, L"5 Times 11 thin"},   {9, L"9 Tahoma 10 thin"}, {10, L"10 Tahoma 9 thin"},
    };
    // Each row is placed below the last by the height of the font just used, starting at y 8.
    int y = 8;
    for (const Row& r : rows) {
        text(dc, F[r.index], 142, y, r.label, kWhite);
        y += F[r.index]->metrics().height;
    }
}

// Every brush as a swatch over a checker (so the hollow brush shows as a frame), with its number;
// the two empty entries show a dash.
void drawBrushes(DrawContext& dc, const Fonts& f, const Rect& area, const BrushRef& checker)
{
    title(dc, f, area.left + 2, area.top, L"BRUSHES");
    dc.selectPen(Pen::blackPen());
    for (int row = 0; row < 2; ++row) {
        // Each row is 26 pixels: 17 of checker behind the swatches, then 9 of black behind their
        // numbers.
        const int y = area.top + 10 + row * 26;
        dc.fillWithBrush({area.left, y, area.right, y + 17}, checker);
        dc.fillSolid({area.left, y + 17, area.right, y + 26}, kBlack);
        for (int col = 0; col < 11; ++col) {
            // Swatches sit 13 pixels apart, and i runs over all 22 entries, from 0 to 21.
            const int i = row * 11 + col;
            const int x = area.left + 3 + col * 13;
            if (BrushRef b = makeBrush(kBrushes[i])) {
                dc.selectBrush(b);
                dc.drawRectangle({x, y + 2, x + 12, y + 15});
            } else {
                // The dash stands in for an entry with no brush.
                dc.fillSolid({x + 2, y + 8, x + 10, y + 10}, kBlack);
            }
            centred(dc, f.byIndex[10], x + 6, y + 16, std::to_wstring(i), kWhite);
        }
    }
}

// Every pen as a short upright stroke across a black and a white stripe, with its number above.
void drawPens(DrawContext& dc, const Fonts& f, int top)
{
    // The label is turned 90 degrees to fit up the left edge, which is why the bands start at x
    // 11.
    text(dc, rotated(f.byIndex[10], 900), 0, top + 48, L"PENS", kTitle);
    for (int band = 0; band < 2; ++band) {
        const int y0 = top + band * 30;
        // The black stripe spans y0+10 to y0+20 and the white one y0+20 to y0+30. Each stroke runs
        // from y0+15 to y0+25, so every pen is seen half on black and half on white.
        dc.fillSolid({11, y0 + 10, kWidth, y0 + 20}, kBlack);
        dc.fillSolid({11, y0 + 20, kWidth, y0 + 30}, kWhite);
        for (int k = 0; k < 26; ++k) {
            const int i = band * 26 + k;
            const int x = 17 + k * 15;
            centred(dc, f.byIndex[10], x, y0, std::to_wstring(i), kWhite);
            dc.selectPen(makePen(i));
            line(dc, {x, y0 + 15}, {x, y0 + 25});
        }
    }
}

// Text turned to 0, 45 and 90 degrees, each run starting at the end of a spoke from a common point.
void drawRotatedText(DrawContext& dc, const Fonts& f, const Rect& area)
{
    title(dc, f, area.left + 2, area.top, L"ROTATED");
    // Screen y grows downward, so `out` subtracts the sine. Example: at 45 degrees, out(16) lies
    // 11 right of and 11 above the origin.
    const Point o{area.left + 4, area.bottom - 15};
    dc.selectPen(Pen::solid(1, kTitle));
    for (int a : {0, 45, 90}) {
        const double r = a * std::numbers::pi / 180.0;
        auto out = [&](int d) {
            return Point{o.x + static_cast<int>(std::lround(d * std::cos(r))),
                         o.y - static_cast<int>(std::lround(d * std::sin(r)))};
        };
        line(dc, o, out(16));
        const Point p = out(18);
        // The text starts 2 pixels past the end of the spoke.
        text(dc, rotated(f.byIndex[8], a * 10), p.x, p.y, std::to_wstring(a) + L"°", kWhite);
    }
}

// A small attitude picture banked 20 degrees: sky, ground, horizon and pitch lines with their
// labels turned with the bank, all clipped to the panel.
void drawPitchLadder(DrawContext& dc, const Fonts& f, const Rect& area)
{
    title(dc, f, area.left + 2, area.top, L"BANK 20°");
    const Rect view{area.left, area.top + 10, area.right, area.bottom};
    const int cx = (view.left + view.right) / 2;
    const int cy = (view.top + view.bottom) / 2;
    const int bank = 20;
    const double c = std::cos(bank * std::numbers::pi / 180.0);
    const double s = std::sin(bank * std::numbers::pi / 180.0);
    // Turns an offset (dx, dy) by the bank around the centre. Example: at(100, 0) lands 94 right
    // of and 34 above the centre.
    auto at = [&](int dx, int dy) {
        return Point{cx + static_cast<int>(std::lround(dx * c + dy * s)),
                     cy + static_cast<int>(std::lround(-dx * s + dy * c))};
    };
    // The clip keeps the 200-pixel sky polygon and the pitch lines inside the panel.
    dc.setClip(view);
    dc.fillSolid(view, kGround);
    dc.selectPen(Pen::nullPen());
    dc.selectBrush(Brush::solid(kSky));
    // Ground fills the whole view first, then the sky polygon covers everything above the horizon
    // (negative dy is up).
    const Point sky[] = {at(-100, 0), at(100, 0), at(100, -100), at(-100, -100)};
    dc.drawPolygon(sky);
    dc.selectPen(Pen::whitePen());
    line(dc, at(-100, 0), at(100, 0));

    const FontRef font = rotated(f.byIndex[8], bank * 10);
    dc.selectFont(font);
    const int h = font->metrics().height;
    for (int pitch : {10, -10}) {
        // 13 pixels per 10 degrees: pitch 10 gives dy -13, above the horizon, and -10 gives +13.
        const int dy = -pitch * 13 / 10;
        // Lines above the horizon are solid and lines below it are dashed.
        dc.selectPen(pitch > 0 ? Pen::whitePen() : Pen::make(PenStyle::Dashed, 1, kWhite));
        dc.setBackgroundMode(BackgroundMode::Transparent);
        line(dc, at(-10, dy), at(11, dy));
        const std::wstring label = L"10";
        const int w = dc.textExtent(label).cx;
        // Labels start 13 pixels right of the centre, or end 13 pixels left of it, and are raised
        // half a line height. They are placed through `at`, so they turn with the bank.
        const Point right = at(13, dy - h / 2);
        const Point left = at(-13 - w, dy - h / 2);
        text(dc, font, right.x, right.y, label, kWhite);
        text(dc, font, left.x, left.y, label, kWhite);
    }
    dc.clearClip();
}

// The characters the pages need beyond ASCII.
void drawSymbols(DrawContext& dc, const Fonts& f, const Rect& area)
{
    title(dc, f, area.left + 2, area.top, L"SYMBOLS");
    text(dc, f.byIndex[6], area.left + 2, area.top + 10, L"270° —", kWhite);
    text(dc, f.byIndex[6], area.left + 2, area.top + 29, L"9.8 m/s²", kWhite);
}

// An 8-bit picture (shapes on index 0) copied with black as its key over sky and ground; beside it
// the same picture copied without the key.
void drawKeyedPicture(DrawContext& dc, const Fonts& f, const Rect& area)
{
    title(dc, f, area.left + 2, area.top, L"8-BIT KEYED / NOT");
    const int side = 38;
    auto sprite = Picture::makeIndexed8(side, side);
    DrawContext sc(sprite);
    sc.selectPen(Pen::solid(2, kYellow));
    sc.selectBrush(Brush::hollowBrush());
    sc.drawEllipse({2, 2, side - 2, side - 2});
    sc.selectPen(Pen::nullPen());
    sc.selectBrush(Brush::solid(rgb(255, 0, 0)));
    const Point arrow[] = {{19, 7}, {29, 25}, {19, 20}, {9, 25}};
    sc.drawPolygon(arrow);
    sc.selectPen(Pen::whitePen());
    line(sc, {6, 29}, {32, 29});
    line(sc, {19, 29}, {19, 35});

    const int top = area.top + 10;
    const int mid = top + 20;
    // The top 20 pixels are sky and the rest ground, so the keyed copy shows both through its key
    // colour.
    dc.fillSolid({area.left, top, area.left + 46, mid}, kSky);
    dc.fillSolid({area.left, mid, area.left + 46, area.bottom}, kGround);
    // With black as the key, black pixels of the sprite are left out; the unkeyed copy beside it
    // shows them.
    dc.copyKeyedFrom(area.left + 4, top + 1, side, side, *sprite, 0, 0, kBlack);
    dc.copyFrom(area.left + 52, top + 1, side, side, *sprite, 0, 0);
}

// A pattern brush filling an ellipse (its stripes keep to the picture's grid).
void drawPattern(DrawContext& dc, const Fonts& f, const Rect& area, const BrushRef& stripes)
{
    title(dc, f, area.left + 2, area.top, L"PATTERN");
    dc.selectPen(Pen::whitePen());
    dc.selectBrush(stripes);
    dc.drawEllipse({area.left + 2, area.top + 11, area.right - 2, area.bottom - 1});
}

// The same kind of text drawn opaque (its cell filled) and transparent over a striped background.
void drawTextModes(DrawContext& dc, const Fonts& f, const Rect& area)
{
    title(dc, f, area.left + 2, area.top, L"TEXT MODES");
    // Green stripes 4 pixels wide every 8 pixels: the opaque text hides them behind its yellow
    // cell, and the transparent text lets them show.
    for (int x = area.left; x < area.right; x += 8)
        dc.fillSolid({x, area.top + 10, std::min(x + 4, area.right), area.bottom}, rgb(0, 102, 0));
    dc.selectFont(f.byIndex[8]);
    dc.setTextColour(kBlack);
    dc.setBackgroundColour(kYellow);
    dc.setBackgroundMode(BackgroundMode::Opaque);
    dc.drawTextAt(area.left + 4, area.top + 13, L"Opaque");
    dc.setTextColour(kWhite);
    dc.setBackgroundMode(BackgroundMode::Transparent);
    dc.drawTextAt(area.left + 4, area.top + 28, L"Transparent");
}

// A clip rectangle (its edge shown by the dashed pen just outside it) cutting a filled circle and
// a line of text.
void drawClip(DrawContext& dc, const Fonts& f, const Rect& area)
{
    title(dc, f, area.left + 2, area.top, L"CLIP, EDGE PEN 39");
    // The clip is inset 10 pixels at the sides, 14 below the title and 4 above the bottom.
    const Rect clip{area.left + 10, area.top + 14, area.right - 10, area.bottom - 4};
    dc.setClip(clip);
    dc.selectPen(Pen::solid(3, kWhite));
    dc.selectBrush(Brush::solid(rgb(0, 0, 255)));
    // The ellipse is centred near the clip's top-left corner, so only the part inside the clip is
    // drawn.
    dc.drawEllipse({clip.left - 10, clip.top - 6, clip.left + 26, clip.top + 30});
    text(dc, f.byIndex[4], clip.left + 12, clip.top + 1, L"CLIPPED", kYellow);
    dc.clearClip();
    // The clip is cleared first, so the frame drawn one pixel outside it is not itself cut off.
    dc.selectPen(makePen(39));
    dc.selectBrush(Brush::hollowBrush());
    dc.setBackgroundMode(BackgroundMode::Transparent);
    dc.drawRectangle({clip.left - 1, clip.top - 1, clip.right + 1, clip.bottom + 1});
}

}  // namespace

void drawTestCard(DrawContext& dc)
{
    // The caller's drawing state is saved here and put back at the end, so drawing the card leaves
    // the context as it was given.
    const PenRef pen = dc.pen();
    const BrushRef brush = dc.brush();
    const FontRef font = dc.font();
    const Colour textColour = dc.textColour();
    const Colour backgroundColour = dc.backgroundColour();
    const BackgroundMode mode = dc.backgroundMode();
    const std::optional<Rect> clip = dc.clip();
    // Cleared so that the card can draw across its whole area and each section can set and clear
    // its own clip.
    dc.clearClip();

    // Fonts are made before any font is selected, so slot 0 holds the caller's font.
    const Fonts f = makeFonts(dc);
    dc.fillSolid({0, 0, kWidth, kHeight}, kPanel);
    // A black block behind the fonts section, on the grey panel.
    dc.fillSolid({0, 0, 250, 128}, kBlack);

    drawFonts(dc, f);
    drawBrushes(dc, f, {252, 0, kWidth, 62}, checkerBrush());
    drawRotatedText(dc, f, {252, 64, 318, 128});
    drawPitchLadder(dc, f, {320, 64, kWidth, 128});
    // The pens take two bands of 30 pixels from 128, ending at 188, just above the bottom row at
    // 190.
    drawPens(dc, f, 128);

    const int top = 190;
    const int bottom = kHeight;
    drawSymbols(dc, f, {0, top, 76, bottom});
    drawKeyedPicture(dc, f, {78, top, 174, bottom});
    drawPattern(dc, f, {176, top, 226, bottom}, stripeBrush());
    drawTextModes(dc, f, {228, top, 312, bottom});
    drawClip(dc, f, {314, top, kWidth, bottom});

    dc.selectPen(pen);
    dc.selectBrush(brush);
    dc.selectFont(font);
    dc.setTextColour(textColour);
    dc.setBackgroundColour(backgroundColour);
    dc.setBackgroundMode(mode);
    // The caller's clip is restored if it had one; otherwise the context is left unclipped.
    if (clip)
        dc.setClip(*clip);
    else
        dc.clearClip();
}

}  // namespace testcard
