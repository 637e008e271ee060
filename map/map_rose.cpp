#include "map/map_rose.h"

#include "app/gdi_resources.h"
#include "host/draw_context.h"
#include "map/map_view.h"

namespace {

host::Size measureWithFont(host::DrawContext& dc, int font, const wchar_t* text)
{
    dc.selectFont(gGdi.fonts[static_cast<std::size_t>(font)]);
    return dc.textExtent(text);
}

}  // namespace

void computeRoseGeometry(host::DrawContext& dc)
{
    MapView& v = gMapView;
    const host::FontRef previous = dc.font();
    v.digitsExtent = measureWithFont(dc, 0, L"888");
    v.labelDigitsExtent = measureWithFont(dc, v.hsiLayout.load(std::memory_order_relaxed) ? 6 : 4, L"888");
    v.titleExtent = measureWithFont(dc, 0, L"NORTH-UP (WWW 888)");
    dc.selectFont(previous);
}

void drawMapRose(host::DrawContext&, float) {}
void drawAircraftSymbol(host::DrawContext&, int, int) {}
void drawLubberLine(host::DrawContext&) {}
void drawAltitudeRangeArc(host::DrawContext&, float) {}
void drawNoNavDatabaseBanner(host::DrawContext&) {}
int drawRangeBox(host::DrawContext&, int lowerY) { return lowerY; }
void drawDmeBox(host::DrawContext&) {}
void drawGroundSpeedBox(host::DrawContext&) {}
void drawCursorReadouts(host::DrawContext&) {}
