#include "pfd/autopilot_mode_strip.h"

#include "base/clock/calendar_time.h"
#include "base/clock/clock_settings.h"
#include "base/clock/utc_clock.h"
#include "base/demo_mode.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/memory_order.h"
#include "io/arinc_labels.h"
#include "io/nav_radios.h"
#include "navdb/airport_record.h"
#include "pfd/advised_runway.h"
#include "pfd/airspeed_tape.h"
#include "pfd/aoa_indicator.h"
#include "pfd/attitude_indicator.h"
#include "pfd/heading_tape.h"
#include "pfd/lateral_mode.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_draw.h"
#include "pfd/pfd_geometry.h"
#include "pfd/pfd_shared.h"
#include "pfd/pilot_set_values.h"
#include "pfd/runway_advisory.h"
#include "pfd/servo_link.h"
#include "pfd/source_numbering.h"
#include "plan/desired_track.h"
#include "plan/flight_plan.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "sensors/steering_outputs.h"
#include "sensors/waypoint_hold.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_state.h"
#include "settings/general_setup_settings.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

std::atomic<int> gStripRight{0};
std::atomic<int> gAnnunciatorsHidden{0};

namespace {

constexpr host::Tick kHighlightMs = 5000;
constexpr host::Tick kLostGpsMs = 2000;
constexpr host::Tick kRealignmentShownMs = 300000;

// Brushes and pens of the drawing table (those several pages share: pfd/pfd_shared.h).
enum : int { kHollow = 2, kBrushRed = 6, kGreen = 7, kBrushYellow = 8, kCyan = 11, kDarkBlue = 21 };
enum : int { kPenRed = 12, kPenGreen = 9, kPenCyan = 33, kPenGrey = 40 };

host::Colour brushColour(int brush)
{
    switch (brush) {
    case kBrushBlack: return host::rgb(0, 0, 0);
    case kBrushWhite: return host::rgb(255, 255, 255);
    case kBrushRed: return host::rgb(255, 0, 0);
    case kGreen: return host::rgb(0, 255, 0);
    case kBrushYellow: return host::rgb(255, 255, 0);
    case kCyan: return host::rgb(0, 255, 255);
    case kDarkBlue: return host::rgb(0, 0, 102);
    default: return host::rgb(255, 255, 255);
    }
}

int sourceBrush(int navSource)
{
    if (navSource == kNavNav1) return kBrushWhite;
    if (navSource == kNavNav2) return kCyan;
    return kGreen;
}

bool isGpsSource(int s) { return s == kNavGps1 || s == kNavGps2; }

// The selected GPS record is GPS2's own, or the display link's copy of a GPS2 while it is current.
bool selectedGpsIsGps2(host::Tick now)
{
    if (gSelectedGpsRecord.load(kRelaxed) == &gLinkGps.nav && !isLinkGpsCurrent(now)) return false;
    return selectedGpsSide() == 2;
}

// A heading of the annunciators in whole degrees, 1 to 360.
int headingDegrees(float radians) { return static_cast<int>(roundHeadingRad(radians)); }

struct Servos {
    bool present = false;
    bool rollResponding = false, pitchResponding = false;
    bool rollEngaged = false, pitchEngaged = false;
    bool pitchInhibited = false;
    int trim = 0;
};

Servos readServos()
{
    Servos s;
    ServoLink* link = gServoLink.load(std::memory_order_acquire);
    if (!link || !link->isPresent()) return s;
    s.present = true;
    s.rollResponding = link->isServoResponding(kServoRoll);
    s.pitchResponding = link->isServoResponding(kServoPitch);
    s.rollEngaged = link->isEngaged(kServoRoll) || (link->remoteReportFlags(kServoRoll) & 0x4) != 0;
    s.pitchEngaged = link->isEngaged(kServoPitch) || (link->remoteReportFlags(kServoPitch) & 0x4) != 0;
    s.pitchInhibited = link->pitchInhibited() || (link->remoteReportFlags(kServoPitch) & 0x40) != 0;
    s.trim = link->pitchTrimIndication();
    return s;
}

// The advised runway's name, read under its mutex ("" when none).
void advisedRunwayName(wchar_t* out, std::size_t size)
{
    out[0] = 0;
    std::lock_guard lock(gSapTarget.mutex);
    if (gSapTarget.name[0]) std::swprintf(out, size, L"%s", gSapTarget.name);
}

// ---- single column ------------------------------------------------------------------------------

struct Column {
    host::DrawContext& dc;
    int x;
    int y;
    int width;  // the common width of the previous frame
    int widest;  // the widest entry of this frame
    host::Tick now;
    bool blink;
    int bottom;  // under the lowest box or text drawn so far
    const AutopilotStripBox* place = nullptr;
    int pitch = 12;
};

bool meets(const host::Rect& a, const host::Rect& b) { return !a.empty() && !b.empty() && !a.intersect(b).empty(); }

// The left edge of the next entry, w wide and h high at the column's row: the column's own left
// edge, or its step to the right once an entry would meet a readout it keeps clear of; and its
// row, or the row under what it would meet of the attitude indicator's fixed reference and
// message box (the entries after it stay right and below).
int entryLeft(Column& c, int w, int h)
{
    if (!c.place) return c.x;
    for (bool moved = true; moved;) {
        moved = false;
        const host::Rect entry{c.x, c.y, c.x + w, c.y + h};
        for (const host::Rect& r : c.place->passBelow) {
            if (meets(entry, r)) {
                c.y = r.bottom;
                c.pitch = c.place->pitchUnder;
                c.dc.selectFont(gdiFont(c.place->fontUnder));
                moved = true;
            }
        }
        if (moved || c.x == c.place->stepLeft) continue;
        for (const host::Rect& r : c.place->keepClear) {
            if (meets(entry, r)) {
                c.x = c.place->stepLeft;
                moved = true;
                break;
            }
        }
    }
    return c.x;
}

// A text entry without a box (yellow "AHRS UNRELIABLE", green "DEMO").
void columnText(Column& c, const wchar_t* text, host::Colour colour)
{
    const host::Size first = c.dc.textExtent(text);
    const int x = entryLeft(c, first.cx, first.cy);
    const host::Size size = c.dc.textExtent(text);  // in the font under the symbol once there
    c.dc.setTextColour(colour);
    c.dc.drawTextAt(x, c.y, text);
    c.bottom = std::max(c.bottom, c.y + size.cy);
    c.y += c.pitch;
}

// A box of the column: colours by brush; inverted (black box, source colour text) when highlighted;
// a warning box alternates red/black with the blink phase.
void columnBox(Column& c, const wchar_t* text, int brush, int frame, host::Colour textColour, bool highlight = false)
{
    host::DrawContext& dc = c.dc;
    const host::Size first = dc.textExtent(text);
    const int x = entryLeft(c, std::max(c.width, first.cx + 6), first.cy + 2);
    const host::Size size = dc.textExtent(text);  // in the font under the symbol once there
    const int width = std::max(c.width, size.cx + 6);
    const int right = x + width;
    int fill = brush;
    int pen = frame;
    host::Colour colour = textColour;
    if (highlight) {
        colour = brushColour(brush);
        fill = kBrushBlack;
        pen = kPenBlack;
    }
    dc.selectPen(gdiPen(pen));
    dc.selectBrush(gdiBrush(fill));
    dc.drawRectangle({x, c.y, right, c.y + size.cy + 2});
    dc.setTextColour(colour);
    dc.drawTextAt(x + 3, c.y + 1, text);
    c.widest = std::max(c.widest, width);
    c.bottom = std::max(c.bottom, c.y + size.cy + 2);
    c.y += c.pitch;
}

void warningBox(Column& c, const wchar_t* text)
{
    if (c.blink) columnBox(c, text, kBrushBlack, kPenRed, host::rgb(255, 0, 0));
    else columnBox(c, text, kBrushRed, kPenBlack, host::rgb(0, 0, 0));
}

void plainBox(Column& c, const wchar_t* text, int brush, bool highlight = false)
{
    const host::Colour colour = brush == kBrushBlack || brush == kDarkBlue ? host::rgb(255, 255, 255) : host::rgb(0, 0, 0);
    columnBox(c, text, brush, kPenGrey, colour, highlight);
}

void engagementSuffix(const Servos& s, wchar_t* out, std::size_t size)
{
    out[0] = 0;
    if (!s.present) return;
    const int engaged = get(gAutopilotEngaged);
    const bool roll = (engaged & 1) != 0;
    const bool pitch = (engaged & 2) != 0;
    if (!roll && !pitch) {
        std::swprintf(out, size, L"%ls", s.rollResponding || s.pitchResponding ? L"-Ready" : L"-OFF");
        return;
    }
    const wchar_t* p = pitch ? (s.pitchInhibited ? L"(P)" : L"P") : L"";
    std::swprintf(out, size, L"-%ls%ls", roll ? L"R" : L"", p);
}

void autopilotBox(Column& c, bool pfd, const Servos& servos)
{
    wchar_t suffix[16];
    engagementSuffix(servos, suffix, 16);
    wchar_t text[64];
    const int navSource = get(gNavSource);
    const int approach = get(gApproachMode);
    const bool captured = approach != kApproachOff && on(gApproachCaptured);
    const bool sapCaptured = on(gSapCaptured) && isGpsSource(navSource);
    const bool coupled = on(gGlidepathCoupled);
    const bool sapCoupled = on(gSapGlidepathCoupled);
    int brush = sourceBrush(navSource);
    if (captured || sapCaptured) {
        const wchar_t* what;
        if (sapCaptured && !captured) what = sapCoupled ? L"SAP-G/S" : L"SAP";
        else if (gCdi.kind.load(kRelaxed) == kNavKindGps) what = coupled ? L"GPSV" : L"ENAV";
        else if (gCdi.kind.load(kRelaxed) == kNavKindVor) what = L"VOR";
        else what = coupled ? L"ILS" : L"LOC";
        wchar_t lateral[24] = L"";
        if (pfd) {
            if (coupled) std::swprintf(lateral, 24, L"%ls", on(gGpsSteering) ? L" (GNAV)" : L" (HDG)");
            else if (sapCoupled) std::swprintf(lateral, 24, L" (HDG)");
            else if (approach == kApproachGpsv && !on(gHeadingMode))
                std::swprintf(lateral, 24, L"%ls", on(gGpsSteering) ? L" (GNAV)" : L" (ENAV)");
            else if (approach == kApproachGpsv && get(gHeadingBugState) == 2)
                std::swprintf(lateral, 24, L" (HDG %03d)", headingDegrees(gHeadingBug.load(kRelaxed)));
            else if (approach == kApproachGpsv) std::swprintf(lateral, 24, L" (HDG)");
        }
        std::swprintf(text, 64, L"A/P%ls %ls%ls", suffix, what, lateral);
    } else if (!on(gHeadingMode)) {
        std::swprintf(text, 64, L"A/P%ls %ls", suffix, on(gGpsSteering) ? L"GNAV" : L"ENAV");
    } else {
        const int hold = get(gHeadingHoldMode);
        if (!pfd) std::swprintf(text, 64, L"A/P%ls HDG", suffix);
        else if (servos.present && (hold == 1 || (hold == 2 && (get(gHoldModeFlags) & 1) == 0)))
            std::swprintf(text, 64, L"A/P%ls HDG HLD", suffix);
        else std::swprintf(text, 64, L"A/P%ls HDG %03d", suffix, headingDegrees(gHeadingBug.load(kRelaxed)));
        brush = kBrushYellow;
    }
    if (servos.present && get(gAutopilotEngaged) == 0) brush = kBrushBlack;
    const bool highlight = isAnnunciatorHighlighted(gLateralModeTick.load(kRelaxed), c.now, c.blink);
    plainBox(c, text, brush, highlight);
    c.y += 3;  // 3 rows more below the autopilot box
}

void navigationSourceBox(Column& c, bool pfd)
{
    wchar_t text[48];
    const int navSource = get(gNavSource);
    const bool highlight = isAnnunciatorHighlighted(gNavSourceAutoTick.load(kRelaxed), c.now, c.blink);
    if (gCdi.isLocalizer.load(kRelaxed) && gCdi.source.load(kRelaxed) == navSource) {
        const wchar_t* number = hasSecondNav() ? (navSource == kNavNav2 ? L"NAV2 " : L"NAV1 ") : L"";
        const int approach = get(gApproachMode);
        const wchar_t* kind = approach == kApproachLocReverse ? L"LOC-REV" : on(gGlidepathCoupled) ? L"ILS" : L"LOC";
        const bool valid = gCdi.lateralValid.load(kRelaxed);
        std::swprintf(text, 48, L"%ls%ls%ls", number, kind, valid ? L"" : L"-HDG");
        const int brush = valid ? sourceBrush(navSource) : kBrushYellow;
        plainBox(c, text, brush, highlight);
        const bool backCourse = navSource == kNavNav2 ? isNavRadio2BackCourse() : isNavRadio1BackCourse();
        if (backCourse) plainBox(c, L"BACK COURSE", brush, highlight);
        return;
    }
    if (navSource == kNavNav1 || navSource == kNavNav2) {
        const int radio = navSource == kNavNav1 ? 0 : 1;
        const wchar_t* name = get(gNavLabel[radio]) == 1 ? L"TACAN" : L"VOR";
        if (navSource == kNavNav1 && !hasSecondNav()) std::swprintf(text, 48, L"%ls", name);
        else std::swprintf(text, 48, L"NAV%d %ls", radio + 1, name);
        plainBox(c, text, sourceBrush(navSource), highlight);
        return;
    }
    const int lost = get(gLostGps);
    const host::Tick lostTick = gLostGpsTick.load(kRelaxed);
    if (lost != 0 && c.now - lostTick >= kLostGpsMs) {
        std::swprintf(text, 48, L"GPS%d LOST", lost);
        warningBox(c, text);
    }
    wchar_t prefix[8] = L"GPS";
    if (navSource == kNavGps2 || hasSecondGps()) std::swprintf(prefix, 8, L"GPS%d", selectedGpsIsGps2(c.now) ? 2 : 1);
    int brush = kGreen;
    if (!on(gPositionValid)) {
        if (pfd) std::swprintf(text, 48, L"%ls-HDG %03d", prefix, headingDegrees(gDesiredTrack.load(kRelaxed)));
        else std::swprintf(text, 48, L"%ls-HDG", prefix);
        brush = kBrushYellow;
    } else if (get(gApproachMode) == kApproachGpsv && on(gApproachCaptured)) {
        std::swprintf(text, 48, L"%ls-V", prefix);
    } else if (on(gSapCaptured)) {
        std::swprintf(text, 48, L"%ls-SAP", prefix);
    } else if (!on(gDestinationValid)) {
        const int slot = navSource == kNavGps2 ? kCourseSlotGps2 : kCourseSlotGps1;
        if (pfd) std::swprintf(text, 48, L"%ls-CRS %03d", prefix, headingDegrees(gNavSourceCourses[slot].load(kRelaxed)));
        else std::swprintf(text, 48, L"%ls-CRS", prefix);
        brush = kBrushYellow;
    } else if (get(gWaypointHoldState) == 1) {
        std::swprintf(text, 48, L"%ls-HOLD", prefix);
    } else if (!on(gInternalPlanIsSource)) {
        std::swprintf(text, 48, L"%ls-FP", prefix);
    } else {
        char ident[8] = {};
        {
            std::lock_guard lock(gGpsDestinationMutex);
            std::snprintf(ident, sizeof ident, "%.5s", gGpsDestination.destination.text);
        }
        if (ident[0]) std::swprintf(text, 48, L"%ls-%hs", prefix, ident);
        else std::swprintf(text, 48, L"%ls-IFP", prefix);
    }
    plainBox(c, text, brush, highlight);
}

}  // namespace

