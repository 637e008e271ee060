// The vertical speed bar, the g-meter's pointer and visibility, and the angle-of-attack gauge's
// levels, pitch limit indicator and annunciator hiding, and the calibration's start from the set-up
// item and its ADJUST and ACK keys.
#include "base/demo_mode.h"
#include "base/frame_flight_values.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "engine/flap_trim_positions.h"
#include "engine/trim_flap_indicators.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "host/time.h"
#include "io/arinc_labels.h"
#include "pfd/altitude_tape.h"
#include "pfd/aoa_indicator.h"
#include "pfd/attitude_indicator.h"
#include "pfd/autopilot_mode_strip.h"
#include "pfd/heading_tape.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_drawing.h"
#include "pfd/pfd_geometry.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/angle_of_attack.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "sensors/steering_outputs.h"
#include "settings/autopilot_function_settings.h"
#include "settings/ahrs_settings.h"
#include "settings/autopilot_state.h"
#include "settings/general_settings.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/setup_confirm.h"
#include "setup_pages/pfd_setup_items.h"

#include "support/gps_loss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(VerticalSpeedBarTest, OffsetsFollowTheScale)
{
    struct Case { float v; int maximum; int offset; };
    const Case cases[] = {
        {1000, 2000, 30}, {1500, 2000, 45}, {2000, 2000, 60}, {2600, 2000, 60}, {-1500, 2000, -45},
        {-2600, 2000, -60}, {500, 1000, 30}, {-500, 1000, -30}, {0, 2000, 0}, {999, 3000, 29},
    };
    for (const Case& c : cases) EXPECT_EQ(verticalSpeedBarOffset(c.v, c.maximum, 120), c.offset) << c.v << " " << c.maximum;
}

TEST(AoaGaugeLevelTest, LevelsForMultiplier140)
{
    struct Case { float aoa; int level; };
    const Case cases[] = {{3.0f, -3}, {3.1f, -2}, {4.89f, -2}, {4.91f, -1}, {6.72f, -1}, {6.74f, 0},
                          {8.56f, 0}, {8.58f, 1}, {10.40f, 1}, {10.42f, 2}, {12.23f, 2}, {12.25f, 3}};
    for (const Case& c : cases) EXPECT_EQ(aoaGaugeLevel(c.aoa, 140), c.level) << c.aoa;
}

class PfdSideWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_unique<host::ManualClock>(300000);
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        initPfdGeometry(*dc_);
        gAhrsCurrent.store(1);
        setAhrs(1.0f, 120.0f);
        gGMeterMode.store(0);
        gGMeterMaximum.store(6.0f);
        gGMeterMinimum.store(-3.0f);
        gAutoGMeterHighThreshold.store(1.2f);
        gAutoGMeterLowThreshold.store(0.5f);
        gAngleAttackAoa.store(1);
        gAoaPitchOffset.store(0);
        gPitchLimitIndicator.store(1);
        gAoaCalibrationState.store(0);
        gPitchLimitShown.store(false);
        gPitch.store(0.0f);
    }
    void TearDown() override
    {
        gAngleAttackAoa.store(0);
        gAoaPitchOffset.store(-151);
        gPitchLimitIndicator.store(0);
        gGMeterMode.store(0);
        gGMeterMaximum.store(8.0f);
        gGMeterMinimum.store(-8.0f);
        gAutoGMeterHighThreshold.store(2.8f);
        gAnnunciatorsHidden.store(0);
        deleteGdiResources();
    }
    static void setAhrs(float g, float airspeed)
    {
        AhrsData d;
        d.attitudeValid = d.altitudeValid = d.airspeedValid = true;
        d.softwareMajor = 1;
        d.normalAcceleration = g;
        d.airspeed = airspeed;
        gAhrsData.publish(d);
    }
    std::shared_ptr<host::DrawRecorder> record()
    {
        auto recorder = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder);
        return recorder;
    }

    std::unique_ptr<host::ManualClock> clock_;
    std::unique_ptr<host::DrawContext> dc_;
};

TEST_F(PfdSideWidgetsTest, GMeterAutoModeAndPointer)
{
    EXPECT_FALSE(drawGMeter(*dc_, gAttitudeGeometry));  // level flight inside the thresholds
    setAhrs(1.3f, 120.0f);
    EXPECT_TRUE(drawGMeter(*dc_, gAttitudeGeometry));

    const int r = gAirspeedTapeGeometry.right;
    const int y = gAirspeedTapeGeometry.referenceOffset + 63;
    const int xs = r + 21;
    EXPECT_EQ(gSideWideIndicatorRight.load(), xs + 5);
    struct Case { float g; int tipY; bool stop; };
    const Case cases[] = {{3.5f, y - 15, false}, {7.0f, y - 38 + 4, true}, {-4.0f, y + 38 - 4, true}};
    for (const Case& c : cases) {
        setAhrs(c.g, 120.0f);
        auto recorder = record();
        ASSERT_TRUE(drawGMeter(*dc_, gAttitudeGeometry));
        bool tip = false, stop = false;
        for (const host::DrawCall& call : recorder->calls()) {
            if (call.name == "polyline" && call.args.size() == 10 && call.args[4] == xs) tip = call.args[5] == c.tipY;
            if (call.name == "line" && call.args.size() == 4 && call.args[0] == xs && call.args[2] == xs + 13) stop = true;
        }
        EXPECT_TRUE(tip) << c.g << "\n" << recorder->summaries();
        EXPECT_EQ(stop, c.stop) << c.g;
    }
}

