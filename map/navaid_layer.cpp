// unity: alone (its file-local names clash with its neighbours')
#include "map/navaid_layer.h"

#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "map/map_view.h"
#include "navdb/database_manager.h"
#include "navdb/fix_record.h"
#include "navdb/nav_database.h"
#include "navdb/navaid_record.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"

#include <algorithm>
#include <new>
#include <string_view>

namespace {

// Builds and draws the moving map's navaid and fix layers. On the layer's rebuild stage, a drawing
// pass swaps in a new record list from the navigation database and gives each record a cache made
// by makeNavaidCache or makeFixCache. Every pass then projects each cached record, stores its
// screen position and sets its bit in the layer's visibility mask. Later loops draw only masked
// records, symbols or triangles first and labels last under LabelStyle. Navaid symbols are small
// bitmaps built once by createNavaidSymbols and copied with black as the transparent key.
constexpr int kHollowBrush = 2;
constexpr int kWhitePen = 1;
constexpr int kBluePen3 = 13;
constexpr int kBluePen = 18;
constexpr host::Colour kSymbolBlue = host::rgb(0, 0, 255);
constexpr host::Colour kTransparentKey = host::rgb(0, 0, 0);

// Relaxed-load shorthand for the atomic settings, stage and screen-position words read in this
// file.
int get(const std::atomic<int>& word) { return word.load(kRelaxed); }

// Cache factory handed to replaceLayerList for the navaid list. It returns null for records of any
// other kind or when allocation fails, and such a record then yields no NavaidLayerCache and is
// skipped by every drawing loop.
MapLayerCache* makeNavaidCache(NavRecord& record)
{
    if (record.kind() != static_cast<std::uint32_t>(NavRecordKind::Navaid)) return nullptr;
    const auto& navaid = static_cast<const NavaidRecord&>(record);
    NavaidLayerCache* cache = new (std::nothrow) NavaidLayerCache;
    if (!cache) return nullptr;
    cache->navaidType = navaid.navaidType();
    // The ident is copied into the cache once, and labels are drawn from this copy.
    cache->identLength = formatLayerIdent(navaid.ident(), cache->ident);
    return cache;
}

// Works like makeNavaidCache for fix records; no type is cached because drawFixLayer reads the
// flags from the record on each pass.
MapLayerCache* makeFixCache(NavRecord& record)
{
    if (record.kind() != static_cast<std::uint32_t>(NavRecordKind::Fix)) return nullptr;
    const auto& fix = static_cast<const FixRecord&>(record);
    FixLayerCache* cache = new (std::nothrow) FixLayerCache;
    if (!cache) return nullptr;
    cache->identLength = formatLayerIdent(fix.ident(), cache->ident);
    return cache;
}

// Reads bit i%32 of word i/32, so index 37 is bit 5 of word 1.
bool isVisible(const std::uint32_t* mask, int i) { return (mask[i / 32] >> (i % 32)) & 1u; }

// Measures a label once (in the selected font) and keeps its size.
template <class Cache>
void measureLabel(host::DrawContext& dc, Cache& cache)
{
    // -1 marks an unmeasured label. The size is kept after the first call, so it reflects the font
    // selected then, which is why both callers measure only while LabelStyle is active.
    if (cache.labelWidth != -1) return;
    host::Rect extent{0, 0, 0, 0};
    // kCalcRect fills extent with the text's size without drawing it.
    dc.drawTextInRect({cache.ident, static_cast<std::size_t>(cache.identLength)}, extent,
                      host::dt::kCalcRect | host::dt::kSingleLine | host::dt::kNoPrefix);
    cache.labelWidth = extent.right - extent.left;
    cache.labelHeight = extent.bottom - extent.top;
}

// Font, white text and a transparent background for the labels; the old ones come back at the end.
class LabelStyle {
public:
    // Saves the current font, text colour and background mode before changing them; the destructor
    // puts them back when the drawing function returns, and copying is deleted so they are
    // restored once.
    explicit LabelStyle(host::DrawContext& dc)
        : dc_(dc), font_(dc.font()), colour_(dc.textColour()), mode_(dc.backgroundMode())
    {
        dc.selectFont(gGdi.fonts[layerLabelFont()]);
        dc.setTextColour(host::rgb(255, 255, 255));
        dc.setBackgroundMode(host::BackgroundMode::Transparent);
    }
    ~LabelStyle()
    {
        dc_.selectFont(font_);
        dc_.setTextColour(colour_);
        dc_.setBackgroundMode(mode_);
    }
    LabelStyle(const LabelStyle&) = delete;
    LabelStyle& operator=(const LabelStyle&) = delete;

private:
    host::DrawContext& dc_;
    host::FontRef font_;
    host::Colour colour_;
    host::BackgroundMode mode_;
};

// True when the map range does not exceed the group's limit: types 1, 2 and 4 use gMaxMapRangeVor,
// and types 5 and 7 use gMaxMapRangeNdb.
bool navaidInRange(int type, int range)
{
    if (type == 1 || type == 2 || type == 4) return range <= get(gMaxMapRangeVor);
    if (type == 5 || type == 7) return range <= get(gMaxMapRangeNdb);
    return false;  // TACAN, DME and unknown types are listed, never drawn
}

// One symbol: a black square with the symbol in blue.
host::PictureRef makeNavaidSymbol(host::DrawContext& dc, int type, int& size)
{
    // Symbol side in pixels: 9 for types 1 and 4, 11 for type 2 and 13 for types 5 and 7. Any
    // other type gets no bitmap, and its size of 0 also makes drawNavaidLayer skip it.
    size = (type == 1 || type == 4) ? 9 : type == 2 ? 11 : (type == 5 || type == 7) ? 13 : 0;
    if (size == 0) return nullptr;
    // On failure size is set back to 0 so the caller's size slot agrees with the null symbol.
    host::PictureRef picture = dc.makeCompatiblePicture(size, size);
    if (!picture) {
        size = 0;
        return nullptr;
    }
    host::DrawContext s(picture);
    // The black background matches kTransparentKey, so only the blue strokes show when the symbol
    // is copied onto the map.
    s.fillArea({0, 0, size, size}, host::AreaOp::Black);
    // The centre pixel is 4 for a 9-pixel symbol and 5 for an 11-pixel one.
    const int c = size / 2;
    s.plot({c, c}, kSymbolBlue);
    s.selectBrush(gGdi.brushes[kHollowBrush]);
    if (type == 5 || type == 7) {
        s.selectPen(gGdi.pens[kBluePen]);
        // These fixed coordinates fit the 13-pixel bitmap, the only size that reaches this branch.
        s.drawEllipse({2, 2, 11, 11});
        const host::Point dots[8] = {{1, 1}, {11, 1}, {1, 11}, {11, 11}, {0, 6}, {12, 6}, {6, 0}, {6, 12}};
        for (const host::Point& d : dots) s.plot(d, kSymbolBlue);
        return picture;
    }
    // The hexagon; a VORTAC draws its upper-left, upper-right and bottom edges wide.
    struct Edge {
        host::Point from, to;
        bool wide;
    };
    const bool vortac = type == 2;
    // Six edges around c; for c = 4 the points span x and y from 0 to 8, inside the 9-pixel
    // bitmap.
    const Edge edges[6] = {
        {{c - 4, c}, {c - 2, c - 4}, vortac},     {{c - 4, c}, {c - 2, c + 4}, false},
        {{c + 4, c}, {c + 2, c - 4}, vortac},     {{c + 4, c}, {c + 2, c + 4}, false},
        {{c - 2, c - 4}, {c + 3, c - 4}, false},  {{c - 2, c + 4}, {c + 3, c + 4}, vortac},
    };
    for (const Edge& e : edges) {
        s.selectPen(gGdi.pens[e.wide ? kBluePen3 : kBluePen]);
        s.setPosition(e.from);
        s.drawLineTo(e.to);
    }
    // Type 4 adds a square from c-4 to c+5 around the hexagon.
    if (type == 4) {
        s.selectPen(gGdi.pens[kBluePen]);
        s.drawRectangle({c - 4, c - 4, c + 5, c + 5});
    }
    return picture;
}

}  // namespace

