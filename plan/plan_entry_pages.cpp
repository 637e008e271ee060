// Drawing of the flight-plan page's entry and list states: identifier entry, match list,
// waypoint editor, user waypoint list, flight-plan lists and the name editor.
#include "plan/plan_lists.h"

#include "app/menus/menu_tables.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/text.h"
#include "menus/soft_key_bar.h"
#include "navdb/airport_record.h"
#include "navdb/fix_record.h"
#include "navdb/navaid_record.h"
#include "plan/flight_plan_page.h"
#include "plan/ident_entry.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "plan/plan_menu_actions.h"
#include "plan/plan_store.h"
#include "plan/user_waypoints.h"
#include "plan/waypoint_editor.h"
#include "settings/general_settings.h"
#include "settings/units.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

namespace {

using Lock = std::lock_guard<host::Mutex>;

// White is the normal text and frame colour; black paints a list triangle that has nothing more to
// point to.
constexpr host::Colour kWhite = host::rgb(255, 255, 255);
constexpr host::Colour kBlack = host::rgb(0, 0, 0);
constexpr host::Colour kGrey = host::rgb(127, 127, 127);
const wchar_t kDegree[] = L"\u00B0";

// Widens byte by byte; each byte goes through unsigned char so bytes above 127 become U+0080 to
// U+00FF instead of negative values. A null pointer gives an empty string.
std::wstring widen(const char* s)
{
    std::wstring w;
    for (; s && *s; ++s) w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*s)));
    return w;
}

// Pixel width of text in whatever font is selected at the moment, so callers must select the font
// first.
int textWidth(host::DrawContext& dc, std::wstring_view text) { return dc.textExtent(text).cx; }

void drawText(host::DrawContext& dc, int x, int y, std::wstring_view text, host::Colour colour = kWhite)
{
    dc.setTextColour(colour);
    dc.drawTextAt(x, y, text);
}

// Right-aligned in a column ending at right.
void drawTextRight(host::DrawContext& dc, int right, int y, std::wstring_view text, host::Colour colour = kWhite)
{
    drawText(dc, right - textWidth(dc, text), y, text, colour);
}

// Outlines r with a one-pixel pen and a hollow brush so the inside is not painted over, then
// restores the caller's pen and brush.
void frame(host::DrawContext& dc, const host::Rect& r, host::Colour colour = kWhite)
{
    const host::PenRef oldPen = dc.selectPen(host::Pen::solid(1, colour));
    const host::BrushRef oldBrush = dc.selectBrush(host::Brush::hollowBrush());
    dc.drawRectangle(r);
    dc.selectBrush(oldBrush);
    dc.selectPen(oldPen);
}

// The common title box, then the system font for the content.
int titleBox(host::DrawContext& dc, int left, int top, int right, const std::wstring& title)
{
    // The y that drawPlanTitle returns is where each caller starts its content; font 0 is selected
    // afterwards so the title's font does not carry into the rows.
    const int y = drawPlanTitle(dc, left, top, right, title);
    dc.selectFont(gGdi.fonts[0]);
    return y;
}

void promptBox(host::DrawContext& dc, int left, int right, int bottom, const std::wstring& text)
{
    dc.selectFont(gGdi.fonts[0]);
    drawPlanPrompt(dc, left, right, bottom, text);
}

// Range "%.1f" in the user unit and bearing "%03d°" from a point (or the aircraft) to a position.
void rangeBearing(bool fromPoint, float fromLat, float fromLon, float lat, float lon, std::wstring& range,
                  std::wstring& bearing)
{
    double course = 0.0;
    const double d = fromPoint ? computeGreatCircle(fromLat, fromLon, lat, lon, &course)
                               : computeGreatCircleFromOwnship(lat, lon, &course);
    // Course is multiplied by 180/pi, so it is taken as radians; 450 minus it turns an angle
    // counted anticlockwise from east into a compass angle from north, then variation is added.
    // The extra 720 keeps fmod's argument positive, since fmod keeps the sign. Example: course
    // pi/2, variation 0: 450 - 90 + 0 + 720 = 1080, mod 360 = 0, shown as 000°.
    const double compass = std::fmod(450.0 - course * 57.29577951308232 + gMagneticVariationDeg.load(kRelaxed) + 720.0, 360.0);
    // The great-circle distance is converted to the user's unit before printing with one decimal.
    range = host::format(L"%.1f", static_cast<double>(convertDistanceToUser(static_cast<float>(d))));
    // Zero-padded to three digits, so a heading of 7 prints as "007°".
    bearing = host::format(L"%03d", roundHeadingDeg(static_cast<float>(compass))) + kDegree;
}