bool isAnnunciatorHighlighted(host::Tick changeTick, host::Tick now, bool blinkOn)
{
    return blinkOn && changeTick != 0 && now - changeTick < kHighlightMs;
}

int drawAutopilotModeStrip(host::DrawContext& dc, const AutopilotStripBox& box)
{
    const host::Tick now = host::tick();
    const bool pfd = currentPage() == PageId::Pfd;
    const int limit = std::min(box.left + (pfd ? 150 : 120), box.right);
    const int width = std::min(gStripRight.load(kRelaxed), limit) - box.left;
    dc.selectFont(gdiFont(8));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    Column c{dc, box.left, box.top, width, 0, now, on(gBlinkOn), box.top, &box};
    const Servos servos = readServos();
    if (on(gLateralAutopilotFunctions)) autopilotBox(c, pfd, servos);
    if (on(gAhrsCurrent)) {
        const AhrsData ahrs = gAhrsData.snapshot();
        if (ahrs.alignPhase == 3 && now - ahrs.lastAlignPacketTick < kRealignmentShownMs)
            columnText(c, L"AHRS UNRELIABLE", host::rgb(255, 255, 0));
    }
    if (on(gLateralAutopilotFunctions) && on(gRollSteeringMissing)) warningBox(c, L"GNAV LOST");
    if (on(gPositionValid)) {
        std::uint8_t integrity = 0;
        {
            std::lock_guard lock(gGpsNavMutex);
            integrity = gGpsNav.integrityFlags;
        }
        if (integrity & 1) plainBox(c, L"RAIM UNAVAIL", kBrushYellow);
        else if (integrity != 0) plainBox(c, L"RAIM WARN", kBrushYellow);
    }
    if (on(gPositionValid) && on(gDeadReckoning)) {
        wchar_t text[24];
        const host::Tick since = now - gLastPositionFixTick.load(kRelaxed);
        const long long seconds = static_cast<long long>(since / 1000);
        std::swprintf(text, 24, L"NO GPS %02lld:%02lld", (seconds / 60) % 100, seconds % 60);
        warningBox(c, text);
    }
    navigationSourceBox(c, pfd);
    const int approach = get(gApproachMode);
    if (approach != kApproachOff && !on(gApproachCaptured)) {
        static const wchar_t* const kArmed[] = {L"", L"LOC ARMED", L"ILS ARMED", L"LOC-REV ARMED", L"GPSV ARMED"};
        plainBox(c, kArmed[std::clamp(approach, 0, 4)], kBrushYellow);
    }
    if (on(gSapState) && get(gRunwayChoiceState) == 0) {
        const bool armed = !on(gSapCaptured) && isRunwayAdvisoryActive();
        const wchar_t* what = on(gDeadReckoning) ? L"SAP-INHIBIT" : approach != kApproachOff ? L"SAP-DISP"
                              : armed                                                      ? L"SAP-ARM"
                                                                                            : L"SAP";
        wchar_t name[16];
        advisedRunwayName(name, 16);
        wchar_t text[32];
        if (pfd && name[0]) std::swprintf(text, 32, L"%ls %ls", what, name);
        else std::swprintf(text, 32, L"%ls", what);
        const bool inhibit = on(gDeadReckoning);
        const int brush = inhibit ? kBrushRed : (!on(gSapCaptured) ? kBrushYellow : kGreen);
        // While an approach mode is set the entry gives way to it: its text alone, without box or
        // frame (red text on the red box of "SAP-INHIBIT" could not be read at all).
        if (approach != kApproachOff) columnText(c, text, inhibit ? host::rgb(255, 0, 0) : host::rgb(255, 255, 255));
        else columnBox(c, text, brush, kPenGrey, host::rgb(0, 0, 0));
    }
    if (on(gDemoMode)) columnText(c, L"DEMO", host::rgb(0, 255, 0));
    gStripRight.store(box.left + c.widest, kRelaxed);
    return c.bottom;
}