NavaidLayerCache* navaidLayerCache(const NavRecord* record)
{
    // dynamic_cast yields null when the attachment is not a NavaidLayerCache, so a record from
    // another layer is never treated as a navaid cache.
    return record ? dynamic_cast<NavaidLayerCache*>(record->attachment()) : nullptr;
}

FixLayerCache* fixLayerCache(const NavRecord* record)
{
    return record ? dynamic_cast<FixLayerCache*>(record->attachment()) : nullptr;
}

void createNavaidSymbols(host::DrawContext& dc)
{
    MapView& v = gMapView;
    // Slot i holds the symbol for navaid type i + 1. drawNavaidLayer indexes with type - 1 and
    // checks both the pointer and the size.
    for (int i = 0; i < kNavaidSymbolCount; ++i)
        v.navaidSymbols[i] = makeNavaidSymbol(dc, i + 1, v.navaidSymbolSizes[i]);
    v.navaidSymbolsMade = 1;
}

void drawNavaidLayer(host::DrawContext& dc, float north, float west, float south, float east)
{
    MapView& v = gMapView;
    NavDatabase* db = gNavDatabase.load(std::memory_order_acquire);
    if (!db) return;
    // 1.
    if (get(v.rebuildStage) == 2)
        replaceLayerList(*db, static_cast<std::uint32_t>(NavRecordKind::Navaid),
                         layerQueryBox(north, west, south, east), &makeNavaidCache, false, v.navaidRecords,
                         v.navaidCount, &v.navaidVisible);
    // A list without its mask draws nothing.
    std::uint32_t* mask = v.navaidVisible;
    if (!mask) return;
    // 2.
    const int range = get(v.range);
    // Projection pass. Each mask word is zeroed when the loop reaches its first index, so last
    // pass's bits are cleared just before they are rewritten. A bit is set only for a record with
    // a cache, a type in range and a successful projection.
    for (int i = 0; i < v.navaidCount; ++i) {
        if (i % 32 == 0) mask[i / 32] = 0;
        NavaidLayerCache* cache = navaidLayerCache(v.navaidRecords[i]);
        if (!cache || !navaidInRange(cache->navaidType, range)) continue;
        int x = 0, y = 0;
        if (!projectToMap(v.navaidRecords[i]->latitude(), v.navaidRecords[i]->longitude(), &x, &y)) continue;
        // Both positions are stored before the mask bit is set.
        cache->screenX.store(x, kRelaxed);
        cache->screenY.store(y, kRelaxed);
        mask[i / 32] |= 1u << (i % 32);
    }
    // 3.
    for (int i = 0; i < v.navaidCount; ++i) {
        // A set bit implies a cache, so cache needs no null check here.
        if (!isVisible(mask, i)) continue;
        const NavaidLayerCache* cache = navaidLayerCache(v.navaidRecords[i]);
        const int type = cache->navaidType;
        // Keeps the symbol-array index inside 1..kNavaidSymbolCount.
        if (type < 1 || type > kNavaidSymbolCount) continue;
        const host::PictureRef& symbol = v.navaidSymbols[type - 1];
        const int s = v.navaidSymbolSizes[type - 1];
        if (!symbol || s <= 0) continue;
        // Subtracting half the side centres the bitmap on the projected point; a 13-pixel symbol
        // at x 100 is copied from x 94.
        dc.copyKeyedFrom(get(cache->screenX) - s / 2, get(cache->screenY) - s / 2, s, s, *symbol, 0, 0,
                         kTransparentKey);
    }
    // 4.
    LabelStyle style(dc);
    // Labels are drawn after every symbol, so no symbol covers a label. Each label is centred on
    // the point with its bottom 6 pixels above it.
    for (int i = 0; i < v.navaidCount; ++i) {
        if (!isVisible(mask, i)) continue;
        NavaidLayerCache* cache = navaidLayerCache(v.navaidRecords[i]);
        measureLabel(dc, *cache);
        dc.drawTextAt(get(cache->screenX) - cache->labelWidth / 2, get(cache->screenY) - cache->labelHeight - 6,
                      {cache->ident, static_cast<std::size_t>(cache->identLength)});
    }
}

