/*
 * Merges the traffic tables of three relative-target sources into per-source display lists and
 * draws them, with ADS-B traffic, on the map pages and in the TRAFFIC ALERT window.
 * updateTrafficDisplayLists runs one merge per source. Each merge takes the aircraft's own table
 * when its status is present and usable, and otherwise the table relayed over the link. It then
 * derives true bearings, positions and altitudes, and pairs each display slot with the nearest new
 * report, so a slot keeps following one target and its direction history. Each merge sets the
 * source's available flag in gMapView, which drawTrafficTargets reads together with
 * gTrafficSourceFilter, so merges must run before drawing. The file also draws the traffic and
 * WX500 legend lines and holds the SHOW TRAFFIC handlers that set the source filter.
 */
#include "map/map_draw_words.h"
#include "map/map_traffic.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "dulink/relayed_traffic.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/saved_draw_state.h"
#include "host/time.h"
#include "io/arinc_labels.h"
#include "map/map_page.h"
#include "map/map_view.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "settings/autopilot_function_settings.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/map_state_values.h"
#include "settings/units.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/gtx330_link.h"
#include "traffic_wx/traffic_store.h"
#include "traffic_wx/wx500.h"
#include "traffic_wx/zaon_link.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// The display lists the drawing reads, one per source; the merge rewrites them in place so that a
// slot index stays with one target from merge to merge, and a slot with updateTick 0 is empty.
RelativeTarget gArincTrafficDisplay[kArincTrafficSlots];
RelativeTarget gGtx330TrafficDisplay[kGtx330TrafficSlots];
RelativeTarget gZaonTrafficDisplay[kZaonTrafficSlots];

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDegToRad = kPi / 180.0;

// A source table entry and a display slot are current for 15 s after their report.
constexpr std::uint32_t kTrafficCurrentMs = 15000;
// A status older than this no longer makes a source usable or shown in the legend.
constexpr std::uint32_t kTrafficStatusMs = 15000;
// An aged source is still usable below this age (seconds).
constexpr unsigned kTrafficUsableAge = 12;
// Pairing: a target moved at most 2.00 nm (hundredths of a nautical mile) between reports.
constexpr int kMaxPairSeparation = 200;
// ARINC direction: the first sample pair 6 s apart, later samples every 32 s, a sector at most
// every 7 s.
constexpr std::uint32_t kFirstSampleMs = 6000;
constexpr std::uint32_t kSampleMs = 32000;
constexpr std::uint32_t kDirectionMs = 7000;
// Targets nearer than this (display units) call for the TRAFFIC ALERT window.
constexpr float kNearbyDistance = 2.0f;

// ADS-B reports.
constexpr double kAdsbAngleUnit = 2.1457672e-5;  // degrees per 24-bit unit

// Drawing table entries.
constexpr int kWideWhitePen = 3;
constexpr int kYellowPen = 14;
constexpr int kYellowBrush = 8;
constexpr int kTextFont = 0;
constexpr int kSmallTimesFont = 5;
constexpr int kLegendFont = 8;
constexpr int kTargetFont = 9;
constexpr host::Colour kWhite = host::rgb(255, 255, 255);
constexpr host::Colour kBlack = host::rgb(0, 0, 0);
constexpr host::Colour kRed = host::rgb(255, 0, 0);
constexpr host::Colour kGreen = host::rgb(0, 255, 0);
constexpr host::Colour kYellow = host::rgb(255, 255, 0);

// TRAFFIC ALERT window geometry.
constexpr int kAlertWindowWidth = 130;
constexpr int kAlertWindowExtraHeight = 134;
// Passed to drawTrafficTargets as maxDistance and scale for the alert window, whose range label
// always reads 2 in the current distance unit.
constexpr float kAlertWindowRange = 2.0f;
constexpr float kAlertWindowScale = 30.0f;

// Relaxed atomic helpers; cp copies through a separate load and store, so a run of cp calls is not
// one consistent snapshot of a target.
bool on(const std::atomic<int>& word) { return word.load(kRelaxed) != 0; }
template <class T>
T ld(const std::atomic<T>& word)
{
    return word.load(kRelaxed);
}
template <class T, class V>
void st(std::atomic<T>& word, V value)
{
    word.store(static_cast<T>(value), kRelaxed);
}
template <class T>
void cp(std::atomic<T>& to, const std::atomic<T>& from)
{
    to.store(from.load(kRelaxed), kRelaxed);
}

host::PenRef pen(int i) { return gGdi.pens[static_cast<std::size_t>(i)]; }
host::BrushRef brush(int i) { return gGdi.brushes[static_cast<std::size_t>(i)]; }
host::FontRef font(int i) { return gGdi.fonts[static_cast<std::size_t>(i)]; }

// std::fmod keeps the sign of its first argument, so a negative remainder is moved up one turn:
// −0.5 gives 2π − 0.5 ≈ 5.78, and 7.0 gives about 0.72.
double wrapTwoPi(double a)
{
    a = std::fmod(a, kTwoPi);
    return a < 0.0 ? a + kTwoPi : a;
}

// A slot is current only with valid range and bearing and a nonzero report tick within
// kTrafficCurrentMs; updateTick 0 is how pairAndRebuild marks a slot empty.
bool isCurrentEntry(const RelativeTarget& t, host::Tick now)
{
    const host::Tick report = ld(t.updateTick);
    return ld(t.rangeValid) != 0 && ld(t.bearingValid) != 0 && report != 0 &&
           host::isWithin(now, report, kTrafficCurrentMs);
}

// A stamp of 0 means nothing was heard yet and never counts as recent.
bool recentTick(host::Tick now, host::Tick stamp) { return stamp != 0 && host::isWithin(now, stamp, kTrafficStatusMs); }

// ---- source status ----------------------------------------------------------------------------

struct TrafficStatus {
    bool present = false;  // ARINC: present and valid; GTX 330 and detector: reported within 15 s
    bool operating = false;
    bool aged = false;
    bool standby = false;
    unsigned age = 0;  // seconds
};

// Usable when operating, or when aged data is younger than 12 s (age 11 passes, age 12 does not);
// standby alone does not block it.
bool usableStatus(const TrafficStatus& s) { return s.operating || (s.aged && s.age < kTrafficUsableAge); }