// Airports give displayIdent, navaids and fixes ident; null and any other kind give "" so the
// result can always go straight into a format.
const char* recordIdent(const NavRecord* r)
{
    if (!r) return "";
    switch (static_cast<NavRecordKind>(r->kind())) {
    case NavRecordKind::Airport: return static_cast<const AirportRecord*>(r)->displayIdent();
    case NavRecordKind::Navaid: return static_cast<const NavaidRecord*>(r)->ident();
    case NavRecordKind::Fix: return static_cast<const FixRecord*>(r)->ident();
    default: return "";
    }
}

// "Airport in CITY, STATE" of a database airport (empty for other waypoints).
std::wstring airportLine(const PlanWaypoint& w)
{
    // Only database airports get the line. City and state are each optional; the ", " appears only
    // when both are present, so city "X" with no state gives "Airport in X", and neither gives
    // just "Airport".
    if (!w.navRecord || static_cast<NavRecordKind>(w.navRecord->kind()) != NavRecordKind::Airport) return {};
    const auto* a = static_cast<const AirportRecord*>(w.navRecord);
    const char* city = a->city() ? a->city() : "";
    const char* state = a->stateName() ? a->stateName() : "";
    if (!*city && !*state) return L"Airport";
    return L"Airport" + host::format(L" in %hs%hs%hs", city, (*city && *state) ? ", " : "", state);
}

// One extra pixel between text lines; frames drawn at y to y + lh fit inside this pitch.
int lineHeight(host::DrawContext& dc) { return dc.textMetrics().height + 1; }

}  // namespace