TEST_F(PfdSideWidgetsTest, PitchLimitIndicatorHysteresis)
{
    struct Step { float aoa; bool shown; };
    const Step steps[] = {{7.0f, false}, {7.1f, true}, {6.0f, true}, {5.9f, false}, {6.5f, false}};
    for (const Step& s : steps) {
        gAngleOfAttack.store(s.aoa);
        drawAoaIndicator(*dc_, gAttitudeGeometry);
        EXPECT_EQ(gPitchLimitShown.load(), s.shown) << s.aoa;
    }
    gAoaPitchOffset.store(-151);  // never calibrated: nothing at all
    gAngleOfAttack.store(12.0f);
    auto recorder = record();
    drawAoaIndicator(*dc_, gAttitudeGeometry);
    EXPECT_TRUE(recorder->calls().empty());
}

TEST_F(PfdSideWidgetsTest, TheHighestGaugeLevelHidesTheAnnunciatorsUntilAFrameBelowIt)
{
    gOptimalAoaMultiplier.store(140);
    struct Step { float aoa; int hidden; };
    const Step steps[] = {{12.5f, 1}, {12.6f, 1}, {11.0f, 0}, {12.5f, 1}};
    for (const Step& s : steps) {
        drawAoaIndicator(*dc_, gAttitudeGeometry);  // (the previous frame's word is cleared first)
        gAngleOfAttack.store(s.aoa);
        drawAoaIndicator(*dc_, gAttitudeGeometry);
        EXPECT_EQ(gAnnunciatorsHidden.load(), s.hidden) << s.aoa;
    }
    gAngleAttackAoa.store(0);  // gauge off: the annunciators come back
    drawAoaIndicator(*dc_, gAttitudeGeometry);
    EXPECT_EQ(gAnnunciatorsHidden.load(), 0);
}

// The pixels a recorded call covers (right and bottom exclusive): a fill's, frame's or ellipse's
// box, a text's measured extent, the bounding box of a polygon's or line's points.
host::Rect coveredBy(host::DrawContext& dc, const host::DrawCall& c)
{
    if (c.name == "drawTextAt") {
        dc.selectFont(c.font);
        const host::Size size = dc.textExtent(c.text);
        const int x = static_cast<int>(c.args[0]), y = static_cast<int>(c.args[1]);
        return {x, y, x + size.cx, y + size.cy};
    }
    if (c.name == "plot") return {static_cast<int>(c.args[0]), static_cast<int>(c.args[1]), static_cast<int>(c.args[0]) + 1,
                                  static_cast<int>(c.args[1]) + 1};
    if (c.name == "fillWithBrush" || c.name == "fillArea" || c.name == "fillSolid" || c.name == "rectangle" ||
        c.name == "ellipse" || c.name == "drawTextInRect") {
        return {static_cast<int>(c.args[0]), static_cast<int>(c.args[1]), static_cast<int>(c.args[2]),
                static_cast<int>(c.args[3])};
    }
    host::Rect r{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    for (std::size_t i = 0; i + 1 < c.args.size(); i += 2) {
        const int x = static_cast<int>(c.args[i]), y = static_cast<int>(c.args[i + 1]);
        r = {std::min(r.left, x - 1), std::min(r.top, y - 1), std::max(r.right, x + 2), std::max(r.bottom, y + 2)};
    }
    return r;
}

// A text of digits stands on its baseline: nothing of it hangs below (the readouts' big digits
// have a deep descent in their cells).
bool onlyDigits(const std::wstring& text)
{
    return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring::npos;
}

// The calls one drawing makes on dc.
std::vector<host::DrawCall> callsOf(host::DrawContext& dc, const std::function<void()>& draw)
{
    auto recorder = std::make_shared<host::DrawRecorder>();
    dc.attachRecorder(recorder);
    draw();
    dc.attachRecorder(nullptr);
    return recorder->calls();
}

// What one element of the page drew: the boxes of its recorded calls.
std::vector<host::Rect> drawnBy(host::DrawContext& dc, const std::function<void()>& draw, bool lettersOnly = false)
{
    std::vector<host::Rect> boxes;
    for (const host::DrawCall& c : callsOf(dc, draw)) {
        host::Rect r = coveredBy(dc, c);
        if (c.name == "drawTextAt" && (lettersOnly || onlyDigits(c.text))) r.bottom = r.top + dc.textMetrics().ascent;
        if (r.right > r.left && r.bottom > r.top) boxes.push_back(r);
    }
    return boxes;
}

bool anyOverlap(const std::vector<host::Rect>& a, const std::vector<host::Rect>& b, std::string& where)
{
    for (const host::Rect& p : a)
        for (const host::Rect& q : b)
            if (p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom) {
                char text[128];
                std::snprintf(text, sizeof text, "(%d,%d)-(%d,%d) over (%d,%d)-(%d,%d)", p.left, p.top, p.right,
                              p.bottom, q.left, q.top, q.right, q.bottom);
                where = text;
                return true;
            }
    return false;
}

// The digital airspeed's box, digits and unit letters picked out of the tape's calls.
std::vector<host::Rect> digitalSpeedDrawn(host::DrawContext& dc, const host::Rect& box)
{
    std::vector<host::Rect> drawn;
    for (const host::DrawCall& c : callsOf(dc, [&] { drawAirspeedTape(dc); })) {
        host::Rect r = coveredBy(dc, c);
        const bool fill = c.name == "fillWithBrush" && r.left == box.left && r.top == box.top && r.right == box.right &&
                          r.bottom == box.bottom;
        const bool digits = c.name == "drawTextAt" && r.left == box.left + 1 && r.top == box.top - 2;
        const bool letter = c.name == "drawTextAt" && r.left == box.right && r.top >= box.top && r.top < box.bottom;
        if (digits && onlyDigits(c.text)) r.bottom = r.top + dc.textMetrics().ascent;  // coveredBy selected its font
        if (fill || digits || letter) drawn.push_back(r);
    }
    return drawn;
}

// The texts one element drew, in order.
std::vector<std::wstring> textsDrawnBy(host::DrawContext& dc, const std::function<void()>& draw)
{
    std::vector<std::wstring> texts;
    for (const host::DrawCall& c : callsOf(dc, draw))
        if (c.name == "drawTextAt") texts.push_back(c.text);
    return texts;
}

// The pixels a drawing sets on a black picture (of one colour only, when given).
std::vector<host::Point> inkedBy(const std::function<void(host::DrawContext&)>& draw,
                                 std::optional<host::Colour> only = std::nullopt)
{
    host::DrawContext scratch(host::Picture::makeRgb32(400, 240));
    createGdiResources(scratch);
    scratch.fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    draw(scratch);
    std::vector<host::Point> inked;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 400; ++x)
            if (const host::Colour c = scratch.pixelAt(x, y); only ? c == *only : c != host::rgb(0, 0, 0))
                inked.push_back({x, y});
    return inked;
}