TrafficStatus ownArincStatus()
{
    const ArincData& d = gArincData;
    TrafficStatus s;
    // Present needs both the fresh and the valid flag of the ARINC status.
    s.present = ld(d.trafficStatusFresh) != 0 && ld(d.trafficStatusValid) != 0;
    s.operating = ld(d.trafficOperating) != 0;
    s.aged = ld(d.trafficDataAged) != 0;
    s.standby = ld(d.trafficStandby) != 0;
    s.age = ld(d.trafficDataAge);
    return s;
}

TrafficStatus ownGtx330Status(host::Tick now)
{
    TrafficStatus s;
    // The last message tick is read with acquire order, unlike the relaxed status words.
    s.present = recentTick(now, gGtx330LastMessageTick.load(std::memory_order_acquire));
    s.operating = gGtx330Operating.load(kRelaxed) != 0;
    s.aged = gGtx330ShowAge.load(kRelaxed) != 0;
    s.standby = gGtx330Standby.load(kRelaxed) != 0;
    s.age = gGtx330DataAge.load(kRelaxed);
    return s;
}

// The link's status of a relayed table; `arinc` judges it by its present and valid flags, the
// others by their tick.
TrafficStatus linkStatus(bool held, const RelayedTrafficStatus& r, bool arinc, host::Tick now)
{
    TrafficStatus s;
    // Without a held relayed table every field keeps its default, so the link reads as absent and
    // unusable.
    if (!held) return s;
    s.present = arinc ? r.present != 0 && r.valid != 0 : recentTick(now, r.statusTick);
    s.operating = r.operating != 0;
    s.aged = r.aged != 0;
    s.standby = r.standby != 0;
    s.age = r.age;
    return s;
}

TrafficStatus linkArincStatus(host::Tick now, int* fresh = nullptr)
{
    RelayedTrafficStatus r;
    // Called with an empty table (nullptr, 0), so only the held result and the status r are used;
    // fresh hands r.fresh back to mergeArincTraffic.
    const bool held = copyRelayedArincTraffic(nullptr, 0, r);
    if (fresh) *fresh = r.fresh;
    return linkStatus(held, r, true, now);
}

TrafficStatus linkGtx330Status(host::Tick now)
{
    RelayedTrafficStatus r;
    return linkStatus(copyRelayedGtx330Traffic(nullptr, 0, r), r, false, now);
}

TrafficStatus linkZaonStatus(host::Tick now)
{
    RelayedTrafficStatus r;
    return linkStatus(copyRelayedZaonTraffic(nullptr, 0, r), r, false, now);
}

// ---- merge ------------------------------------------------------------------------------------

// The merge's own copies of the source tables (UI thread only).
RelativeTarget gArincMergeCopy[kArincTrafficSlots];
RelativeTarget gGtx330MergeCopy[kGtx330TrafficSlots];
RelativeTarget gZaonMergeCopy[kZaonTrafficSlots];

// The fields a reader fills, from a source table into a copy.
void copyReportFields(RelativeTarget& to, const RelativeTarget& from)
{
    // Only reported fields are copied; fresh, trueBearing, latitude, longitude and altitude are
    // derived afterwards by computeSourceFields, and the direction history lives only in the
    // display slots.
    cp(to.rangeValid, from.rangeValid);
    cp(to.altitudeValid, from.altitudeValid);
    cp(to.bearingValid, from.bearingValid);
    cp(to.directionKnown, from.directionKnown);
    cp(to.range, from.range);
    cp(to.rawRange, from.rawRange);
    cp(to.relativeAltitude, from.relativeAltitude);
    cp(to.bearing, from.bearing);
    cp(to.rawBearing, from.rawBearing);
    cp(to.threatLevel, from.threatLevel);
    cp(to.status2, from.status2);
    cp(to.verticalTrend, from.verticalTrend);
    cp(to.changeBearing, from.changeBearing);
    cp(to.changeRange, from.changeRange);
    cp(to.changeAltitude, from.changeAltitude);
    cp(to.changeTick, from.changeTick);
    cp(to.updateTick, from.updateTick);
}

void copyGtx330Table(RelativeTarget (&to)[kGtx330TrafficSlots])
{
    // Converts the receiver's target values into RelativeTarget form: byte0 to byte2 become the
    // threat level, status2 and vertical trend, changeTick is zeroed, and the other change fields
    // keep what the copy held.
    Gtx330TargetValues values[kGtx330TargetSlots];
    copyGtx330Targets(values);
    for (int i = 0; i < kGtx330TrafficSlots; ++i) {
        const Gtx330TargetValues& v = values[i];
        RelativeTarget& t = to[i];
        st(t.rangeValid, v.valid);
        st(t.altitudeValid, v.altitudeValid);
        st(t.bearingValid, v.usable);
        st(t.directionKnown, v.secondFlag);
        st(t.range, v.distance);
        st(t.rawRange, v.rawDistance);
        st(t.relativeAltitude, v.relativeAltitude);
        st(t.bearing, v.bearing);
        st(t.rawBearing, v.rawBearing);
        st(t.threatLevel, v.byte0);
        st(t.status2, v.byte1);
        st(t.verticalTrend, v.byte2);
        st(t.changeTick, 0);
        st(t.updateTick, v.receivedTick);
    }
}

// Chooses how computeSourceFields makes a true bearing (track rotation added, or for Zaon the
// magnetic variation taken off) and whether it fills the altitude.
enum class TrafficKind { Arinc, Gtx330, Zaon };

// The fields a paired slot takes from its target.
void copyPartnerFields(RelativeTarget& slot, const RelativeTarget& source)
{
    // A paired slot takes the report and the derived fields but keeps its own directionKnown,
    // direction sector and position samples, so ARINC direction tracking carries on across merges.
    cp(slot.rangeValid, source.rangeValid);
    cp(slot.altitudeValid, source.altitudeValid);
    cp(slot.bearingValid, source.bearingValid);
    cp(slot.range, source.range);
    cp(slot.relativeAltitude, source.relativeAltitude);
    cp(slot.bearing, source.bearing);
    cp(slot.threatLevel, source.threatLevel);
    cp(slot.status2, source.status2);
    cp(slot.verticalTrend, source.verticalTrend);
    cp(slot.changeTick, source.changeTick);
    cp(slot.updateTick, source.updateTick);
    cp(slot.trueBearing, source.trueBearing);
    cp(slot.latitude, source.latitude);
    cp(slot.longitude, source.longitude);
    cp(slot.altitude, source.altitude);
    cp(slot.fresh, source.fresh);
}

