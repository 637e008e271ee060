/*
 * Draws the moving map's overlay each frame and handles its range and details knobs. drawMapPage
 * runs numbered steps: choose track-up and this frame's rotation, select the clip from the pan
 * state, then draw the aircraft or rose and traffic, the data boxes, warnings, messages and clock.
 * Box drawers return their top or height, so later steps place their items against them. Knob
 * activity is stamped in tick atomics such as gRangeKnobTick and gCourseChangeTick; stampActive
 * treats a stamp as live for 2000 ms and then clears it, driving the yellow frames.
 */
#include "map/map_draw_words.h"
#include "map/map_page.h"

#include "app/menus/main_menu.h"
#include "app/menus/menu_tables.h"
#include "base/clock/calendar_time.h"
#include "base/clock/clock_settings.h"
#include "base/clock/utc_clock.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "io/radio_link.h"
#include "map/map_cursor.h"
#include "map/map_hsi.h"
#include "map/map_renderer.h"
#include "map/map_rose.h"
#include "map/map_traffic.h"
#include "map/map_view.h"
#include "menus/menu_engine.h"
#include "menus/page_keys.h"
#include "menus/soft_key_bar.h"
#include "pfd/approach_inputs.h"
#include "pfd/autopilot_mode_strip.h"
#include "pfd/course_box_inputs.h"
#include "pfd/heading_select_tick.h"
#include "pfd/pfd_drawing.h"
#include "pfd/pfd_geometry.h"
#include "plan/gps_course_selection.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/general_settings.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/units.h"
#include "traffic_wx/wx500.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

// Written with the current tick on every onRangeKnob code.
std::atomic<host::Tick> gRangeKnobTick{0};
// Set to 1 by codes 1 and 2 and to 0 by codes 3 and 4; other codes leave it.
std::atomic<int> gRangeKnobTurned{0};
// Read by stampActive for the course box frame; zero means no live stamp.
std::atomic<host::Tick> gCourseChangeTick{0};