// The pixels where two drawings differ.
std::vector<host::Point> differing(const std::vector<host::Point>& a, const std::vector<host::Point>& b)
{
    std::vector<host::Point> out;
    auto less = [](const host::Point& p, const host::Point& q) { return p.y != q.y ? p.y < q.y : p.x < q.x; };
    std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out), less);
    return out;
}

// The attitude indicator's fixed reference as the pilot sees it: the aircraft symbol in the style
// chosen (what the attitude indicator draws with the symbol, less what it draws without), and the
// flight director's fixed delta and side bars (the cue drawn with its moving part 40 rows up, the
// fixed parts under it).
std::vector<host::Point> fixedReferenceInk(const AttitudeGeometry& g, const HeadingTapeGeometry& h)
{
    gAhrsCurrent.store(0);
    gFlightDirectorOn.store(0);
    auto attitude = [&](int directorShown) {
        return inkedBy([&](host::DrawContext& dc) {
            gFlightDirectorShown.store(directorShown);
            drawAttitudeIndicator(dc, g, h);
        });
    };
    std::vector<host::Point> ink = differing(attitude(0), attitude(1));
    gFlightDirectorShown.store(0);
    gPitch.store(0.0f);
    gRoll.store(0.0f);
    gSinRoll.store(0.0f);
    gCosRoll.store(1.0f);
    gFlightDirectorRoll.store(0.0f);
    gFlightDirectorPitch.store(10.0f * 0.017453292f);
    for (const host::Point& p : inkedBy([&](host::DrawContext& dc) { drawFlightDirectorCue(dc, g, h); }))
        if (p.y > g.centreY - 10) ink.push_back(p);
    gFlightDirectorPitch.store(0.0f);
    gAhrsCurrent.store(1);
    return ink;
}

// The pixels of a box that come within `margin` of one of the points, as text for a failure.
std::string nearAny(const std::vector<host::Rect>& boxes, const std::vector<host::Point>& points, int margin)
{
    for (const host::Rect& b : boxes)
        for (const host::Point& p : points)
            if (p.x >= b.left - margin && p.x < b.right + margin && p.y >= b.top - margin && p.y < b.bottom + margin) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d,%d)-(%d,%d) at (%d,%d)", b.left, b.top, b.right, b.bottom, p.x, p.y);
                return text;
            }
    return {};
}

// An entry is whole and readable: inside the picture, and no box drawn after a text covers the
// rows of its letters.
std::string unreadable(host::DrawContext& dc, const std::function<void()>& draw)
{
    std::vector<host::Rect> letters;
    for (const host::DrawCall& c : callsOf(dc, draw)) {
        const host::Rect r = coveredBy(dc, c);
        if (c.name != "drawTextAt" && c.name != "rectangle" && c.name != "fillWithBrush") continue;
        char text[128];
        if (r.left < 0 || r.top < 0 || r.right > 400 || r.bottom > 240) {
            std::snprintf(text, sizeof text, "%s (%d,%d)-(%d,%d) outside the picture", c.name.c_str(), r.left, r.top,
                          r.right, r.bottom);
            return text;
        }
        if (c.name == "drawTextAt") {
            letters.push_back({r.left, r.top, r.right, r.top + dc.textMetrics().ascent});
            continue;
        }
        for (const host::Rect& l : letters)
            if (!l.intersect(r).empty()) {
                std::snprintf(text, sizeof text, "box (%d,%d)-(%d,%d) over the letters at (%d,%d)-(%d,%d)", r.left, r.top,
                              r.right, r.bottom, l.left, l.top, l.right, l.bottom);
                return text;
            }
    }
    return {};
}

// The bank scale's zero-bank mark and roll pointer with the wings level: the two small triangles
// the attitude indicator draws at the top of its bank scale, above the centre.
std::vector<host::Rect> rollMarksDrawn(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingTapeGeometry& h)
{
    gRoll.store(0.0f);
    gSinRoll.store(0.0f);
    gCosRoll.store(1.0f);
    std::vector<host::Rect> marks;
    for (const host::DrawCall& c : callsOf(dc, [&] { drawAttitudeIndicator(dc, g, h); })) {
        if (c.name != "polygon" || c.args.size() != 6) continue;
        bool atTop = true;
        for (std::size_t i = 0; i < 6; i += 2)
            atTop = atTop && std::abs(static_cast<int>(c.args[i]) - g.centreX) <= 6 &&
                    std::abs(static_cast<int>(c.args[i + 1]) - (g.centreY - g.bankRadius)) <= 12;
        if (atTop) marks.push_back(coveredBy(dc, c));
    }
    return marks;
}

