/*
 * Draws the TAF for the selected airport under a TAF title bar: the station line, the issue time,
 * then either the raw text or the overall validity and a five-column table with one row per change
 * period. Text is counted in logical lines, each with an index; a line whose index is below
 * detailsScroll is skipped and takes no height, so scrolling hides whole lines from the top.
 * TafPainter carries the draw context, line height and scroll for the measuring and drawing
 * helpers, and the cell helpers turn a group's wind, visibility and sky values into strings in the
 * user's distance unit.
 */
#include "map/taf_page.h"

#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "map/map_view.h"
#include "map/object_details_page.h"
#include "map/weather_text.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "settings/general_settings.h"
#include "settings/map_settings.h"

#include <algorithm>

namespace {

constexpr int kNavyBrush = 1;
constexpr int kBluePen = 18;
// A bottom far below any page, so that word-wrapped text is measured and drawn without a height
// limit.
constexpr int kOpenBottom = 100000;
constexpr unsigned kCellFlags = host::dt::kSingleLine | host::dt::kNoClip | host::dt::kNoPrefix;

// Measuring and drawing helpers that share the page's draw context and its line height H; each
// table cell is one H-tall line.
struct TafPainter {
    host::DrawContext& dc;
    int left, right;
    int H = 0;
    int scroll = 0;