// ---- box drawing --------------------------------------------------------------------------------

void drawBevel(host::DrawContext& dc, const host::Rect& r, bool sunken)
{
    const int light = sunken ? kPenBlack : kPenWhite;
    const int dark = sunken ? kPenWhite : kPenBlack;
    for (int i = 0; i < 2; ++i) {
        dc.selectPen(gdiPen(light));
        drawSegment(dc, {r.left + i, r.bottom - 1 - i}, {r.left + i, r.top + i});
        drawSegment(dc, {r.left + i, r.top + i}, {r.right - 1 - i, r.top + i});
        dc.selectPen(gdiPen(dark));
        drawSegment(dc, {r.right - 1 - i, r.top + i}, {r.right - 1 - i, r.bottom - 1 - i});
        drawSegment(dc, {r.right - 1 - i, r.bottom - 1 - i}, {r.left + i, r.bottom - 1 - i});
    }
}

void widenStripColumn(int minimumRight, int& right, int& widest)
{
    right = std::max(right, minimumRight);
    widest = std::max(widest, right);
}

namespace {

host::Rect boxAt(host::DrawContext& dc, const wchar_t* text, int left, int y, int width, int brush, bool raised)
{
    const host::Size size = dc.textExtent(text);
    const host::Rect r{left, y, left + width, y + size.cy + 1};
    if (brush != kHollow) dc.fillWithBrush(r, gdiBrush(brush));
    else {
        dc.selectPen(gdiPen(kPenGrey));
        dc.selectBrush(gdiBrush(kHollow));
        dc.drawRectangle(r);
    }
    if (raised) drawBevel(dc, r, false);
    dc.setTextColour(brush == kBrushBlack || brush == kDarkBlue || brush == kHollow ? host::rgb(255, 255, 255)
                                                                                : host::rgb(0, 0, 0));
    dc.drawTextAt(left + (width - size.cx) / 2, y, text);
    return r;
}

int boxWidth(host::DrawContext& dc, const wchar_t* text, int minWidth, int& widthMemory, bool raised)
{
    const int w = dc.textExtent(text).cx + 4 + (raised ? 4 : 0);
    widthMemory = std::max(widthMemory, w);
    return std::max(w, minWidth);
}

}  // namespace

