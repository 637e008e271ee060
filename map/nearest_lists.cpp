// unity: alone (its file-local names clash with its neighbours')
#include "map/nearest_lists.h"

#include "app/menus/main_menu.h"
#include "app/menus/menu_tables.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/geodesy.h"
#include "base/page_id.h"
#include "base/watchdog/fault_capture.h"
#include "dulink/du_link.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "io/radio_link.h"
#include "map/map_view.h"
#include "menus/page_keys.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/navaid_record.h"
#include "pfd/area_queries.h"
#include "plan/direct_to.h"
#include "plan/map_projection.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "settings/general_settings.h"
#include "settings/units.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/metar_report.h"
#include "traffic_wx/weather.h"

#include <cmath>
#include <cstring>
#include <new>
#include <span>

// Builds, draws and acts on the nearest airports, weather, navaids and METAR pages.
// drawNearestPage runs a state machine in gNearestState: state 0 starts a loader thread for the
// current page kind, state 1 polls it, and any later state draws the list. The loader queries a
// map view box, copies the records into gNearestList while holding gNearestMutex, and sorts them
// by distance from ownship. On the weather and METAR pages it puts airports with a weather
// frequency or a current report first. The select knob moves gNearestRow and gNearestFirstRow over
// a ten-row window, and the tune and direct-to handlers take a referenced record from the list
// under the mutex.
std::atomic<int> gNearestState{0};
// Text drawn while state 1 waits; state 0 stores the page's searching text here.
std::atomic<const wchar_t*> gNearestMessage{nullptr};
host::Thread gNearestThread;
// Query results that the loader reuses across loads; freeNearestLists releases their records.
AirportRecord** gNearestAirportQuery = nullptr;
int gNearestAirportQueryCount = 0;
NavaidRecord** gNearestNavaidQuery = nullptr;
int gNearestNavaidQueryCount = 0;
// Sorted copy of the current query's pointers, owned here and replaced by each non-empty load.
NavRecord** gNearestList = nullptr;
std::atomic<int> gNearestCount{0};
// Index of the top row shown; the window covers it and the next nine rows.
std::atomic<int> gNearestFirstRow{0};
std::atomic<int> gNearestRow{0};
// Knob acceleration state: how many times in a row the last code came within kKnobRepeatMs, plus
// that code and its tick.
std::atomic<int> gNearestKnobRepeat{0};
std::atomic<int> gNearestKnobLastCode{0};
std::atomic<std::uint32_t> gNearestKnobTick{0};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFaultFirst = 4801;  // the loaders' guarded region
constexpr int kFaultLast = 4804;
constexpr std::uint32_t kLoaderPollMs = 200;
constexpr std::uint32_t kKeyWaitMs = 5000;
constexpr std::uint32_t kKnobRepeatMs = 75;
constexpr host::Colour kWhite = host::rgb(255, 255, 255);
constexpr host::Colour kBlack = host::rgb(0, 0, 0);

enum class NearestKind { Airports, Weather, Navaids, Metar };

// A null ident formats as an empty string.
const char* text(const char* s) { return s ? s : ""; }

// Every page other than the three named ones shows airports.
NearestKind kindOfPage(PageId page)
{
    switch (page) {
    case PageId::NearestWeatherFreq: return NearestKind::Weather;
    case PageId::NearestNavaids: return NearestKind::Navaids;
    case PageId::NearestMetar: return NearestKind::Metar;
    default: return NearestKind::Airports;
    }
}

// The first frequency of the first entry of these types with a value, in MHz; 0 when none. The
// entry's type goes to *type.
float firstFrequency(const AirportRecord& a, std::initializer_list<int> types, int* type = nullptr)
{
    // Entries are scanned in record order, and the first one whose type is in the list wins, so
    // the list's order sets no priority: an ASOS entry stored before an ATIS entry is returned
    // even when ATIS is listed first.
    for (std::uint32_t i = 0; i < a.frequencyCount(); ++i) {
        const AirportFrequency* f = a.frequency(i);
        if (!f || f->count() == 0) continue;
        for (int t : types) {
            if (f->type() != t) continue;
            if (type) *type = t;
            return f->frequency(0);
        }
    }
    return 0.0f;
}


// Applies the same three types and the same non-empty rule as the weather column; it flags rows
// for sorting.
bool hasWeatherFrequency(const AirportRecord& a)
{
    for (std::uint32_t i = 0; i < a.frequencyCount(); ++i) {
        const AirportFrequency* f = a.frequency(i);
        if (f && f->count() > 0 && (f->type() == kFreqAtis || f->type() == kFreqAsos || f->type() == kFreqAwos)) return true;
    }
    return false;
}