void drawIdentEntry(host::DrawContext& dc, int left, int top, int right, int bottom)
{
    const int state = flightPlanPageState();
    // Read before gPlanMutex is taken.
    const bool mapObject = gMapView.cursorShown.load(kRelaxed) && mapSelectionKind() == kSelectionRecord;
    Lock lock(gPlanMutex);
    const bool plan = gPlanMode == kPlanModePlan;
    // State 12 is the new-user-waypoint entry; state 6 shows DIRECT-TO even in plan mode.
    std::wstring title = state == 12 ? L"NEW USER WAYPOINT"
                                     : host::format(L"%s SELECTION", plan && state != 6 ? L"FLIGHT PLAN" : L"DIRECT-TO");
    int y = titleBox(dc, left, top, right, title);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    // Cells are two pixels wider than "W" so the widest letter and the cursor frame both fit.
    const int cell = textWidth(dc, L"W") + 2;
    const int lh = lineHeight(dc);

    std::wstring range, bearing;
    float refLat = 0.0f, refLon = 0.0f;
    const bool hasReference = identReferencePoint(refLat, refLon);
    // Range/bearing is shown only for a valid match and only when there is something to measure
    // from: the reference point when identReferencePoint gives one, otherwise the aircraft, which
    // needs a valid position.
    const bool showRange = gIdentMatch.valid && (hasReference || gPositionValid.load(kRelaxed));
    if (showRange) rangeBearing(hasReference, refLat, refLon, gIdentMatch.lat, gIdentMatch.lon, range, bearing);
    const std::wstring user = gIdentMatchIsUser ? L"(USER) " : L"";
    const std::wstring rb = showRange ? range + L"/" + bearing : L"";
    // Width of the whole line, "(USER) " prefix, five cells, a 20-pixel gap and the range/bearing
    // text, so the line is centred between left and right.
    const int total = textWidth(dc, user) + 5 * cell + 20 + textWidth(dc, rb);
    int x = (left + right - total) / 2;
    drawText(dc, x, y, user);
    x += textWidth(dc, user);
    for (int i = 0; i < 5; ++i) {
        // A zero byte leaves its cell blank but the cell can still carry the cursor frame, so the
        // cursor can sit past the typed characters.
        const wchar_t c[2] = {static_cast<wchar_t>(static_cast<unsigned char>(gEntryIdent[i])), 0};
        if (c[0]) drawText(dc, x + i * cell + 1, y, c);
        if (i == gEntryCursor) frame(dc, {x + i * cell, y, x + (i + 1) * cell, y + lh});
    }
    x += 5 * cell + 20;
    if (showRange) drawText(dc, x, y, rb);
    y += lh + 2;

    if (gIdentMatch.valid) {
        if (gIdentMatch.description[0]) {
            drawText(dc, left + 4, y, widen(gIdentMatch.description));
            y += lh;
        }
        const std::wstring airport = airportLine(gIdentMatch);
        if (!airport.empty()) {
            drawText(dc, left + 4, y, airport);
            y += lh;
        }
        // Only the entry states mention the LIST key, and only when more than one identifier
        // matched.
        if (state != 12 && gIdentMatchCount > 1) {
            drawText(dc, left + 4, y, host::format(L"Push LIST for %d matches.", gIdentMatchCount));
            y += lh;
        }
    }
    // The alternate match is drawn in grey after a two-pixel gap, with its own airport line when
    // it is an airport.
    if (state != 12 && gAlternateMatch.valid) {
        y += 2;
        drawText(dc, left + 4, y, host::format(L"Use %hs for %hs", gAlternateMatch.ident, gAlternateMatch.description), kGrey);
        y += lh;
        const std::wstring airport = airportLine(gAlternateMatch);
        if (!airport.empty()) drawText(dc, left + 4, y, airport, kGrey);
    }
    // The identifier under the map cursor is drawn right-aligned in the two lines above the bottom
    // edge.
    if (state != 12 && mapObject) {
        const MapSelection s = mapSelection();
        if (s.record) {
            const std::wstring ident = host::format(L"%hs", recordIdent(s.record));
            drawTextRight(dc, right - 2, bottom - 2 * lh, L"MAP Cursor:", kGrey);
            drawTextRight(dc, right - 2, bottom - lh, ident, kGrey);
        }
    }
}