host::Rect drawAnnunciatorBox(host::DrawContext& dc, const wchar_t* text, int x, int y, int minWidth, int& widthMemory,
                              int brush, bool raised)
{
    const int w = boxWidth(dc, text, minWidth, widthMemory, raised);
    return boxAt(dc, text, x, y, w, brush, raised);
}

host::Rect drawAnnunciatorBoxRight(host::DrawContext& dc, const wchar_t* text, int x, int y, int minWidth,
                                   int& widthMemory, int brush, bool raised)
{
    const int w = boxWidth(dc, text, minWidth, widthMemory, raised);
    return boxAt(dc, text, x - w, y, w, brush, raised);
}

host::Rect drawAnnunciatorBoxCentred(host::DrawContext& dc, const wchar_t* text, int x, int y, int width,
                                     int& widthMemory, int brush)
{
    widthMemory = std::max(widthMemory, dc.textExtent(text).cx + 4);
    return boxAt(dc, text, x, y, width, brush, false);
}

StripCover gVerticalStripCover;

// ---- two strips ---------------------------------------------------------------------------------

namespace {

struct StripColumns {
    int startWidth = 0;
    int rowHeight = 0;
    int activeWidth = 0;  // of the previous frame
    int armedWidth = 0;
};
// Each strip keeps its columns for font 0 (page Pfd) and for the smaller font of the split pages.
StripColumns gLateralColumns[2];
StripColumns gVerticalColumns[2];

StripColumns& measureStrip(host::DrawContext& dc, StripColumns (&columns)[2], int font, const wchar_t* sample)
{
    StripColumns& s = columns[font == 0 ? 0 : 1];
    if (s.startWidth) return s;
    const host::Size size = dc.textExtent(sample);
    s.startWidth = size.cx + 4;
    s.rowHeight = size.cy + 1;
    s.activeWidth = s.armedWidth = s.startWidth;
    return s;
}

// The row under whatever of `passBelow` a row from left to right at `y`, `height` rows high,
// would meet (y itself when it meets nothing).
int rowBelow(const std::vector<host::Rect>& passBelow, int left, int right, int y, int height)
{
    for (bool moved = true; moved;) {
        moved = false;
        for (const host::Rect& p : passBelow) {
            if (meets(host::Rect{left, y, right, y + height}, p)) {
                y = p.bottom;
                moved = true;
            }
        }
    }
    return y;
}

// The rows of a strip one under the other from `top`, each `height` rows high: a row whose boxes
// (spans[i], left to right; empty when it has none) would meet one of `passBelow` goes on under
// it, and the rows after it.
template <std::size_t N>
std::array<int, N> placeStripRows(const std::vector<host::Rect>& passBelow,
                                  const std::array<std::pair<int, int>, N>& spans, int top, int height)
{
    std::array<int, N> rows{};
    int next = top;
    for (std::size_t i = 0; i < N; ++i) {
        const auto [left, right] = spans[i];
        rows[i] = left < right ? rowBelow(passBelow, left, right, next, height) : next;
        next = rows[i] + height;
    }
    return rows;
}

// A strip's boxes gathered row by row before the rows are placed: active (raised, in the active
// column), armed (flat, in the armed column), wide (flat, across both columns) or the demo text.
enum StripBoxKind { kActiveBox, kArmedBox, kWideBox, kDemoText };
struct StripBox {
    int row;
    StripBoxKind kind;
    std::wstring text;
    int brush;
};
struct StripBoxes {
    std::vector<StripBox> boxes;
    void put(int row, StripBoxKind kind, const wchar_t* text, int brush) { boxes.push_back({row, kind, text, brush}); }
};

// Widens a row's span by a box from left to right.
void spanBox(std::pair<int, int>& span, int left, int right)
{
    if (span.first >= span.second) span = {left, right};
    else span = {std::min(span.first, left), std::max(span.second, right)};
}

const wchar_t* numbered(bool second, const wchar_t* one, const wchar_t* first, const wchar_t* secondName, bool isSecond)
{
    if (isSecond) return secondName;
    return second ? first : one;
}

}  // namespace