// Looks first in the ADS-B receiver's reports, then in gMetarStore; the callers in this file
// release any report found through gMetarStore.
MetarReport* findStationMetar(const char* station)
{
    ADSB* adsb = gAdsb;
    MetarReport* r = adsb ? adsb->findMetar(station) : nullptr;
    return r ? r : gMetarStore.find(station);
}

// Runs on the loader thread and holds gNearestMutex for the whole load; takeHighlighted and the
// select knob wait or give up while it does.
void load(NearestKind kind)
{
    host::Mutex& m = gNearestMutex;
    m.wait();
    if (!gNavDatabase.load(std::memory_order_acquire)) {
        // No database: an empty list, never the last load's count over rows that may be gone.
        gNearestCount.store(0, kRelaxed);
        delete[] gNearestList;
        gNearestList = nullptr;
        m.release();
        return;
    }
    // 1-2.
    float n = 0, w = 0, s = 0, e = 0;
    getMapViewBox(kind == NearestKind::Weather ? 100.0f : 200.0f, &n, &w, &s, &e);
    int count = 0;
    NavRecord* const* source = nullptr;
    // Only the navaid page queries navaids; the weather and METAR pages list airports too.
    if (kind == NearestKind::Navaids) {
        queryNavaidsInBox(n, w, s, e, gNearestNavaidQuery, gNearestNavaidQueryCount);
        count = gNearestNavaidQueryCount;
        source = reinterpret_cast<NavRecord* const*>(gNearestNavaidQuery);
    } else {
        queryAirportsInBox(n, w, s, e, gNearestAirportQuery, gNearestAirportQueryCount);
        count = gNearestAirportQueryCount;
        source = reinterpret_cast<NavRecord* const*>(gNearestAirportQuery);
    }
    gNearestCount.store(count, kRelaxed);
    // 3.
    if (count > 0) {
        // Only a non-empty query replaces the list. With no results the old array stays allocated,
        // but the stored count of 0 hides it.
        delete[] gNearestList;
        gNearestList = new (std::nothrow) NavRecord*[static_cast<std::size_t>(count)];
        // The distance and flag arrays are scratch space used only for sorting and freed at the
        // end. If either cannot be allocated, the list stays in query order.
        float* distance = gNearestList ? new (std::nothrow) float[static_cast<std::size_t>(count)] : nullptr;
        const bool flagged = kind == NearestKind::Weather || kind == NearestKind::Metar;
        int* flag = distance && flagged ? new (std::nothrow) int[static_cast<std::size_t>(count)] : nullptr;
        if (gNearestList) {
            for (int i = 0; i < count; ++i) gNearestList[i] = source[i];
        }
        if (distance && (!flagged || flag)) {
            // 4.
            for (int i = 0; i < count; ++i) {
                NavRecord* r = gNearestList[i];
                // Each distance is computed once per row before sorting, not in every comparison.
                distance[i] = static_cast<float>(computeGreatCircleFromOwnship(r->latitude(), r->longitude(), nullptr));
                if (!flagged) continue;
                const auto& a = static_cast<const AirportRecord&>(*r);
                if (kind == NearestKind::Weather) {
                    flag[i] = hasWeatherFrequency(a) ? 1 : 0;
                } else {
                    char station[8];
                    // A METAR row is flagged when its station has a report now; the report is
                    // released right after the check.
                    MetarReport* report = nearestMetarStation(a, station) ? findStationMetar(station) : nullptr;
                    flag[i] = report ? 1 : 0;
                    if (report) gMetarStore.release(report);
                }
            }
            // 5.
            auto later = [&](int i, int j) {
                // later(i, j) is true when row i must move below row j. A flagged row beats an
                // unflagged one; otherwise the nearer row goes first. Flags 0 and 1 put row j
                // first whatever the distances, while equal flags with distances 12.0 and 8.5 swap
                // the rows.
                if (flagged && flag[i] != flag[j]) return flag[j] > flag[i];
                return distance[j] < distance[i];
            };
            // Bubble sort: passes repeat until one makes no swap, and all three arrays are swapped
            // together so each distance and flag stays with its record.
            bool swapped = true;
            while (swapped) {
                swapped = false;
                for (int i = 0; i + 1 < count; ++i) {
                    if (!later(i, i + 1)) continue;
                    std::swap(gNearestList[i], gNearestList[i + 1]);
                    std::swap(distance[i], distance[i + 1]);
                    if (flagged) std::swap(flag[i], flag[i + 1]);
                    swapped = true;
                }
            }
        }
        // 6.
        delete[] distance;
        delete[] flag;
    }
    m.release();
}