// Step 1: fresh flags, true bearings, positions and altitudes into the copy.
void computeSourceFields(RelativeTarget* copy, int count, TrafficKind kind, host::Tick now)
{
    const float trackRotation = ld(gMapView.trackRotation);
    const float variation = ld(gMagneticVariation);
    // The own barometric altitude is added only for non-Zaon sources with a current AHRS and a
    // valid altitude; otherwise altitude is the relative altitude alone, e.g. −300 stays −300,
    // while with a baro of 4500 it becomes 4200.
    bool baroUsable = false;
    std::int32_t baro = 0;
    if (kind != TrafficKind::Zaon && on(gAhrsCurrent) && gAhrsData.snapshot().altitudeValid) {
        baroUsable = true;
        baro = ld(gBaroAltitude);
    }
    for (int j = 0; j < count; ++j) {
        RelativeTarget& t = copy[j];
        // A stale entry is marked not fresh, so pairAndRebuild leaves it out.
        if (!isCurrentEntry(t, now)) {
            st(t.fresh, 0);
            continue;
        }
        st(t.fresh, 1);
        const double bearing = static_cast<double>(ld(t.bearing)) * kDegToRad;
        // A bearing of 90° with a track rotation of 30° gives a true bearing of 120°, both in
        // radians here.
        const double trueBearing =
            wrapTwoPi(kind == TrafficKind::Zaon ? bearing - variation : bearing + trackRotation);
        st(t.trueBearing, trueBearing);
        float lat = 0.0f, lon = 0.0f;
        // 2.5π − b turns a bearing clockwise from north into an angle counter-clockwise from east:
        // north (0) gives π/2, and east (π/2) gives 0 after wrapping.
        computeDestinationFromOwnship(ld(t.range), wrapTwoPi(2.5 * kPi - trueBearing), &lat, &lon);
        st(t.latitude, lat);
        st(t.longitude, lon);
        // Zaon entries keep the altitude their copy already held.
        if (kind != TrafficKind::Zaon) st(t.altitude, ld(t.relativeAltitude) + (baroUsable ? baro : 0));
    }
}

// Steps 2 and 3: pairs the display slots with the copy's current entries and rebuilds the list.
void pairAndRebuild(RelativeTarget* display, const RelativeTarget* copy, int count, host::Tick now)
{
    // Per-slot scratch for at most kMax slots; count is the slot count shared by display and copy,
    // with i a display slot and j a copy entry throughout.
    constexpr int kMax = 32;
    std::array<int, kMax> partner{}, separation{}, difference{};
    std::array<bool, kMax> oldCurrent{}, newCurrent{}, taken{};
    for (int i = 0; i < count; ++i) {
        partner[i] = -1;
        // oldCurrent comes from the previous merge's display slots, newCurrent from the fresh
        // flags computeSourceFields just set.
        oldCurrent[i] = isCurrentEntry(display[i], now);
        newCurrent[i] = ld(copy[i].fresh) != 0;
    }
    // Unpairs slot i so that it searches again on the next pass.
    auto lose = [&](int i) {
        partner[i] = -1;
        separation[i] = 0;
        difference[i] = 0;
    };
    // Every conflict pass marks at least one target taken for good, so count + 1 passes suffice.
    for (int pass = 0; pass <= count; ++pass) {
        for (int i = 0; i < count; ++i) {
            // Only current slots without a partner search, and only among fresh entries that no
            // slot holds for good.
            if (!oldCurrent[i] || partner[i] >= 0) continue;
            const RelativeTarget& o = display[i];
            for (int j = 0; j < count; ++j) {
                if (!newCurrent[j] || taken[j]) continue;
                const RelativeTarget& n = copy[j];
                // Separation in hundredths of a nautical mile: 1.5 nm gives 150 and passes, 2.3 nm
                // gives 230 and is skipped.
                const int s = saturatingTrunc(
                    computeGreatCircle(ld(o.latitude), ld(o.longitude), ld(n.latitude), ld(n.longitude), nullptr) *
                    100.0);
                if (s > kMaxPairSeparation) continue;
                // Without both altitudes the separation alone decides (the difference counts as 0).
                const bool bothAltitudes = ld(o.altitudeValid) != 0 && ld(n.altitudeValid) != 0;
                const int d = bothAltitudes ? std::abs(ld(n.altitude) - ld(o.altitude)) : 0;
                // The first candidate in range is always kept; a later one replaces it only when
                // strictly nearer and, if both altitudes are known, also strictly closer in
                // altitude: against (120, 300) a candidate at (80, 500) loses, while one at 80
                // lacking an altitude wins.
                if (partner[i] < 0 || (s < separation[i] && (!bothAltitudes || d < difference[i]))) {
                    partner[i] = j;
                    separation[i] = s;
                    difference[i] = d;
                }
            }
        }
        bool conflict = false;
        // Of two slots sharing a target, the one no better in both separation and altitude
        // difference loses, and on an exact tie the higher slot loses: slot 2 at (150, 200) loses
        // to slot 5 at (100, 100), but slot 5 at (100, 300) would lose. The surviving partner is
        // marked taken, so losers look elsewhere next pass.
        for (int i = 0; i < count; ++i) {
            if (partner[i] < 0) continue;
            for (int k = i + 1; k < count; ++k) {
                if (partner[k] != partner[i]) continue;
                conflict = true;
                if (separation[k] <= separation[i] && difference[k] <= difference[i]) {
                    if (separation[k] == separation[i] && difference[k] == difference[i]) {
                        lose(k);
                    } else {
                        lose(i);
                        // Once slot i has lost it stops comparing; the later slot that beat it
                        // marks the target taken when the loop reaches it.
                        break;
                    }
                } else {
                    lose(k);
                }
            }
            if (partner[i] >= 0) taken[static_cast<std::size_t>(partner[i])] = true;
        }
        // A pass without conflicts leaves every pairing final.
        if (!conflict) break;
    }
    // Rebuild: paired slots take their targets; the other current targets fill the free slots in
    // slot order as new targets; free slots left over are no longer current.
    std::array<bool, kMax> placed{};
    // Paired slots take their target's fields; placed records which copy entries are already in
    // the list.
    for (int i = 0; i < count; ++i) {
        if (partner[i] < 0) continue;
        copyPartnerFields(display[i], copy[partner[i]]);
        placed[static_cast<std::size_t>(partner[i])] = true;
    }
    int slot = 0;
    // nextFree skips paired slots; slot is one cursor shared by both loops below, so clearing
    // starts where new targets stopped. With count 4, slots 0 and 2 paired and two new targets,
    // these go to slots 1 and 3 and nothing is cleared.
    auto nextFree = [&] {
        while (slot < count && partner[slot] >= 0) ++slot;
        return slot;
    };
    for (int j = 0; j < count; ++j) {
        // Each fresh entry no slot paired goes into the next free slot as a new target; its
        // direction and its sample and direction ticks are reset to 0, so updateArincDirection
        // starts its history over.
        if (!newCurrent[j] || placed[j]) continue;
        const int i = nextFree();
        // Stops once the free slots are used up; any entries left are not placed in this merge.
        if (i >= count) break;
        RelativeTarget& t = display[i];
        copyPartnerFields(t, copy[j]);
        st(t.directionKnown, 0);  // direction known
        st(t.directionTick, 0);
        st(t.sampleTick, 0);
        ++slot;
    }
    // Free slots left over get updateTick 0, so isCurrentEntry fails for them in drawing and in
    // the next pairing.
    for (int i = nextFree(); i < count; i = nextFree()) {
        st(display[i].updateTick, 0);
        ++slot;
    }
}

