/*
 * Draws the detector's strike records as small cyan marks on the map. On the WX-500 page it also
 * draws a 25-unit ring, its label and a test area, and it holds the menu handlers that write the
 * display-mode and view words. drawLightningLayer draws the page marks first, since that pass can
 * store new range and view words and reapply the map range. It then locks the strike mutex and
 * works out strike mode, heading and an age cutoff. Each ring goes to drawLightningList, which
 * walks the ring's block chain from its oldest index and passes every fresh record to
 * drawLightningMark.
 */
#include "map/lightning_layer.h"
#include "map/map_draw_words.h"

#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/time.h"
#include "map/map_view.h"
#include "menus/menu_item.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "settings/map_state_values.h"
#include "settings/units.h"
#include "traffic_wx/wx500.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

// Indices into the gGdi pen and font tables.
constexpr int kWideWhitePen = 3;
constexpr int kCyanPen = 33;
constexpr int kRingFont = 0;
constexpr double kRadiansPerDegree = 0.017453292519943295;
// Values compared with gWx500RangeIndex; the ring label is drawn only from index 1 up.
constexpr int kRangeIndex200 = 3;
constexpr int kRangeIndex400 = 4;


// With no detector the letter falls back to 'A', so drawLightningMark still subtracts the map
// rotation.
char modeLetter() { return gWX500 ? gWX500->modeLetter() : 'A'; }

// Point `distance` pixels from (cx, cy) on a compass bearing in degrees. The cosine is subtracted
// because screen y grows downward; e.g. bearing 90 and distance 10 give (cx+10, cy).
host::Point onBearing(int cx, int cy, double distance, double degrees)
{
    const double a = degrees * kRadiansPerDegree;
    return {cx + saturatingTrunc(distance * std::sin(a)), cy - saturatingTrunc(distance * std::cos(a))};
}

// The WX-500 page's 25-nm ring, its label and, in the strike test, the test strike's area.
// The 400 nm range is the 400 model's alone (model letter 'B', known from its version report),
// as on the range knob: a stored range of 400 goes back to 200 on any other detector.
void drawWx500PageMarks(host::DrawContext& dc, char status, char model)
{
    MapView& v = gMapView;
    if (get(gWx500RangeIndex) == kRangeIndex400 && model != 'B') {
        gWx500RangeIndex.store(kRangeIndex200, kRelaxed);
        // The range is reapplied after each store so v.range matches the index before it is read
        // below.
        applyMapRange();
    }
    // During the strike test ('C') the index and view are forced to 0, and the range is reapplied
    // only when either was not already 0.
    if (status == 'C' && (get(gWx500RangeIndex) != 0 || get(gWx500View) != 0)) {
        gWx500RangeIndex.store(0, kRelaxed);
        gWx500View.store(0, kRelaxed);
        applyMapRange();
    }
    const int index = get(gWx500RangeIndex);
    const int range = get(v.range);
    const int cx = get(v.centreX), cy = get(v.centreY);
    const bool forward = get(v.roundLayout) == 0;
    // Ring radius in pixels: the rose radius scaled by 25/range, e.g. rose radius 200 at range 100
    // gives 50; a range of 0 gives 0 instead of dividing by zero.
    const int r = range > 0 ? get(v.roseRadius) * 25 / range : 0;
    dc.selectPen(gGdi.pens[kWideWhitePen]);
    dc.selectBrush(gGdi.brushes[kHollowBrush]);
    // The forward layout (roundLayout 0) gets a 120-degree arc of 21 points, one every 6 degrees
    // from -60 to +60 about straight up. The full circle is drawn only in the round layout below
    // index kRangeIndex200.
    if (forward) {
        host::Point arc[21];
        for (int i = 0; i < 21; ++i) arc[i] = onBearing(cx, cy, r, -60.0 + 6.0 * i);
        dc.drawPolyline(arc);
    } else if (index < kRangeIndex200) {
        dc.drawEllipse({cx - r, cy - r, cx + r, cy + r});
    }
    // The label is drawn for indices 1 and 2 in either layout, and for index 3 only in the forward
    // layout.
    if (index >= 1 && (index < kRangeIndex200 || (index == kRangeIndex200 && forward))) {
        dc.selectFont(gGdi.fonts[kRingFont]);
        const std::wstring text = host::format(L"%.0f", static_cast<double>(convertDistanceToUser(25.0f)));
        const host::Size size = dc.textExtent(text);
        // The label sits on the arc's top in the forward layout and on the circle's bottom
        // otherwise, over a black box 4 pixels wider than the text.
        const int middle = forward ? cy - r : cy + r;
        const int left = cx - size.cx / 2 - 2;
        const int top = middle - size.cy / 2;
        dc.fillSolid({left, top, left + size.cx + 4, top + size.cy}, host::rgb(0, 0, 0));
        dc.setTextColour(host::rgb(255, 255, 255));
        dc.setBackgroundMode(host::BackgroundMode::Transparent);
        dc.drawTextAt(left + 2, top, text);
    }
    // The test area is a quadrilateral 15 to 21 units out at bearings 35 to 55 degrees, scaled by
    // pixelsPerUnit rather than by the ring radius.
    if (status == 'C') {
        const float ppu = v.pixelsPerUnit.load(kRelaxed);
        const host::Point area[4] = {onBearing(cx, cy, 21.0 * ppu, 35.0), onBearing(cx, cy, 21.0 * ppu, 55.0),
                                     onBearing(cx, cy, 15.0 * ppu, 55.0), onBearing(cx, cy, 15.0 * ppu, 35.0)};
        dc.drawPolygon(area);
    }
}