std::vector<host::Rect> drawLateralModeStrip(host::DrawContext& dc, int x, int y, const StripPlace& place)
{
    dc.selectFont(gdiFont(place.font));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    StripColumns& s = measureStrip(dc, gLateralColumns, place.font, L"HDG HLD");
    std::vector<host::Rect> drawn;
    const auto note = [&drawn](const host::Rect& box) { drawn.push_back(box); };
    const bool pfd = currentPage() == PageId::Pfd;
    const host::Tick now = host::tick();
    const int minimum = pfd ? s.startWidth : std::max(s.startWidth, 32);
    int activeMemory = minimum, armedMemory = minimum;
    const int armedX = x + s.activeWidth;
    const int navSource = get(gNavSource);
    const bool gps = isGpsSource(navSource);
    const int approach = get(gApproachMode);
    const bool captured = approach != kApproachOff && on(gApproachCaptured);
    const bool hdg = on(gHeadingMode);
    const bool hold = get(gHeadingHoldMode) == 1 || (get(gHeadingHoldMode) == 2 && (get(gHoldModeFlags) & 1) == 0);
    const bool positionValid = on(gPositionValid);
    const bool deadReckoning = on(gDeadReckoning);
    const bool lateralFunctions = on(gLateralAutopilotFunctions);
    const int r = s.rowHeight;
    const int demoRight = dc.textExtent(L"DEMO").cx;
    const bool secondGps = hasSecondGps();
    const bool secondNav = hasSecondNav();
    // The boxes are gathered row by row first, then each row goes on under what it would meet of
    // place.passBelow (the attitude indicator's fixed reference or message box, ...), and the
    // rows after it.
    StripBoxes pending;
    // A wide box: from the origin across both columns (of the previous frame); the armed column
    // grows so that the two cover it.
    auto wideBox = [&](const wchar_t* text, int row, int brush) { pending.put(row, kWideBox, text, brush); };
    // The right-hand (armed or displaced) boxes stand on the Pfd page only; the lost-GPS warning,
    // which empties the source's own place, stands on every page.
    auto armedBox = [&](const wchar_t* text, int row, int brush, bool everyPage = false) {
        if (pfd || everyPage) pending.put(row, kArmedBox, text, brush);
    };

    // Row 1: the reference, and the lateral mode it implies.
    wchar_t reference[24];
    const wchar_t* mode = L"ENAV";
    const wchar_t* armedMode = nullptr;
    int referenceBrush = kBrushYellow;
    int modeBrush = hdg ? kBrushYellow : sourceBrush(navSource);
    if (!captured && (hdg || (gps && !positionValid))) {
        std::swprintf(reference, 24, L"%03d\u00b0", headingDegrees(gHeadingBug.load(kRelaxed)));
        mode = L"HDG";
        modeBrush = kBrushYellow;
        if (!hdg) armedMode = L"ENAV";
    } else if (!gps) {
        const int khz = gCdi.frequency.load(kRelaxed);
        const bool localizer = gCdi.isLocalizer.load(kRelaxed) && gCdi.showOnPfdScales.load(kRelaxed);
        if (khz > 0) std::swprintf(reference, 24, L"%d.%03d", khz / 1000, khz % 1000);
        else std::swprintf(reference, 24, L"%ls", localizer ? L"LOC" : L"VOR");
        referenceBrush = sourceBrush(captured ? gCdi.source.load(kRelaxed) : navSource);
    } else if (on(gSapCaptured)) {
        char ident[12] = {};
        {
            auto lock = lockRunwayAdvisory();
            const AirportRecord* airport = gAdvisedAirport.load(kRelaxed);
            if (airport && airport->displayIdent()) std::snprintf(ident, sizeof ident, "%.6s", airport->displayIdent());
        }
        if (ident[0]) std::swprintf(reference, 24, L"%hs", ident);
        else std::swprintf(reference, 24, L"SAP");
        referenceBrush = kGreen;
    } else if (!on(gDestinationValid)) {
        const int slot = navSource == kNavGps2 ? kCourseSlotGps2 : kCourseSlotGps1;
        std::swprintf(reference, 24, L"%03d\u00b0", headingDegrees(gNavSourceCourses[slot].load(kRelaxed)));
        mode = L"CRS";
    } else if (get(gWaypointHoldState) != 0) {
        std::swprintf(reference, 24, L"%03d\u00b0", headingDegrees(gSelectedCourse.load(kRelaxed)));
        mode = L"CRS HLD";
        referenceBrush = kGreen;
        modeBrush = kGreen;
    } else {
        char ident[8] = {};
        float bearing = 0.0f;
        {
            std::lock_guard lock(gGpsDestinationMutex);
            std::snprintf(ident, sizeof ident, "%.6s", gGpsDestination.destination.text);
            bearing = gGpsDestination.bearingPresent ? gGpsDestination.bearing : gGpsDestination.desiredTrack;
        }
        if (ident[0]) std::swprintf(reference, 24, L"%hs", ident);
        else std::swprintf(reference, 24, L"%03d\u00b0", static_cast<int>(roundMagHeadingDeg(bearing)));
        referenceBrush = kGreen;
    }
    // GNAV: on the left while the roll-steering command is there, else armed on the right.
    if (!hdg && on(gGpsSteering) && !captured && !hold) {
        float command = 0.0f;
        if (getRollSteeringCommand(command)) {
            mode = L"GNAV";
            modeBrush = kGreen;
        } else {
            armedMode = L"GNAV";
        }
    }
    if (hold) armedBox(reference, 0, kBrushBlack);
    else pending.put(0, kActiveBox, reference, referenceBrush);

    // Row 2: the source on the left, the armed approach (or what displaces the source) on the right.
    // The source is the navigation source; its kind on the scales (LOC, VOR or GPS) names it only
    // while the scales show that source. With a GPS source the scales may show the NAV1 localizer
    // before a capture while the GPS still steers: the row names the GPS, as the single strip does.
    const bool onScales = gCdi.showOnPfdScales.load(kRelaxed) && gCdi.source.load(kRelaxed) == navSource;
    const int shown = navSource;
    const bool shownNav2 = shown == kNavNav2;
    const wchar_t* source;
    int sourceBrushIndex = sourceBrush(shown);
    bool localizerSource = false;
    if (onScales && gCdi.kind.load(kRelaxed) == kNavKindGps) {
        source = numbered(secondGps, L"GPS", L"GPS1", L"GPS2", shown == kNavGps2);
        sourceBrushIndex = kGreen;
    } else if (!onScales && isGpsSource(shown)) {
        source = numbered(secondGps, L"GPS", L"GPS1", L"GPS2", shown == kNavGps2);
    } else if (onScales && gCdi.isLocalizer.load(kRelaxed)) {
        source = numbered(secondNav, L"LOC", L"LOC1", L"LOC2", shownNav2);
        localizerSource = true;
    } else {
        source = numbered(secondNav, L"VOR", L"VOR1", L"VOR2", shownNav2);
    }
    const wchar_t* armedApproach = nullptr;
    int armedApproachBrush = kGreen;
    if (approach == kApproachGpsv) {
        armedApproach = numbered(secondGps, L"LPV", L"LPV1", L"LPV2", gCdi.source.load(kRelaxed) == kNavGps2 ||
                                                                         (!captured && navSource == kNavGps2));
    } else if (approach != kApproachOff) {
        const bool nav2 = gCdi.source.load(kRelaxed) == kNavNav2;
        armedApproach = numbered(secondNav, L"LOC", L"LOC1", L"LOC2", nav2);
        armedApproachBrush = nav2 ? kCyan : kBrushWhite;
    }
    wchar_t sap[16] = L"";
    const bool sapShown = on(gSapState) && get(gRunwayChoiceState) == 0;
    if (sapShown) {
        wchar_t name[12];
        advisedRunwayName(name, 12);
        std::swprintf(sap, 16, L"SAP%ls", name);
    }
    const bool sapLeft = sapShown && on(gSapCaptured) && positionValid && !deadReckoning;
    const int lost = get(gLostGps);
    const bool gpsLost = gps && lost != 0 && now - gLostGpsTick.load(kRelaxed) >= kLostGpsMs;
    bool sourceRight = hdg || (gps && !positionValid);
    const bool deviationLost = !gps && !hdg && !captured && !gCdi.lateralValid.load(kRelaxed);
    if (gps && deadReckoning) {
        wchar_t text[24];
        const long long seconds = static_cast<long long>((now - gLastPositionFixTick.load(kRelaxed)) / 1000);
        std::swprintf(text, 24, L"NO GPS %02lld:%02lld", (seconds / 60) % 100, seconds % 60);
        wideBox(text, 1, kBrushRed);
    } else if (deviationLost) {
        wchar_t text[24];
        std::swprintf(text, 24, L"%ls%ls", source, localizerSource ? L"-HDG" : L"-CRS");
        wideBox(text, 1, kBrushYellow);
    } else {
        // Left.
        if (gpsLost) {
            // Empty: the source is lost.
        } else if (sapLeft) {
            pending.put(1, kActiveBox, sap, kGreen);
        } else if (captured && armedApproach) {
            pending.put(1, kActiveBox, armedApproach, armedApproachBrush);
        } else if (!sourceRight) {
            pending.put(1, kActiveBox, source, sourceBrushIndex);
        }
        // Right.
        if (gpsLost) {
            wchar_t text[16];
            if (lost == 2 || secondGps) std::swprintf(text, 16, L"GPS%d LOST", lost);
            else std::swprintf(text, 16, L"GPS LOST");
            armedBox(text, 1, kBrushRed, true);
        } else if (sapShown && !sapLeft) {
            armedBox(sap, 1, kBrushBlack);
        } else if (armedApproach && !captured) {
            armedBox(armedApproach, 1, armedApproachBrush);
        } else if (sourceRight && !(captured && armedApproach)) {
            armedBox(source, 1, kBrushBlack);
        }
    }

    // Row 3: the lateral mode (a heading hold shows "HDG HLD" and moves the mode right).
    if (hold) {
        pending.put(2, kActiveBox, L"HDG HLD", kBrushYellow);
        if (lateralFunctions) armedBox(mode, 2, kBrushBlack);
    } else {
        pending.put(2, kActiveBox, mode, modeBrush);
        if (lateralFunctions && armedMode) armedBox(armedMode, 2, kBrushBlack);
    }
    // Row 4: the roll servo.
    const Servos servos = readServos();
    if (servos.present) {
        if (servos.rollEngaged) pending.put(3, kActiveBox, L"LA/P-ON", modeBrush);
        else if (servos.rollResponding) armedBox(L"LA/P-Stby", 3, kBrushBlack);
        else armedBox(L"LA/P-Off", 3, kHollow);
    }
    // Row 5: demo playback.
    if (on(gDemoMode)) pending.put(4, kDemoText, L"DEMO", 0);

    // Each row's extent from its boxes (the demo row is its text at x 0).
    const auto extent = [&](const StripBox& p) -> std::pair<int, int> {
        int unused = 0;
        switch (p.kind) {
        case kActiveBox: return {x, x + boxWidth(dc, p.text.c_str(), minimum, unused, true)};
        case kArmedBox: return {armedX, armedX + boxWidth(dc, p.text.c_str(), minimum, unused, false)};
        case kWideBox: return {x, x + boxWidth(dc, p.text.c_str(), s.activeWidth + s.armedWidth, unused, false)};
        case kDemoText: return {0, demoRight};
        }
        return {x, x};
    };
    std::array<std::pair<int, int>, 5> spans{};
    for (const StripBox& p : pending.boxes) {
        const auto [left, right] = extent(p);
        spanBox(spans[p.row], left, right);
    }
    const std::array<int, 5> row = placeStripRows(place.passBelow, spans, y + 1, r);
    for (const StripBox& p : pending.boxes) {
        const int rowY = row[p.row];
        if (p.kind == kActiveBox) {
            note(drawAnnunciatorBox(dc, p.text.c_str(), x, rowY, minimum, activeMemory, p.brush, true));
        } else if (p.kind == kArmedBox) {
            note(drawAnnunciatorBox(dc, p.text.c_str(), armedX, rowY, minimum, armedMemory, p.brush, false));
        } else if (p.kind == kWideBox) {
            int memory = 0;
            const host::Rect box =
                drawAnnunciatorBox(dc, p.text.c_str(), x, rowY, s.activeWidth + s.armedWidth, memory, p.brush, false);
            note(box);
            armedMemory = std::max(armedMemory, (box.right - box.left) - activeMemory);
        } else {
            dc.setTextColour(host::rgb(0, 255, 0));
            dc.drawTextAt(0, rowY, p.text.c_str());
            note({0, rowY, demoRight, rowY + r});
        }
    }
    s.activeWidth = activeMemory;
    s.armedWidth = armedMemory;
    return drawn;
}