// Maps the gFixFilter choice to fix flag bits. 1 gives 0xFF, which passes a fix with any flag in
// its low eight bits; 2 to 4 give one bit each; 0 or any other value gives 0, which hides every
// fix because the filter test masks the flags to nothing.
int fixFilterMask(int filter)
{
    switch (filter) {
    case 1:
        return 0xFF;
    case 2:
        return kFixEnrouteHigh;
    case 3:
        return kFixEnrouteLow;
    case 4:
        return kFixTerminal;
    default:
        return 0;
    }
}

void drawFixLayer(host::DrawContext& dc, float north, float west, float south, float east)
{
    MapView& v = gMapView;
    NavDatabase* db = gNavDatabase.load(std::memory_order_acquire);
    if (!db) return;
    // 1.
    const int filter = fixFilterMask(get(gFixFilter));
    const int high = get(gMaxMapRangeHighFixIntersect);
    const int low = get(gMaxMapRangeLowFixIntersect);
    const int terminal = get(gMaxMapRangeTermFixIntersect);
    // The smallest of the three limits is the floor, so a fix carrying none of the three bits is
    // shown only within it.
    const int base = std::min({high, low, terminal});
    // 2.
    if (get(v.rebuildStage) == 3)
        replaceLayerList(*db, static_cast<std::uint32_t>(NavRecordKind::Fix), layerQueryBox(north, west, south, east),
                         &makeFixCache, false, v.fixRecords, v.fixCount, &v.fixVisible);
    std::uint32_t* mask = v.fixVisible;
    if (!mask) return;
    // 3.
    const int range = get(v.range);
    for (int i = 0; i < v.fixCount; ++i) {
        // The mask is rebuilt with the same clear-as-you-go method as the navaid pass.
        if (i % 32 == 0) mask[i / 32] = 0;
        const NavRecord* record = v.fixRecords[i];
        FixLayerCache* cache = fixLayerCache(record);
        if (!cache) continue;
        // The cast holds because only fix records get a FixLayerCache from makeFixCache.
        const int type = static_cast<const FixRecord*>(record)->flags();
        if ((type & filter) == 0) continue;
        // The limit rises to the largest range of any bit the fix carries. With high 200, low 80
        // and terminal 20, a fix flagged low and terminal gets 80 and is skipped once the range
        // exceeds 80.
        int limit = base;
        if ((type & kFixEnrouteHigh) && high > limit) limit = high;
        if ((type & kFixEnrouteLow) && low > limit) limit = low;
        if ((type & kFixTerminal) && terminal > limit) limit = terminal;
        if (range > limit) continue;
        int x = 0, y = 0;
        if (!projectToMap(record->latitude(), record->longitude(), &x, &y)) continue;
        cache->screenX.store(x, kRelaxed);
        cache->screenY.store(y, kRelaxed);
        mask[i / 32] |= 1u << (i % 32);
    }
    // 4.
    const host::PenRef oldPen = dc.pen();
    dc.selectPen(gGdi.pens[kWhitePen]);
    for (int i = 0; i < v.fixCount; ++i) {
        if (!isVisible(mask, i)) continue;
        const FixLayerCache* cache = fixLayerCache(v.fixRecords[i]);
        const int x = get(cache->screenX), y = get(cache->screenY);
        // Four points, the last repeating the first, close the outline: a 6-pixel-wide triangle
        // with its apex 3 pixels above the point.
        const host::Point triangle[4] = {{x - 3, y + 3}, {x, y - 3}, {x + 3, y + 3}, {x - 3, y + 3}};
        dc.drawPolyline(triangle);
    }
    dc.selectPen(oldPen);
    // 5.
    LabelStyle style(dc);
    for (int i = 0; i < v.fixCount; ++i) {
        if (!isVisible(mask, i)) continue;
        FixLayerCache* cache = fixLayerCache(v.fixRecords[i]);
        // Fix labels go 4 pixels below the point, under the triangle's base at y + 3.
        measureLabel(dc, *cache);
        dc.drawTextAt(get(cache->screenX) - cache->labelWidth / 2, get(cache->screenY) + 4,
                      {cache->ident, static_cast<std::size_t>(cache->identLength)});
    }
}

// Each handler only stores the choice; drawFixLayer reads it on its next pass.
int onFixFilterNone(int)
{
    gFixFilter.store(0, kRelaxed);
    return 0;
}
int onFixFilterAll(int)
{
    gFixFilter.store(1, kRelaxed);
    return 0;
}
int onFixFilterHi(int)
{
    gFixFilter.store(2, kRelaxed);
    return 0;
}
int onFixFilterLo(int)
{
    gFixFilter.store(3, kRelaxed);
    return 0;
}
int onFixFilterTerm(int)
{
    gFixFilter.store(4, kRelaxed);
    return 0;
}

// A stored value outside 1..4 reports as 0, matching fixFilterMask's default.
int getFixFilterChoice(int)
{
    const int filter = get(gFixFilter);
    return filter >= 1 && filter <= 4 ? filter : 0;
}