void runLoader(void (*loader)())
{
    runGuardedRegion(kFaultFirst, kFaultLast, [&] { loader(); });
}

struct PageText {
    const wchar_t* title;
    const wchar_t* searching;
    const wchar_t* empty;
    void (*loader)();
};

PageText pageText(NearestKind kind)
{
    switch (kind) {
    case NearestKind::Weather:
        return {L"NEAREST WEATHER", L"Searching for nearest weather stations...", L"No weather stations found.",
                &loadNearestWeatherAirports};
    case NearestKind::Navaids:
        return {L"NEAREST NAVAIDS", L"Searching for nearest NavAids...", L"No NavAids found.", &loadNearestNavaids};
    case NearestKind::Metar:
        return {L"NEAREST METAR", L"Searching for nearest METAR reports...", L"No METAR reports found.",
                &loadNearestMetarAirports};
    default:
        return {L"NEAREST AIRPORTS", L"Searching for nearest airports...", L"No airports found.", &loadNearestAirports};
    }
}

// A negative right edge stretches the cell to 2 pixels short of the painter's right, as the last
// airport column does.
struct Column {
    const wchar_t* header;
    int left, right;
    bool rightAligned;
};

struct Painter {
    host::DrawContext& dc;
    int right, h;
    void cell(const Column& c, int y, int bottom, const std::wstring& s)
    {
        host::Rect r{c.left, y, c.right < 0 ? right - 2 : c.right, bottom};
        dc.drawTextInRect(s, r,
                          host::dt::kNoPrefix | host::dt::kNoClip | host::dt::kSingleLine |
                              (c.rightAligned ? host::dt::kRight : 0u));
    }
    // The outline always uses pen 1; filled picks a different brush, and drawShownPage fills a
    // scroll arrow only when rows lie beyond it.
    void triangle(host::Point a, host::Point b, host::Point c, bool filled)
    {
        const host::Point pts[3] = {a, b, c};
        dc.selectPen(gGdi.pens[1]);
        dc.selectBrush(gGdi.brushes[filled ? 4 : 2]);
        dc.drawPolygon(pts);
    }
};

// Column spans are in pixels. Every table starts with ID, Range and Bearing, so drawRow fills
// columns 0 to 2 the same way for each kind.
const Column kAirportColumns[] = {{L"ID", 10, 50, false},     {L"Range", 60, 110, true},    {L"Bearing", 120, 160, true},
                                  {L"CTAF", 170, 220, true},   {L"Length", 230, 270, true},  {L"Surface", 280, 320, false},
                                  {L"Lights", 330, -1, false}};
const Column kWeatherColumns[] = {{L"ID", 10, 50, false},   {L"Range", 60, 110, true}, {L"Bearing", 120, 160, true},
                                  {L"Type", 170, 220, false}, {L"Frequency", 230, 280, true}};
const Column kNavaidColumns[] = {{L"ID", 10, 50, false},   {L"Range", 60, 110, true}, {L"Bearing", 120, 160, true},
                                 {L"Type", 170, 240, false}, {L"Frequency", 250, 300, true}};
const Column kMetarColumns[] = {{L"ID", 10, 50, false},      {L"Range", 60, 110, true}, {L"Bearing", 120, 160, true},
                                {L"Ceiling", 170, 210, true}, {L"Vis", 220, 270, true},   {L"Winds", 280, 370, false}};

std::span<const Column> columnsOf(NearestKind kind)
{
    switch (kind) {
    case NearestKind::Weather: return kWeatherColumns;
    case NearestKind::Navaids: return kNavaidColumns;
    case NearestKind::Metar: return kMetarColumns;
    default: return kAirportColumns;
    }
}

// An unknown type leaves the Type cell empty.
const wchar_t* navaidTypeColumn(int type)
{
    switch (type) {
    case 1: return L"VOR";
    case 2: return L"VORTAC";
    case 3: return L"TACAN";
    case 4: return L"VOR/DME";
    case 5: return L"NDB";
    case 7: return L"NDB/DME";
    case 9: return L"DME";
    default: return L"";
    }
}

// Three decimals, so 122.8 shows as 122.800.
std::wstring mhzText(float mhz) { return host::format(L"%.3f", static_cast<double>(mhz)); }

