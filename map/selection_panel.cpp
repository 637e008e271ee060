// unity: alone (its file-local names clash with its neighbours')
#include "map/selection_panel.h"

#include "base/gdi_resources.h"
#include "base/geo/geodesy.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/text.h"
#include "map/airspace_layer.h"
#include "map/map_cursor.h"
#include "map/map_view.h"
#include "map/object_details_page.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/fix_record.h"
#include "navdb/navaid_record.h"
#include "plan/map_object_list.h"
#include "plan/map_projection.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "settings/units.h"
#include "traffic_wx/notam_store.h"
#include "traffic_wx/tfr_store.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr host::Colour kWhite = host::rgb(255, 255, 255);
constexpr host::Colour kYellow = host::rgb(255, 255, 0);
// Indices into gGdi's brush and pen tables; brush and pen numbers index separate tables, so the
// same number names different objects in each.
constexpr int kNavyBrush = 1;
constexpr int kHollowBrush = 2;
constexpr int kBlackBrush = 3;
constexpr int kWhiteBrush = 4;
constexpr int kWhitePen = 1;
constexpr int kYellowPen = 14;
constexpr int kBluePen = 18;
// Applied after empty lines are dropped; the first twenty lines are kept.
constexpr int kMaxPanelLines = 20;

// Each read of a view field is its own relaxed load, so two reads of one field in a frame may
// differ.
int get(const std::atomic<int>& a) { return a.load(kRelaxed); }
// text turns a null name into an empty string for format and string appends; present needs a
// non-null, non-empty string.
const char* text(const char* s) { return s ? s : ""; }
bool present(const char* s) { return s && *s; }

// What the marker and the panel draw at: the object's position, found under the store's lock.
struct SelectedPoint {
    bool found = false;
    float lat = 0.0f, lon = 0.0f;
};

// Any letter not listed gives nullptr, and the caller then writes "Type X" with the raw letter.
const wchar_t* specialUseWord(char letter)
{
    switch (letter) {
    case 'A': return L"Alert";
    case 'C': return L"Caution";
    case 'D': return L"Danger";
    case 'M': return L"MOA";
    case 'P': return L"Prohibited";
    case 'R': return L"Restricted";
    case 'T': return L"Training";
    case 'W': return L"Warning";
    default: return nullptr;
    }
}

// Used for the page's scroll arrows (filled when there is more to scroll to, hollow when not) and
// for the selected row's pointer.
void fillTriangle(host::DrawContext& dc, host::Point a, host::Point b, host::Point c, bool filled)
{
    const host::Point pts[3] = {a, b, c};
    dc.selectPen(gGdi.pens[kWhitePen]);
    dc.selectBrush(gGdi.brushes[filled ? kWhiteBrush : kHollowBrush]);
    dc.drawPolygon(pts);
}

// Measures the height of one text line in the selected font; kCalcRect only fills in the
// rectangle, so nothing is drawn.
int rowHeight(host::DrawContext& dc)
{
    host::Rect r{0, 0, 1000, 1000};
    dc.drawTextInRect(L"W", r, host::dt::kCalcRect | host::dt::kNoPrefix);
    return r.bottom - r.top;
}

}  // namespace

// The panel's lines for an airspace: its class or type word, then the title "ceiling to floor".
static bool airspacePanelLines(const NavRecord& record, std::vector<std::wstring>& lines, std::wstring& title)
{
    AirspaceDetailValues a;
    if (!readAirspaceDetailValues(record, a)) return false;
    // The word or class line goes into lines and the limits into title; drawSelectionPanel pushes
    // title after lines, so the panel reads "Restricted", then "ceiling to floor", then bearing
    // and distance.
    if (a.subtype == 1) {
        const wchar_t* word = specialUseWord(a.typeLetter);
        lines.push_back(word ? std::wstring(word) : host::format(L"Type %hc", a.typeLetter));
    } else {
        lines.push_back(host::format(L"Class %hc", a.airspaceClass));
    }
    // Each limit is written into a 16-character buffer by formatAltitudeLimit.
    wchar_t ceiling[16], floor[16];
    formatAltitudeLimit(a.ceilingReference, a.ceilingAltitude, ceiling, 16);
    formatAltitudeLimit(a.floorReference, a.floorAltitude, floor, 16);
    title = host::format(L"%s to %s", ceiling, floor);
    return true;
}