    // kCalcRect fills the box without drawing; at a fixed width, the height returned counts every
    // wrapped line.
    int measure(const std::wstring& s, int l, int r, unsigned flags)
    {
        host::Rect m{l, 0, r, kOpenBottom};
        dc.drawTextInRect(s, m, flags | host::dt::kCalcRect);
        return m.bottom - m.top;
    }
    // Single-line width, measured in a box wide enough that the text is never cut.
    int width(const wchar_t* s)
    {
        host::Rect m{0, 0, 10000, 1000};
        dc.drawTextInRect(s, m, kCellFlags | host::dt::kCalcRect);
        return m.right - m.left;
    }
    // Word-wrapped, left-aligned in (l, y, r, open bottom); returns the measured height.
    int wrapped(const std::wstring& s, int l, int y, int r)
    {
        const unsigned flags = host::dt::kWordBreak | host::dt::kNoPrefix;
        const int h = measure(s, l, r, flags);
        host::Rect d{l, y, r, y + kOpenBottom};
        dc.drawTextInRect(s, d, flags);
        return h;
    }
    void cell(const std::wstring& s, int l, int y, int r, unsigned align)
    {
        host::Rect d{l, y, r, y + H};
        dc.drawTextInRect(s, d, kCellFlags | align);
    }
};

// A day of 0 means the group has no day and adds nothing; day 5 gives "05 ".
std::wstring dayText(unsigned day)
{
    return day ? host::format(L"%02u ", day) : std::wstring();
}

// A variable wind with no range gives "vrb", a direction below kWindNone gives degrees, and
// anything else gives no direction; a nonzero speed follows after "/" in the chosen unit, as in
// "270°/15". A variable range appears in extraLines instead.
std::wstring windCell(const MetarWind& w, int unit)
{
    std::wstring s;
    if (w.direction == kWindVariable && w.variableFrom == kWindNone)
        s = L"vrb";
    else if (w.direction < kWindNone)
        s = host::format(L"%u\u00b0", static_cast<unsigned>(w.direction));
    if (w.speedKt != 0) {
        if (!s.empty()) s += L'/';
        s += host::format(L"%u", speedInUnit(w.speedKt, unit));
    }
    return s;
}

// Metres are shown as kilometres to one decimal, or as whole statute miles truncated: 9999 m gives
// "10.0" or "6".
std::wstring visibilityCell(const TafGroup& g, int unit)
{
    const bool metric = unit == kWeatherUnitMetric;
    if (g.visibilityKind == kVisibilityNone) return {};
    if (g.visibilityKind == kVisibilityMetres) {
        const float metres = static_cast<float>(g.visibilityNumerator);
        if (metric) return host::format(L"%.1f", static_cast<double>(metres * 0.001f));
        return host::format(L"%u", static_cast<unsigned>(metres * 0.6213712f * 0.001f));
    }
    // Mile values keep a "<" or ">" prefix. For metric display the whole and fractional miles are
    // summed (the fraction only when there is a denominator) and converted: 1 1/2 mi gives "2.4".
    const wchar_t* prefix = g.visibilityKind == kVisibilityLessThanMiles  ? L"<"
                            : g.visibilityKind == kVisibilityMoreThanMiles ? L">"
                                                                            : L"";
    const unsigned whole = g.visibilityWhole, num = g.visibilityNumerator, den = g.visibilityDenominator;
    if (metric) {
        float miles = static_cast<float>(whole);
        if (den >= 1) miles += static_cast<float>(num) / static_cast<float>(den);
        return host::format(L"%s%.1f", prefix, static_cast<double>(miles * 1.609344f));
    }
    // Imperial text keeps the fraction as written: "1 1/2", "3/4", or a bare number when the
    // denominator is 1 or less.
    if (whole >= 1 && num >= 1 && den >= 1) return host::format(L"%s%u %u/%u", prefix, whole, num, den);
    if (num >= 1) return den > 1 ? host::format(L"%s%u/%u", prefix, num, den) : host::format(L"%s%u", prefix, num);
    if (whole >= 1) return host::format(L"%s%u", prefix, whole);
    return {};
}

// The extra lines below a period's row, in order; each only when words follow its opening.
std::vector<std::wstring> extraLines(const TafConditions& c, int unit)
{
    // Winds line: the variable range, then the gust, joined by ", ". Wind shear height is kept in
    // hundreds of feet, so 20 prints "Wind shear at 2000ft: " before its words.
    std::vector<std::wstring> lines;
    const TafGroup& g = c.group;
    std::wstring winds;
    if (g.wind.variableFrom != kWindNone)
        winds = host::format(L"variable %u to %u", static_cast<unsigned>(g.wind.variableFrom),
                             static_cast<unsigned>(g.wind.variableTo));
    if (g.wind.gustKt != 0) {
        if (!winds.empty()) winds += L", ";
        winds += gustText(g.wind.gustKt, unit);
    }
    if (!winds.empty()) lines.push_back(L"Winds: " + winds);
    if (g.windShearHeight != 0) {
        const std::wstring shear = windWords(g.windShear, unit);
        if (!shear.empty())
            lines.push_back(host::format(L"Wind shear at %uft: ", static_cast<unsigned>(g.windShearHeight) * 100u) + shear);
    }
    if (c.weather) {
        const std::wstring weather = weatherGroupsText(*c.weather);
        if (!weather.empty()) lines.push_back(L"Weather: " + weather);
    }
    return lines;
}

}  // namespace