// The altitude readout: its black box and the digits drawn in and beside it.
std::vector<host::Rect> altitudeReadoutDrawn(host::DrawContext& dc, bool full)
{
    const AltitudeTapeGeometry& t = full ? gAltitudeTapeGeometry : gAltitudeTapeGeometrySplit;
    std::vector<host::Rect> readout;
    for (const host::DrawCall& c : callsOf(dc, [&] { drawAltitudeTape(dc, t); })) {
        host::Rect r = coveredBy(dc, c);
        if (c.name == "fillWithBrush" && r.right == (full ? t.left - 16 : t.right) &&
            r.top == (full ? t.referenceOffset - 14 : t.bottom)) {
            readout.push_back(r);
        } else if (c.name == "drawTextAt" && !readout.empty() && onlyDigits(c.text) && r.top >= readout[0].top - 2 &&
                   r.top < readout[0].bottom && r.left >= readout[0].left - 10) {
            r.bottom = r.top + dc.textMetrics().ascent;
            readout.push_back(r);
        }
    }
    return readout;
}

// The two strips at their fullest on a coupled NAV1 ILS with both servos engaged, in heading
// hold as the GPS is lost ("GPS LOST" on the right of the lateral strip's second row) or with a
// heading bug while the position is dead-reckoned (the wide "NO GPS 01:15" across both columns);
// with "A/P MAX SPEED" the vertical mode reads "MAX SPD" and the altitude stands armed.
std::vector<std::wstring> fullestStrips(bool pfd, bool hold, bool maxSpeed)
{
    std::vector<std::wstring> texts;
    if (pfd || !hold) texts.push_back(L"090\u00b0");
    texts.push_back(hold ? L"GPS LOST" : L"NO GPS 01:15");
    if (hold) texts.push_back(L"HDG HLD");
    if (!hold || pfd) texts.push_back(L"HDG");
    texts.push_back(L"LA/P-ON");
    if (hold) texts.push_back(L"DEMO");  // (the fullest state plays a demo back)
    if (maxSpeed) {
        for (const wchar_t* t : {L"1200", L"G/S", L"MAX SPD"}) texts.push_back(t);
        if (pfd) texts.push_back(L"VNAV");
    } else {
        for (const wchar_t* t : {L"1200", L"3000", L"G/S", L"VNAV"}) texts.push_back(t);
    }
    texts.push_back(L"VA/P-ON");
    return texts;
}

// The single column with every kind of entry, two of them with their second box (a GPS lost for
// 5 s under a dead-reckoned position, in HDG mode with a servo link and no axis engaged).
std::vector<std::wstring> fullestColumn(bool pfd)
{
    return {pfd ? L"A/P-OFF HDG HLD" : L"A/P-OFF HDG", L"AHRS UNRELIABLE", L"GNAV LOST", L"RAIM UNAVAIL", L"NO GPS 01:15",
            L"GPS1 LOST", pfd ? L"GPS-CRS 360" : L"GPS-CRS", L"LOC-REV ARMED", pfd ? L"SAP-INHIBIT 36L" : L"SAP-INHIBIT",
            L"DEMO"};
}