void drawIdentMatchList(host::DrawContext& dc, int left, int top, int right, int bottom)
{
    const int state = flightPlanPageState();
    Lock lock(gPlanMutex);
    const bool plan = gPlanMode == kPlanModePlan;
    int y = titleBox(dc, left, top, right,
                     host::format(L"%s SELECTION (LIST)", plan && state == 7 ? L"FLIGHT PLAN" : L"DIRECT-TO"));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const int lh = lineHeight(dc);
    float refLat = 0.0f, refLon = 0.0f;
    const bool hasReference = identReferencePoint(refLat, refLon);
    const bool position = hasReference || gPositionValid.load(kRelaxed);
    const int count = static_cast<int>(gIdentMatches.size());
    const int x = left + 16;
    // Half-width and height of the scroll triangles; the rows start below the up triangle plus two
    // pixels.
    const int tri = 5;
    const int topTri = y;
    y += tri + 2;
    // At most four matches are shown from gListFirstRow, each taking two text lines and four
    // pixels of spacing.
    for (int row = gListFirstRow; row < count && row < gListFirstRow + 4; ++row) {
        const NavRecord* r = gIdentMatches[static_cast<std::size_t>(row)].record;
        const float lat = r->latitude(), lon = r->longitude();
        // Without any point to measure from, range and bearing stay "---".
        std::wstring range = L"---", bearing = L"---";
        if (position) rangeBearing(hasReference, refLat, refLon, lat, lon, range, bearing);
        // "%.5hs" caps the identifier at five characters.
        drawText(dc, x, y, host::format(L"%.5hs", recordIdent(r)) + L"  " + range + L"/" + bearing);
        // splitDegreesMinutes gives degrees, a value printed divided by 100 as minutes, and a
        // hemisphere flag, nonzero meaning S or W; a second value of 3050 prints as "30.50".
        int dLat = 0, hLat = 0, nLat = 0, dLon = 0, hLon = 0, nLon = 0;
        splitDegreesMinutes(lat, dLat, hLat, nLat);
        splitDegreesMinutes(lon, dLon, hLon, nLon);
        drawText(dc, x, y + lh,
                 host::format(L"Lat: %c%02d-%05.2f Lon: %c%03d-%05.2f", nLat ? L'S' : L'N', dLat, hLat / 100.0,
                              nLon ? L'W' : L'E', dLon, hLon / 100.0));
        // The cursor frame spans both lines of the row.
        if (row == gListCursor) frame(dc, {x - 3, y - 1, right - 12, y + 2 * lh + 1});
        y += 2 * lh + 4;
    }
    // Triangles: white when more entries lie above or below.
    const int cx = (left + right) / 2;
    const host::Point up[3] = {{cx - tri, topTri + tri}, {cx + tri, topTri + tri}, {cx, topTri}};
    // The down triangle's tip sits two pixels below the last row drawn, but never lower than two
    // pixels above bottom.
    const int by = std::min(bottom - 2, y + 2);
    const host::Point down[3] = {{cx - tri, by - tri}, {cx + tri, by - tri}, {cx, by}};
    // Pen and brush share the colour so the triangle is filled solid; the previous pen and brush
    // are put back.
    const auto triangle = [&](const host::Point* p, bool more) {
        const host::Colour c = more ? kWhite : kBlack;
        const host::PenRef oldPen = dc.selectPen(host::Pen::solid(1, c));
        const host::BrushRef oldBrush = dc.selectBrush(host::Brush::solid(c));
        dc.drawPolygon({p, 3});
        dc.selectBrush(oldBrush);
        dc.selectPen(oldPen);
    };
    // Up is white once the list is scrolled; down is white while rows lie past the four shown.
    // With 6 matches and first row 2, rows 2 to 5 are shown and 2 + 4 < 6 fails, so down is black.
    triangle(up, gListFirstRow > 0);
    triangle(down, gListFirstRow + 4 < count);
}

