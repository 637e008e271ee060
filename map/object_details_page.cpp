// unity: alone (its file-local names clash with its neighbours')
#include "map/object_details_page.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/geodesy.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/text.h"
#include "map/map_menu_actions.h"
#include "map/map_view.h"
#include "map/taf_page.h"
#include "map/weather_text.h"
#include "menus/menu_engine.h"
#include "menus/page_keys.h"
#include "menus/soft_key_bar.h"
#include "navdb/airport_record.h"
#include "navdb/airspace_record.h"
#include "navdb/database_manager.h"
#include "navdb/fix_record.h"
#include "navdb/navaid_record.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "plan/waypoint_editor.h"
#include "sensors/air_data_values.h"
#include "settings/general_settings.h"
#include "settings/map_settings.h"
#include "traffic_wx/notam_store.h"
#include "traffic_wx/tfr_store.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

constexpr host::Colour kWhite = host::rgb(255, 255, 255);
// Indices into gGdi.brushes and gGdi.pens. The navy brush and blue pen draw the DETAILS title bar;
// the hollow brush and white pen outline the airport page's boxes.
constexpr int kNavyBrush = 1;
constexpr int kHollowBrush = 2;
constexpr int kWhitePen = 1;
constexpr int kBluePen = 18;
// Bottom edge given to text rectangles left open below, so that word wrapping is limited only by
// width; wrapped measures the height the text really takes.
constexpr unsigned kOpenBottom = 100000;

// The TAF page's menu is a single default item. showTafPage installs it and sets gTafPageExit as
// the exit item, which calls leaveTafPage.
MenuItem gTafPageMenu[] = {MenuItem{}};
MenuItem gTafPageExit = {kMenuButton, L"Exit", &leaveTafPage};

// Turns a null C string into an empty one, so the %hs formats below never receive null.
const char* text(const char* s) { return s ? s : ""; }

// Drawing state shared by the page's draw functions: the context, the page rectangle with its
// bottom held above the soft-key bar (bottomLimit), and the line height H. drawObjectDetailsPage
// sets H from lineHeight before any row is placed.
struct DetailsPainter {
    host::DrawContext& dc;
    int left, top, right, bottomLimit;
    int H = 0;

    int lineHeight()
    {
        // kCalcRect makes the call measure "W" without drawing it. The page font must already be
        // selected, or the height is that of another font.
        host::Rect r{0, 0, 1000, 1000};
        dc.drawTextInRect(L"W", r, host::dt::kCalcRect | host::dt::kNoPrefix);
        return r.bottom - r.top;
    }
    // Row 0 starts one line plus 2 pixels below top, which clears the DETAILS title bar, and each
    // row takes H + 2. With top 0 and H 14, row 0 is at 16 and row 2 at 48.
    int row(int i) const { return top + H + 2 + i * (H + 2); }
    // Word-wrapped text in (l, y, r, open bottom), measured first; returns its height.
    int wrapped(const std::wstring& s, int l, int y, int r, unsigned align)
    {
        // Both passes use the same flags. The kCalcRect pass only shrinks m to the wrapped height,
        // and the second pass draws. Returning that height lets callers stack paragraphs one below
        // another.
        const unsigned flags = host::dt::kWordBreak | host::dt::kNoPrefix | align;
        host::Rect m{l, y, r, y + static_cast<int>(kOpenBottom)};
        dc.drawTextInRect(s, m, flags | host::dt::kCalcRect);
        const int h = m.bottom - m.top;
        host::Rect d{l, y, r, y + static_cast<int>(kOpenBottom)};
        dc.drawTextInRect(s, d, flags);
        return h;
    }
    void single(const std::wstring& s, int l, int y, int r, unsigned align)
    {
        // Draws one line H high. kNoClip lets glyphs that reach below H still show, and align (0
        // or kRight) places the text in l..r.
        host::Rect d{l, y, r, y + H};
        dc.drawTextInRect(s, d, host::dt::kSingleLine | host::dt::kNoPrefix | host::dt::kNoClip | align);
    }
};

// Returns " h:mm" at the current ground speed, or empty without a valid position or with speed not
// above 0.001; the negated comparison also rejects NaN. Minutes are distance / speed * 60, so 45
// at 90 gives 30 minutes, " 0:30".
std::wstring timeToGo(float lat, float lon)
{
    const float speed = gGroundSpeed.load(kRelaxed);
    if (!gPositionValid.load(kRelaxed) || !(speed > 0.001f)) return {};
    const float distance = static_cast<float>(computeGreatCircleFromOwnship(lat, lon, nullptr));
    const int minutes = static_cast<int>(distance / speed * 60.0f);
    return host::format(L" %d:%02d", minutes / 60, minutes % 60);
}