namespace {

// The vertical mode text: "CAPTURE", "ALT HLD", "IAS %d", "VS+%d"/"VS-%d" or none.
bool verticalModeText(int mode, wchar_t* out, std::size_t size)
{
    auto vsText = [&] {
        int vs = gVerticalSpeedCommand.load(kRelaxed);
        if (on(gVsRampActive) || get(gVerticalHoldMode) == 7 || get(gVerticalHoldMode) == 9)
            vs = gVerticalTargets[kVerticalSpeedTarget].load(kRelaxed);
        std::swprintf(out, size, L"VS%lc%d", vs < 0 ? L'-' : L'+', std::abs(vs));
    };
    auto iasText = [&] { std::swprintf(out, size, L"IAS %d", gVerticalTargets[kAirspeedTarget].load(kRelaxed)); };
    switch (mode) {
    case 2: std::swprintf(out, size, L"ALT HLD"); return true;
    case 3: iasText(); return true;
    case 4: vsText(); return true;
    case 1:
        if (gTargetAltitude.load(kRelaxed) > gBaroAltitude.load(kRelaxed)) iasText();
        else vsText();
        return true;
    default: return false;
    }
}

// The pitch trim indicator beside the VSI (Pfd page) or under the airspeed tape.
void drawTrimIndicator(host::DrawContext& dc, const Servos& servos, int rowHeight)
{
    const int t = servos.trim;
    if (!servos.present || t == 0 || !servos.pitchEngaged) return;
    int left, top, right;
    if (currentPage() == PageId::Pfd) {
        right = gVsiGeometry.x0 - 10;
        left = right - 32;
        top = gAltitudeTapeGeometry.referenceOffset + (on(gAltimeterDisplaySize) ? 33 : 23);
    } else {
        left = 0;
        right = gAirspeedTapeGeometry.right - gAirspeedTapeGeometry.left;
        top = 165;
    }
    const bool strong = std::abs(t) >= 10;
    const int r = rowHeight;
    if (strong) dc.fillWithBrush({left, top, right, top + 2 * (r + 2)}, gdiBrush(kBrushYellow));
    const int cx = (left + right) / 2;
    host::Point tri[3];
    if (t > 0) tri[0] = {cx, top + 2}, tri[1] = {right - 2, top + 2 + r}, tri[2] = {left + 2, top + 2 + r};
    else tri[0] = {cx, top + 2 + r}, tri[1] = {left + 2, top + 2}, tri[2] = {right - 2, top + 2};
    dc.selectPen(gdiPen(strong ? kPenRed : kPenGreen));
    dc.selectBrush(gdiBrush(strong ? kBrushRed : kGreen));
    dc.drawPolygon(tri);
    wchar_t text[8];
    std::swprintf(text, 8, L"%d", std::abs(t));
    const host::Size size = dc.textExtent(text);
    dc.setTextColour(host::rgb(0, 0, 0));
    dc.drawTextAt(cx - size.cx / 2, top + 2 + (r - size.cy) / 2, text);
    int memory = 0;
    dc.selectFont(gdiFont(strong ? 0 : 5));
    drawAnnunciatorBoxCentred(dc, L"TRIM", left, top + r + 4, right - left, memory, strong ? kBrushYellow : kBrushBlack);
    dc.selectFont(gdiFont(0));
}

}  // namespace