// Marks the source available, then derives the copy's fields and merges them into the display
// list; callers clear available themselves when no table is usable.
void mergeSource(RelativeTarget* copy, RelativeTarget* display, int count, TrafficKind kind,
                 std::atomic<int>& available, host::Tick now)
{
    available.store(1, kRelaxed);
    computeSourceFields(copy, count, kind, now);
    pairAndRebuild(display, copy, count, now);
}

// ---- drawing ----------------------------------------------------------------------------------

bool nearbyCountsOnPage()
{
    // A nearby target raises the alert result only on the map pages and the WX500 page.
    switch (currentPage()) {
    case PageId::Map:
    case PageId::MapCircle:
    case PageId::MapHsi:
    case PageId::MapNorthUp:
    case PageId::MapCursor:
    case PageId::Wx500: return true;
    default: return false;
    }
}

void drawSegment(host::DrawContext& dc, host::Point from, host::Point to)
{
    const std::array<host::Point, 2> line{from, to};
    dc.drawPolyline(line);
}

// Screen angle (counter-clockwise from east) of a true direction on a map turned by rotation.
double directionScreenAngle(double trueDirection, float rotation)
{
    // East (π/2) on an unturned map gives 0, pointing right; with rotation π/2 it gives π/2,
    // pointing up, ready for cos and sin.
    return wrapTwoPi(2.5 * kPi - (trueDirection + kTwoPi - rotation));
}

// What drawTargetMarks draws around one projected target; a null advisory draws no text.
struct TargetMarks {
    bool altitudeKnown = false;
    int relativeAltitude = 0;
    bool hasDirection = false;
    double screenAngle = 0.0;
    int trend = 0;  // 1 climbing, 2 descending
    const wchar_t* advisory = nullptr;
};

void drawTargetMarks(host::DrawContext& dc, int x, int y, int cy, const TargetMarks& m)
{
    // Symbol: a black square and a white diamond.
    dc.fillWithBrush({x - 5, y - 5, x + 6, y + 6}, host::Brush::blackBrush());
    dc.selectPen(pen(kWideWhitePen));
    dc.selectBrush(host::Brush::hollowBrush());
    const std::array<host::Point, 4> diamond{{{x, y - 5}, {x + 5, y}, {x, y + 5}, {x - 5, y}}};
    dc.drawPolygon(diamond);
    dc.selectPen(host::Pen::whitePen());
    // A 30-pixel line along the direction; y is subtracted because screen y grows downward.
    if (m.hasDirection)
        drawSegment(dc, {x, y},
                    {x + static_cast<int>(30.0 * std::cos(m.screenAngle)),
                     y - static_cast<int>(30.0 * std::sin(m.screenAngle))});
    dc.selectFont(font(kTargetFont));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    // A target level with or below the centre cy gets its altitude tag below and its advisory
    // above; a target above the centre gets them the other way round.
    const bool below = y >= cy;
    if (m.altitudeKnown) {
        wchar_t text[16];
        // The tag is in hundreds with a sign, truncated towards zero: −1250 gives "-12", +50 gives
        // "+00" and −50 gives "-00". Its box is the width of "8" times the length, e.g. 3
        // characters of 7 px make a 21-px box centred on x.
        const int hundreds = std::abs(m.relativeAltitude / 100);
        const int length = host::formatTo(text, 16, L"%c%02d", m.relativeAltitude >= 0 ? L'+' : L'-', hundreds);
        const host::Size digit = dc.textExtent(L"8");
        const int width = digit.cx * (length > 0 ? length : 0);
        const int top = below ? y + 6 : y - 6 - digit.cy;
        const int left = x - width / 2;
        dc.fillWithBrush({left - 1, top, left + width + 1, top + digit.cy}, host::Brush::blackBrush());
        dc.setTextColour(kWhite);
        dc.drawTextAt(left, top, std::wstring_view(text, static_cast<std::size_t>(length > 0 ? length : 0)));
    }
    // Trend arrow in a black box right of the symbol: a shaft from y−5 to y+5 with its head at the
    // top for climbing (1) or the bottom for descending (2), arms 3 px back.
    if (m.trend == 1 || m.trend == 2) {
        dc.fillWithBrush({x + 6, y - 5, x + 13, y + 6}, host::Brush::blackBrush());
        drawSegment(dc, {x + 9, y + 5}, {x + 9, y - 5});
        const int tipY = m.trend == 1 ? y - 5 : y + 5;
        const int backY = m.trend == 1 ? tipY + 3 : tipY - 3;
        drawSegment(dc, {x + 9, tipY}, {x + 6, backY});
        drawSegment(dc, {x + 9, tipY}, {x + 12, backY});
    }
    if (m.advisory) {
        const host::Size e = dc.textExtent(m.advisory);
        const int top = below ? y - 6 - e.cy : y + 6;
        dc.setTextColour(kRed);
        dc.drawTextAt(x - e.cx / 2, top, m.advisory);
    }
}

// Callers ask only for a nonzero threat; any value above 3 also reads THR.
const wchar_t* advisoryText(std::uint32_t threat)
{
    switch (threat) {
    case 1: return L"ADV";
    case 2: return L"RES";
    case 3: return L"PRX";
    default: return L"THR";
    }
}