void drawRow(Painter& p, NearestKind kind, const NavRecord& r, int y, int bottom)
{
    const auto cols = columnsOf(kind);
    const bool airport = kind != NearestKind::Navaids;
    // The non-navaid kinds load only airport records, so the cast needs no kind check.
    const AirportRecord* a = airport ? static_cast<const AirportRecord*>(&r) : nullptr;
    p.dc.setTextColour(kWhite);
    p.cell(cols[0], y, bottom,
           airport ? host::format(L"%hs%s", text(a->displayIdent()), airportUseSuffix(*a))
                   : host::format(L"%hs", text(static_cast<const NavaidRecord&>(r).ident())));
    // Range and bearing need a valid ownship position; otherwise both cells show ---.
    if (gPositionValid.load(kRelaxed)) {
        double angle = 0.0;
        const double d = computeGreatCircleFromOwnship(r.latitude(), r.longitude(), &angle);
        p.cell(cols[1], y, bottom, host::format(L"%.1f", static_cast<double>(convertDistanceToUser(static_cast<float>(d)))));
        // 2.5π − angle equals π/2 − angle plus a full turn, which keeps fmod's argument positive
        // for angles up to 2.5π: an angle of 0 gives π/2, and π/2 gives 0.
        p.cell(cols[2], y, bottom,
               host::format(L"%d\u00b0", roundMagHeadingRad(static_cast<float>(std::fmod(2.5 * kPi - angle, 2.0 * kPi)))));
    } else {
        p.cell(cols[1], y, bottom, L"---");
        p.cell(cols[2], y, bottom, L"---");
    }
    switch (kind) {
    case NearestKind::Airports: {
        // The CTAF cell stays empty when no CTAF entry has a frequency.
        const float ctaf = firstFrequency(*a, {kFreqCtaf});
        p.cell(cols[3], y, bottom, ctaf != 0.0f ? mhzText(ctaf) : L"");
        // Length, surface and lights stay blank when the airport has no longest runway.
        if (const Runway* rw = a->longestRunway()) {
            p.cell(cols[4], y, bottom, host::format(L"%d", static_cast<int>(rw->length())));
            const int cls = rw->surfaceClass();
            p.cell(cols[5], y, bottom, cls == 1 ? L"Soft" : cls == 2 ? L"Hard" : L"");
            bool lit = false, pcl = false;
            // Lights reads No when neither end lists lighting, PCL when any entry equals 1, and
            // Yes otherwise.
            for (int e = 0; e < 2; ++e) {
                const RunwayEnd* end = rw->end(e);
                for (std::uint32_t i = 0; end && i < end->lightingCount(); ++i) {
                    lit = true;
                    if (end->lighting(i) == 1) pcl = true;
                }
            }
            p.cell(cols[6], y, bottom, !lit ? L"No" : pcl ? L"PCL" : L"Yes");
        }
        break;
    }
    case NearestKind::Weather: {
        int type = 0;
        const float f = firstFrequency(*a, {kFreqAtis, kFreqAsos, kFreqAwos}, &type);
        if (type) {
            p.cell(cols[3], y, bottom, type == kFreqAtis ? L"ATIS" : type == kFreqAsos ? L"ASOS" : L"AWOS");
            p.cell(cols[4], y, bottom, mhzText(f));
        }
        break;
    }
    case NearestKind::Navaids: {
        const auto& nav = static_cast<const NavaidRecord&>(r);
        p.cell(cols[3], y, bottom, navaidTypeColumn(nav.navaidType()));
        float mhz = 0.0f;
        // Frequencies below 1 MHz are shown in kHz, so 0.35 becomes 350 kHz.
        if (nav.frequency(mhz))
            p.cell(cols[4], y, bottom,
                   mhz >= 1.0f ? mhzText(mhz) : host::format(L"%.0f kHz", static_cast<double>(mhz * 1000.0f)));
        break;
    }
    case NearestKind::Metar: {
        char station[8];
        MetarReport* report = nearestMetarStation(*a, station) ? findStationMetar(station) : nullptr;
        // The report is released as soon as the cells are built from it.
        const NearestMetarCells c = nearestMetarCells(report, gDistanceUnit.load(kRelaxed));
        if (report) gMetarStore.release(report);
        static constexpr int kCategoryBrush[5] = {3, 10, 6, 12, 7};
        // The category brush fills the Ceiling-to-Winds span, x 170 to 370, behind the text.
        // Category 4 gets black text, and white is restored afterwards.
        p.dc.fillWithBrush({170, y, 370, y + p.h}, gGdi.brushes[static_cast<std::size_t>(kCategoryBrush[c.category])]);
        p.dc.setTextColour(c.category == 4 ? kBlack : kWhite);
        p.cell(cols[3], y, bottom, c.ceiling);
        p.cell(cols[4], y, bottom, c.visibility);
        p.cell(cols[5], y, bottom, c.winds);
        p.dc.setTextColour(kWhite);
        break;
    }
    }
}