void drawSelectionMarker(host::DrawContext& dc)
{
    const MapView& v = gMapView;
    // The selection is copied once, so every branch below reads one consistent kind and its
    // fields.
    const MapSelection s = mapSelection();
    SelectedPoint p;
    std::wstring label;
    // 1.
    if (s.kind == kSelectionRecord) {
        // A record selection draws nothing while the navigation database is not loaded.
        if (!s.record || !gNavDatabase.load(std::memory_order_acquire)) return;
        p = {true, s.record->latitude(), s.record->longitude()};
        if (s.record->kind() == static_cast<std::uint32_t>(NavRecordKind::Airport)) {
            const auto& a = static_cast<const AirportRecord&>(*s.record);
            // The label is the name, then a second line with city and state: name "X", city
            // "Seattle", state "WA" gives "X\nSeattle, WA"; with neither city nor state, the name
            // stands alone.
            std::string t = text(a.name());
            const char* city = a.city();
            const char* state = a.stateName();
            if (present(city) || present(state)) {
                t += '\n';
                if (present(city)) t += city;
                // The ", " is added only when both parts exist and the text so far is under 126
                // characters.
                if (present(city) && present(state) && t.size() < 126) t += ", ";
                if (present(state)) t += state;
            }
            // The whole label is cut to 128 characters, which may end it partway through the
            // state.
            if (t.size() > 128) t.resize(128);
            label = host::widen(t);
        }
    } else if (s.kind == kSelectionTfrVertex) {
        // The TFR store stays locked while the record is found, its vertex is read and the label
        // is built; the lock ends with the branch.
        std::lock_guard lock(gTfrStore.mutex);
        const TfrRecord* r = gTfrStore.find(s.tfrId);
        // A vanished TFR or a vertex index past its point count draws nothing.
        if (!r || s.tfrVertex >= r->pointCount) return;
        p.found = true;
        r->points[s.tfrVertex].position(p.lat, p.lon);
        // Bits 1 and 2 mark the lower altitude AGL or AMSL, bits 4 and 8 the upper one; with
        // neither bit set the unit is left blank. The two texts are capped at 32 and 64
        // characters.
        const std::uint32_t f = r->altitudeFlags;
        label = host::format(L"TFR %.32hs\n%.64hs\n%d %s - %d %s", r->text(1), r->text(2), r->lowerAltitude,
                             (f & 1) ? L"AGL" : (f & 2) ? L"AMSL" : L"", r->upperAltitude,
                             (f & 4) ? L"AGL" : (f & 8) ? L"AMSL" : L"");
    } else if (s.kind == kSelectionNotamPoint) {
        // A NOTAM point gets only the line and cross: no label is built for it.
        std::lock_guard lock(gNotamStoreMutex);
        if (!getNotamPointPosition(s.notamPoint, &p.lat, &p.lon)) return;
        p.found = true;
    }
    // Any other selection kind leaves found false and draws nothing.
    if (!p.found) return;
    // 2.
    int x = 0, y = 0;
    // The projection is unclipped, so the point may lie off the map; clamping pins the line's end
    // and the cross to the draw area's edge. The std::max keeps each clamp's upper bound at or
    // above its lower bound when the area is empty.
    projectToMapUnclipped(p.lat, p.lon, &x, &y);
    x = std::clamp(x, get(v.drawLeft), std::max(get(v.drawLeft), get(v.drawRight) - 1));
    y = std::clamp(y, get(v.windowTop), std::max(get(v.windowTop), get(v.windowBottom) - 1));
    // 3.
    dc.selectPen(gGdi.pens[kYellowPen]);
    // The yellow line runs from the map centre to the object, then two diagonals form the cross at
    // its end.
    dc.setPosition({get(v.centreX), get(v.centreY)});
    dc.drawLineTo({x, y});
    const host::Point a[2] = {{x - 10, y - 10}, {x + 11, y + 11}};
    const host::Point b[2] = {{x - 10, y + 10}, {x + 11, y - 11}};
    dc.drawPolyline(a);
    dc.drawPolyline(b);
    // 4.
    if (label.empty()) return;
    // The label is measured first so that the black box can be sized with a 2-pixel margin on each
    // side (w + 4 by h + 4).
    dc.selectFont(gGdi.fonts[0]);
    host::Rect m{0, 0, 1000, 1000};
    dc.drawTextInRect(label, m, host::dt::kCalcRect | host::dt::kNoPrefix);
    const int w = m.right - m.left, h = m.bottom - m.top;
    // The box starts 10 pixels left of the point, never left of the draw area; if it would pass
    // drawRight it moves left so that its right edge sits 4 pixels inside. Example: drawRight 400,
    // w 100, x 350 gives left 340, 340 + 104 > 400, so left = 292.
    int left = std::max(x - 10, get(v.drawLeft));
    if (left + w + 4 > get(v.drawRight)) left = get(v.drawRight) - (w + 4) - 4;
    // The box normally hangs 10 pixels below the point; if that passes the window bottom it is put
    // above instead, its bottom edge 14 pixels above the point.
    int top = y + 10;
    if (top + h + 4 > get(v.windowBottom)) top = y - (h + 4) - 14;
    dc.fillWithBrush({left, top, left + w + 4, top + h + 4}, gGdi.brushes[kBlackBrush]);
    dc.setTextColour(kYellow);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    host::Rect r{left + 2, top + 2, left + 2 + w, top + 2 + h};
    dc.drawTextInRect(label, r, host::dt::kNoPrefix | host::dt::kNoClip);
}