// Step 3 of the drawing: position samples and the direction sector of an ARINC slot.
void updateArincDirection(RelativeTarget& t, host::Tick now)
{
    // On the first call the position becomes the sample, with no history. The next sample is taken
    // 6 s later, moving the previous sample to the older position and making the history valid;
    // after that a sample is taken every 32 s. Ticks are stored as 1 when now is 0, because 0
    // means never.
    const host::Tick sampleTick = ld(t.sampleTick);
    bool take = false;
    if (sampleTick == 0) {
        st(t.historyValid, 0);
        take = true;
    } else {
        const std::uint32_t since = host::ageMs(now, sampleTick);
        take = (ld(t.historyValid) == 0 && since >= kFirstSampleMs) || since >= kSampleMs;
    }
    if (take) {
        if (sampleTick != 0) {
            st(t.historyValid, 1);
            cp(t.olderLatitude, t.sampleLatitude);
            cp(t.olderLongitude, t.sampleLongitude);
        }
        cp(t.sampleLatitude, t.latitude);
        cp(t.sampleLongitude, t.longitude);
        st(t.sampleTick, now == 0 ? 1 : now);
    }
    // The sector is recomputed at most every 7 s, and only once an older sample exists, from the
    // course between the older sample and the current position.
    const host::Tick directionTick = ld(t.directionTick);
    if (directionTick != 0 && host::ageMs(now, directionTick) < kDirectionMs) return;
    if (ld(t.historyValid) == 0) return;
    const double angle = computeInitialCourse(ld(t.olderLatitude), ld(t.olderLongitude), ld(t.latitude),
                                              ld(t.longitude));
    const double bearing = wrapTwoPi(2.5 * kPi - angle);
    // Eight 45° sectors centred on north, north-east and so on: a bearing of 100° gives
    // floor((1.745 + 0.393) × 1.273) = 2, east, and 350° gives 8, wrapped to 0, north.
    const int sector = static_cast<int>(std::floor((bearing + kPi / 8.0) * 4.0 / kPi)) % 8;
    st(t.directionSector, sector);
    st(t.directionTick, now == 0 ? 1 : now);
    st(t.directionKnown, 1);  // direction known
}

bool hiddenByAltitudeFilter(bool altitudeKnown, int relativeAltitude, bool exempt)
{
    // A filter of 0 is off. Otherwise a target with a known altitude farther above or below than
    // the filter is hidden unless exempt: with 2700, a target at −3000 goes unless it carries a
    // threat or alert. An unknown altitude never hides a target.
    const int filter = get(gTrafficAltitudeFilter);
    return filter != 0 && altitudeKnown && std::abs(relativeAltitude) > filter && !exempt;
}

// ---- legend -----------------------------------------------------------------------------------

enum class LegendColours { Normal, Warning, NoStab };

void drawLegendLine(host::DrawContext& dc, int& bottom, std::wstring_view text, LegendColours colours)
{
    dc.selectFont(font(kLegendFont));
    // The first text call only measures (kCalcRect); bottom moves up by the line's height so the
    // caller's next line stacks above, and the box is right-aligned to the map window with 4 px of
    // margin.
    host::Rect measure{0, 0, 0, 0};
    dc.drawTextInRect(text, measure, host::dt::kCalcRect | host::dt::kNoPrefix | host::dt::kSingleLine);
    const int width = measure.right - measure.left;
    const int height = measure.bottom - measure.top;
    const int right = get(gMapView.windowRight);
    bottom -= height;
    // Warnings are black text on a yellow box; other lines are green, or yellow for NO STAB, on
    // black.
    if (colours == LegendColours::Warning) {
        dc.selectPen(pen(kYellowPen));
        dc.selectBrush(brush(kYellowBrush));
        dc.setTextColour(kBlack);
    } else {
        dc.selectPen(host::Pen::blackPen());
        dc.selectBrush(host::Brush::blackBrush());
        dc.setTextColour(colours == LegendColours::NoStab ? kYellow : kGreen);
    }
    dc.drawRectangle({right - width - 4, bottom, right, bottom + height});
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.drawTextAt(right - width - 2, bottom, text);
}

bool adsbActive()
{
    // ADS-B counts as active with current traffic or any ground station counted.
    if (hasCurrentTraffic()) return true;
    return countGroundStations(gAdsb) > 0;
}

void drawTrafficLegend(host::DrawContext& dc, int& bottom, host::Tick now)
{
    const TrafficStatus arinc = ownArincStatus();
    const TrafficStatus arincLink = linkArincStatus(now);
    const TrafficStatus gtx = ownGtx330Status(now);
    const TrafficStatus gtxLink = linkGtx330Status(now);
    const bool zaon = recentTick(now, gZaonLastFrameTick.load(std::memory_order_acquire)) ||
                      linkZaonStatus(now).present;
    // No legend while no source is present, Zaon included.
    if (!arinc.present && !arincLink.present && !gtx.present && !gtxLink.present && !zaon) return;
    const bool adsb = adsbActive();
    LegendColours colours = LegendColours::Normal;
    // With ADS-B inactive, the first present status in the order own ARINC, linked ARINC, own
    // GTX330, linked GTX330 gives a warning line unless it is operating, not aged and not in
    // standby; Zaon gives none.
    if (!adsb) {
        const TrafficStatus* status = nullptr;
        for (const TrafficStatus* s : {&arinc, &arincLink, &gtx, &gtxLink}) {
            if (s->present) {
                status = s;
                break;
            }
        }
        if (status && !(status->operating && !status->aged && !status->standby)) {
            colours = LegendColours::Warning;
            wchar_t text[32];
            // Age in minutes and seconds: 75 gives "AGE 01:15".
            if (status->aged)
                host::formatTo(text, 32, L"AGE %02u:%02u", status->age / 60, status->age % 60);
            else
                host::formatTo(text, 32, L"%ls", status->standby ? L"STANDBY" : L"UNAVAIL");
            drawLegendLine(dc, bottom, text, colours);
        }
    }
    // The source line takes the warning colours when a warning line was drawn. With ADS-B
    // selected, or all selected while ADS-B is active, it shows the ground-station count;
    // otherwise kNames by filter value, with TRAFFIC for any value outside 0–4.
    const int filter = get(gTrafficSourceFilter);
    wchar_t text[32];
    if (filter == kTrafficSourceAdsb || (filter == kTrafficSourceAll && adsb)) {
        host::formatTo(text, 32, L"ADS-B %d", countGroundStations(gAdsb));
    } else {
        static const wchar_t* const kNames[] = {L"TRAFFIC", L"ADS-B", L"GTX330", L"ARINC", L"ZAON"};
        host::formatTo(text, 32, L"%ls", filter >= 0 && filter <= 4 ? kNames[filter] : L"TRAFFIC");
    }
    drawLegendLine(dc, bottom, text, colours);
}