// A runway end counts as lit when it lists any lighting entry. pilotControlled instead looks for
// an entry equal to 1, which the airport page shows as PCL.
bool anyLighting(const RunwayEnd* e) { return e && e->lightingCount() > 0; }
bool pilotControlled(const RunwayEnd* e)
{
    if (!e) return false;
    for (std::uint32_t i = 0; i < e->lightingCount(); ++i)
        if (e->lighting(i) == 1) return true;
    return false;
}

// Lays out the airport page: row 0 is the title line, a frequency box takes the right 40% down to
// bottomLimit, and a runway box six lines high takes the left 60%. An information box fills the
// space under the runway box.
void drawAirport(DetailsPainter& p, const AirportRecord& a)
{
    MapView& v = gMapView;
    // detailsScroll, clamped at 0, skips that many frequencies, runways and information lines.
    // Each box counts from its own start.
    const int scroll = std::max(0, v.detailsScroll.load(kRelaxed));
    host::DrawContext& dc = p.dc;
    // 1.
    const char* use = a.use() == kAirportUsePrivate ? " (Pvt)" : a.use() == kAirportUseMilitary ? " (Mil)" : "";
    std::wstring first = host::format(L"%hs%hs - Elev %d' %hs", text(a.displayIdent()), use,
                                      static_cast<int>(a.elevation()), text(a.name()));
    dc.drawTextAt(p.left, p.row(0), first + timeToGo(a.latitude(), a.longitude()));
    // 2.
    const int y1 = p.row(1);
    // The hollow brush leaves each box as an outline, and each clip is inset 2 pixels so text
    // stays inside the border.
    dc.selectBrush(gGdi.brushes[kHollowBrush]);
    dc.selectPen(gGdi.pens[kWhitePen]);
    // 3. Frequencies.
    const int x0 = p.right - (4 * (p.right - p.left)) / 10;
    dc.drawRectangle({x0, y1, p.right + 1, p.bottomLimit + 1});
    dc.setClip({x0 + 2, y1 + 2, p.right, p.bottomLimit});
    int y = y1 + 2;
    // Frequencies start at index scroll, so scrolling drops the first entries.
    for (std::uint32_t i = static_cast<std::uint32_t>(scroll); i < a.frequencyCount(); ++i) {
        const AirportFrequency* f = a.frequency(i);
        if (!f) continue;
        std::wstring s = host::format(L"%hs - ", text(f->typeName()));
        const char* name = f->name();
        // A name other than UNICOM or UNIC goes between the type and the values, as "type - name -
        // 118.5".
        if (name && *name && std::strcmp(name, "UNICOM") != 0 && std::strcmp(name, "UNIC") != 0)
            s += host::format(L"%hs - ", name);
        float values[256];
        const int n = f->count();
        for (int k = 0; k < n; ++k) values[k] = f->frequency(static_cast<std::uint32_t>(k));
        s += formatDetailsFrequencies(values, n);
        // Each entry wraps right-aligned, and the next one starts below the height that was
        // measured.
        y += p.wrapped(s, x0 + 2, y, p.right, host::dt::kRight);
    }
    dc.clearClip();
    // 4. Runways.
    const int x1 = p.left + (6 * (p.right - p.left)) / 10;
    const int H = p.H;
    dc.drawRectangle({p.left, y1, x1, y1 + 6 * H + 2});
    dc.setClip({p.left + 2, y1 + 2, x1 - 1, y1 + 6 * H + 1});
    y = y1 + 2;
    bool rightTraffic = false, slope = false;
    // Every runway end is checked for right traffic and for a gradient of at least 0.5 before the
    // scroll test. The information lines therefore cover all runways, even those scrolled out of
    // the box.
    for (std::uint32_t i = 0; i < a.runwayCount(); ++i) {
        const Runway* r = a.runway(i);
        if (!r) continue;
        for (int e = 0; e < 2; ++e) {
            const RunwayEnd* end = r->end(e);
            if (!end) continue;
            if (end->flags() & kEndRightTraffic) rightTraffic = true;
            if ((end->flags() & kEndHasGradient) && std::fabs(end->gradient()) >= 0.5f) slope = true;
        }
        if (i < static_cast<std::uint32_t>(scroll)) continue;
        const RunwayEnd* e1 = r->firstEnd();
        const RunwayEnd* e2 = r->secondEnd();
        // The name is the second end's identifier, a dash, then the first end's identifier.
        p.single(host::format(L"%hs-%hs", text(e2 ? e2->ident() : nullptr), text(e1 ? e1->ident() : nullptr)),
                 p.left + 2, y, x1 - 1, 0);
        if (r->usable()) {
            const int cls = r->surfaceClass();
            // Length is net of the larger displaced threshold. Surface class 1 adds Soft, class 2
            // adds Hard, and any other class adds nothing.
            p.single(host::format(L"%u x %u%s", usableRunwayLength(r->length(), e1, e2), static_cast<unsigned>(r->width()),
                                  cls == 1 ? L" Soft" : cls == 2 ? L" Hard" : L""),
                     p.left + 2 + 60, y, x1 - 1, 0);
            // PCL on either end wins over Lights. No Lights is shown when neither end lists any
            // lighting entry.
            const wchar_t* lights = (pilotControlled(e1) || pilotControlled(e2)) ? L"PCL"
                                    : (anyLighting(e1) || anyLighting(e2))      ? L"Lights"
                                                                                : L"No Lights";
            p.single(lights, p.left + 2, y, x1 - 1, host::dt::kRight);
        } else {
            p.single(L"*** UNUSABLE ***", p.left + 2 + 60, y, x1 - 1, 0);
        }
        y += H;
    }
    dc.clearClip();
    // 5. Information box.
    const int t = y1 + 6 * H + 3;
    dc.drawRectangle({p.left, t, x1, p.bottomLimit + 1});
    dc.setClip({p.left + 2, t + 2, x1 - 1, p.bottomLimit});
    y = t + 2;
    // Each information line has a fixed index, and lines whose index is below scroll are skipped,
    // so scrolling hides whole lines. wrap chooses measured wrapping or a single line H high.
    auto line = [&](int index, const std::wstring& s, bool wrap) {
        if (index < scroll) return;
        if (wrap)
            y += p.wrapped(s, p.left + 2, y, x1 - 1, 0);
        else {
            dc.drawTextAt(p.left + 2, y, s);
            y += H;
        }
    };
    // n counts the optional lines placed so far. Each of the right-traffic and fuel lines that
    // appears shifts the later indices by one, which keeps the indices contiguous.
    int n = 0;
    if (rightTraffic) {
        std::wstring s = L"Right hand traffic to ";
        bool firstEnd = true;
        for (std::uint32_t i = 0; i < a.runwayCount(); ++i) {
            const Runway* r = a.runway(i);
            for (int e = 0; r && e < 2; ++e) {
                const RunwayEnd* end = r->end(e);
                if (!end || !(end->flags() & kEndRightTraffic)) continue;
                if (!firstEnd) s += L", ";
                s += host::format(L"%hs", text(end->ident()));
                firstEnd = false;
            }
        }
        line(0, s, true);
        n = 1;
    }
    // hasServiceCode is shown as Oxygen, either after the fuels or alone as "Fuel Oxygen".
    const bool oxygen = a.hasServiceCode();
    if (a.fuelCount() > 0 || oxygen) {
        std::wstring s = L"Fuel ";
        for (std::uint32_t i = 0; i < a.fuelCount(); ++i) {
            if (i > 0) s += L", ";
            const char* name = a.fuelTypeName(static_cast<int>(i));
            // A fuel type without a name shows as Other.
            s += host::format(L"%hs", name ? name : "Other");
        }
        if (oxygen) s += a.fuelCount() > 0 ? L", Oxygen" : L"Oxygen";
        line(n, s, true);
        ++n;
    }
    line(n, positionLine(a.latitude(), a.longitude()), false);
    const float mv = a.magneticVariation();
    // The value is printed as a magnitude followed by E when positive and W otherwise, so a
    // variation of 0 reads "0.0W".
    line(n + 1, host::format(L"Mag Var: %.1f%c", static_cast<double>(std::fabs(mv)), mv > 0.0f ? L'E' : L'W'), false);
    int k = n + 2;
    if (slope) {
        std::wstring s = L"Slope: ";
        bool firstItem = true;
        for (std::uint32_t i = 0; i < a.runwayCount(); ++i) {
            const Runway* r = a.runway(i);
            // End 1 of each runway is listed before end 0. Gradients under 0.5 in magnitude are
            // skipped, as they are in the scan above.
            for (int e = 1; r && e >= 0; --e) {
                const RunwayEnd* end = r->end(e);
                if (!end || !(end->flags() & kEndHasGradient) || std::fabs(end->gradient()) < 0.5f) continue;
                if (!firstItem) s += L", ";
                s += host::format(L"%hs:%c%.1f", text(end->ident()), end->gradient() > 0.0f ? L'+' : L'-',
                                  static_cast<double>(std::fabs(end->gradient())));
                firstItem = false;
            }
        }
        line(k++, s, true);
    }
    const char* city = a.city();
    const bool hasCity = city && *city;
    const char* state = a.stateName();
    const bool hasState = state && *state;
    if (hasCity || hasState) {
        // Shows "City: c, s" when both are known, "City: c" or "State: s" when only one is, and no
        // line when neither is.
        std::wstring s = hasCity && hasState ? host::format(L"%hs%hs%hs%hs", "City: ", city, ", ", state)
                         : hasCity           ? host::format(L"%hs%hs", "City: ", city)
                                             : host::format(L"%hs%hs", "State: ", state);
        line(k++, s, true);
    }
    // The METAR of the airport's station, or of the nearest station.
    FoundMetar metar = lookupAirportMetar(a.displayIdent(), a.latitude(), a.longitude());
    for (const std::wstring& s : metarDetailLines(metar, a.displayIdent(), a.latitude(), a.longitude(),
                                                  gDistanceUnit.load(kRelaxed), gMetarText.load(kRelaxed)))
        line(k++, s, true);
    // Called only after every line has been built from the found report.
    releaseFound(metar);
    dc.clearClip();
}