void drawVerticalModeStrip(host::DrawContext& dc, int right, int top, const StripPlace& place)
{
    dc.selectFont(gdiFont(place.font));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    StripColumns& s = measureStrip(dc, gVerticalColumns, place.font, L"SAP888");
    const bool pfd = currentPage() == PageId::Pfd;
    // What the strip covers, for the vertical speed scale's labels beside it.
    host::Rect covered{};
    const auto note = [&covered](const host::Rect& box) {
        if (covered.empty()) covered = box;
        else covered = {std::min(covered.left, box.left), std::min(covered.top, box.top),
                        std::max(covered.right, box.right), std::max(covered.bottom, box.bottom)};
    };
    const int minimum = s.startWidth;
    int activeMemory = minimum, armedMemory = minimum;
    const int armedRight = right - s.activeWidth;
    const int r = s.rowHeight;
    const bool vertical = on(gVerticalAutopilotFunctions);
    const bool coupled = get(gGlidepathCoupled) == 1;
    const bool sapCoupled = get(gSapGlidepathCoupled) == 1;
    const bool anyCoupled = coupled || sapCoupled;
    const int cdiSource = gCdi.source.load(kRelaxed);
    const bool gpsScales = isGpsOnPfdScales();
    // Guidance colour while coupled.
    int guidanceBrush = kDarkBlue;
    wchar_t guidance[16] = L"";
    if (coupled && gpsScales) {
        std::swprintf(guidance, 16, L"%ls", cdiSource == kNavGps1 ? (hasSecondGps() ? L"LPV1" : L"LPV") : L"LPV2");
        guidanceBrush = kGreen;
    } else if (coupled) {
        const bool nav1 = cdiSource != kNavNav2;
        std::swprintf(guidance, 16, L"%ls", nav1 ? (hasSecondNav() ? L"G/S1" : L"G/S") : L"G/S2");
        guidanceBrush = nav1 ? kBrushWhite : kCyan;
    } else if (sapCoupled) {
        wchar_t name[16];
        advisedRunwayName(name, 16);
        std::swprintf(guidance, 16, L"SAP%ls", name);
        guidanceBrush = kGreen;
    }
    // Row 1: altitudes.
    wchar_t text[24];
    bool altitudeActive = true;
    const int decision = gAltitudePresets[kDecisionAltitude].load(kRelaxed);
    const int missed = gAltitudePresets[kMissedApproachAltitude].load(kRelaxed);
    const int preset = gAltitudePresets[kPresetAltitude].load(kRelaxed);
    int altitudeBrush = kDarkBlue;
    if (!anyCoupled) {
        const bool armedPath = get(gGlidepathCoupled) == 2 || get(gSapGlidepathCoupled) == 2 || get(gMissedApproachState) == 1;
        if (on(gLateralAutopilotFunctions) && vertical && !isAltitudeEditOpen() && armedPath) {
            std::swprintf(text, 24, L"-----");
            altitudeBrush = kBrushRed;
        } else {
            std::swprintf(text, 24, L"%d", gSelectedAltitude.load(kRelaxed));
        }
    } else {
        if (decision == kAltitudePresetUnset) std::swprintf(text, 24, L"-----");
        else std::swprintf(text, 24, L"%d", decision);
        altitudeBrush = cdiSource == kNavNav2 && coupled && !gpsScales ? kDarkBlue : guidanceBrush;
    }
    // Row 3's placement decides whether the altitude stays active.
    wchar_t modeText[24] = L"";
    const int steering = gVerticalSteeringMode.load(kRelaxed);
    const int holdMode = get(gVerticalHoldMode);
    const bool holdPitch = holdMode == 7 || holdMode == 9;
    bool hasMode;
    if (anyCoupled) hasMode = (std::swprintf(modeText, 24, L"VNAV"), true);
    else if (gAltitudeCaptureState.load(kRelaxed) == 3) hasMode = (std::swprintf(modeText, 24, L"CAPTURE"), true);
    else hasMode = verticalModeText(steering == 0 || holdPitch ? get(gVerticalRateSelection) : steering, modeText, 24);
    const bool modeActive = anyCoupled || (steering != 0 && !holdPitch);
    const wchar_t* activeMode = modeActive && hasMode ? modeText : nullptr;
    int activeModeBrush = anyCoupled ? guidanceBrush : kDarkBlue;
    const wchar_t* armedMode = !modeActive && hasMode ? modeText : nullptr;
    if (steering != 0 && holdPitch && !anyCoupled) {
        activeMode = holdMode == 7 ? L"VS HLD" : L"PIT HLD";
        activeModeBrush = kBrushYellow;
        altitudeActive = false;
    }
    const int envelope = gEnvelopeLimit.load(kRelaxed);
    if (envelope != 0) {
        if (activeMode) armedMode = activeMode;
        activeMode = envelope > 0 ? L"MAX SPD" : L"MIN SPD";
        activeModeBrush = kBrushYellow;
        altitudeActive = false;
    }
    // The boxes are gathered row by row first (active ones raised against `right`, armed ones flat
    // against `armedRight`), then each row goes on under what it would meet of place.passBelow.
    StripBoxes pending;
    const auto put = [&pending](int row, bool active, const wchar_t* boxText, int brush) {
        pending.put(row, active ? kActiveBox : kArmedBox, boxText, brush);
    };
    if (altitudeActive) {
        put(0, true, text, altitudeBrush);
        if (vertical) {
            const int armedAltitude = anyCoupled && missed != kAltitudePresetUnset ? missed : preset;
            if (armedAltitude != kAltitudePresetUnset) {
                wchar_t armedText[16];
                std::swprintf(armedText, 16, L"%d", armedAltitude);
                put(0, false, armedText, kBrushBlack);
            }
        }
    } else {
        put(0, false, text, kBrushBlack);
    }
    if (vertical) {
        // Row 2: guidance.
        if (anyCoupled) put(1, true, guidance, guidanceBrush);
        else if (pfd) {
            wchar_t armed[16] = L"";
            const int approach = get(gApproachMode);
            if (approach == kApproachIls || (gCdi.isLocalizer.load(kRelaxed) && get(gVerticalRateSelection) == kVerticalModeVnav)) {
                const bool nav1 = cdiSource != kNavNav2;
                std::swprintf(armed, 16, L"%ls", nav1 ? (hasSecondNav() ? L"G/S1" : L"G/S") : L"G/S2");
            } else if (approach == kApproachGpsv || (gpsScales && get(gVerticalRateSelection) == kVerticalModeVnav)) {
                const int source = get(gNavSource);
                std::swprintf(armed, 16, L"%ls", source == kNavGps1 ? (hasSecondGps() ? L"LPV1" : L"LPV") : L"LPV2");
            }
            if (on(gSapState) && get(gRunwayChoiceState) == 0 && !sapCoupled && (approach == kApproachOff || !armed[0])) {
                wchar_t name[16];
                advisedRunwayName(name, 16);
                std::swprintf(armed, 16, L"SAP%ls", name);
            }
            if (armed[0]) put(1, false, armed, kBrushBlack);
        }
        // Row 3: the vertical mode.
        if (activeMode) put(2, true, activeMode, activeModeBrush);
        if (armedMode && pfd) put(2, false, armedMode, kBrushBlack);
    }
    // Row 4: the pitch servo.
    const Servos servos = readServos();
    if (servos.present) {
        if (servos.pitchEngaged && !servos.pitchInhibited)
            put(3, true, L"VA/P-ON", activeModeBrush);
        else if (pfd && servos.pitchEngaged)
            put(3, false, L"SUSP", kBrushRed);
        else if (pfd && servos.pitchResponding)
            put(3, false, L"VA/P-Stby", kBrushBlack);
        else if (pfd && vertical)
            put(3, false, L"VA/P-Off", kHollow);
    }
    std::array<std::pair<int, int>, 4> spans{};
    for (const StripBox& p : pending.boxes) {
        int unused = 0;
        const bool active = p.kind == kActiveBox;
        const int edge = active ? right : armedRight;
        spanBox(spans[p.row], edge - boxWidth(dc, p.text.c_str(), minimum, unused, active), edge);
    }
    const std::array<int, 4> rowTop = placeStripRows(place.passBelow, spans, top + 1, r);
    for (const StripBox& p : pending.boxes) {
        const bool active = p.kind == kActiveBox;
        note(drawAnnunciatorBoxRight(dc, p.text.c_str(), active ? right : armedRight, rowTop[p.row], minimum,
                                     active ? activeMemory : armedMemory, p.brush, active));
    }
    gVerticalStripCover = {currentPage(), covered};
    // The trim indicator keeps the size of the strip's font 0 rows on every page.
    dc.selectFont(gdiFont(0));
    drawTrimIndicator(dc, servos, measureStrip(dc, gVerticalColumns, 0, L"SAP888").rowHeight);
    s.activeWidth = activeMemory;
    s.armedWidth = armedMemory;
}