// A time later than `oldest` on the wrapping tick count.
bool laterThan(std::uint32_t time, std::uint32_t oldest) { return static_cast<std::int32_t>(time - oldest) > 0; }

// Storage for the menu that buildWx500DisplayChoices rewrites on each call: three choices and an
// empty final entry.
MenuItem gWx500DisplayChoices[4];

}  // namespace

void drawLightningMark(host::DrawContext& dc, const Wx500Strike& record, float rotation, int headingTenths,
                       int strikeMode)
{
    const MapView& v = gMapView;
    double d = 0;
    // Strike mode always uses the second range; cell mode skips records whose first range holds
    // kWx500NoFirstRange.
    if (strikeMode) {
        d = record.secondRange;
    } else {
        if (record.firstRange == kWx500NoFirstRange) return;
        d = record.firstRange;
    }
    // On the WX-500 page the range stays in the record's units and marks past the view range are
    // dropped; elsewhere it is converted to the user unit.
    if (currentPage() == PageId::Wx500) {
        if (d > get(v.range)) return;
        if (get(v.roundLayout) == 0) {
            // Bearing relative to heading in tenths, shifted so dead ahead is 1800; marks more
            // than 60 degrees either side are skipped. E.g. bearing 100 and heading 3500 give
            // (100-3500+5400)%3600 = 2000, which is 20 degrees right, so it is drawn.
            const int off = (static_cast<int>(record.bearing) - headingTenths + 5400) % 3600;
            if (std::abs(off - 1800) > 600) return;
        }
    } else {
        d = convertDistanceToUser(static_cast<float>(d));
    }
    // Bearings are tenths of a degree, e.g. 900 becomes pi/2. Outside the strike test the map
    // rotation is subtracted so marks turn with the map.
    double a = record.bearing * 0.1 * kRadiansPerDegree;
    if (modeLetter() != 'C') a -= rotation;
    const double ppu = v.pixelsPerUnit.load(kRelaxed);
    const int x = get(v.centreX) + saturatingTrunc(ppu * d * std::sin(a));
    const int y = get(v.centreY) - saturatingTrunc(ppu * d * std::cos(a));
    // Four-point zigzag reaching 3 pixels either side of the point.
    const host::Point mark[4] = {{x + 1, y - 3}, {x - 3, y}, {x + 3, y}, {x - 1, y + 3}};
    dc.drawPolyline(mark);
}

void drawLightningList(host::DrawContext& dc, const Wx500StrikeRing& ring, float rotation, int headingTenths,
                       std::uint32_t oldest, int strikeMode)
{
    // Nothing is drawn for an empty ring or one with no block storage.
    if (ring.empty() || !ring.firstBlock) return;
    // Find the oldest record's block, then walk to the next index, from the last block back to
    // the first one (index 0).
    const Wx500StrikeBlock* block = ring.firstBlock;
    std::uint32_t base = 0;
    // Each block holds kRecords records and base is the index of its first one. With blocks of k
    // records, oldest 2k+5 ends on the third block with base 2k and reads records[5].
    while (ring.oldest >= base + Wx500StrikeBlock::kRecords) {
        if (!block->next) return;  // an index outside the chain: nothing sound to draw
        block = block->next;
        base += Wx500StrikeBlock::kRecords;
    }
    std::uint32_t i = ring.oldest;
    // The walk visits every index of the chain at most once, whatever the next index says.
    while (i != ring.next) {
        const Wx500Strike& record = block->records[i - base];
        if (laterThan(record.tick, oldest)) drawLightningMark(dc, record, rotation, headingTenths, strikeMode);
        ++i;
        // At a block's end the walk moves to the next block, or after the last block wraps to
        // index 0 of the first.
        if (i - base == Wx500StrikeBlock::kRecords) {
            if (block->next) {
                block = block->next;
                base = i;
            } else {
                block = ring.firstBlock;
                base = 0;
                i = 0;
            }
        }
        // Stops after one full lap even if `next` is never met.
        if (i == ring.oldest) break;
    }
}