// Rows: identifier with type text and time to go, position, then frequency when the record has
// one. Values below 1 MHz are shown in kHz, so 0.375 reads "375 kHz"; others keep three decimals
// in MHz.
void drawNavaid(DetailsPainter& p, const NavaidRecord& n)
{
    const char* type = navaidTypeText(n.navaidType());
    std::wstring first = host::format(L"%hs", text(n.ident()));
    if (type) first += host::format(L"%hs", type);  // the type text starts with its blank (" VOR")
    p.dc.drawTextAt(p.left, p.row(0), first + timeToGo(n.latitude(), n.longitude()));
    p.dc.drawTextAt(p.left, p.row(1), positionLine(n.latitude(), n.longitude()));
    float mhz = 0.0f;
    if (n.frequency(mhz)) {
        p.dc.drawTextAt(p.left, p.row(2), mhz < 1.0f ? host::format(L"Frequency: %.0f kHz", static_cast<double>(mhz * 1000.0f))
                                                      : host::format(L"Frequency: %.3f", static_cast<double>(mhz)));
    }
}

void drawFix(DetailsPainter& p, const FixRecord& f)
{
    // Row 0 is the identifier with the time to go, and row 1 is the position.
    p.dc.drawTextAt(p.left, p.row(0), host::format(L"%hs", text(f.ident())) + timeToGo(f.latitude(), f.longitude()));
    p.dc.drawTextAt(p.left, p.row(1), positionLine(f.latitude(), f.longitude()));
    int r = 2;
    const std::uint8_t flags = f.flags();
    static const struct {
        int bit;
        const wchar_t* text;
    } kFlagTexts[] = {{1, L"Enroute High Waypoint"}, {0, L"Enroute Low Waypoint"}, {3, L"Terminal Waypoint"}, {2, L"RNAV Waypoint"}};
    // Each set bit in the table adds one row, in the table's order rather than in bit order.
    for (const auto& t : kFlagTexts)
        if (flags & (1u << t.bit)) p.dc.drawTextAt(p.left, p.row(r++), t.text);
    // When either of the top two flag bits is set, a category line is added. fixCategoryFormat
    // supplies the format, and the off-route and named prefixes fill it.
    if (flags & 0xC0) {
        const std::string category = host::format(text(fixCategoryFormat(flags)), text(fixOffRoutePrefix(flags)),
                                                  text(fixNamedPrefix(flags)));
        p.dc.drawTextAt(p.left, p.row(r), host::widen(category));
    }
}