namespace {

constexpr float kTwoPi = 6.2831855f;
// Turns tenths of a degree into radians: 900 gives about 1.5708.
constexpr float kTenthDegreeToRad = 0.1f * 0.017453292f;
constexpr std::uint32_t kStampBlinkMs = 2000;
constexpr int kBoxFont = 0;
constexpr int kWarningFont = 8;
constexpr int kBlackBrush = 3;
constexpr int kRedBrush = 6;
constexpr int kYellowBrush = 8;
constexpr int kWhitePen = 1;
constexpr int kYellowFramePen = 15;  // width 3, (255, 255, 0)
constexpr host::Colour kWhite = host::rgb(255, 255, 255);
constexpr host::Colour kBlack = host::rgb(0, 0, 0);
constexpr host::Colour kYellow = host::rgb(255, 255, 0);
constexpr host::Colour kRed = host::rgb(255, 0, 0);
// Length in wchar_t of the formatted box text buffers.
constexpr int kTextSize = 512;

// Any nonzero value counts as set.
bool on(const std::atomic<int>& word) { return word.load(kRelaxed) != 0; }

bool isPage(PageId page, std::initializer_list<PageId> pages)
{
    return std::find(pages.begin(), pages.end(), page) != pages.end();
}

bool isMainMapPage(PageId page)
{
    // The cursor and WX500 pages count as main map pages; every other page gets the stacked
    // waypoint box.
    return isPage(page, {PageId::Map, PageId::MapCircle, PageId::MapHsi, PageId::MapNorthUp, PageId::MapCursor,
                         PageId::Wx500});
}

bool isGpsSource(int source) { return source == kNavGps1 || source == kNavGps2; }

// Saves and restores the text state a box changes.
class TextState {
public:
    // Each selector returns the previous font, colour or mode; the destructor restores them in
    // reverse order, so a box leaves the context as it found it.
    TextState(host::DrawContext& dc, int font, host::Colour colour)
        : dc_(dc),
          font_(dc.selectFont(gGdi.fonts[static_cast<std::size_t>(font)])),
          colour_(dc.setTextColour(colour)),
          mode_(dc.setBackgroundMode(host::BackgroundMode::Transparent))
    {
    }
    ~TextState()
    {
        dc_.setBackgroundMode(mode_);
        dc_.setTextColour(colour_);
        dc_.selectFont(font_);
    }
    TextState(const TextState&) = delete;
    TextState& operator=(const TextState&) = delete;

private:
    host::DrawContext& dc_;
    host::FontRef font_;
    host::Colour colour_;
    host::BackgroundMode mode_;
};

// Calls the draw routine with kCalcRect on an empty rectangle and returns the resulting width and
// height. Text wraps to several lines unless kSingleLine is passed.
host::Size measure(host::DrawContext& dc, std::wstring_view text, unsigned flags = 0)
{
    host::Rect r{0, 0, 0, 0};
    dc.drawTextInRect(text, r, flags | host::dt::kNoPrefix | host::dt::kCalcRect);
    return {r.right - r.left, r.bottom - r.top};
}

// kNoClip lets text run past r instead of being cut at its edges.
void drawText(host::DrawContext& dc, std::wstring_view text, host::Rect r, unsigned flags)
{
    dc.drawTextInRect(text, r, flags | host::dt::kNoPrefix | host::dt::kNoClip);
}

// True while a knob's stamp is younger than 2000 ms; clears an older one.
bool stampActive(std::atomic<host::Tick>& stamp, host::Tick now)
{
    const host::Tick t = stamp.load(kRelaxed);
    // Zero marks no stamp. Clearing an expired stamp makes later frames stop at this test.
    if (t == 0) return false;
    // A stamp 1500 ms old returns true; one 2500 ms old is cleared and returns false.
    if (host::ageMs(now, t) < kStampBlinkMs) return true;
    stamp.store(0, kRelaxed);
    return false;
}

void drawYellowFrame(host::DrawContext& dc, const host::Rect& box)
{
    // The hollow brush leaves only the outline drawn. The previous pen and brush are put back
    // afterwards.
    const host::PenRef pen = dc.selectPen(gGdi.pens[kYellowFramePen]);
    const host::BrushRef brush = dc.selectBrush(gGdi.brushes[kHollowBrush]);
    dc.drawRectangle(box);
    dc.selectBrush(brush);
    dc.selectPen(pen);
}

// Step 2: the track-up choice with its hysteresis.
void chooseUpDirection()
{
    const MapView& v = gMapView;
    const float speed = gGroundSpeed.load(kRelaxed);
    const bool track = get(gMapUpReference) == 1;
    const bool headingValid = on(gHeadingValid);
    const bool positionValid = on(gPositionValid);
    const bool hsi = on(v.hsiLayout);
    // The speed test has hysteresis: track-up starts above 5 and, once on, ends only below 3.
    // Between 3 and 5, such as 4, the current mode stays as it is.
    if (on(gMapTrackUp)) {
        // Leaves track-up only with a valid heading and when any condition fails: track reference,
        // no HSI layout, valid position, or speed of 3 or more.
        if (headingValid && !(track && !hsi && positionValid && !(speed < 3.0f))) gMapTrackUp.store(0, kRelaxed);
    } else if (positionValid) {
        // Entering needs a valid position plus either the track reference above 5 outside the HSI
        // layout, or an invalid heading, so a lost heading falls back to track.
        if ((track && speed > 5.0f && !hsi) || !headingValid) gMapTrackUp.store(1, kRelaxed);
    }
}

// Step 3: this frame's rotation.
float frameRotation(PageId page)
{
    float rotation = 0.0f;
    // With neither heading nor position on the WX500 page, the rotation is the detector heading
    // when the unit reports one valid, else 0. Track-up is also cleared.
    if (page == PageId::Wx500 && !on(gHeadingValid) && !on(gPositionValid)) {
        if (gWX500 && gWX500->hasValidHeading())
            rotation = static_cast<float>(gWX500->detectorHeading()) * kTenthDegreeToRad;
        gMapTrackUp.store(0, kRelaxed);
    } else if (on(gMapView.northUp)) {
        rotation = 0.0f;
    } else if (on(gMapTrackUp)) {
        rotation = gTrack.load(kRelaxed);
    } else {
        rotation = gTrueHeading.load(kRelaxed);
    }
    // Only negative angles wrap, by one turn: -0.5 rad becomes about 5.783.
    if (rotation < 0.0f) rotation += kTwoPi;
    return rotation;
}

void selectClip(host::DrawContext& dc, const host::Rect* region)
{
    // A null region removes the clip.
    if (region)
        dc.setClip(*region);
    else
        dc.clearClip();
}

bool ahrsAltitudeUsable() { return on(gAhrsCurrent) && gAhrsData.snapshot().altitudeValid; }

bool gpsAltitudeAvailable()
{
    if (!on(gGpsFixCurrent)) return false;
    const GpsFixRecord fix = copyGpsFix(&gGpsFix);
    // Needs a current fix of quality 1 or more that carries an antenna altitude.
    return fix.fixQuality >= 1 && fix.antennaAltitudePresent != 0;
}

// Step 7: traffic, and the panel's relayout under the render mutex.
void drawTraffic(host::DrawContext& dc, float rotation)
{
    MapView& v = gMapView;
    bool wanted = false;
    if (on(gPositionValid)) {
        updateTrafficDisplayLists();
        const int any = drawTrafficTargets(dc, rotation, v.viewRadius.load(kRelaxed), v.pixelsPerUnit.load(kRelaxed), 1,
                                           get(v.centreX), get(v.centreY));
        // The panel is wanted only with the alert window setting on and the target drawer
        // returning exactly 1. Without a position it is dropped.
        wanted = on(gTrafficAlertWindow) && any == 1;
    }
    // Relayout runs only when the wanted state differs from the shown one, so unchanged frames
    // never touch the mutex.
    if ((wanted ? 1 : 0) == get(v.trafficPanelShown)) return;
    host::Mutex* mutex = gMapRenderer.renderMutex.get();
    if (mutex && !host::acquired(mutex->wait(100))) return;  // the next frame tries again
    // The flag is stored only while the mutex is held; a failed wait leaves the mismatch in place.
    v.trafficPanelShown.store(wanted ? 1 : 0, kRelaxed);
    setMapLayout(dc, get(v.windowLeft), get(v.windowTop), get(v.windowRight), get(v.windowBottom),
                 getMapLayoutFlags());
    if (mutex) mutex->release();
}

// Step 17.
void drawAltitudeSourceWarning(host::DrawContext& dc)
{
    const MapView& v = gMapView;
    // Drawn only while the range is within the airspace maximum and AHRS altitude is not usable.
    // It reads GPS ALT when a GPS antenna altitude is available, NO ALT otherwise.
    if (get(v.range) > get(gMaxMapRangeAirspaces) || ahrsAltitudeUsable()) return;
    const std::wstring_view text = gpsAltitudeAvailable() ? L"GPS ALT" : L"NO ALT";
    TextState state(dc, kWarningFont, kYellow);
    const host::Size size = measure(dc, text, host::dt::kSingleLine);
    const int right = get(v.windowRight);
    // Top-right corner: the box is 4 wider and 2 taller than the text.
    const host::Rect box{right - size.cx - 4, 0, right, size.cy + 2};
    dc.fillWithBrush(box, gGdi.brushes[kBlackBrush]);
    dc.drawTextAt(box.left + 2, 0, text);
}

// Step 20.
void drawDeadReckoningWarning(host::DrawContext& dc, host::Tick now)
{
    const MapView& v = gMapView;
    // Time since the last GPS fix, in minutes and seconds: 125000 ms is 125 s, printed 02:05.
    const std::uint32_t seconds = host::ageMs(now, gLastGpsFixTick.load(kRelaxed)) / 1000;
    wchar_t text[kTextSize];
    host::formatTo(text, kTextSize, L"NAV UNRELIABLE - NO GPS\nDEAD RECKONING - %02d:%02d",
                   static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
    TextState state(dc, kWarningFont, kRed);
    const host::Size size = measure(dc, text);
    // The box is centred across the window, and its top sits 2 above the window's vertical middle.
    const int left = (get(v.windowLeft) + get(v.windowRight) - size.cx) / 2 - 2;
    const int top = (get(v.windowTop) + get(v.windowBottom)) / 2 - 2;
    const host::Rect box{left, top, left + size.cx + 4, top + size.cy + 2};
    dc.fillWithBrush(box, gGdi.brushes[kBlackBrush]);
    drawText(dc, text, box, host::dt::kCenter);
}

int digitLineHeight(host::DrawContext& dc)
{
    TextState state(dc, kBoxFont, kWhite);
    // A digit sets the line height that drawWaypointBox uses for its reported space.
    return measure(dc, L"8", host::dt::kSingleLine).cy;
}

// The per-source course slot of a navigation source, or -1.
int courseSlot(int source)
{
    switch (source) {
    case kNavGps1: return kCourseSlotGps1;
    case kNavGps2: return kCourseSlotGps2;
    case kNavNav1: return kCourseSlotNav1;
    case kNavNav2: return kCourseSlotNav2;
    default: return -1;
    }
}

bool radioObsValid(int source)
{
    // Only NAV1 and NAV2 map to a radio.
    const int radio = source == kNavNav1 ? 0 : source == kNavNav2 ? 1 : -1;
    if (radio < 0) return false;
    const RadioLink* link = gRadioLinks[radio].load(std::memory_order_acquire);
    int obs = 0;
    // True only with a present link that has OBS data and returns a value; the value read is
    // discarded.
    return link && link->hasObsData() && link->getObs(obs);
}

}  // namespace

void selectMapDrawBounds()
{
    MapView& v = gMapView;
    // While panning, drawing spans the whole window; otherwise it spans the inner bounds. The clip
    // pointer is released after the bounds, so a reader that acquires it sees matching edges.
    if (on(v.panActive)) {
        v.drawLeft.store(get(v.windowLeft), kRelaxed);
        v.drawRight.store(get(v.windowRight), kRelaxed);
        v.clipRegion.store(&v.windowRegion, std::memory_order_release);
    } else {
        v.drawLeft.store(get(v.innerLeft), kRelaxed);
        v.drawRight.store(get(v.innerRight), kRelaxed);
        v.clipRegion.store(&v.innerRegion, std::memory_order_release);
    }
}

int getMapLayoutFlags()
{
    const MapView& v = gMapView;
    int flags = 0;
    if (on(v.roundLayout)) flags |= kMapLayoutFullCircle;
    if (on(v.hsiLayout)) flags |= kMapLayoutHsi;
    if (on(v.northUp)) flags |= kMapLayoutNorthUp;
    // On the WX500 page, view setting 1 picks the arc layout and any other value the circle.
    if (currentPage() == PageId::Wx500) flags |= get(gWx500View) == 1 ? kMapLayoutWx500Arc : kMapLayoutWx500Circle;
    return flags;
}

// Code 1 moves up one step and code 2 down one. The WX500 range table applies on that page, the
// zoom mode (0..2) when grid mode is 1, else the map range table. At either end, or for other
// codes, nothing changes; every path returns 1.
int onRangeKnob(int code)
{
    gRangeKnobTick.store(host::tick(), kRelaxed);
    if (code == 1 || code == 2) gRangeKnobTurned.store(1, kRelaxed);
    if (code == 3 || code == 4) gRangeKnobTurned.store(0, kRelaxed);
    if (currentPage() == PageId::Wx500) {
        int index = get(gWx500RangeIndex);
        const int top = gWX500 && gWX500->modelLetter() == 'B' ? 4 : 3;  // none before a version arrived
        // On a unit other than model B, index 3 with code 1 returns unchanged.
        if (code == 1 && index < top)
            ++index;
        else if (code == 2 && index > 0)
            --index;
        else
            return 1;
        gWx500RangeIndex.store(index, kRelaxed);
        setMapScale(Wx500RangeTable[index]);
    } else if (get(gMapGridMode) == 1) {
        int zoom = get(gMapZoomMode);
        if (code == 1 && zoom < 2)
            ++zoom;
        else if (code == 2 && zoom > 0)
            --zoom;
        else
            return 1;
        gMapZoomMode.store(zoom, kRelaxed);
        fitMapRangeToGrid();
    } else {
        int index = get(gMapRangeIndex);
        // Steps up only while the next entry exists (index + 1 up to kMapRangeSteps) and is
        // positive, so a zero entry ends the usable ranges early.
        if (code == 1 && index + 1 < kMapRangeSteps + 1 && MapRangeTable[index + 1] > 0)
            ++index;
        else if (code == 2 && index > 0)
            --index;
        else
            return 1;
        gMapRangeIndex.store(index, kRelaxed);
        setMapScale(MapRangeTable[index]);
    }
    return 1;
}

namespace {

// The scroll codes both details knobs share.
void scrollDetails(int code)
{
    MapView& v = gMapView;
    // Code 1 backs up only from above zero, so this step cannot take the scroll negative; code 2
    // has no upper limit here.
    if (code == 1 && get(v.detailsScroll) > 0) v.detailsScroll.fetch_sub(1, kRelaxed);
    if (code == 2) v.detailsScroll.fetch_add(1, kRelaxed);
}

}  // namespace

// Code 0 opens the details page at its top with the TAF off, and codes 1 and 2 scroll. Codes 3 and
// 4 leave the details or frequency pages: to the cursor page while panning, otherwise to the last
// map page. Returns 2 while the details page shows, else 1.
int onDetailsKnob(int code)
{
    MapView& v = gMapView;
    if (code == 0) {
        v.detailsScroll.store(0, kRelaxed);
        v.detailsShowTaf.store(0, kRelaxed);
        setCurrentPage(PageId::ObjectDetails);
        showPageMenu();
    } else if (code == 1 || code == 2) {
        scrollDetails(code);
    } else if ((code == 3 || code == 4) &&
               isPage(currentPage(), {PageId::ObjectDetails, PageId::SetComFreq, PageId::SetNavFreq})) {
        popPageHistory(on(v.panActive) ? PageId::MapCursor : gLastMapPage.load(kRelaxed));
    }
    return currentPage() == PageId::ObjectDetails ? 2 : 1;
}

int onDetailsScrollKnob(int code)
{
    // Codes 3 and 4 open the flight plan instead of leaving. The return is always 0.
    if (code == 1 || code == 2) scrollDetails(code);
    if (code == 3 || code == 4) openFlightPlanFromMap();
    return 0;
}

void formatWaypointEte(float distanceNm, float groundSpeedKt, bool stacked, wchar_t* out, int size)
{
    int hours = 99, minutes = 59, seconds = 59;
    // Below 0.0001 kt, or for a time outside 0 to 100 hours, the 99:59 placeholder stays.
    if (groundSpeedKt >= 0.0001f) {
        // Limited in floating point before it becomes an integer.
        const double total = static_cast<double>(distanceNm) / groundSpeedKt * 3600.0;
        // A NaN time fails the test as well and keeps the placeholder.
        if (total >= 0.0 && total < 100.0 * 3600.0) {
            const int s = static_cast<int>(total);
            hours = s / 3600;
            minutes = s / 60 % 60;
            seconds = s % 60;
        }
    }
    // One hour or ten minutes and up show h:mm, shorter times m and s. 12 nm at 120 kt is 360 s,
    // unstacked " 6m00s"; 50 nm at 120 kt is 1500 s, " 0:25". Stacked text drops the padding.
    if (hours > 0 || minutes >= 10)
        host::formatTo(out, static_cast<std::size_t>(size), stacked ? L"%d:%02d" : L"%2d:%02d", hours, minutes);
    else
        host::formatTo(out, static_cast<std::size_t>(size), stacked ? L"%dm%02ds" : L"%2dm%02ds", minutes, seconds);
}

// Draws the bug heading at the window's bottom-left. It is framed yellow on blink-on frames within
// 2000 ms of a heading selection, and returns the box top, which drawMapPage passes to
// drawRangeBox.
int drawSelectedHeadingBox(host::DrawContext& dc)
{
    const MapView& v = gMapView;
    wchar_t text[kTextSize];
    host::formatTo(text, kTextSize, L"SEL HDG\n%03d\u00B0", roundHeadingRad(gHeadingBug.load(kRelaxed)));
    TextState state(dc, kBoxFont, kWhite);
    const host::Size size = measure(dc, text);
    const int left = get(v.windowLeft), bottom = get(v.windowBottom);
    const host::Rect box{left, bottom - size.cy - 4, left + size.cx + 4, bottom};
    dc.fillWithBrush(box, gGdi.brushes[kBlackBrush]);
    drawText(dc, text, {box.left + 2, box.top + 2, box.right, box.bottom}, host::dt::kLeft);
    if (stampActive(gHeadingSelectTick, host::tick()) && on(gBlinkOn)) drawYellowFrame(dc, box);
    return box.top;
}

int drawWaypointBox(host::DrawContext& dc)
{
    const MapView& v = gMapView;
    const PageId page = currentPage();
    // Off the main map pages the box is four stacked lines at a bottom corner; on them it is two
    // lines at the top-left.
    const bool stacked = !isMainMapPage(page);
    // Returned without a current destination and in the stacked layout. The unstacked layout
    // returns its own height instead.
    const int fallback = 2 * (digitLineHeight(dc) + 1);
    if (!on(gGpsDestinationCurrent)) return fallback;
    GpsWaypoint destination;
    {
        // The destination is copied under its mutex, so formatting and drawing run unlocked.
        std::lock_guard<host::Mutex> lock(gGpsDestinationMutex);
        destination = gGpsDestination;
    }
    wchar_t ident[8] = {};
    // At most five characters, each widened through unsigned char. The zeroed buffer stays
    // terminated, and an empty identifier shows ---.
    for (int i = 0; i < 5 && destination.destination.text[i]; ++i)
        ident[i] = static_cast<unsigned char>(destination.destination.text[i]);
    if (ident[0] == 0) host::formatTo(ident, 8, L"---");

    const bool distanceValid = destination.rangePresent != 0;
    const bool speedValid = on(gPositionValid);
    wchar_t ete[32];
    if (distanceValid && speedValid)
        formatWaypointEte(destination.range, gGroundSpeed.load(kRelaxed), stacked, ete, 32);
    else
        host::formatTo(ete, 32, L"--:--");

    wchar_t distance[32];
    if (distanceValid) {
        float value = destination.range;
        const wchar_t* unit = L"nmi";
        // Unit 1 converts to statute miles and 2 to km. 8 nm is 9.2 mi, and 14.816 km prints as 15
        // km since values of 10 or more drop the decimal.
        if (get(gDistanceUnit) == 1) {
            value *= 1.1507795f;
            unit = L"mi";
        } else if (get(gDistanceUnit) == 2) {
            value *= 1.852f;
            unit = L"km";
        }
        host::formatTo(distance, 32, value >= 10.0f ? L"%.f %s" : L"%.1f %s", static_cast<double>(value), unit);
    } else {
        host::formatTo(distance, 32, L"---");
    }
    wchar_t bearing[16];
    if (destination.bearingPresent)
        host::formatTo(bearing, 16, L"%03d%c", roundMagHeadingDeg(destination.bearing), L'\u00B0');
    else
        host::formatTo(bearing, 16, L"---");

    wchar_t text[kTextSize];
    if (stacked)
        host::formatTo(text, kTextSize, L"%s\n%s\n%s\n%s", ident, ete, distance, bearing);
    else
        host::formatTo(text, kTextSize, L"%s %s\n%s / %s", ident, ete, distance, bearing);
    TextState state(dc, kBoxFont, kWhite);
    const host::Size size = measure(dc, text);
    if (!stacked) {
        const host::Rect box{0, 0, size.cx + 2, size.cy + 2};
        dc.fillWithBrush(box, gGdi.brushes[kBlackBrush]);
        drawText(dc, text, box, host::dt::kLeft);
        return size.cy + 2;
    }
    const int top = get(v.windowBottom) - size.cy - 2, bottom = get(v.windowBottom) + 1;
    host::Rect box{};
    unsigned align = host::dt::kRight;
    // On PfdHsi the box sits bottom-left, left aligned; elsewhere bottom-right, right aligned,
    // reaching one pixel past the right and bottom edges.
    if (page == PageId::PfdHsi) {
        box = {get(v.windowLeft), top, get(v.windowLeft) + size.cx + 2, bottom};
        align = host::dt::kLeft;
    } else {
        box = {get(v.windowRight) - size.cx - 2, top, get(v.windowRight) + 1, bottom};
    }
    dc.fillWithBrush(box, gGdi.brushes[kBlackBrush]);
    drawText(dc, text, box, align);
    return fallback;
}

int drawCourseBox(host::DrawContext& dc)
{
    const MapView& v = gMapView;
    int bottom = get(v.windowBottom);
    // With the cursor shown and a menu active, the box bottom rises to the soft key bar's top.
    if (on(v.cursorShown) && isMenuActive()) bottom = std::min(bottom, gSoftKeyBarTop.load(kRelaxed));
    const bool external = on(gExternalCourseSource);
    const int approach = get(gApproachMode);
    const bool approachOff = approach == kApproachOff || approach == kApproachGpsv;
    const int navSource = get(gNavSource);
    // A localizer approach flown from a GPS source shows the approach receiver's course as "LOC".
    const bool localizerCourse = !external && isGpsSource(navSource) && !approachOff;
    const int source = localizerCourse ? gApproachNavSource.load(kRelaxed) : navSource;
    const int slot = courseSlot(source);
    // Sources without a course slot use gSelectedCourse.
    const float course = slot >= 0 ? gNavSourceCourses[slot].load(kRelaxed) : gSelectedCourse.load(kRelaxed);

    const wchar_t* first = L"SEL";
    const wchar_t* second = L"CRS";
    // Labels are tried in order: SAP, GPS, LOC, then SL30 OBS when the radio reports an OBS, else
    // SEL CRS. For example, a GPS source with approach off, SAP off and no manual course reads GPS
    // CRS.
    if (on(gSapState) && approach == kApproachOff && isGpsSource(source)) {
        first = L"SAP";
    } else if (isGpsSource(source) && approachOff && !on(gGpsCourseManuallySelected)) {
        first = L"GPS";
    } else if (localizerCourse) {
        first = L"LOC";
    } else if (radioObsValid(source)) {
        first = L"SL30";
        second = L"OBS";
    }
    wchar_t text[kTextSize];
    host::formatTo(text, kTextSize, L"%s %s\n%03d\u00B0", first, second, roundHeadingRad(course));
    TextState state(dc, kBoxFont, kWhite);
    const host::Size size = measure(dc, text);
    const int right = get(v.windowRight);
    const host::Rect box{right - size.cx - 4, bottom - size.cy - 4, right, bottom};
    dc.fillWithBrush(box, gGdi.brushes[kBlackBrush]);
    drawText(dc, text, {box.left + 2, box.top + 2, box.right, box.bottom}, host::dt::kLeft);
    // Framed yellow on blink-on frames within 2000 ms of gCourseChangeTick.
    if (stampActive(gCourseChangeTick, host::tick()) && on(gBlinkOn)) drawYellowFrame(dc, box);
    int top = box.top;

    // A nonzero reminder adds a box above the course box. Value 2 alternates between a red fill
    // with black text and red text on black; other values show black on yellow.
    const int sync = gCdi.courseReminder.load(kRelaxed);
    if (sync != 0) {
        constexpr std::wstring_view kSync = L"Synch to\nExt. OBS";
        const host::Size s = measure(dc, kSync);
        // Works out to box.right - 4, so the reminder's right edge sits 4 inside the course box's.
        const int syncRight = box.left - 4 + (box.right - box.left);
        const host::Rect syncBox{syncRight - s.cx - 4, box.top - s.cy - 4, syncRight, box.top};
        int brush = kYellowBrush;
        host::Colour colour = kBlack;
        if (sync == 2 && !on(gBlinkOn)) {
            brush = kBlackBrush;
            colour = kRed;
        } else if (sync == 2) {
            brush = kRedBrush;
        }
        dc.fillWithBrush(syncBox, gGdi.brushes[static_cast<std::size_t>(brush)]);
        // The colour is set directly; TextState's destructor restores the original when the
        // function returns.
        dc.setTextColour(colour);
        drawText(dc, kSync, {syncBox.left + 2, syncBox.top + 2, syncBox.right, syncBox.bottom}, host::dt::kLeft);
        top = syncBox.top;
    }
    // The topmost box's top, which drawMapPage passes to the status legend.
    return top;
}

void drawMapClock(host::DrawContext& dc)
{
    const MapView& v = gMapView;
    std::uint32_t seconds = 0;
    gUtcClock.now(seconds);
    CalendarTime t;
    // UTC seconds become local calendar time before formatting.
    secondsToLocalCalendar(seconds, t);
    wchar_t text[32];
    host::formatTo(text, 32, L"%02d:%02d:%02d", t.hours, t.minutes, t.seconds);
    TextState state(dc, kBoxFont, kWhite);
    const host::Size size = dc.textExtent(text);
    const PageId page = currentPage();
    const bool besideTraffic = on(v.trafficPanelShown) && isPage(page, {PageId::MapCircle, PageId::MapHsi,
                                                                        PageId::MapNorthUp, PageId::MapCursor,
                                                                        PageId::Wx500});
    // Beside the traffic panel the clock moves 120 in from the window's left edge; otherwise it
    // sits 115 in from the right edge.
    const int x = besideTraffic ? get(v.windowLeft) + 120 : get(v.windowRight) - 115;
    const host::Rect box{x, 0, x + size.cx + 4, size.cy};
    dc.fillWithBrush(box, gGdi.brushes[kBlackBrush]);
    dc.drawTextAt(x, 0, text);
    const int r = box.right, m = size.cy / 2;
    const host::PenRef pen = dc.selectPen(gGdi.pens[kWhitePen]);
    // A Z-shaped polyline follows the time when the local offset is zero, an L shape otherwise.
    if (gLocalTimeOffset.load(kRelaxed) == 0) {
        const std::array<host::Point, 4> z{{{r - 4, m}, {r, m}, {r - 4, m + 4}, {r + 1, m + 4}}};
        dc.drawPolyline(z);
    } else {
        const std::array<host::Point, 3> l{{{r - 4, m}, {r - 4, m + 4}, {r, m + 4}}};
        dc.drawPolyline(l);
    }
    dc.selectPen(pen);
}

// Steps run in their numbered order. The clip from step 4 covers the rose and traffic, step 8
// widens it to the window for the boxes, and step 19 clears it for the warning, messages, alert
// window and clock.
void drawMapPage(host::DrawContext& dc)
{
    MapView& v = gMapView;
    const PageId page = currentPage();
    // One tick per frame, shared by the step 10 and 14 stamp tests and the dead-reckoning warning.
    const host::Tick now = host::tick();
    // 1.
    if (v.viewChangeCount.load(std::memory_order_acquire) != get(v.lastDrawnViewChange) && page != PageId::Wx500)
        drawMapLoadingBanner(dc);
    // 2-3.
    chooseUpDirection();
    // Computed after chooseUpDirection so it uses this frame's track-up choice.
    const float rotation = frameRotation(page);
    // 4.
    selectMapDrawBounds();
    // With grid mode -1 the range is reapplied every frame, after the draw bounds are chosen.
    if (get(gMapGridMode) == -1) applyMapRange();
    selectClip(dc, v.clipRegion.load(std::memory_order_acquire));
    // 5.
    if (on(v.panActive)) {
        // While panning only the aircraft symbol is drawn, and only when its position projects
        // onto the map; the range arc, heading line and rose are skipped.
        int x = 0, y = 0;
        if (on(gPositionValid) && projectToMap(gOwnLat.load(kRelaxed), gOwnLon.load(kRelaxed), &x, &y))
            drawAircraftSymbol(dc, x, y);
    } else {
        if (on(gPositionValid) && page != PageId::Wx500 && ahrsAltitudeUsable()) drawAltitudeRangeArc(dc, rotation);
        if (get(gLateralApMode) == 1 && page != PageId::Wx500) drawSelectedHeadingLine(dc, rotation);
        drawMapRose(dc, rotation);
    }
    // 6.
    drawNoNavDatabaseBanner(dc);
    // 7.
    drawTraffic(dc, rotation);
    // 8.
    dc.setClip(v.windowRegion);
    // 9.
    if (page != PageId::Wx500) {
        // Skipped on WX500; the vertical deviation scale needs the HSI layout and a page other
        // than PfdHsi.
        drawMapHsi(dc);
        if (on(v.hsiLayout) && page != PageId::PfdHsi) drawVerticalDeviationScale(dc);
    }
    // 10-11.
    const bool cursor = on(v.cursorShown);
    // drawRangeBox gets the heading box top, or the window bottom when none is drawn. On WX500 the
    // heading box appears only while its stamp is live.
    int y0 = get(v.windowBottom);
    if (!cursor && page != PageId::PfdMap && page != PageId::PfdHsi &&
        (page != PageId::Wx500 || stampActive(gHeadingSelectTick, now)))
        y0 = drawSelectedHeadingBox(dc);
    if (!cursor) drawRangeBox(dc, y0);
    // 12-13.
    const int y1 = drawWaypointBox(dc);
    if (on(v.hsiLayout)) drawDmeBox(dc);
    drawGroundSpeedBox(dc);
    // 14.
    int y2 = get(v.windowBottom);
    if (isPage(page, {PageId::Map, PageId::MapCircle, PageId::MapHsi, PageId::MapNorthUp, PageId::MapCursor,
                      PageId::PfdHsi}) ||
        stampActive(gCourseChangeTick, now))
        y2 = drawCourseBox(dc);
    // 15.
    if (cursor && page != PageId::Wx500) {
        // Cursor update and readouts run only with the cursor shown and never on WX500.
        updateMapCursor(dc, rotation);
        drawCursorReadouts(dc);
    }
    // 16.
    if (isMainMapPage(page)) drawWindVector(dc, gWindArrowMap);
    // 17.
    drawAltitudeSourceWarning(dc);
    // 18.
    if (isMainMapPage(page) || page == PageId::MapEngine) {
        // The strip fills the area from y1 down and returns its column's bottom, which places the
        // layout pop-up.
        const int columnBottom =
            drawAutopilotModeStrip(dc, {get(v.windowLeft), y1, get(v.windowRight), get(v.windowBottom)});
        // The layout pop-up of a page change stands at the left edge under the waypoint box and
        // the annunciator column, not over them: the rose and its labels keep clear of the
        // window's left edge there (the engine half of MAP/ENG names its own place).
        if (page != PageId::MapEngine) placeLayoutPopup(get(v.windowLeft), columnBottom + 1);
        // Skipped on the engine page and while the cursor shows; it is placed against y2.
        if (page != PageId::MapEngine && !cursor) drawMapStatusLegend(dc, y2);
    }
    // 19.
    dc.clearClip();
    // 20.
    if (on(gPositionValid) && on(gGpsLost) && on(gBlinkOn) && page != PageId::Wx500) drawDeadReckoningWarning(dc, now);
    // 21.
    if (isMainMapPage(page)) drawPfdMessages(dc);
    // 22.
    if (on(v.trafficPanelShown)) drawTrafficAlertWindow(dc);
    // 23.
    if (on(gClockShown) && isMainMapPage(page)) drawMapClock(dc);
}