void drawTafPage(host::DrawContext& dc, int left, int top, int right, int /*bottom*/)
{
    // 1.
    const MapSelection selection = mapSelection();
    // Without a record or a loaded database not even the title bar is drawn.
    if (!selection.record || !gNavDatabase.load(std::memory_order_acquire)) return;
    // 2.
    dc.selectFont(gGdi.fonts[0]);
    dc.setTextColour(host::rgb(255, 255, 255));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    TafPainter p{dc, left, right};
    p.H = p.measure(L"W", 0, 1000, host::dt::kNoPrefix);
    // A negative scroll counts as 0.
    p.scroll = std::max(0, gMapView.detailsScroll.load(kRelaxed));
    const int H = p.H;
    dc.selectBrush(gGdi.brushes[kNavyBrush]);
    dc.selectPen(gGdi.pens[kBluePen]);
    host::Rect title{left, top, right + 1, top + H};
    dc.drawRectangle(title);
    dc.drawTextInRect(L"TAF", title, host::dt::kCenter | kCellFlags);
    int y = top + H + 2;
    // 3.
    if (selection.record->kind() != static_cast<std::uint32_t>(NavRecordKind::Airport)) return;
    const auto& airport = static_cast<const AirportRecord&>(*selection.record);
    // 4.
    FoundTaf found = lookupAirportTaf(airport.displayIdent(), airport.latitude(), airport.longitude());
    if (!found.report) {
        dc.drawTextAt(left, y, L"TAF not available.");
        return;
    }
    const TafReport& r = *found.report;
    const int unit = gDistanceUnit.load(kRelaxed);
    const int scroll = p.scroll;
    // 5.
    auto line = [&](int index, const std::wstring& s) {
        if (index >= scroll) y += p.wrapped(s, left, y, right);
    };
    line(0, weatherStationLine(r.station.c_str(), found.nearest, airport.latitude(), airport.longitude(), r.latitude,
                               r.longitude, airport.displayIdent(), unit));
    line(1, reportTimeLine(true, found.satellite, r.issueDay, r.issueHour, r.issueMinute));
    // In raw mode the raw text is the third and last line, with no table.
    if (gTafText.load(kRelaxed) == 1) {
        line(2, rawReportLine(L"Raw: TAF", r.text));
        releaseFound(found);
        return;
    }
    // With an end day the period spans days, as in "18:00 on the 12th to 24:00 on the 13th";
    // without one it reads "12th, 18:00 to 24:00". Minutes are always printed as 00.
    if (r.validToDay != 0)
        line(2, host::format(L"Overall Period: %02u:%02u on the %u%s to %02u:%02u on the %u%s",
                             static_cast<unsigned>(r.validFromHour), 0u, static_cast<unsigned>(r.validFromDay),
                             ordinalSuffix(r.validFromDay), static_cast<unsigned>(r.validToHour), 0u,
                             static_cast<unsigned>(r.validToDay), ordinalSuffix(r.validToDay)));
    else
        line(2, host::format(L"Overall Period: %u%s, %02u:%02u to %02u:%02u", static_cast<unsigned>(r.validFromDay),
                             ordinalSuffix(r.validFromDay), static_cast<unsigned>(r.validFromHour), 0u,
                             static_cast<unsigned>(r.validToHour), 0u));
    // Column widths come from sample texts of the widest expected contents, with a 10-pixel gap
    // between columns; the clouds column uses its width only for the header and wraps its values
    // out to the right edge.
    const int W[5] = {p.width(L"(Gradual)"), p.width(L"Wind (kts)"), p.width(L"Vis (mi)"), p.width(L"Ceil (AGL)"),
                      p.width(L"overcast 88888'")};
    int x[5];
    x[0] = left;
    for (int i = 1; i < 5; ++i) x[i] = x[i - 1] + W[i - 1] + 10;
    if (3 >= scroll) {
        const bool metric = unit == kWeatherUnitMetric;
        p.cell(L"Period", x[0], y, x[0] + W[0], host::dt::kLeft);
        p.cell(L"Wind (kts)", x[1], y, x[1] + W[1], host::dt::kRight);
        p.cell(metric ? L"Vis (km)" : L"Vis (mi)", x[2], y, x[2] + W[2], host::dt::kRight);
        p.cell(L"Ceil (AGL)", x[3], y, x[3] + W[3], host::dt::kRight);
        p.cell(L"Clouds (AGL)", x[4], y, x[4] + W[4], host::dt::kLeft);
        y += H + 1;
    }
    // 6.
    int row = 4;
    for (std::size_t i = 0; i < r.groups.size(); ++i) {
        TafConditions c;
        // When effectiveGroup fails, the table stops and no later group is shown.
        if (!TafReport::effectiveGroup(r, i, c)) break;
        const TafGroup& g = c.group;
        int rowTop = y;
        int periodY = rowTop;
        int uses = 1;
        // Period lines stack down column 0 from the row's top, beside the cells and the extra
        // lines, which start at x[1].
        auto periodLine = [&](int index, const std::wstring& s, bool moves) {
            if (index < scroll) return;
            dc.drawTextAt(x[0], periodY, s);
            if (moves) periodY += H;
        };
        switch (g.kind) {
        case kTafInitial:
            // The initial group shows the report's validity start, day included.
            periodLine(row, host::format(L"%s%02u:%02u", host::format(L"%02u ", static_cast<unsigned>(r.validFromDay)).c_str(),
                                         static_cast<unsigned>(r.validFromHour), 0u),
                       false);
            break;
        case kTafFrom:
            // Group times are minutes of the day: 870 prints as "14:30".
            periodLine(row, host::format(L"%s%02u:%02u", dayText(g.fromDay).c_str(), g.fromTime / 60u, g.fromTime % 60u),
                       false);
            break;
        case kTafBecoming:
        case kTafTempo:
        case kTafProb:
            uses = 3;
            periodLine(row, host::format(L"%s%02u:%02u-", dayText(g.fromDay).c_str(), g.fromTime / 60u, g.fromTime % 60u),
                       true);
            periodLine(row + 1, host::format(L"%s%02u:%02u", dayText(g.toDay).c_str(), g.toTime / 60u, g.toTime % 60u), true);
            // The third line names the kind: "(Gradual)", "(Temp)" or, for PROB, "30% chc".
            periodLine(row + 2,
                       g.kind == kTafBecoming ? std::wstring(L"(Gradual)")
                       : g.kind == kTafTempo  ? std::wstring(L"(Temp)")
                                              : host::format(L"%u%% chc", static_cast<unsigned>(g.probability)),
                       false);
            break;
        default: break;
        }
        // The cells share the row's logical index, so a row scrolled off loses its wind,
        // visibility, ceiling and clouds and takes no height.
        if (row >= scroll) {
            const std::wstring wind = windCell(g.wind, unit);
            if (!wind.empty()) p.cell(wind, x[1], rowTop, x[1] + W[1], host::dt::kRight);
            const std::wstring vis = visibilityCell(g, unit);
            if (!vis.empty()) p.cell(vis, x[2], rowTop, x[2] + W[2], host::dt::kRight);
            const std::vector<SkyLayer> none;
            // A group with no sky layers uses an empty list; a negative ceiling means none, and
            // otherwise hundreds are printed in feet, as in "3500'".
            const std::vector<SkyLayer>& layers = c.skyLayers ? *c.skyLayers : none;
            const int ceiling = skyCeilingHundreds(layers);
            if (ceiling >= 0) p.cell(host::format(L"%d'", ceiling * 100), x[3], rowTop, x[3] + W[3], host::dt::kRight);
            const std::wstring clouds = skyLayersText(layers, true);
            // The row is as tall as its wrapped clouds text, or one line when there are no clouds.
            rowTop += clouds.empty() ? H : p.wrapped(clouds, x[4], rowTop, right);
        }
        y = rowTop;
        int n = row + 1;
        // Each extra line counts as one logical line, however many screen lines its wrapped text
        // takes.
        for (const std::wstring& s : extraLines(c, unit)) {
            if (n >= scroll) {
                const unsigned flags = host::dt::kWordBreak | host::dt::kNoPrefix;
                const int h = p.measure(s, x[1], right, flags);
                host::Rect d{x[1], y, right, y + kOpenBottom};
                dc.drawTextInRect(s, d, flags);
                y += h;
            }
            ++n;
        }
        // Pads up to uses lines so that the next period starts below column 0's stacked lines: a
        // BECMG with one extra line reaches row + 2 and gets one more H.
        while (n < row + uses) {
            if (n >= scroll) y += H;
            ++n;
        }
        row = n;
    }
    // 7.
    releaseFound(found);
}