// Every flight-display page in both annunciator styles (the single column at its fullest: all
// eight kinds of entry, the two that can take a second box with it; and as the GPS fails in
// flight; the two strips at their fullest on a coupled ILS, with the lost GPS's "GPS LOST" or
// "NO GPS 01:15") at both airspeed display sizes and both heading readout sizes,
// with either aircraft symbol, with and without the attitude indicator's message box, with the
// flap and three trim widgets and the g-meter on page Pfd and the AOA gauge at each of its
// levels: every annunciator entry stands whole and readable, in its order, 2 pixels clear of the
// aircraft symbol and the flight director's fixed parts, and clear of the message box; the
// annunciators, the gauge with "PUSH", the digital airspeed with its digits and unit letters, the
// upper-left speed box, the heading tape's labels and readout, the widgets and the g-meter each
// stand clear of the others and of the altitude readout, the strips and the gauge also clear of
// the roll pointer and zero-bank mark with the wings level (the split pages' single column starts
// over the pointer's lowest rows, and with the Large heading readout over most of it: moved under
// it, the fullest column with a two-line message no longer fits above the picture's bottom), and
// the gauge clear of the aircraft symbol and the flight director's fixed parts. At the highest
// level the single column is left out (the frame after the gauge first showed it), so "PUSH"
// stands alone.
TEST_F(PfdSideWidgetsTest, TheAnnunciatorsTheAoaGaugeTheSpeedAndTheSideColumnStandApart)
{
    ServoLink link;
    link.noteRemotePresence();
    const std::uint8_t engaged[8] = {4, 0, 0, 0, 0, 0, 0, 0};
    link.acceptRemoteState(kServoRoll, engaged);
    gServoLink.store(&link);
    gLateralAutopilotFunctions.store(1);
    gHeadingMode.store(1);
    gHeadingHoldMode.store(1);
    for (std::atomic<int>& channel : gEngineTrimChannel) channel.store(1);
    gGMeterMode.store(1);  // "On"
    gOptimalAoaMultiplier.store(140);
    gPitchLimitIndicator.store(0);
    // The fullest single column: the autopilot box, "AHRS UNRELIABLE", "GNAV LOST", "RAIM UNAVAIL"
    // with "NO GPS", "GPS1 LOST" with the GPS box, the armed approach, the synthetic approach with
    // its runway and "DEMO".
    AhrsData ahrs = gAhrsData.snapshot();
    ahrs.alignPhase = 3;
    ahrs.lastAlignPacketTick = host::tick();
    gAhrsData.publish(ahrs);
    loseTheGpsInFlight();
    gApproachMode.store(kApproachLocReverse);
    gApproachCaptured.store(0);
    gSapState.store(1);
    {
        std::lock_guard lock(gSapTarget.mutex);
        std::snprintf(gSapTarget.name, sizeof gSapTarget.name, "36L");
    }
    gDemoMode.store(1);
    gHeadingValid.store(1);

    struct Page { PageId page; const AttitudeGeometry& g; };
    const Page pages[] = {{PageId::Pfd, gAttitudeGeometry}, {PageId::PfdEngine, gAttitudeGeometrySplit},
                          {PageId::PfdMap, gAttitudeGeometrySplit}, {PageId::PfdHsi, gAttitudeGeometrySplit}};
    struct Level { float aoa; int level; };
    const Level levels[] = {{4.0f, -2}, {6.0f, -1}, {8.0f, 0}, {9.5f, 1}, {11.5f, 2}, {12.5f, 3}};
    // The column's two states: at its fullest, and as the GPS fails in flight with the autopilot
    // in HDG (the AHRS aligned, no approach, no synthetic approach, no demo).
    enum Kind { kFullest, kGpsLost };
    const float savedBug = gHeadingBug.load();
    auto setColumn = [&](Kind kind) {
        const bool fullest = kind == kFullest;
        ahrs.alignPhase = fullest ? 3 : 2;
        gHeadingHoldMode.store(fullest ? 1 : 0);
        gHeadingBug.store(90.0f * 0.017453292f);
        gApproachMode.store(fullest ? kApproachLocReverse : kApproachOff);
        gSapState.store(fullest && !gApAnnunciatorTwoStrips.load() ? 1 : 0);
        gDemoMode.store(fullest ? 1 : 0);
    };
    auto expectedColumn = [&](Kind kind, bool pfd) -> std::vector<std::wstring> {
        if (kind == kFullest) return fullestColumn(pfd);
        return {pfd ? L"A/P-OFF HDG 090" : L"A/P-OFF HDG", L"GNAV LOST", L"RAIM UNAVAIL", L"NO GPS 01:15", L"GPS1 LOST",
                pfd ? L"GPS-CRS 360" : L"GPS-CRS"};
    };
    // The attitude indicator's message box: none, "A/P MAX SPEED" (one line) or "ATTITUDE FAIL"
    // with "PUSH STATUS" (two lines).
    enum Message { kNone, kMaxSpeed, kAttitudeFail };
    auto setMessage = [&](Message m) {
        gEnvelopeLimit.store(m == kMaxSpeed ? 1 : 0);
        AhrsData d = ahrs;
        d.attitudeValid = m != kAttitudeFail;
        gAhrsData.publish(d);
    };
    // Its box as drawn: the yellow pixels the attitude indicator adds with the message.
    auto messageBox = [&](const AttitudeGeometry& g, const HeadingTapeGeometry& h, Message m) {
        auto attitude = [&](Message shown, int current) {
            return inkedBy(
                [&](host::DrawContext& dc) {
                    setMessage(shown);
                    gAhrsCurrent.store(current);
                    drawAttitudeIndicator(dc, g, h);
                },
                host::rgb(255, 255, 0));
        };
        const auto with = attitude(m, m == kAttitudeFail ? 1 : 0);
        const auto without = attitude(kNone, 0);
        host::Rect box{400, 240, 0, 0};
        for (const host::Point& p : differing(with, without)) {
            box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x + 1),
                   std::max(box.bottom, p.y + 1)};
        }
        setMessage(kNone);
        gAhrsCurrent.store(1);
        return box;
    };
    // The strips at their fullest: a coupled NAV1 ILS (decision altitude 1200, missed approach
    // 3000) with the pitch servo engaged too.
    const std::uint8_t standingBy[8] = {};
    auto setStrips = [&](bool two) {
        link.acceptRemoteState(kServoPitch, two ? engaged : standingBy);
        gGlidepathCoupled.store(two ? 1 : 0);
        gCdi.source.store(two ? kNavNav1 : 0);
        gCdi.kind.store(two ? kNavKindLocalizer : 0);
        gCdi.isLocalizer.store(two);
        gCdi.showOnPfdScales.store(two);
        gAltitudePresets[kDecisionAltitude].store(two ? 1200 : kAltitudePresetUnset);
        gAltitudePresets[kMissedApproachAltitude].store(two ? 3000 : kAltitudePresetUnset);
    };
    for (const int twoStrips : {0, 1}) {
        // "Nav/A/P Status Style" (the attitude indicator sets the frame's word from it as it draws).
        gNavApStatusStyle.store(twoStrips ? 2 : 0);
        gApAnnunciatorTwoStrips.store(twoStrips);
        setStrips(twoStrips);
        for (const Page& p : pages) {
            const bool full = p.page == PageId::Pfd;
            setCurrentPage(p.page);
            for (const int sizes : {0, 1, 2, 3}) {
                const int large = sizes & 1;  // the airspeed's display size
                const int largeHeading = sizes >> 1;  // "Track/Heading display size"
                const std::string what = std::string(twoStrips ? "two strips" : "one column") + ", page " +
                                         std::to_string(static_cast<int>(p.page)) + ", display size " +
                                         std::to_string(large) + ", heading size " + std::to_string(largeHeading);
                SCOPED_TRACE(what);
                gAirspeedDisplaySize.store(large);
                gTrackHeadingDisplaySize.store(largeHeading);
                initPfdGeometry(*dc_);
                layoutPfdTapes(*dc_, full ? 0 : 1, 1);
                layoutPfdSideIndicators();
                const HeadingTapeGeometry& h = full ? gHeadingTapeGeometry : gHeadingTapeGeometrySplit;
                const AirspeedTapeGeometry& t = gAirspeedTapeGeometry;
                const host::Rect box = full ? host::Rect{t.right + 11, t.referenceOffset - 14, t.right + 52 + 13 * large,
                                                         t.referenceOffset + 13 + 10 * large}
                                            : host::Rect{t.left, t.bottom, t.left + 41 + 13 * large, t.bottom + 43 + 10 * large};
                const auto speed = digitalSpeedDrawn(*dc_, box);
                ASSERT_EQ(speed.size(), 5u) << "the box, its digits and its three unit letters";
                auto corner = drawnBy(*dc_, [&] { drawSpeedBox(*dc_); });
                for (const host::Rect& r : drawnBy(*dc_, [&] { drawHeadingTape(*dc_, h); }))
                    if (r.bottom > h.top + 8) corner.push_back(r);  // the labels and the readout box with "HDG"
                std::vector<host::Rect> widgets;
                std::vector<host::Rect> gMeter;
                if (full) {
                    for (const host::Rect& r : {gFlapIndicator->area(), gElevatorTrimIndicator->area(),
                                                gAileronTrimIndicator->area(), gRudderTrimIndicator->area()})
                        widgets.push_back({r.left, r.top, r.right + 1, r.bottom + 1});
                    gMeter = drawnBy(*dc_, [&] { drawGMeter(*dc_, gAttitudeGeometry); });
                    ASSERT_FALSE(gMeter.empty());
                }
                const host::Rect messages[] = {{}, messageBox(p.g, h, kMaxSpeed), messageBox(p.g, h, kAttitudeFail)};
                ASSERT_FALSE(messages[kMaxSpeed].empty());
                ASSERT_GT(messages[kAttitudeFail].height(), messages[kMaxSpeed].height());
                for (const int style : {0, 1}) {  // "Nose", "Bars"
                    gAttitudeReferenceIndex.store(style);
                    const std::string styleText = style ? ", bars" : ", nose";
                    const auto reference = fixedReferenceInk(p.g, h);
                    ASSERT_GT(reference.size(), 100u);
                    // The altitude readout, and with the wings level the roll pointer and its zero mark
                    // (which the split pages' single column does not keep clear of: see above).
                    const auto altitude = altitudeReadoutDrawn(*dc_, full);
                    ASSERT_GE(altitude.size(), 2u) << "the altitude readout's box and digits";
                    const auto rollMarks = rollMarksDrawn(*dc_, p.g, h);
                    ASSERT_EQ(rollMarks.size(), 2u) << "the zero-bank mark and the roll pointer";
                    std::vector<host::Rect> readouts = altitude;
                    readouts.insert(readouts.end(), rollMarks.begin(), rollMarks.end());
                    for (const Kind kind : {kFullest, kGpsLost}) {
                        setColumn(kind);
                        // The strips' lateral second row: "GPS LOST" in heading hold, else dead-reckoned.
                        if (twoStrips) gDeadReckoning.store(kind == kGpsLost ? 1 : 0);
                        for (const Message m : {kNone, kMaxSpeed, kAttitudeFail}) {
                            const std::string at = styleText + (kind == kFullest ? ", fullest" : ", GPS lost") +
                                                   ", message " + std::to_string(static_cast<int>(m));
                            setMessage(m);
                            gStripRight.store(0);
                            gAnnunciatorsHidden.store(0);
                            drawAutopilotAnnunciators(*dc_, p.g, gPfdAltitudeBox);  // the common width of the frame before
                            const auto strips = drawnBy(*dc_, [&] { drawAutopilotAnnunciators(*dc_, p.g, gPfdAltitudeBox); });
                            EXPECT_EQ(textsDrawnBy(*dc_, [&] { drawAutopilotAnnunciators(*dc_, p.g, gPfdAltitudeBox); }),
                                      twoStrips ? fullestStrips(full, kind == kFullest, m == kMaxSpeed)
                                                : expectedColumn(kind, full))
                                << at;
                            EXPECT_EQ(unreadable(*dc_, [&] { drawAutopilotAnnunciators(*dc_, p.g, gPfdAltitudeBox); }), "")
                                << at;
                            std::string where = nearAny(strips, reference, 2);
                            EXPECT_EQ(where, "") << "annunciators within 2 pixels of the aircraft symbol or the flight "
                                                    "director's fixed parts" << at;
                            if (m != kNone) {
                                EXPECT_FALSE(anyOverlap(strips, {messages[m]}, where))
                                    << "annunciators over the message box: " << where << at;
                            }
                            EXPECT_FALSE(anyOverlap(strips, speed, where)) << "annunciators over the speed: " << where << at;
                            EXPECT_FALSE(anyOverlap(strips, twoStrips || full ? readouts : altitude, where))
                                << "annunciators over the roll pointer, its zero mark or the altitude: " << where << at;
                            EXPECT_FALSE(anyOverlap(strips, corner, where))
                                << "annunciators over the speed box or heading: " << where << at;
                            EXPECT_FALSE(anyOverlap(strips, widgets, where)) << "annunciators over the widgets: " << where << at;
                            EXPECT_FALSE(anyOverlap(strips, gMeter, where)) << "annunciators over the g-meter: " << where << at;
                        }
                    }
                    // The column at its fullest; the strips with the lateral second row in both its
                    // widest states (heading hold with "GPS LOST", the bug with "NO GPS 01:15").
                    for (const Kind kind : {kFullest, kGpsLost}) {
                        if (!twoStrips && kind == kGpsLost) continue;
                        setColumn(twoStrips ? kind : kFullest);
                        gDeadReckoning.store(!twoStrips || kind == kGpsLost ? 1 : 0);
                        setMessage(kNone);
                        for (const Level& l : levels) {
                            ASSERT_EQ(aoaGaugeLevel(l.aoa, 140), l.level);
                            const std::string at = " at level " + std::to_string(l.level) + styleText +
                                                   (kind == kFullest ? ", fullest" : ", GPS lost");
                            gAngleOfAttack.store(l.aoa);
                            drawAoaIndicator(*dc_, p.g);  // the frame before: the highest level hides the column
                            const auto annunciators =
                                drawnBy(*dc_, [&] { drawAutopilotAnnunciators(*dc_, p.g, gPfdAltitudeBox); });
                            if (!twoStrips) {
                                EXPECT_EQ(annunciators.empty(), l.level == 3) << at;
                            }
                            const auto gauge = drawnBy(*dc_, [&] { drawAoaIndicator(*dc_, p.g); });
                            ASSERT_FALSE(gauge.empty()) << at;
                            std::string where;
                            EXPECT_FALSE(anyOverlap(gauge, annunciators, where)) << "gauge over the annunciators: " << where << at;
                            EXPECT_FALSE(anyOverlap(gauge, speed, where)) << "gauge over the speed: " << where << at;
                            EXPECT_FALSE(anyOverlap(gauge, readouts, where))
                                << "gauge over the roll pointer, its zero mark or the altitude: " << where << at;
                            EXPECT_FALSE(anyOverlap(gauge, corner, where)) << "gauge over the speed box or heading: " << where << at;
                            EXPECT_FALSE(anyOverlap(gauge, widgets, where)) << "gauge over the widgets: " << where << at;
                            EXPECT_FALSE(anyOverlap(gauge, gMeter, where)) << "gauge over the g-meter: " << where << at;
                            // ("Est" and "PUSH" by their letters: capitals, nothing under the baseline.)
                            const auto inked = drawnBy(*dc_, [&] { drawAoaIndicator(*dc_, p.g); }, true);
                            EXPECT_EQ(nearAny(inked, reference, 0), "")
                                << "gauge over the aircraft symbol or the flight director's fixed parts" << at;
                        }
                    }
                    gAnnunciatorsHidden.store(0);
                }
            }
        }
    }
    gAttitudeReferenceIndex.store(1);
    gEnvelopeLimit.store(0);
    gHeadingBug.store(savedBug);
    gDemoMode.store(0);
    gSapState.store(0);
    {
        std::lock_guard lock(gSapTarget.mutex);
        gSapTarget.name[0] = 0;
    }
    gApproachMode.store(kApproachOff);
    clearTheGpsLoss();
    gPositionValid.store(0);
    ahrs.alignPhase = 0;
    gAhrsData.publish(ahrs);
    for (std::atomic<int>& channel : gEngineTrimChannel) channel.store(-1);
    gAirspeedDisplaySize.store(0);
    gTrackHeadingDisplaySize.store(0);
    gHeadingValid.store(0);
    initPfdGeometry(*dc_);
    layoutPfdSideIndicators();
    gNavApStatusStyle.store(0);
    gApAnnunciatorTwoStrips.store(0);
    setStrips(false);
    gHeadingMode.store(0);
    gHeadingHoldMode.store(0);
    gServoLink.store(nullptr);
    setCurrentPage(PageId::Boot);
}