// Draws the headers, an up arrow filled when rows lie above, and up to ten rows from
// gNearestFirstRow with a marker and box on gNearestRow. A down arrow follows, filled when rows
// lie below. With first 5 and count 20 it shows rows 5 to 14 and fills both arrows.
void drawShownPage(Painter& p, NearestKind kind, const PageText& t, int left, int y0, int right, int bottom)
{
    const auto cols = columnsOf(kind);
    for (const Column& c : cols) p.cell(c, y0, bottom, c.header);
    const int first = gNearestFirstRow.load(kRelaxed);
    const int count = gNearestCount.load(kRelaxed);
    const int highlighted = gNearestRow.load(kRelaxed);
    p.triangle({4, y0}, {0, y0 + 9}, {8, y0 + 9}, first > 0);
    int y = y0 + p.h + 2;
    // The empty text also covers a missing list or database, not only a count of 0.
    if (count == 0 || !gNearestList || !gNavDatabase.load(std::memory_order_acquire)) {
        p.dc.drawTextAt(left + 10, y, t.empty);
    } else {
        for (int i = first; i < count && i <= first + 9; ++i) {
            if (gNearestList[i]) drawRow(p, kind, *gNearestList[i], y, bottom);
            if (i == highlighted) {
                p.triangle({left, y + 1}, {left, y + p.h - 1}, {left + 6, y + p.h / 2}, true);
                p.dc.selectBrush(gGdi.brushes[2]);
                p.dc.drawRectangle({left + 8, y, right, y + p.h});
            }
            y += p.h + 2;
        }
    }
    p.triangle({4, y + 9}, {0, y}, {8, y}, first + 10 < count);
}

// The highlighted entry with a reference of the caller's own (null when there is none).
NavRecord* takeHighlighted(std::uint32_t waitMs)
{
    // The row is checked against the list and count under the mutex, and the caller must release()
    // any non-null result.
    if (!host::acquired(gNearestMutex.wait(waitMs))) return nullptr;
    NavRecord* r = nullptr;
    const int row = gNearestRow.load(kRelaxed);
    if (gNavDatabase.load(std::memory_order_acquire) && gNearestList && row >= 0 && row < gNearestCount.load(kRelaxed)) {
        r = gNearestList[row];
        if (r) r->addRef();
    }
    gNearestMutex.release();
    return r;
}

// Rounds to the nearest kHz, so 118.7 MHz gives 118700.
int toKhz(float mhz) { return static_cast<int>(mhz * 1000.0f + 0.5f); }

// Sends the frequency to the radio's link and to the DULink, each when present; radios outside
// 0..kRadioCount-1 are ignored.
void tuneCom(int radio, int kHz)
{
    if (radio < 0 || radio >= kRadioCount) return;
    if (RadioLink* link = gRadioLinks[radio].load(std::memory_order_acquire)) link->setComFrequency(kHz, '0');
    if (DULink* du = gDULink.load(std::memory_order_acquire)) du->sendComFrequency(radio, kHz, '0');
}

void tuneNav(int radio, int kHz)
{
    // Only radios 0 and 1 take a NAV frequency.
    if (radio < 0 || radio > 1) return;
    if (RadioLink* link = gRadioLinks[radio].load(std::memory_order_acquire)) link->setNavFrequency(kHz, '0');
    if (DULink* du = gDULink.load(std::memory_order_acquire)) du->sendNavFrequency(radio, kHz, '0');
}

bool isAirport(const NavRecord* r) { return r && r->kind() == static_cast<std::uint32_t>(NavRecordKind::Airport); }

}  // namespace

void loadNearestAirports() { load(NearestKind::Airports); }
void loadNearestWeatherAirports() { load(NearestKind::Weather); }
void loadNearestNavaids() { load(NearestKind::Navaids); }
void loadNearestMetarAirports() { load(NearestKind::Metar); }

const wchar_t* airportUseSuffix(const AirportRecord& airport)
{
    // Private and military airports get (R) after their ident.
    return airport.use() == kAirportUsePrivate || airport.use() == kAirportUseMilitary ? L"(R)" : L"";
}