// Reads seconds as a Unix time in UTC through gmtime_r and writes "label: YYYY-MM-DD hh:mm:ss".
std::wstring calendarText(const wchar_t* label, std::uint32_t seconds)
{
    const std::time_t t = seconds;
    std::tm c{};
    gmtime_r(&t, &c);
    return host::format(L"%s: %u-%02u-%02u %02u:%02u:%02u", label, static_cast<unsigned>(c.tm_year + 1900),
                        static_cast<unsigned>(c.tm_mon + 1), static_cast<unsigned>(c.tm_mday),
                        static_cast<unsigned>(c.tm_hour), static_cast<unsigned>(c.tm_min), static_cast<unsigned>(c.tm_sec));
}

void drawTfr(DetailsPainter& p, const MapSelection& s)
{
    // The store's mutex is held for the whole draw, because r points into the store.
    std::lock_guard lock(gTfrStore.mutex);
    const TfrRecord* r = gTfrStore.find(s.tfrId);
    // A missing record, or a vertex index outside the record's points, draws nothing under the
    // title.
    if (!r || s.tfrVertex >= r->pointCount) return;
    int row = 0;
    // %.256hs caps each text field at 256 characters.
    p.dc.drawTextAt(p.left, p.row(row++), host::format(L"TFR %.256hs", r->text(0)));
    p.dc.drawTextAt(p.left, p.row(row++), host::format(L"Name: %.256hs", r->text(1)));
    p.dc.drawTextAt(p.left, p.row(row++), host::format(L"Type: %.256hs", r->text(2)));
    const std::uint32_t f = r->altitudeFlags;
    // Bits 1 and 2 mark the lower altitude as AGL or AMSL, and bits 4 and 8 do the same for the
    // upper altitude. With neither bit set the unit is left blank.
    p.dc.drawTextAt(p.left, p.row(row++),
                    host::format(L"Altitudes: %d %s - %d %s", r->lowerAltitude, (f & 1) ? L"AGL" : (f & 2) ? L"AMSL" : L"",
                                 r->upperAltitude, (f & 4) ? L"AGL" : (f & 8) ? L"AMSL" : L""));
    static const wchar_t* const kLabels[4] = {L"Created", L"Modified", L"Activated", L"Expires"};
    for (int i = 0; i < 4; ++i)
        if (r->times[i]) p.dc.drawTextAt(p.left, p.row(row++), calendarText(kLabels[i], r->times[i]));
}