// The rows a recorded text call sets above its baseline, drawn alone in its font on a black
// picture (top and bottom; a round digit's one-row overshoot below the baseline is left out, as
// the readouts' digit boxes do).
std::pair<int, int> inkRowsOf(const host::DrawCall& c)
{
    host::DrawContext scratch(host::Picture::makeRgb32(400, 240));
    scratch.fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    scratch.selectFont(c.font);
    scratch.setTextColour(host::rgb(255, 255, 255));
    scratch.setBackgroundMode(host::BackgroundMode::Transparent);
    const int x = static_cast<int>(c.args[0]), y = static_cast<int>(c.args[1]);
    scratch.drawTextAt(x, y, c.text);
    const int baseline = y + scratch.textMetrics().ascent;
    int top = baseline, bottom = y;
    for (int row = std::max(0, y); row < std::min(240, baseline); ++row)
        for (int column = 0; column < 400; ++column)
            if (scratch.pixelAt(column, row) != host::rgb(0, 0, 0)) {
                top = std::min(top, row);
                bottom = row + 1;
            }
    return {top, bottom};
}

// The digital airspeed's digits (or dashes) stand whole inside its black box, clear of the unit
// letters beside it, at both display sizes, beside the tape on page Pfd and under it on the split
// pages: two-digit speeds, three-digit ones, the fastest the tape shows in each unit (four digits
// in km/h with the high-speed sensor and the older AHRS software) and the dashes. The digits'
// box is their text's measured width by its inked rows; a letter's box is its text's extent.
TEST_F(PfdSideWidgetsTest, TheAirspeedDigitsStandInsideTheirBoxClearOfTheUnitLetters)
{
    struct Case {
        float knots;
        int unit;  // 0 knots, 1 mph, 2 km/h
        int highSpeed;
        int newSoftware;
        const wchar_t* text;
    };
    const Case cases[] = {
        {45.0f, 0, 0, 1, L" 45"},  {99.0f, 0, 0, 1, L" 99"},  {120.0f, 0, 0, 1, L"120"},
        {188.0f, 0, 0, 1, L"188"}, {250.0f, 0, 0, 1, L"250"}, {283.0f, 0, 0, 1, L"283"},
        {10.0f, 0, 0, 1, L"---"},  {434.0f, 0, 1, 1, L"434"}, {434.0f, 1, 1, 1, L"499"},
        {434.0f, 2, 1, 1, L"804"}, {550.0f, 2, 1, 0, L"1019"},
    };
    const int savedUnit = gDistanceUnit.load();
    const int savedSensor = gAirspeedSensorHardware.load();
    const float savedSpeed = gIndicatedAirspeed.load();
    for (const PageId page : {PageId::Pfd, PageId::PfdEngine, PageId::PfdMap, PageId::PfdHsi}) {
        const bool full = page == PageId::Pfd;
        setCurrentPage(page);
        for (const int large : {0, 1}) {
            gAirspeedDisplaySize.store(large);
            for (const Case& c : cases) {
                char what[96];
                std::snprintf(what, sizeof what, "page %d, display size %d, %.0f kt in unit %d", static_cast<int>(page),
                              large, static_cast<double>(c.knots), c.unit);
                SCOPED_TRACE(what);
                gDistanceUnit.store(c.unit);
                gAirspeedSensorHardware.store(c.highSpeed);
                gIndicatedAirspeed.store(c.knots);
                layoutPfdTapes(*dc_, full ? kPfdLayoutFull : kPfdLayoutSplit, c.newSoftware);
                const AirspeedTapeGeometry& t = gAirspeedTapeGeometry;
                const host::Rect box = full ? host::Rect{t.right + 11, t.referenceOffset - 14, t.right + 52 + 13 * large,
                                                         t.referenceOffset + 13 + 10 * large}
                                            : host::Rect{t.left, t.bottom, t.left + 41 + 13 * large, t.bottom + 43 + 10 * large};
                auto recorder = std::make_shared<host::DrawRecorder>();
                dc_->attachRecorder(recorder);
                drawAirspeedTape(*dc_);
                dc_->attachRecorder(nullptr);
                const std::vector<host::DrawCall> calls = recorder->calls();
                // The box's fill, then the speed and the letters among the texts drawn after it.
                std::size_t i = 0;
                while (i < calls.size() && !(calls[i].name == "fillWithBrush" && coveredBy(*dc_, calls[i]) == box)) ++i;
                ASSERT_LT(i, calls.size()) << "no box\n" << recorder->summaries();
                const host::DrawCall* digits = nullptr;
                std::vector<host::Rect> letters;
                for (++i; i < calls.size(); ++i) {
                    if (calls[i].name != "drawTextAt") continue;
                    if (calls[i].text == c.text && !digits) digits = &calls[i];
                    if (calls[i].text.size() == 1 && letters.size() < 3) letters.push_back(coveredBy(*dc_, calls[i]));
                }
                ASSERT_NE(digits, nullptr) << recorder->summaries();
                ASSERT_EQ(letters.size(), 3u);
                const host::Rect measured = coveredBy(*dc_, *digits);
                const auto [top, bottom] = inkRowsOf(*digits);
                const host::Rect drawn{measured.left, top, measured.right, bottom};
                char where[128];
                std::snprintf(where, sizeof where, "digits (%d,%d)-(%d,%d) in the box (%d,%d)-(%d,%d)", drawn.left,
                              drawn.top, drawn.right, drawn.bottom, box.left, box.top, box.right, box.bottom);
                EXPECT_TRUE(drawn.left >= box.left && drawn.right <= box.right && drawn.top >= box.top &&
                            drawn.bottom <= box.bottom)
                    << where;
                std::string over;
                EXPECT_FALSE(anyOverlap({drawn}, letters, over)) << "digits over the unit letters: " << over;
            }
        }
    }
    gDistanceUnit.store(savedUnit);
    gAirspeedSensorHardware.store(savedSensor);
    gIndicatedAirspeed.store(savedSpeed);
    gAirspeedDisplaySize.store(0);
    layoutPfdTapes(*dc_, kPfdLayoutFull, 1);
    setCurrentPage(PageId::Boot);
}