// Four-character idents are used as they are, three-character idents get a K in front, and any
// other length has no station. The copies include the terminator: 5 bytes and 4 bytes.
bool nearestMetarStation(const AirportRecord& airport, char (&station)[8])
{
    const char* id = airport.displayIdent();
    const std::size_t n = id ? std::strlen(id) : 0;
    if (n == 4) {
        std::memcpy(station, id, 5);
        return true;
    }
    if (n == 3) {
        station[0] = 'K';
        std::memcpy(station + 1, id, 4);
        return true;
    }
    return false;
}

NearestMetarCells nearestMetarCells(const MetarReport* report, int unit)
{
    NearestMetarCells c;
    // With no report, all three text cells show ---.
    if (!report) {
        c.ceiling = c.visibility = c.winds = L"---";
        return c;
    }
    // Visibility and v in whole statute miles (-1: none).
    int v = -1;
    const unsigned W = static_cast<unsigned>(std::max(0, report->visibilityWhole));
    const unsigned N = static_cast<unsigned>(std::max(0, report->visibilityNumerator));
    const unsigned D = static_cast<unsigned>(std::max(0, report->visibilityDenominator));
    switch (report->visibilityKind) {
    case kVisibilityMetres:
        c.visibility = host::format(L"%um", N);
        // Metres are shown as given and turned into whole statute miles by truncation, so 4800 m
        // gives 2.
        v = static_cast<int>(static_cast<std::uint64_t>(N) * 1000u / 1609344u);
        break;
    case kVisibilityStatuteMiles:
    case kVisibilityLessThanMiles:
    case kVisibilityMoreThanMiles: {
        const wchar_t* prefix = report->visibilityKind == kVisibilityLessThanMiles ? L"<" : L"";
        // The three forms are whole miles, whole miles plus a fraction, or a fraction alone. v
        // drops any fraction, so 1 1/2 counts as 1 and 1/2 as 0.
        if (W >= 1 && N < 1) {
            c.visibility = host::format(L"%s%u", prefix, W);
            v = static_cast<int>(W);
        } else if (W >= 1 && N >= 1 && D >= 1) {
            c.visibility = host::format(L"%s%u %u/%u", prefix, W, N, D);
            v = static_cast<int>(W + N / D);
        } else if (N >= 1) {
            if (D <= 1) {
                c.visibility = host::format(L"%s%u", prefix, N);
                v = static_cast<int>(N);
            } else {
                c.visibility = host::format(L"%s%u/%u", prefix, N, D);
                v = static_cast<int>(N / D);
            }
        }
        // Unit 2 replaces the text with kilometres and keeps any < prefix, so 1 1/2 becomes 2.4km;
        // v stays in miles.
        if (unit == 2) {
            const float miles = static_cast<float>(W) + (D >= 1 ? static_cast<float>(N) / static_cast<float>(D) : 0.0f);
            c.visibility = host::format(L"%s%.1fkm", prefix, static_cast<double>(miles * 1.609344f));
        }
        break;
    }
    default: break;
    }
    // Ceiling (hundreds of feet; -1 none).
    int ceiling = -1;
    // The ceiling is the lowest broken or overcast base, and other covers are ignored. A base of
    // 25 prints as 2500.
    for (const SkyLayer& l : report->skyLayers) {
        if (l.cover != kSkyCoverBroken && l.cover != kSkyCoverOvercast) continue;
        if (ceiling < 0 || l.baseHundredsFt < ceiling) ceiling = l.baseHundredsFt;
    }
    c.ceiling = ceiling < 0 ? std::wstring(L"---") : host::format(L"%u", static_cast<unsigned>(ceiling) * 100u);
    // Winds.
    const MetarWind& w = report->wind;
    const bool variable = w.variableFrom < 361;
    if (w.direction < 361 && !variable)
        c.winds = host::format(L"%u\u00b0", static_cast<unsigned>(w.direction));
    else if (w.direction == 362 || variable)
        c.winds = L"VRB";
    // Unit 1 multiplies knots by 1.15077949 and unit 2 by 1.852, truncating, so 10 kt gives 11 and
    // 18.
    auto speed = [&](unsigned kt) {
        const double f = unit == 1 ? 1.15077949 : unit == 2 ? 1.852 : 1.0;
        return static_cast<unsigned>(kt * f);
    };
    // Speed follows the direction after a slash, and gusts follow after G, so 270°, 15 and 25 give
    // 270°/15 G25.
    if (w.speedKt > 0) c.winds += host::format(c.winds.empty() ? L"%u" : L"/%u", speed(w.speedKt));
    if (w.gustKt > 0) c.winds += host::format(c.winds.empty() ? L"%u" : L" G%u", speed(w.gustKt));
    if (c.winds.empty()) c.winds = L"---";
    // Flight category (a missing ceiling never meets a ceiling test).
    const bool hasCeiling = ceiling >= 0;
    // Category 0 means visibility is unknown. Otherwise the first test met wins, with ceilings in
    // hundreds of feet and visibility in whole miles: ceiling 8 with 10 miles gives 2, and no
    // ceiling with 4 miles gives 3.
    if (v < 0)
        c.category = 0;
    else if ((hasCeiling && ceiling < 5) || v < 1)
        c.category = 1;
    else if ((hasCeiling && ceiling < 10) || v < 3)
        c.category = 2;
    else if ((hasCeiling && ceiling <= 30) || v <= 5)
        c.category = 3;
    else
        c.category = 4;
    return c;
}