void drawNotam(DetailsPainter& p, const MapSelection& s)
{
    // The mutex is held while e and the NOTAM point are read.
    std::lock_guard lock(gNotamStoreMutex);
    const NotamReport* e = findNotam(s.notamPoint);
    if (!e || !e->hasOverlay()) return;
    int row = 0;
    p.dc.drawTextAt(p.left, p.row(row++), host::format(L"TFR %u/%u", e->reportYear(), e->reportNumber()));
    int lower = 0, upper = 0;
    bool msl = false;
    if (getNotamPointAltitudes(s.notamPoint, &lower, &upper, &msl)) {
        const wchar_t* ref = msl ? L"MSL" : L"AGL";
        // Different limits print as a range. Equal non-zero limits print once, and both 0 prints
        // no altitude line.
        if (lower != upper)
            p.dc.drawTextAt(p.left, p.row(row++), host::format(L"Altitudes: %d - %d ft %s", lower, upper, ref));
        else if (lower != 0)
            p.dc.drawTextAt(p.left, p.row(row++), host::format(L"Altitude: %d ft %s", lower, ref));
    }
    if (e->textOrNull()) {
        const int y = p.row(row);
        p.dc.setClip({p.left, y, p.right + 1, p.bottomLimit + 1});
        // The text scrolls by whole lines: the rectangle's top moves up scroll * H, and the clip
        // hides whatever rises above the rows already drawn.
        host::Rect r{p.left, y - gMapView.detailsScroll.load(kRelaxed) * p.H, p.right + 1, p.bottomLimit + 1};
        p.dc.drawTextInRect(host::widen(e->textOrNull()), r, host::dt::kWordBreak | host::dt::kNoPrefix);
        p.dc.clearClip();
    }
}

}  // namespace