void drawWaypointEditor(host::DrawContext& dc, int left, int top, int right, int bottom)
{
    const int state = flightPlanPageState();
    const bool prompt = isSaveChangesPrompt();
    Lock lock(gPlanMutex);
    // The identifier is copied into a zeroed six-byte buffer so "%hs" gets a terminator even when
    // all five entry bytes are filled.
    char ident[6] = {};
    std::memcpy(ident, gEntryIdent, 5);
    // State 15 edits an existing waypoint; any other state creates one.
    int y = titleBox(dc, left, top, right, host::format(L"%s WAYPOINT   %hs", state == 15 ? L"EDIT" : L"CREATE", ident));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const int lh = lineHeight(dc);
    const int cell = textWidth(dc, L"W");
    const int labelWidth = textWidth(dc, L"Longitude");
    const int gap = 8;
    // The label column and sixteen cells form one block centred on the page; labels end at
    // labelRight and cells start a gap to its right.
    const int blockWidth = labelWidth + gap + 16 * cell;
    const int labelRight = (left + right - blockWidth) / 2 + labelWidth;
    const int cellsLeft = labelRight + gap;
    const bool rb = gEditUsesRangeBearing != 0;
    // First field index of the latitude cells: after identifier 0–4 and positioning 5 it is 6, and
    // range/bearing fields 6–20 push it to 21.
    const int b = rb ? 21 : 6;

    // One row: the label, then cells (character, field index or -1), then an optional text.
    struct Cell {
        wchar_t c;
        int field;
    };
    // Draws one editor row and advances the shared y by lh + 1; the optional text sits two cells
    // after the last cell, or at cellsLeft when the row has no cells, and is framed as one field
    // when textField is the current field.
    const auto row = [&](const wchar_t* label, std::initializer_list<Cell> cells, std::wstring_view text = {},
                         int textField = -1) {
        drawTextRight(dc, labelRight, y, label);
        int x = cellsLeft;
        for (const Cell& c : cells) {
            if (c.c) {
                const wchar_t s[2] = {c.c, 0};
                drawText(dc, x + (cell - textWidth(dc, s)) / 2, y, s);
            }
            if (c.field >= 0 && c.field == gEditField) frame(dc, {x - 1, y, x + cell + 1, y + lh});
            x += cell;
        }
        if (!text.empty()) {
            const int tx = cells.size() ? x + 2 * cell : cellsLeft;
            drawText(dc, tx, y, text);
            if (textField >= 0 && textField == gEditField) frame(dc, {tx - 2, y, tx + textWidth(dc, text) + 2, y + lh});
        }
        y += lh + 1;
    };
    const auto ch = [](char c) { return static_cast<wchar_t>(static_cast<unsigned char>(c)); };
    const char* e = gEntryIdent;
    row(L"Identifier", {{ch(e[0]), 0}, {ch(e[1]), 1}, {ch(e[2]), 2}, {ch(e[3]), 3}, {ch(e[4]), 4}});
    // The positioning row has no cells; its text is field 5 and toggles between the two modes.
    row(L"Positioning", {}, rb ? L"Range/Bearing" : L"Latitude/Longitude", 5);
    if (rb) {
        const char* r = gEditReference;
        const char* d = gEditRangeBearing;
        // Unit 1 is miles, 2 is kilometres, anything else nautical miles.
        const int unit = gDistanceUnit.load(kRelaxed);
        row(L"Ref Wpt", {{ch(r[0]), 6}, {ch(r[1]), 7}, {ch(r[2]), 8}, {ch(r[3]), 9}, {ch(r[4]), 10}});
        // Range is four digits, a fixed point and one decimal (fields 11–15); bearing is three
        // digits, point, one decimal and a degree sign (fields 16–19), with the magnetic/true
        // choice as field 20.
        row(L"Range", {{ch(d[0]), 11}, {ch(d[1]), 12}, {ch(d[2]), 13}, {ch(d[3]), 14}, {L'.', -1}, {ch(d[4]), 15}},
            unit == 1 ? L"mi" : unit == 2 ? L"km" : L"nmi");
        row(L"Bearing", {{ch(d[5]), 16}, {ch(d[6]), 17}, {ch(d[7]), 18}, {L'.', -1}, {ch(d[8]), 19}, {kDegree[0], -1}},
            gEditMagnetic ? L"Magnetic" : L"True", 20);
    }
    const char* c = gEditCoordinates;
    // In range/bearing mode the latitude and longitude are computed, not typed, and the letter
    // keyboard (identifier, reference) reaches up to where the last three rows go. When they would
    // run under the keyboard, the three values share one line above it, so every one stays in
    // sight; with the shorter keyboards (digits, signs, buttons) the rows stand as they are.
    const int keysTop = std::min(bottom, softKeyTop.load(kRelaxed));
    if (rb && y + 3 * (lh + 1) > keysTop) {
        // Packs the three rows into one: hemisphere c[0], two degree digits, then two digit pairs
        // split by a point for latitude; c[7], three degree digits and two pairs for longitude;
        // c[15] and five characters for elevation.
        const std::wstring position =
            host::format(L"%lc%.2hs%ls%.2hs.%.2hs  %lc%.3hs%ls%.2hs.%.2hs  %lc%.5hs", ch(c[0]), c + 1, kDegree, c + 3, c + 5,
                         ch(c[7]), c + 8, kDegree, c + 11, c + 13, ch(c[15]), c + 16);
        drawTextRight(dc, labelRight, y, L"Lat/Lon/Elev");
        drawText(dc, cellsLeft, y, position);
        // With b at 21, field 36 is b + 15, the first elevation cell; while the cursor is in
        // elevation the whole line is framed, since the computed latitude and longitude have no
        // cells of their own.
        if (gEditField >= 36) frame(dc, {cellsLeft - 2, y, cellsLeft + textWidth(dc, position) + 2, y + lh});
        if (prompt) promptBox(dc, left, right, bottom, L"Save changes?");
        // Returns early so the three full rows are not drawn as well; the save prompt still has to
        // be drawn first.
        return;
    }
    // Latitude has two blank cells before its two degree digits while longitude has one before
    // three, so both rows are twelve cells and their degree signs and points line up.
    row(L"Latitude", {{ch(c[0]), b}, {0, -1}, {0, -1}, {ch(c[1]), b + 1}, {ch(c[2]), b + 2}, {kDegree[0], -1}, {0, -1},
                      {ch(c[3]), b + 3}, {ch(c[4]), b + 4}, {L'.', -1}, {ch(c[5]), b + 5}, {ch(c[6]), b + 6}});
    row(L"Longitude", {{ch(c[7]), b + 7}, {0, -1}, {ch(c[8]), b + 8}, {ch(c[9]), b + 9}, {ch(c[10]), b + 10},
                       {kDegree[0], -1}, {0, -1}, {ch(c[11]), b + 11}, {ch(c[12]), b + 12}, {L'.', -1},
                       {ch(c[13]), b + 13}, {ch(c[14]), b + 14}});
    row(L"Elevation", {{ch(c[15]), b + 15}, {ch(c[16]), b + 16}, {ch(c[17]), b + 17}, {ch(c[18]), b + 18},
                       {ch(c[19]), b + 19}, {ch(c[20]), b + 20}});
    if (prompt) promptBox(dc, left, right, bottom, L"Save changes?");
}