void drawNearestPage(host::DrawContext& dc, int left, int top, int right, int bottom)
{
    // The loader runs on its own thread, so each call here only starts it, polls it or draws the
    // finished list.
    const NearestKind kind = kindOfPage(currentPage());
    const PageText t = pageText(kind);
    // 1.
    dc.selectFont(gGdi.fonts[0]);
    dc.setTextColour(kWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    // Measuring W sets the row height p.h used by the title bar and every row.
    host::Rect m{0, 0, 1000, 1000};
    dc.drawTextInRect(L"W", m, host::dt::kCalcRect | host::dt::kNoPrefix);
    Painter p{dc, right, m.bottom - m.top};
    dc.selectBrush(gGdi.brushes[1]);
    dc.selectPen(gGdi.pens[18]);
    host::Rect title{left, top, right + 1, top + p.h};
    dc.drawRectangle(title);
    dc.drawTextInRect(t.title, title, host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoClip | host::dt::kNoPrefix);
    dc.selectPen(gGdi.pens[1]);
    const int y0 = top + p.h + 2;
    // 2.
    switch (gNearestState.load(kRelaxed)) {
    case 0: {
        gNearestMessage.store(t.searching, kRelaxed);
        dc.drawTextAt(left, y0, t.searching);
        // A previous loader still running gets kLoaderPollMs to finish; if it has not, the next
        // call tries again, so a new load never overlaps it.
        if (gNearestThread.started()) {
            if (gNearestThread.wait(kLoaderPollMs) != host::WaitResult::Signalled) return;
            gNearestThread.close();
        }
        void (*loader)() = t.loader;
        // The state moves to 1 only when the thread starts, so a failed start is retried on the
        // next call.
        if (gNearestThread.start("Nearest list", [loader] { runLoader(loader); })) gNearestState.store(1, kRelaxed);
        return;
    }
    case 1: {
        const wchar_t* message = gNearestMessage.load(kRelaxed);
        if (message) dc.drawTextAt(left, y0, message);
        // Once the loader ends, the highlight and window go back to the top before the list is
        // shown.
        if (gNearestThread.started() && gNearestThread.wait(kLoaderPollMs) != host::WaitResult::Signalled) return;
        gNearestThread.close();
        gNearestFirstRow.store(0, kRelaxed);
        gNearestRow.store(0, kRelaxed);
        gNearestState.store(2, kRelaxed);
        return;
    }
    default: drawShownPage(p, kind, t, left, y0, right, bottom); return;
    }
}

// Codes 1 and 2 move the highlight up and down, and 0 opens the highlighted record's details.
// Returns 1 when handled and 0 when the list is busy.
int onNearestSelectKnob(int code)
{
    // 1.
    const std::uint32_t now = host::tick();
    // The same code within kKnobRepeatMs counts as a repeat, and from the third repeat on each
    // event moves 5 rows. Four down events 50 ms apart count 0, 1, 2 and 3 repeats, so the fourth
    // moves 5 rows.
    const bool repeat = code == gNearestKnobLastCode.load(kRelaxed) &&
                        host::ageMs(now, gNearestKnobTick.load(kRelaxed)) < kKnobRepeatMs;
    const int repeats = repeat ? gNearestKnobRepeat.load(kRelaxed) + 1 : 0;
    gNearestKnobRepeat.store(repeats, kRelaxed);
    const int steps = repeats > 2 ? 5 : 1;
    // 2-3.
    if (code == 1) {
        for (int k = 0; k < steps; ++k) {
            int row = gNearestRow.load(kRelaxed);
            if (row > 0) gNearestRow.store(--row, kRelaxed);
            // The window follows the highlight upward, keeping it in view.
            if (row < gNearestFirstRow.load(kRelaxed)) gNearestFirstRow.store(row, kRelaxed);
        }
    } else if (code == 2) {
        for (int k = 0; k < steps; ++k) {
            int row = gNearestRow.load(kRelaxed);
            if (row + 1 < gNearestCount.load(kRelaxed)) gNearestRow.store(++row, kRelaxed);
            // Moving down keeps the highlight within ten rows of gNearestFirstRow; reaching row 12
            // moves the window start to 3.
            if (gNearestFirstRow.load(kRelaxed) < row - 9) gNearestFirstRow.store(row - 9, kRelaxed);
        }
    } else if (code == 0) {
        // 4.
        if (gNearestMutex.tryLock()) {
            const int row = gNearestRow.load(kRelaxed);
            if (gNearestList && row >= 0 && row < gNearestCount.load(kRelaxed)) {
                selectMapRecord(gNearestList[row]);
                pushPageHistory();
                gMapView.detailsScroll.store(0, kRelaxed);
                gMapView.detailsShowTaf.store(0, kRelaxed);
                setCurrentPage(PageId::ObjectDetails);
                showPageMenu();
            }
            gNearestMutex.release();
        } else {
            return 0;
        }
    }
    // 5.
    gNearestKnobLastCode.store(code, kRelaxed);
    gNearestKnobTick.store(now, kRelaxed);
    return 1;
}

// The same handler with the two direction codes swapped.
int onNearestSelectKnob1(int code) { return onNearestSelectKnob(code == 1 ? 2 : code == 2 ? 1 : code); }

int tuneNearestCtaf(int radio)
{
    // Waits up to kKeyWaitMs for the list; nothing is tuned unless the record is an airport with a
    // CTAF frequency.
    NavRecord* r = takeHighlighted(kKeyWaitMs);
    if (isAirport(r)) {
        const int kHz = toKhz(firstFrequency(static_cast<const AirportRecord&>(*r), {kFreqCtaf}));
        if (kHz > 0) tuneCom(radio, kHz);
    }
    if (r) r->release();
    return 0;
}

int tuneNearestWeatherFrequency(int radio)
{
    NavRecord* r = takeHighlighted(kKeyWaitMs);
    if (isAirport(r)) {
        const auto& a = static_cast<const AirportRecord&>(*r);
        for (std::uint32_t i = 0; i < a.frequencyCount(); ++i) {
            const AirportFrequency* f = a.frequency(i);
            // The first ATIS, ASOS or AWOS entry with a positive frequency is tuned: on COM when
            // isValidComFrequency accepts it, otherwise on NAV.
            if (!f || f->count() == 0 || (f->type() != kFreqAtis && f->type() != kFreqAsos && f->type() != kFreqAwos))
                continue;
            const int kHz = toKhz(f->frequency(0));
            if (kHz <= 0) continue;
            if (isValidComFrequency(kHz))
                tuneCom(radio, kHz);
            else
                tuneNav(radio, kHz);
            break;
        }
    }
    if (r) r->release();
    return 0;
}

int tuneNearestNavaid(int radio)
{
    NavRecord* r = takeHighlighted(kKeyWaitMs);
    float mhz = 0.0f;
    if (r && r->kind() == static_cast<std::uint32_t>(NavRecordKind::Navaid) &&
        static_cast<const NavaidRecord&>(*r).frequency(mhz)) {
        const int kHz = toKhz(mhz);
        if (kHz > 0) tuneNav(radio, kHz);
    }
    if (r) r->release();
    return 0;
}

int directToNearest(int)
{
    NavRecord* r = takeHighlighted(kKeyWaitMs);
    if (!r) return 0;
    // directToRecord runs while this function still holds its own reference to the record.
    directToRecord(r);
    openFlightPlanPageFromNearest();
    r->release();
    return 0;
}

int directToSelection(int)
{
    // Uses the map selection instead of the nearest list, so it needs neither the nearest mutex
    // nor a reference.
    const MapSelection s = mapSelection();
    if (!s.record) return 0;
    directToRecord(s.record);
    openFlightPlanPageFromNearest();
    return 0;
}

void freeNearestLists()
{
    // Waits for any loader with no timeout before freeing, because the loader writes the list and
    // both query arrays. The mutex then keeps takeHighlighted and the knob out while they are
    // released.
    gNearestThread.wait();
    gNearestThread.close();
    std::lock_guard lock(gNearestMutex);
    delete[] gNearestList;
    gNearestList = nullptr;
    gNearestCount.store(0, kRelaxed);
    releaseQueriedRecords(gNearestAirportQuery, gNearestAirportQueryCount);
    releaseQueriedRecords(gNearestNavaidQuery, gNearestNavaidQueryCount);
}