void drawSelectionPanel(host::DrawContext& dc, int bottom)
{
    const MapView& v = gMapView;
    // Step 1 sets the position and the title (plus any leading lines) for the selection kind; each
    // branch that cannot find its object returns without drawing.
    const MapSelection s = mapSelection();
    std::vector<std::wstring> lines;
    std::wstring title;
    SelectedPoint p;
    // 1.
    if (s.kind == kSelectionRecord) {
        if (!s.record || !gNavDatabase.load(std::memory_order_acquire)) return;
        p = {true, s.record->latitude(), s.record->longitude()};
        switch (static_cast<NavRecordKind>(s.record->kind())) {
        case NavRecordKind::Airport:
            title = host::format(L"%hs", text(static_cast<const AirportRecord&>(*s.record).displayIdent()));
            break;
        case NavRecordKind::Navaid:
            title = host::format(L"%hs", text(static_cast<const NavaidRecord&>(*s.record).ident()));
            break;
        case NavRecordKind::Fix: title = host::format(L"%hs", text(static_cast<const FixRecord&>(*s.record).ident())); break;
        case NavRecordKind::Airspace:
            if (!airspacePanelLines(*s.record, lines, title)) title = L"???";
            break;
        default: title = L"???";
        }
    } else if (s.kind == kSelectionTfrVertex) {
        std::lock_guard lock(gTfrStore.mutex);
        const TfrRecord* r = gTfrStore.find(s.tfrId);
        if (!r || s.tfrVertex >= r->pointCount) return;
        p.found = true;
        r->points[s.tfrVertex].position(p.lat, p.lon);
        // The TFR's first text is cut to 25 characters in the title.
        title = host::format(L"TFR %.25hs", r->text(1));
    } else if (s.kind == kSelectionNotamPoint) {
        std::lock_guard lock(gNotamStoreMutex);
        const NotamReport* e = findNotam(s.notamPoint);
        // Both the point's position and its report must be found under the NOTAM lock; either
        // missing draws nothing.
        if (!getNotamPointPosition(s.notamPoint, &p.lat, &p.lon) || !e) return;
        p.found = true;
        title = host::format(L"TFR %u/%u", e->reportYear(), e->reportNumber());
        int lower = 0, upper = 0;
        bool msl = false;
        // With known altitudes that are not both zero, the "TFR year/number" line moves up and the
        // altitude line becomes the last object line: 0 and 3000 AGL give "0 - 3000 ft AGL", 1500
        // and 1500 MSL give "1500 ft MSL".
        if (getNotamPointAltitudes(s.notamPoint, &lower, &upper, &msl) && !(lower == 0 && upper == 0)) {
            lines.push_back(title);
            const wchar_t* ref = msl ? L"MSL" : L"AGL";
            title = lower == upper ? host::format(L"%d ft %s", lower, ref) : host::format(L"%d - %d ft %s", lower, upper, ref);
        }
    }
    if (!p.found) return;
    // 2.
    lines.push_back(title);
    double angle = 0.0;
    const double distance = computeGreatCircleFromOwnship(p.lat, p.lon, &angle);
    // The returned angle a becomes π/2 − a, with 2π added before fmod to keep it in [0, 2π): a = 0
    // gives π/2, a = π/2 gives 0.
    const float bearing = static_cast<float>(std::fmod(2.5 * kPi - angle, 2.0 * kPi));
    // "%03d" zero-pads the rounded magnetic heading, wide character 176 is the degree sign, and
    // the distance is in the user's unit to one decimal, as in "045°/12.3".
    lines.push_back(host::format(L"%03d%c/%.1f", roundMagHeadingRad(bearing), static_cast<wchar_t>(176),
                                 static_cast<double>(convertDistanceToUser(static_cast<float>(distance)))));
    // Empty lines, such as the title of a record with an empty ident, are removed so that they
    // take no row.
    std::erase_if(lines, [](const std::wstring& l) { return l.empty(); });
    if (lines.size() > kMaxPanelLines) lines.resize(kMaxPanelLines);
    // 3.
    int x = 0, y = 0;
    projectToMapUnclipped(p.lat, p.lon, &x, &y);
    // The hollow brush leaves a yellow ring of radius airportSymbolRadius + 4 around the object;
    // unlike the marker, it is not clamped to the map.
    const int r = get(v.airportSymbolRadius);
    dc.selectBrush(gGdi.brushes[kHollowBrush]);
    dc.selectPen(gGdi.pens[kYellowPen]);
    dc.drawEllipse({x - r - 4, y - r - 4, x + r + 4, y + r + 4});
    // 4.
    dc.selectFont(gGdi.fonts[0]);
    // Every row uses the tallest line's height, and the box takes the widest line's width plus 4,
    // which leaves 2 pixels on each side.
    int W = 0, H = 0;
    for (const std::wstring& l : lines) {
        host::Rect m{0, 0, 1000, 1000};
        dc.drawTextInRect(l, m, host::dt::kCalcRect);
        W = std::max(W, m.right - m.left);
        H = std::max(H, m.bottom - m.top);
    }
    W += 4;
    // 5.
    const int n = static_cast<int>(lines.size());
    // The box grows upward from the bottom by H + 2 per line: three lines with H 14 put its top 48
    // pixels above the bottom.
    const int top = bottom - n * (H + 2);
    dc.selectBrush(gGdi.brushes[kBlackBrush]);
    dc.selectPen(gGdi.pens[kWhitePen]);
    dc.drawRectangle({get(v.windowLeft), top, get(v.windowLeft) + W, bottom});
    // 6.
    dc.setTextColour(kWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    for (int i = 0; i < n; ++i) dc.drawTextAt(get(v.windowLeft) + 2, top + 1 + i * (H + 2), lines[static_cast<std::size_t>(i)]);
}

void drawSelectObjectPage(host::DrawContext& dc, int left, int top, int right, int)
{
    const CursorCycle& c = gCursorCycle;
    // 1.
    dc.selectFont(gGdi.fonts[0]);
    dc.setTextColour(kWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    // Every row of the page uses this height, measured in the font just selected.
    const int h = rowHeight(dc);
    // 2.
    dc.selectBrush(gGdi.brushes[kNavyBrush]);
    dc.selectPen(gGdi.pens[kBluePen]);
    // The title bar is one row high, and the header text is centred in it.
    host::Rect title{left, top, right + 1, top + h};
    dc.drawRectangle(title);
    dc.drawTextInRect(L"SELECT OBJECT AT CURSOR", title,
                      host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoClip | host::dt::kNoPrefix);
    // 3.
    if (!gNavDatabase.load(std::memory_order_acquire)) return;
    // 4.
    const int first = c.selectFirstRow.load(kRelaxed);
    const int selected = c.selectRow.load(kRelaxed);
    const int t = top + h + 2;
    // The up arrow under the title is filled when rows above selectFirstRow exist.
    fillTriangle(dc, {left + 4, t}, {left, t + 9}, {left + 8, t + 9}, first > 0);
    // 5-7.
    int y = top + h + 13;
    int i = first;
    int total = 0;
    {
        // gMapSelectionMutex is held for the whole loop, while the list pointer, its count and its
        // records are read.
        std::lock_guard lock(gMapSelectionMutex);
        const MapObjectList* list = gMapView.objectsUnderCursor;
        total = list ? list->count() : 0;
        // At most ten list entries from selectFirstRow are taken; a null list gives a total of 0
        // and no rows.
        for (; list && i < total && i < first + 10; ++i) {
            const NavRecord* r = list->at(i);
            std::wstring row;
            switch (static_cast<NavRecordKind>(r->kind())) {
            case NavRecordKind::Airport:
                row = host::format(L"AIRPORT: %hs", text(static_cast<const AirportRecord*>(r)->displayIdent()));
                break;
            case NavRecordKind::Navaid: row = host::format(L"NAVAID: %hs", text(static_cast<const NavaidRecord*>(r)->ident())); break;
            case NavRecordKind::Fix: row = host::format(L"FIX: %hs", text(static_cast<const FixRecord*>(r)->ident())); break;
            // continue goes to the next loop step, so an entry of another kind uses up one of the
            // ten slots but leaves no gap on screen.
            default: continue;
            }
            dc.drawTextAt(left + 10, y, row);
            // The selected row gets a filled pointer and an outline; the hollow brush is selected
            // again because fillTriangle left the white brush in place, which would cover the
            // row's text.
            if (i == selected) {
                fillTriangle(dc, {left, y + 1}, {left, y + h - 1}, {left + 6, y + h / 2}, true);
                dc.selectBrush(gGdi.brushes[kHollowBrush]);
                dc.drawRectangle({left + 8, y, right, y + h});
            }
            y += h + 2;
        }
    }
    // The down arrow goes below the last drawn row and is filled when entries remain past the
    // window.
    fillTriangle(dc, {left + 4, y + 9}, {left, y}, {left + 8, y}, i < total);
}