std::wstring positionLine(float lat, float lon)
{
    // Minutes are rounded to hundredths before they are written, so that 59.999' reads as the next
    // whole degree and never as "60.00".
    int latDegrees = 0, latHundredths = 0, latNegative = 0, lonDegrees = 0, lonHundredths = 0, lonNegative = 0;
    splitDegreesMinutes(lat, latDegrees, latHundredths, latNegative);
    splitDegreesMinutes(lon, lonDegrees, lonHundredths, lonNegative);
    // The hundredths values hold minutes times 100, so 3050 prints as "30.50": /100 gives whole
    // minutes and %100 gives the hundredths.
    return host::format(L"Lat: %c%02d-%02d.%02d Lon: %c%03d-%02d.%02d", latNegative ? L'S' : L'N', latDegrees,
                        latHundredths / 100, latHundredths % 100, lonNegative ? L'W' : L'E', lonDegrees,
                        lonHundredths / 100, lonHundredths % 100);
}

const wchar_t* ordinalSuffix(int n)
{
    // Only exactly 11, 12 and 13 take "th" before the last-digit rule applies. So 21 gives "st", 3
    // gives "rd" and 14 gives "th".
    if (n == 11 || n == 12 || n == 13) return L"th";
    switch (n % 10) {
    case 1: return L"st";
    case 2: return L"nd";
    case 3: return L"rd";
    default: return L"th";
    }
}

std::wstring formatDetailsFrequencies(const float* mhz, int count)
{
    // A count of zero or less gives "N/A".
    if (count <= 0) return L"N/A";
    std::wstring s;
    for (int i = 0; i < count; ++i) {
        if (i > 0) s += L", ";
        std::wstring v = host::format(L"%.3f", static_cast<double>(mhz[i]));
        // Up to two trailing zeros are trimmed from the three decimals, so 118.500 reads "118.5",
        // 121.000 reads "121.0" and 118.025 is unchanged.
        for (int cut = 0; cut < 2 && !v.empty() && v.back() == L'0'; ++cut) v.pop_back();
        s += v;
    }
    return s;
}

unsigned usableRunwayLength(unsigned length, const RunwayEnd* first, const RunwayEnd* second)
{
    // Only the larger of the two displaced thresholds is subtracted. For example, 5000 with
    // thresholds of 300 and 500 gives 4500.
    const bool a = first && (first->flags() & kEndHasDisplacedThreshold);
    const bool b = second && (second->flags() & kEndHasDisplacedThreshold);
    unsigned displaced = 0;
    if (a) displaced = first->displacedThresholdDistance();
    if (b) displaced = std::max<unsigned>(displaced, second->displacedThresholdDistance());
    // A threshold longer than the runway leaves nothing usable (not a wrapped 16-bit value).
    return displaced >= length ? 0u : length - displaced;
}

std::vector<std::wstring> airspaceDetailLines(const AirspaceDetailValues& a)
{
    std::vector<std::wstring> lines;
    // Subtype 1 is named special use, with its type word, or "Type X" when no word is known. Any
    // other subtype shows its class letter.
    lines.push_back(a.subtype == 1 ? L"Special Use Airspace" : L"Controlled Airspace");
    if (a.subtype == 1) {
        const char* word = specialUseTypeText(static_cast<std::int8_t>(a.typeLetter));
        lines.push_back(word ? host::widen(word) : host::format(L"Type %hc", a.typeLetter));
    } else {
        lines.push_back(host::format(L"Class %hc", a.airspaceClass));
    }
    switch (a.ceilingReference) {
    case 1: lines.push_back(host::format(L"Upper Limit: %d ft AMSL", a.ceilingAltitude)); break;
    case 2: lines.push_back(host::format(L"Upper Limit: %d ft AGL", a.ceilingAltitude)); break;
    case 3: lines.push_back(L"Upper Limit: unlimited"); break;
    // Flight levels are altitude / 100, so 18000 shows as FL 180.
    case 4: lines.push_back(host::format(L"Upper Limit: FL %d", a.ceilingAltitude / 100)); break;
    default: lines.push_back(L"Upper Limit: unknown");
    }
    switch (a.floorReference) {
    // For references 1, 2 and 4 a floor of 0 reads "surface". Reference 3 is always "surface".
    case 1:
    case 2:
        lines.push_back(a.floorAltitude == 0 ? std::wstring(L"Lower Limit: surface")
                                             : host::format(a.floorReference == 1 ? L"Lower Limit: %d ft AMSL"
                                                                                  : L"Lower Limit: %d ft AGL",
                                                            a.floorAltitude));
        break;
    case 3: lines.push_back(L"Lower Limit: surface"); break;
    case 4:
        lines.push_back(a.floorAltitude == 0 ? std::wstring(L"Lower Limit: surface")
                                             : host::format(L"Lower Limit: FL %d", a.floorAltitude / 100));
        break;
    default: lines.push_back(L"Lower Limit: unknown");
    }
    return lines;
}