// ---- clock and the frame's call -------------------------------------------------------------------

void drawClock(host::DrawContext& dc, const AttitudeGeometry& g)
{
    if (!on(gClockShown)) return;
    const PageId page = currentPage();
    if (on(gAirspeedDisplaySize) && (page == PageId::PfdMap || page == PageId::PfdHsi || page == PageId::PfdEngine)) return;
    std::uint32_t seconds = 0;
    gUtcClock.now(seconds);
    CalendarTime t;
    secondsToLocalCalendar(seconds, t);
    wchar_t text[16];
    std::swprintf(text, 16, L"%02d:%02d:%02d", t.hours, t.minutes, t.seconds);
    dc.selectFont(gdiFont(0));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const host::Size size = dc.textExtent(text);
    const HeadingTapeGeometry& heading = g.split ? gHeadingTapeGeometrySplit : gHeadingTapeGeometry;
    int x, y;
    if (page == PageId::Pfd) {
        const bool two = on(gApAnnunciatorTwoStrips);
        x = two ? 248 : g.right - 80;
        y = heading.bottom + (two ? 33 : 20);
    } else {
        x = g.left;
        y = g.top - 13 - size.cy;
        dc.selectPen(gdiPen(on(gPfdLayoutFlag) ? kPenGrey : kPenBlack));
        dc.selectBrush(gdiBrush(kBrushBlack));
        dc.drawRectangle({x, y, x + size.cx + 10, y + size.cy + 1});
    }
    dc.setTextColour(host::rgb(255, 255, 255));
    dc.drawTextAt(x, y, text);
    const int ex = x + size.cx + 1;
    const int ey = y + size.cy / 2;
    dc.selectPen(gdiPen(kPenWhite));
    if (gLocalTimeOffset.load(kRelaxed) != 0) {
        const host::Point l[] = {{ex, ey}, {ex, ey + 4}, {ex + 4, ey + 4}};
        dc.drawPolyline(l);
    } else {
        const host::Point z[] = {{ex, ey}, {ex + 4, ey}, {ex, ey + 4}, {ex + 5, ey + 4}};
        dc.drawPolyline(z);
    }
}

namespace {

// What the annunciators go on under: the attitude indicator's fixed reference (2 pixels around
// it) and its message box while one shows.
std::array<host::Rect, 2> attitudePassBelow(host::DrawContext& dc, const AttitudeGeometry& g)
{
    const host::Rect reference = attitudeReferenceArea(g);
    return {host::Rect{reference.left - 2, reference.top - 2, reference.right + 2, reference.bottom + 2},
            attitudeMessageArea(dc, g)};
}

AutopilotStripBox singleColumnBox(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingTapeGeometry& heading)
{
    // The column starts at the attitude area's left edge, 20 rows below the heading tape. On the
    // full page the digital airspeed stands beside the tape from 14 rows above the pointer's row
    // (its digits from 16), the flap and trim widgets or the g-meter under it and the AOA gauge's
    // place right of those. There the column starts higher (6 rows with our font), so that the
    // autopilot box and the box after it end above the digits, and from the first entry that
    // would meet one of these readouts the column goes on right of the gauge's place (which stays
    // free for the gauge whether it shows or not). On the split pages the airspeed box is under
    // the tape, and with the AOA gauge on the column's width ends left of the gauge at its top
    // right.
    // On every page an entry that would meet the aircraft symbol, the flight director's fixed
    // delta and bars or the message box above them goes on under them, over the lower attitude
    // area. The split pages' narrow area holds the fullest column there only in the smaller
    // font 9 at an 11-row pitch.
    const host::Rect gauge = aoaGaugeArea(g);
    AutopilotStripBox box{g.left, heading.bottom + 20, g.right, g.bottom};
    box.passBelow = attitudePassBelow(dc, g);
    if (g.split) {
        if (on(gAngleAttackAoa)) box.right = gauge.left - 2;
        const host::Rect speed = digitalAirspeedArea(dc, false);
        box.keepClear = {speed};
        box.stepLeft = speed.right + 2;
        box.fontUnder = 9;
        box.pitchUnder = 11;
        return box;
    }
    const host::Rect speed = digitalAirspeedArea(dc, true);
    const host::Rect sideColumn{gAirspeedTapeGeometry.right, speed.bottom, gauge.left, g.bottom};
    dc.selectFont(gdiFont(8));
    const int boxHeight = dc.textExtent(L"A/P").cy + 2;
    box.top = std::min(box.top, speed.top - 15 - boxHeight);
    box.keepClear = {speed, sideColumn, gauge};
    box.stepLeft = gauge.right + 2;
    return box;
}

}  // namespace

void drawAutopilotAnnunciators(host::DrawContext& dc, const AttitudeGeometry& g, const AltitudeBox& ab)
{
    const HeadingTapeGeometry& heading = g.split ? gHeadingTapeGeometrySplit : gHeadingTapeGeometry;
    if (on(gApAnnunciatorTwoStrips)) {
        const AltitudeTapeGeometry& tape = ab.forLayout(g);
        const auto [reference, message] = attitudePassBelow(dc, g);
        if (!g.split) {
            // On the full page the digital airspeed stands beside the tape from 14 rows above the
            // pointer's row (row 86): the lateral strip starts level with the vertical strip, at
            // the tapes' top, so that its four rows end above the airspeed box instead of over it.
            drawLateralModeStrip(dc, g.left, tape.top, {{reference, message}});
            drawVerticalModeStrip(dc, tape.left, tape.top);
        } else {
            // The split pages' narrow attitude area holds both strips side by side only in font 9
            // (their armed boxes stand there only for the lateral strip's lost GPS and the
            // vertical strip's armed altitude): the lateral strip under the heading tape, the
            // vertical one against the altitude tape. A row that would meet the heading readout,
            // the bank scale's zero mark and roll pointer, the fixed reference, the message box or
            // (for the vertical strip) the lateral strip's boxes goes on under it with the rows
            // after it. The AOA gauge stands lower, centred under the symbol: the rows that go on
            // under the symbol pass beside it (the lateral strip's second row, the only one there
            // as wide as the gauge's left edge, above it).
            StripPlace place;
            place.font = 9;
            place.passBelow = {headingReadoutArea(dc, heading), attitudeRollMarksArea(g), reference, message};
            const std::vector<host::Rect> lateral = drawLateralModeStrip(dc, g.left, heading.bottom + 21, place);
            place.passBelow.insert(place.passBelow.end(), lateral.begin(), lateral.end());
            drawVerticalModeStrip(dc, tape.left, tape.top, place);
        }
    } else if (!on(gAnnunciatorsHidden)) {
        drawAutopilotModeStrip(dc, singleColumnBox(dc, g, heading));
    }
    drawClock(dc, g);
}