void drawUserWaypointList(host::DrawContext& dc, int left, int top, int right, int bottom)
{
    const bool prompt = isDeleteWaypointPrompt();
    // Only the user-waypoint table's lock is held here, not gPlanMutex.
    Lock table(gUserWaypoints.mutex);
    int y = titleBox(dc, left, top, right, L"USER WAYPOINTS");
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const int lh = lineHeight(dc);
    // Column widths come from worst-case samples (five W's, "8888.8", "888°"), so columns stay put
    // whatever the values.
    const int idW = textWidth(dc, L"WWWWW");
    const int rngW = textWidth(dc, L"8888.8");
    const int slashW = textWidth(dc, L"/");
    const int brgW = textWidth(dc, std::wstring(L"888") + kDegree);
    const int total = idW + 10 + rngW + slashW + brgW;
    const int idX = (left + right - total) / 2;
    // The range column is right-aligned and ends where the slash begins, with bearing after the
    // slash.
    const int rngRight = idX + idW + 10 + rngW;
    const int slashX = rngRight;
    const int brgX = slashX + slashW;
    drawText(dc, idX, y, L"ID");
    drawTextRight(dc, rngRight, y, L"RNG");
    drawText(dc, slashX, y, L"/");
    drawText(dc, brgX, y, L"BRG");
    y += lh + 1;
    const bool position = gPositionValid.load(kRelaxed) != 0;
    // A negative first row is treated as 0; at most six waypoints are listed.
    const int first = std::max(0, gUserWaypointFirstRow.load(kRelaxed));
    const int cursor = gUserWaypointCursor.load(kRelaxed);
    for (int i = first; i < gUserWaypoints.count() && i < first + 6; ++i) {
        const UserWaypoint& w = *gUserWaypoints.entries[static_cast<std::size_t>(i)];
        drawText(dc, idX, y, host::format(L"%hs", w.ident));
        if (position) {
            std::wstring range, bearing;
            // Range and bearing are always measured from the aircraft here, and only when its
            // position is valid; the slash is drawn either way.
            rangeBearing(false, 0.0f, 0.0f, w.latitude, w.longitude, range, bearing);
            drawTextRight(dc, rngRight, y, range);
            drawText(dc, brgX, y, bearing);
        }
        drawText(dc, slashX, y, L"/");
        // The cursor frame covers only the identifier column.
        if (i == cursor) frame(dc, {idX - 2, y, idX + idW + 2, y + lh});
        y += lh + 1;
    }
    if (prompt) promptBox(dc, left, right, bottom, L"DELETE: Are you sure?");
}