TEST_F(PfdSideWidgetsTest, TheSetUpItemStartsTheCalibrationAndAckAfterAdjustRestoresTheOffset)
{
    AoaCalibrationItem item(841, L"AOA Pitch Offset", &gAoaPitchOffset);
    IntegerItem* const savedItem = gAoaPitchOffsetItem;
    gAoaPitchOffsetItem = &item;
    item.setValue(AoaCalibrationItem::kUncalibrated);
    gAoaPitchOffset.store(AoaCalibrationItem::kUncalibrated);
    setCurrentPage(PageId::Map);

    gPendingConfirmItem.store(nullptr);
    EXPECT_NE(item.select(), 0);  // handled: the page does not enter edit mode
    EXPECT_EQ(gPendingConfirmItem.load(), &item);  // asks first
    EXPECT_EQ(gAoaCalibrationState.load(), 0);
    item.execute();  // YES
    gPendingConfirmItem.store(nullptr);
    EXPECT_EQ(gAoaCalibrationState.load(), 1);
    EXPECT_EQ(gAoaPitchOffset.load(), 0);  // never set counts from 0
    EXPECT_EQ(currentPage(), PageId::Pfd);

    for (int i = 0; i < 3; ++i) onAoaAdjust(2);
    onAoaAdjust(1);
    EXPECT_EQ(gAoaPitchOffset.load(), 2);
    EXPECT_EQ(item.value(), AoaCalibrationItem::kUncalibrated);  // the item waits for SAVE
    onAoaAck();
    EXPECT_EQ(gAoaCalibrationState.load(), 0);
    EXPECT_EQ(gAoaPitchOffset.load(), AoaCalibrationItem::kUncalibrated);

    // From a calibrated offset the limits hold and ACK goes back to it.
    item.setValue(148);
    gAoaPitchOffset.store(148);
    item.execute();
    for (int i = 0; i < 5; ++i) onAoaAdjust(2);
    EXPECT_EQ(gAoaPitchOffset.load(), 150);
    onAoaAck();
    EXPECT_EQ(gAoaPitchOffset.load(), 148);

    gAoaPitchOffsetItem = savedItem;
    setCurrentPage(PageId::Boot);
}

}  // namespace