void drawWx500Legend(host::DrawContext& dc, int& bottom)
{
    const WX500* wx = gWX500;
    const bool wxPage = currentPage() == PageId::Wx500;
    // Nothing is drawn without a reader and a fresh status; off the WX500 page the lines also need
    // gShowLightningStormscope.
    if (!wx || !wx->hasReader() || !wx->statusFresh(host::tick())) return;
    if (!wxPage && !on(gShowLightningStormscope)) return;
    if ((wx->statusByte2() & 0x10) == 0) drawLegendLine(dc, bottom, L"NO STAB", LegendColours::NoStab);
    const int mode = get(gWx500DisplayMode);
    const char status = wx->modeLetter();
    // The range step passed to strikeRate: on the WX500 page, the page's range index plus 16 in
    // view 1 or plus 12 otherwise (index 2 in view 1 gives 18); elsewhere, the map range index.
    const int step = wxPage ? get(gWx500RangeIndex) + (get(gWx500View) == 1 ? 16 : 12) : get(gMapRangeIndex);
    wchar_t text[32];
    // Status letters A and D give a rate line and B a trigger-count line; display mode 2 passes 2
    // to strikeRate, every other mode 1.
    if (status == 'A' || status == 'D') {
        host::formatTo(text, 32, L"Rate: %u", wx->strikeRate(step, mode == 2 ? 2 : 1));
        drawLegendLine(dc, bottom, text, LegendColours::Normal);
    } else if (status == 'B') {
        host::formatTo(text, 32, L"Triggers: %u", wx->triggerCount());
        drawLegendLine(dc, bottom, text, LegendColours::Normal);
    }
    // Off the WX500 page with display mode 0 the state reads WX HIDE; only a shown status A is
    // drawn in normal colours, and every other state line is a warning.
    const bool shown = wxPage || mode != 0;
    const wchar_t* state = L"WX HIDE";
    if (shown) {
        switch (status) {
        case 'A': state = mode == 2 ? L"STRIKE" : L"CELL"; break;
        case 'B': state = L"WX NOISE"; break;
        case 'C': state = L"WX STRIKE TEST"; break;
        case 'D': state = L"WX DEMO"; break;
        case 'E': state = L"WX SELF TEST"; break;
        default: state = L"WX N/A"; break;
        }
    }
    drawLegendLine(dc, bottom, state, shown && status == 'A' ? LegendColours::Normal : LegendColours::Warning);
}

bool sourceShown(int source)
{
    const int filter = get(gTrafficSourceFilter);
    return filter == kTrafficSourceAll || filter == source;
}

}  // namespace

// ---- merge ------------------------------------------------------------------------------------

void mergeArincTraffic()
{
    // The own table is used when its status is present and usable and its targets are fresh.
    // Otherwise the relayed table is used when the link's status is present, usable and fresh and
    // the copy succeeds. With neither, available is cleared and the display list is left as it
    // was; drawing skips it.
    const host::Tick now = host::tick();
    std::atomic<int>& available = gMapView.arincTrafficAvailable;
    const TrafficStatus own = ownArincStatus();
    if (own.present && usableStatus(own) && ld(gArincData.targetsFresh) != 0) {
        for (int i = 0; i < kArincTrafficSlots; ++i) copyReportFields(gArincMergeCopy[i], gArincTargets[i]);
    } else {
        RelayedTrafficStatus r;
        int fresh = 0;
        const TrafficStatus link = linkArincStatus(now, &fresh);
        if (!link.present || !usableStatus(link) || fresh == 0 ||
            !copyRelayedArincTraffic(gArincMergeCopy, kArincTrafficSlots, r)) {
            available.store(0, kRelaxed);
            return;
        }
    }
    mergeSource(gArincMergeCopy, gArincTrafficDisplay, kArincTrafficSlots, TrafficKind::Arinc, available, now);
}

void mergeGtx330Traffic()
{
    // As mergeArincTraffic, but neither path tests a targets-fresh flag.
    const host::Tick now = host::tick();
    std::atomic<int>& available = gMapView.gtx330TrafficAvailable;
    const TrafficStatus own = ownGtx330Status(now);
    if (own.present && usableStatus(own)) {
        copyGtx330Table(gGtx330MergeCopy);
    } else {
        RelayedTrafficStatus r;
        const TrafficStatus link = linkGtx330Status(now);
        if (!link.present || !usableStatus(link) ||
            !copyRelayedGtx330Traffic(gGtx330MergeCopy, kGtx330TrafficSlots, r)) {
            available.store(0, kRelaxed);
            return;
        }
    }
    mergeSource(gGtx330MergeCopy, gGtx330TrafficDisplay, kGtx330TrafficSlots, TrafficKind::Gtx330, available, now);
}

void mergeZaonTraffic()
{
    // The own table is used while a frame arrived within the status window; the link path needs
    // only a present status, with no usable test.
    const host::Tick now = host::tick();
    std::atomic<int>& available = gMapView.zaonTrafficAvailable;
    if (recentTick(now, gZaonLastFrameTick.load(std::memory_order_acquire))) {
        copyZaonTargets(gZaonMergeCopy);
    } else {
        RelayedTrafficStatus r;
        if (!linkZaonStatus(now).present || !copyRelayedZaonTraffic(gZaonMergeCopy, kZaonTrafficSlots, r)) {
            available.store(0, kRelaxed);
            return;
        }
    }
    mergeSource(gZaonMergeCopy, gZaonTrafficDisplay, kZaonTrafficSlots, TrafficKind::Zaon, available, now);
}

void updateTrafficDisplayLists()
{
    // The three merges refresh the display lists and available flags that drawTrafficTargets
    // reads; ADS-B targets are drawn from a snapshot taken at drawing time, so only its flag is
    // set here.
    mergeArincTraffic();
    mergeGtx330Traffic();
    mergeZaonTraffic();
    gMapView.adsbTrafficAvailable.store(gAdsb && hasCurrentTraffic() ? 1 : 0, kRelaxed);
}

// ---- drawing ----------------------------------------------------------------------------------