void drawLightningLayer(host::DrawContext& dc)
{
    WX500* wx = gWX500;
    if (!wx) return;
    const char status = wx->modeLetter();
    const bool wxPage = currentPage() == PageId::Wx500;
    if (wxPage) {
        drawWx500PageMarks(dc, status, wx->modelLetter());
    } else if ((status != 'A' && status != 'D') || get(gWx500DisplayMode) == kWx500Hide) {
        return;
    }
    std::lock_guard<host::Mutex> hold(wx->strikeMutex);
    // The strike test's test strike lives outside the rings, so empty rings do not end it.
    if (wx->aheadRing.empty() && wx->behindRing.empty() && status != 'C') return;
    // The STRIKE choice sets strike mode, and statuses 'B' and 'C' force it whatever the choice.
    const int strikeMode = get(gWx500DisplayMode) == kWx500Strikes || status == 'B' || status == 'C' ? 1 : 0;
    const float rotation = mapRotation();
    // Rotation in radians turned into tenths of a degree (57.295776 degrees per radian), the unit
    // of the record bearings.
    const int headingTenths = static_cast<int>(rotation * 57.295776f * 10.0f);
    const std::uint32_t now = host::tick();
    const std::uint32_t maxAge = status == 'C' ? kStrikeTestMaxAgeMs : kLightningMaxAgeMs;
    // The cutoff floors at 0 while the tick count is still below the maximum age.
    const std::uint32_t oldest = now >= maxAge ? now - maxAge : 0;
    dc.selectPen(gGdi.pens[kCyanPen]);
    if (status == 'C') {
        // Only the test strike is drawn during the test, and only while its tick is not older than
        // the one-second cutoff.
        if (!laterThan(oldest, wx->testStrike.tick))
            drawLightningMark(dc, wx->testStrike, rotation, headingTenths, strikeMode);
        return;
    }
    for (const Wx500StrikeRing* ring : {&wx->aheadRing, &wx->behindRing})
        drawLightningList(dc, *ring, rotation, headingTenths, oldest, strikeMode);
}

int hideWx500Lightning(int)
{
    gWx500DisplayMode.store(kWx500Hide, kRelaxed);
    return 0;
}

int showWx500Cells(int)
{
    gWx500DisplayMode.store(kWx500Cells, kRelaxed);
    return 0;
}

int showWx500Strikes(int)
{
    gWx500DisplayMode.store(kWx500Strikes, kRelaxed);
    return 0;
}

int getWx500DisplayChoice(int)
{
    const int mode = get(gWx500DisplayMode);
    return mode == kWx500Hide && currentPage() == PageId::Wx500 ? kWx500Cells : mode;
}

MenuItem* buildWx500DisplayChoices()
{
    const bool wxPage = currentPage() == PageId::Wx500;
    // HIDE is greyed on the WX-500 page, where getWx500DisplayChoice reports CELL while the stored
    // mode is HIDE.
    gWx500DisplayChoices[0] = {wxPage ? static_cast<std::uint32_t>(kMenuGreyedChoice) : kMenuButton, L"HIDE",
                               &hideWx500Lightning};
    gWx500DisplayChoices[1] = {kMenuButton, L"CELL", &showWx500Cells};
    gWx500DisplayChoices[2] = {kMenuButton, L"STRIKE", &showWx500Strikes};
    gWx500DisplayChoices[3] = MenuItem{};
    return gWx500DisplayChoices;
}

int setWx500View360(int)
{
    gWx500View.store(0, kRelaxed);
    return 0;
}

int setWx500View120(int)
{
    gWx500View.store(1, kRelaxed);
    return 0;
}

int getWx500ViewChoice(int) { return get(gWx500View) != 0 ? 1 : 0; }

int clearWx500Lightning(int)
{
    // Does nothing when there is no detector.
    if (gWX500) gWX500->clearStrikes();
    return 0;
}