bool readAirspaceDetailValues(const NavRecord& record, AirspaceDetailValues& values)
{
    // Returns false, leaving values untouched, for any record that is not airspace.
    if (record.kind() != static_cast<std::uint32_t>(NavRecordKind::Airspace)) return false;
    const auto& a = static_cast<const AirspaceRecord&>(record);
    // Values are reset first, so the letter field that does not apply to this subtype keeps its
    // default.
    values = AirspaceDetailValues{};
    values.subtype = a.subtype();
    // The subtype decides which record type the airspace is read as, and so which letter is filled
    // in.
    if (values.subtype == kAirspaceSpecialUse)
        values.typeLetter = static_cast<char>(static_cast<const SpecialUseAirspaceRecord&>(a).typeLetter());
    else
        values.airspaceClass = static_cast<char>(static_cast<const ClassAirspaceRecord&>(a).airspaceClass());
    values.ceilingReference = a.ceilingReference();
    values.ceilingAltitude = a.ceilingAltitude();
    values.floorReference = a.floorReference();
    values.floorAltitude = a.floorAltitude();
    return true;
}

void drawObjectDetailsPage(host::DrawContext& dc, int left, int top, int right, int bottom)
{
    MapView& v = gMapView;
    // 1.
    if (v.detailsShowTaf.load(kRelaxed) == 1) {
        drawTafPage(dc, left, top, right, bottom);
        return;
    }
    // 2-3.
    const int limit = std::min(bottom, gSoftKeyBarTop.load(kRelaxed) - 1);
    // The selection is read once, so one draw uses a single consistent copy.
    const MapSelection s = mapSelection();
    // 4.
    dc.selectFont(gGdi.fonts[0]);
    dc.setTextColour(kWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    DetailsPainter p{dc, left, top, right, limit};
    p.H = p.lineHeight();
    // 5.
    dc.selectBrush(gGdi.brushes[kNavyBrush]);
    dc.selectPen(gGdi.pens[kBluePen]);
    host::Rect title{left, top, right + 1, top + p.H};
    dc.drawRectangle(title);
    dc.drawTextInRect(L"DETAILS", title, host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoClip | host::dt::kNoPrefix);
    // 7.
    if (s.kind == kSelectionRecord) {
        // Nothing is drawn under the title without a record or while no navigation database is
        // loaded. The acquire load pairs with the database's publication.
        if (!s.record || !gNavDatabase.load(std::memory_order_acquire)) return;
        switch (static_cast<NavRecordKind>(s.record->kind())) {
        case NavRecordKind::Airport: drawAirport(p, static_cast<const AirportRecord&>(*s.record)); break;
        case NavRecordKind::Navaid: drawNavaid(p, static_cast<const NavaidRecord&>(*s.record)); break;
        case NavRecordKind::Fix: drawFix(p, static_cast<const FixRecord&>(*s.record)); break;
        case NavRecordKind::Airspace: {
            AirspaceDetailValues values;
            if (!readAirspaceDetailValues(*s.record, values)) break;
            int row = 0;
            // Airspace lines are drawn one per row, starting at row 0.
            for (const std::wstring& line : airspaceDetailLines(values)) dc.drawTextAt(left, p.row(row++), line);
            break;
        }
        default: break;
        }
    } else if (s.kind == kSelectionTfrVertex) {
        drawTfr(p, s);
    } else if (s.kind == kSelectionNotamPoint) {
        drawNotam(p, s);
    }
}

int showTafPage(int)
{
    // The current page is pushed onto the history first; the scroll is then reset and the TAF flag
    // set. The menu is swapped under the menu engine's mutex, so the menu and its exit item change
    // together.
    pushPageHistory();
    gMapView.detailsScroll.store(0, kRelaxed);
    gMapView.detailsShowTaf.store(1, kRelaxed);
    std::lock_guard lock(gMenuEngine.mutex);
    replaceMenu(gTafPageMenu);
    gMenuEngine.exitItem = &gTafPageExit;
    return 0;
}