int drawRelativeTargets(host::DrawContext& dc, float rotation, float maxDistance, float scale, int fromMapCentre,
                        int cx, int cy, RelativeTarget* list, int count)
{
    // The source is known by the list's address: only gArincTrafficDisplay gets direction
    // sampling, and only it and gGtx330TrafficDisplay get direction lines and advisories.
    if (!list || count <= 0) return 0;
    const bool arinc = list == gArincTrafficDisplay;
    const bool advisories = arinc || list == gGtx330TrafficDisplay;
    const host::Tick now = host::tick();
    const host::SavedDrawState saved(dc);
    bool nearby = false;
    for (int i = 0; i < count; ++i) {
        RelativeTarget& t = list[i];
        if (!isCurrentEntry(t, now)) continue;
        const bool altitudeKnown = ld(t.altitudeValid) != 0;
        const int relativeAltitude = ld(t.relativeAltitude);
        const std::uint32_t threat = ld(t.threatLevel);
        if (hiddenByAltitudeFilter(altitudeKnown, relativeAltitude, threat != 0)) continue;
        // The nearby test uses the reported range before projection, so a target off the map still
        // counts, but one hidden by the altitude filter does not.
        if (convertDistanceToUser(ld(t.range)) < kNearbyDistance) nearby = true;
        // Direction sampling runs before projection, so targets off screen keep their history.
        if (arinc) updateArincDirection(t, now);
        int x = 0, y = 0;
        if (!projectWithParameters(ld(t.latitude), ld(t.longitude), maxDistance, scale, fromMapCentre, rotation, cx,
                                   cy, &x, &y))
            continue;
        TargetMarks m;
        m.altitudeKnown = altitudeKnown;
        m.relativeAltitude = relativeAltitude;
        if (advisories && ld(t.directionKnown) != 0) {
            m.hasDirection = true;
            // The sector index becomes a true direction in 45° steps, e.g. sector 2 gives π/2.
            m.screenAngle = directionScreenAngle(ld(t.directionSector) * (kPi / 4.0), rotation);
        }
        const std::uint32_t trend = ld(t.verticalTrend);
        m.trend = trend == 1 || trend == 2 ? static_cast<int>(trend) : 0;
        if (advisories && threat != 0) m.advisory = advisoryText(threat);
        drawTargetMarks(dc, x, y, cy, m);
    }
    // Returns 1 only when a drawn-eligible target lies within kNearbyDistance display units on a
    // page where that counts.
    return nearby && nearbyCountsOnPage() ? 1 : 0;
}

int drawAdsbTargets(host::DrawContext& dc, float rotation, float maxDistance, float scale, int fromMapCentre, int cx,
                    int cy)
{
    const ADSB* adsb = gAdsb;
    if (!adsb) return 0;
    // Kept from frame to frame so that a frame allocates nothing once the list has grown.
    static TrafficSnapshot snapshot;
    snapshot.clear();
    adsb->snapshotTraffic(snapshot, 0);
    bool pressureUsable = false;
    std::int32_t pressureAltitude = 0;
    // Without a current AHRS no pressure altitude is used, so every target's altitude counts as
    // unknown and none is hidden by the altitude filter.
    if (on(gAhrsCurrent)) {
        const AhrsData ahrs = gAhrsData.snapshot();
        pressureUsable = ahrs.altitudeValid;
        pressureAltitude = ahrs.pressureAltitude;
    }
    const double variationDeg = ld(gMagneticVariationDeg);
    const host::SavedDrawState saved(dc);
    bool nearby = false;
    for (std::size_t k = 0; k < snapshot.count; ++k) {
        const TrafficReport& r = snapshot.entries[k];
        const bool altitudeKnown = pressureUsable && r.altitude != kTrafficNoAltitude;
        // Relative altitude is the report's altitude less the own pressure altitude.
        const int relativeAltitude = altitudeKnown ? r.altitude - pressureAltitude : 0;
        const bool alert = r.alertStatus != 0;
        if (hiddenByAltitudeFilter(altitudeKnown, relativeAltitude, alert)) continue;
        const float lat = static_cast<float>(r.latitude * kAdsbAngleUnit);
        const float lon = static_cast<float>(r.longitude * kAdsbAngleUnit);
        // Nearby is judged by the great-circle distance from the own aircraft, before projection.
        if (convertDistanceToUser(static_cast<float>(computeGreatCircleFromOwnship(lat, lon, nullptr))) <
            kNearbyDistance)
            nearby = true;
        int x = 0, y = 0;
        if (!projectWithParameters(lat, lon, maxDistance, scale, fromMapCentre, rotation, cx, cy, &x, &y)) continue;
        TargetMarks m;
        m.altitudeKnown = altitudeKnown;
        m.relativeAltitude = relativeAltitude;
        const unsigned trackType = r.misc & kTrafficTrackTypeMask;
        if (trackType != 0) {
            // Track is the report's low byte in 1/256 turns (64 gives 90°); track type 2 has the
            // magnetic variation taken off before use.
            double trackDeg = static_cast<double>(r.track & 0xFF) * 360.0 / 256.0;
            if (trackType == 2) trackDeg -= variationDeg;
            m.hasDirection = true;
            m.screenAngle = directionScreenAngle(trackDeg * kDegToRad, rotation);
        }
        // A negative vertical speed gives the descending arrow and a positive one the climbing
        // arrow; 0 and the no-value marker give none.
        if (r.verticalSpeed != 0 && r.verticalSpeed != kTrafficNoVerticalSpeed) m.trend = r.verticalSpeed < 1 ? 2 : 1;
        // An alert both shows ADV and exempts the target from the altitude filter.
        if (alert) m.advisory = L"ADV";
        drawTargetMarks(dc, x, y, cy, m);
    }
    return nearby && nearbyCountsOnPage() ? 1 : 0;
}

int drawTrafficTargets(host::DrawContext& dc, float rotation, float maxDistance, float scale, int fromMapCentre,
                       int cx, int cy)
{
    // Each source is drawn only when its merge made it available and the source filter passes it;
    // the results are ORed, so 1 means some source had a nearby target.
    const MapView& v = gMapView;
    int any = 0;
    if (on(v.arincTrafficAvailable) && sourceShown(kTrafficSourceArinc))
        any |= drawRelativeTargets(dc, rotation, maxDistance, scale, fromMapCentre, cx, cy, gArincTrafficDisplay,
                                   kArincTrafficSlots);
    if (on(v.gtx330TrafficAvailable) && sourceShown(kTrafficSourceGtx330))
        any |= drawRelativeTargets(dc, rotation, maxDistance, scale, fromMapCentre, cx, cy, gGtx330TrafficDisplay,
                                   kGtx330TrafficSlots);
    if (on(v.zaonTrafficAvailable) && sourceShown(kTrafficSourceZaon))
        any |= drawRelativeTargets(dc, rotation, maxDistance, scale, fromMapCentre, cx, cy, gZaonTrafficDisplay,
                                   kZaonTrafficSlots);
    if (on(v.adsbTrafficAvailable) && sourceShown(kTrafficSourceAdsb))
        any |= drawAdsbTargets(dc, rotation, maxDistance, scale, fromMapCentre, cx, cy);
    return any;
}

