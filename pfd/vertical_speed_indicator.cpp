// The vertical speed scale against the left edge of the altitude tape: a white frame, six ticks
// and a zero mark, the labels of "Max indicator vertical speed" and a bar from the zero mark.
#include "base/frame_flags.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "pfd/autopilot_mode_strip.h"
#include "pfd/pfd_draw.h"
#include "pfd/pfd_drawing.h"
#include "pfd/pfd_geometry.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "settings/pfd_settings.h"

#include <array>
#include <cmath>
#include <string_view>

namespace {

enum VsiPen : int { kVsiWhitePen = 1 };
enum VsiBrush : int { kVsiWhiteBrush = 4 };
enum VsiFont : int { kVsiFont11Thin = 2 };

// An upper label of the scale, kept clear of what the vertical autopilot strip covers (two-strip
// style): one the strip would cover stands just below it while its middle stays above the next
// tick down, so it still reads as its own mark's label; lower than that it is left out (its mark
// is under the strip too).
void drawUpperLabel(host::DrawContext& dc, int x, int y, std::wstring_view text, const host::Rect& cover, int nextTick)
{
    const host::Size s = dc.textExtent(text);
    if (!host::Rect{x, y, x + s.cx, y + s.cy}.intersect(cover).empty()) {
        y = cover.bottom;
        if (y + s.cy / 2 >= nextTick) return;
    }
    dc.drawTextAt(x, y, text);
}

}  // namespace

int verticalSpeedBarOffset(float v, int maximum, int height)
{
    if (!(v != 0.0f) || maximum <= 0) return 0;
    const double m = maximum;
    const int half = height / 2;
    if (v > m) return half;
    if (v < -m) return -half;
    if (maximum > 1000) {
        const int q = height / 4;
        if (v >= -1000.0f && v <= 1000.0f) return static_cast<int>(std::trunc(v * 0.001 * q));
        if (v > 1000.0f) return static_cast<int>(std::trunc((v - 1000.0) / (m - 1000.0) * q)) + q;
        return static_cast<int>(std::trunc((v + 1000.0) / (m - 1000.0) * q)) - q;
    }
    return static_cast<int>(std::trunc(v / m * half));
}

void drawVerticalSpeedIndicator(host::DrawContext& dc, const VerticalSpeedBox&)
{
    const VsiGeometry& g = currentPage() == PageId::Pfd ? gVsiGeometry : gVsiGeometrySplit;
    const host::PenRef pen = dc.selectPen(gdiPen(kVsiWhitePen));
    const host::FontRef font = dc.selectFont(gdiFont(kVsiFont11Thin));
    const host::Colour colour = dc.setTextColour(host::rgb(255, 255, 255));
    const host::BackgroundMode mode = dc.setBackgroundMode(host::BackgroundMode::Transparent);

    const std::array<host::Point, 5> frame = {{{g.x0, g.bottom}, {g.x1, g.bottom}, {g.x1, g.top}, {g.x0, g.top}, {g.x0, g.bottom}}};
    dc.drawPolyline(frame);

    if (gAhrsCurrent.load(kRelaxed) != 0 && gAhrsData.snapshot().altitudeValid) {
        for (const auto& tick : g.ticks) drawSegment(dc, tick[0], tick[1]);
        drawSegment(dc, g.zeroMark[0], g.zeroMark[1]);

        const int maximum = gMaxIndicatorVerticalSpeed.load(kRelaxed);
        const int yc = g.centreRow;
        const bool strips = gApAnnunciatorTwoStrips.load(kRelaxed) != 0 && gVerticalStripCover.page == currentPage();
        const host::Rect cover = strips ? gVerticalStripCover.box : host::Rect{};
        const int x = maximum <= 1000 ? g.x0 - 16 : g.x0 - 8;
        const wchar_t* half = maximum <= 1000 ? L".5" : L"1";
        drawUpperLabel(dc, x, yc - 38, half, cover, yc - 15);
        dc.drawTextAt(x, yc + 22, half);
        wchar_t label[16];
        host::formatTo(label, std::size(label), L"%d", maximum / 1000);
        label[std::size(label) - 1] = 0;
        drawUpperLabel(dc, g.x0 - 8, g.top - 8, label, cover, yc - 45);
        dc.drawTextAt(g.x0 - 8, g.bottom - 8, label);

        const float v = gVerticalSpeed.load(kRelaxed);
        if (v != 0.0f && !std::isnan(v)) {
            const int o = verticalSpeedBarOffset(v, maximum, g.bottom - g.top);
            const host::Rect bar = v > 0.0f ? host::Rect{g.x0 + 3, yc - o, g.x0 + 12, yc + 1}
                                            : host::Rect{g.x0 + 3, yc, g.x0 + 12, yc - o + 1};
            dc.fillWithBrush(bar, gdiBrush(kVsiWhiteBrush));
        }
    }

    dc.setBackgroundMode(mode);
    dc.setTextColour(colour);
    if (font) dc.selectFont(font);
    if (pen) dc.selectPen(pen);
}