void drawPlanLists(host::DrawContext& dc, int left, int top, int right, int bottom)
{
    const int state = flightPlanPageState();
    const bool prompt = isDeletePlanPrompt();
    Lock lock(gPlanMutex);
    std::wstring title;
    // State 3 picks a plan to load, state 4 saves the shown plan and its title names the plan's
    // first and last identifiers.
    if (state == 3) {
        title = L"SELECT FLIGHT PLAN";
    } else if (state == 4) {
        const PlanWaypoint* tail = planChainTail(gShownPlanHead);
        title = host::format(L"SAVING   %hs - %hs", gShownPlanHead ? gShownPlanHead->ident : "", tail ? tail->ident : "");
    } else {
        title = L"EDIT NAME?";
    }
    int y = titleBox(dc, left, top, right, title);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const int lh = lineHeight(dc);
    const int numX = left + 20;
    const int numRight = numX + textWidth(dc, L"88");
    const int nameX = numRight + 30;
    const bool load = state == 3;
    // Loading adds row 0, "A" for the last flight plan, in front of the saved slots; numbering
    // shifts with it so each saved slot keeps the same number in both lists (slot 0 is number 1).
    const int rows = load ? 26 : 25;
    // Clipped so long identifier lists cannot draw past the page.
    dc.setClip({left, top, right, bottom});
    for (int row = gListFirstRow; row < rows && row < gListFirstRow + 6; ++row) {
        const PlanWaypoint* head = nullptr;
        std::wstring number, name;
        if (load && row == 0) {
            // Without a last flight plan the active plan is shown in its place.
            head = gLastFlightPlan ? gLastFlightPlan : gActivePlanHead;
            number = L"A";
            name = L"LAST FLIGHT PLAN";
        } else {
            const int slot = load ? row - 1 : row;
            const SavedPlan& p = gSavedPlans[slot];
            head = p.head;
            number = host::format(L"%d", load ? row : row + 1);
            // A saved name wins; otherwise a plan is named by its first and last identifiers; an
            // empty slot leaves the name blank.
            if (p.name[0]) {
                name = host::format(L"%hs", p.name);
            } else if (head) {
                const PlanWaypoint* tail = planChainTail(const_cast<PlanWaypoint*>(head));
                name = host::format(L"%hs - %hs", head->ident, tail->ident);
            }
        }
        drawTextRight(dc, numRight, y, number);
        drawText(dc, nameX, y, name);
        const int nameW = textWidth(dc, name);
        if (head) {
            // Identifiers are joined with spaces in parentheses and capped at 120 characters; the
            // ")" is added only while shorter than 120, so a 119-character list ends in ")" but
            // longer lists are cut with none.
            std::string idents = "(";
            for (const PlanWaypoint* n = head; n; n = n->next) {
                if (n != head) idents += ' ';
                idents += n->ident;
            }
            if (idents.size() < 120) idents += ")";
            if (idents.size() > 120) idents.resize(120);
            drawText(dc, nameX + nameW + 10, y, widen(idents.c_str()));
        }
        if (row == gListCursor) {
            frame(dc, {numRight - textWidth(dc, number) - 2, y, numRight + 2, y + lh});
            // The name frame is at least 8 pixels wide so an empty slot still shows the cursor.
            frame(dc, {nameX - 2, y, nameX + std::max(nameW, 8) + 2, y + lh});
        }
        y += lh + 1;
    }
    dc.clearClip();
    if (prompt) promptBox(dc, left, right, bottom, L"DELETE: Are you sure?");
}

void drawPlanNameEditor(host::DrawContext& dc, int left, int top, int right, int bottom)
{
    const bool prompt = isSaveChangesPrompt();
    Lock lock(gPlanMutex);
    int y = titleBox(dc, left, top, right, L"EDIT NAME");
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const int lh = lineHeight(dc);
    const int cell = textWidth(dc, L"W") + 2;
    // Sixteen cells centred on the page, one blank line below the title, each character centred in
    // its cell.
    const int x0 = (left + right - 16 * cell) / 2;
    y += lh;
    for (int i = 0; i < 16; ++i) {
        const wchar_t c[2] = {static_cast<wchar_t>(static_cast<unsigned char>(gPlanNameEntry[i])), 0};
        if (c[0]) drawText(dc, x0 + i * cell + (cell - textWidth(dc, c)) / 2, y, c);
        if (i == gEntryCursor) frame(dc, {x0 + i * cell, y, x0 + (i + 1) * cell, y + lh});
    }
    if (prompt) promptBox(dc, left, right, bottom, L"Save changes?");
}