// ---- SHOW TRAFFIC -----------------------------------------------------------------------------

bool isTrafficSourceListed(int source)
{
    // The selected source is always listed, even when not available, so the menu can still show
    // the current choice.
    const MapView& v = gMapView;
    if (get(gTrafficSourceFilter) == source) return true;
    switch (source) {
    case kTrafficSourceAdsb: return on(v.adsbTrafficAvailable);
    case kTrafficSourceGtx330: return on(v.gtx330TrafficAvailable);
    case kTrafficSourceArinc: return on(v.arincTrafficAvailable);
    case kTrafficSourceZaon: return on(v.zaonTrafficAvailable);
    default: return false;
    }
}

int getTrafficSourceChoice(int)
{
    // Gives the menu position of the current filter: 0 for all, otherwise its rank from 1 among
    // the listed sources from kTrafficSourceAdsb to kTrafficSourceZaon (3 when two listed sources
    // come before it). A filter outside that range gets the position after the last listed source.
    // The argument is unused.
    const int filter = get(gTrafficSourceFilter);
    int position = 0;
    for (int source = kTrafficSourceAdsb; source <= kTrafficSourceZaon; ++source) {
        if (!isTrafficSourceListed(source)) continue;
        ++position;
        if (source == filter) return position;
    }
    return filter == kTrafficSourceAll ? 0 : position + 1;
}

// Each SHOW TRAFFIC handler stores one source filter and returns 0; later drawing and legends read
// the new filter.
int showAllTraffic(int)
{
    gTrafficSourceFilter.store(kTrafficSourceAll, kRelaxed);
    return 0;
}
int showAdsbTraffic(int)
{
    gTrafficSourceFilter.store(kTrafficSourceAdsb, kRelaxed);
    return 0;
}
int showGtx330Traffic(int)
{
    gTrafficSourceFilter.store(kTrafficSourceGtx330, kRelaxed);
    return 0;
}
int showArincTraffic(int)
{
    gTrafficSourceFilter.store(kTrafficSourceArinc, kRelaxed);
    return 0;
}
int showZaonTraffic(int)
{
    gTrafficSourceFilter.store(kTrafficSourceZaon, kRelaxed);
    return 0;
}

// ---- legend and alert window ------------------------------------------------------------------

void drawMapStatusLegend(host::DrawContext& dc, int bottom)
{
    // Traffic lines are stacked first from bottom upward, and the WX500 lines go above them,
    // sharing the same bottom value.
    const host::SavedDrawState saved(dc);
    drawTrafficLegend(dc, bottom, host::tick());
    drawWx500Legend(dc, bottom);
}

void drawTrafficAlertWindow(host::DrawContext& dc)
{
    const MapView& v = gMapView;
    const host::SavedDrawState saved(dc);
    const std::optional<host::Rect> oldClip = dc.clip();
    dc.selectFont(font(kLegendFont));
    const host::Size title = dc.textExtent(L"TRAFFIC ALERT");
    // The window sits at the map window's left edge, centred vertically: a title 14 px high gives
    // a height of 148, and with window top 0 and bottom 400 a top of 126.
    const int left = get(v.windowLeft);
    const int height = title.cy + kAlertWindowExtraHeight;
    const int top = (get(v.windowTop) + get(v.windowBottom) - height) / 2;
    const int right = left + kAlertWindowWidth;
    const int bottom = top + height;
    dc.selectPen(host::Pen::whitePen());
    dc.selectBrush(host::Brush::blackBrush());
    dc.drawRectangle({left, top, right, bottom});
    dc.setTextColour(kRed);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.drawTextAt(left + (kAlertWindowWidth - title.cx) / 2, top + 2, L"TRAFFIC ALERT");
    const int titleBottom = top + 2 + title.cy;

    // The circle, the aircraft and the targets, clipped to the window below the title.
    dc.setClip({left, titleBottom + 4, right, bottom});
    dc.selectBrush(host::Brush::hollowBrush());
    // The circle is inset 5 px on each side of the 130-px window.
    dc.drawEllipse({left + 5, titleBottom + 9, left + 125, bottom - 5});
    const int cx = left + kAlertWindowWidth / 2;
    const int cy = (titleBottom + bottom) / 2;
    // aircraftOutline holds points around the origin, moved here to the circle's centre.
    std::array<host::Point, 20> outline = v.aircraftOutline;
    for (host::Point& p : outline) p = {p.x + cx, p.y + cy};
    dc.selectPen(host::Pen::blackPen());
    dc.selectBrush(host::Brush::whiteBrush());
    dc.drawPolygon(outline);
    // Track-up maps turn by the track, others by the true heading; a negative value is moved up
    // one turn.
    float rotation = on(gMapTrackUp) ? ld(gTrack) : ld(gTrueHeading);
    if (rotation < 0.0f) rotation += static_cast<float>(kTwoPi);
    // Targets are projected around the window centre at range 2 and scale 30; the nearby result is
    // not used here.
    drawTrafficTargets(dc, rotation, kAlertWindowRange, kAlertWindowScale, 0, cx, cy);

    // Range and up reference, unclipped.
    if (oldClip)
        dc.setClip(*oldClip);
    else
        dc.clearClip();
    static const wchar_t* const kUnits[] = {L"nmi", L"mi", L"km"};
    const int unit = get(gDistanceUnit);
    wchar_t text[16];
    // The range label reads 2 with nmi, mi or km by gDistanceUnit, and nmi for any other value.
    host::formatTo(text, 16, L"%d %ls", 2, unit >= 0 && unit <= 2 ? kUnits[unit] : kUnits[0]);
    dc.selectFont(font(kTextFont));
    dc.setTextColour(kWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.drawTextAt(left + 2, titleBottom + 2, text);
    // The up reference, TRK or HDG, is drawn in the top-right corner on a black box.
    const wchar_t* up = on(gMapTrackUp) ? L"TRK" : L"HDG";
    dc.selectFont(font(kSmallTimesFont));
    const host::Size e = dc.textExtent(up);
    dc.fillWithBrush({right - e.cx, titleBottom, right, titleBottom + e.cy}, host::Brush::blackBrush());
    dc.drawTextAt(right - e.cx, titleBottom, up);
}
