// The heading tape (scale, readout, bug and course pointer, markers with the off-scale rules, the
// "Heading select" box) and the wind vector (direction, texts by mode and page, interference),
// through recorded drawing calls and pixel probes.

#include "pfd/heading_tape.h"
#include "pfd/wind_vector.h"

#include "app/paint_frame.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "host/time.h"
#include "pfd/pfd_geometry.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"
#include "sensors/air_data_values.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace heading_tape_wind_test {

// Degrees to radians, π/180, because the flight values such as heading, track, bug, course and
// wind direction are stored in radians.
constexpr float kRadPerDegree = 0.017453292f;
constexpr host::Colour kWhitePixel = host::rgb(255, 255, 255);

// Appends the degree sign, so degrees(L"090") gives "090°" as the wind and "Heading select" texts
// draw it.
std::wstring degrees(const wchar_t* text) { return std::wstring(text) + L'\u00B0'; }

// The unit's packets, as its protocol frames them: sync, type, data, checksum.
std::vector<std::uint8_t> ahrsPacket(std::uint8_t type, std::vector<std::uint8_t> data)
{
    // Two sync bytes come first, then the type, which also seeds the checksum sum.
    std::vector<std::uint8_t> p{0x7F, 0xFF, type};
    unsigned sum = type;
    for (std::uint8_t b : data) {
        p.push_back(b);
        sum += b;
    }
    // The checksum is 0xFF minus the low byte of type plus data. For type 1 with data {2}, the sum
    // is 3 and the byte is 0xFC.
    p.push_back(static_cast<std::uint8_t>(0xFF - (sum & 0xFF)));
    return p;
}

// A status packet of software 0.30 (whose magnetometer packets the display judges).
std::vector<std::uint8_t> statusOfSoftware030()
{
    return ahrsPacket(253, {59, 0x04, 0xB0, 0x01, 0xF4, 0x01, 0x4A, 0, 0, 0x10, 150, 0, 30, 0, 0, 1, 0});
}

// A magnetometer packet with a field far too strong (x = 9000).
std::vector<std::uint8_t> strongFieldPacket()
{
    // The first two bytes carry the field value. Zeros pad the data to 26 bytes, the three
    // two-byte pairs fill offsets 26 to 31, more zeros pad to 35, and a final byte makes 36 data
    // bytes.
    std::vector<std::uint8_t> d{0x23, 0x28, 0, 0, 0, 0, 0, 0};
    d.resize(26, 0);
    for (int k = 0; k < 3; ++k) {
        d.push_back(0);
        d.push_back(100);
    }
    d.resize(35, 0);
    d.push_back(0xFE);
    return ahrsPacket(251, d);
}

class HeadingTapeWindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A manual clock, so the two-second "Heading select" timing is stepped by hand and never
        // depends on real time.
        clock_ = std::make_unique<host::ManualClock>(100000);
        // A 400 by 240 RGB picture behind the draw context; pixelAt probes read this picture.
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        // The fonts, pens and brushes must exist before drawing, since the tests compare recorded
        // calls against gGdi entries.
        createGdiResources(*dc_);
        initPfdGeometry(*dc_);
        setCurrentPage(PageId::Pfd);
        gHeadingValid.store(1);
        gPositionValid.store(0);
        gWindValid.store(1);
        gWindIndicatorMode.store(1);
        gMagneticVariation.store(0.0f);
        gMagneticVariationDeg.store(0.0f);
        setHeading(0.0f);
        gTrack.store(0.0f);
        gHeadingBug.store(0.0f);
        gSelectedCourse.store(0.0f);
        // Heading status 0x01 is the case where the tape shows plain heading and the track marker
        // "T" is drawn, as the centre-index cases show.
        setHeadingStatus(0x01);
    }
    void TearDown() override
    {
        // Every global the tests change is put back here, so each test starts from the same state
        // whatever ran before it.
        gHeadingValid.store(0);
        gHeadingTapeShowsTrack.store(0);
        gMagneticHeadingValid.store(0);
        gPositionValid.store(0);
        gSteeringByCourse.store(0);
        gHeadingSelectTick.store(0);
        gWindValid.store(0);
        gWindIndicatorMode.store(1);
        gDigitalHeadCrossWindDisplay.store(0);
        gTrackHeadingDisplaySize.store(0);
        gTrueHeading.store(0.0f);
        gWindDirection.store(0.0f);
        gWindSpeed.store(0.0f);
        gHeadingBug.store(0.0f);
        // Publishing an empty AhrsData clears the heading status that setHeadingStatus left in the
        // shared snapshot.
        gAhrsData.publish(AhrsData{});
        setCurrentPage(PageId::Boot);
        deleteGdiResources();
    }

    static void setHeading(float deg) { gTrueHeading.store(deg * kRadPerDegree); }
    static void setHeadingStatus(std::uint8_t status)
    {
        // Reads the current snapshot and republishes it with only the status changed, so other
        // AHRS fields stay as they were.
        AhrsData d = gAhrsData.snapshot();
        d.headingStatus = status;
        gAhrsData.publish(d);
    }
    std::shared_ptr<host::DrawRecorder> drawTape(bool split = false)
    {
        // Blanking to black first makes pixel probes see only this draw. The recorder is attached
        // just for the draw call, so later queries on dc_ are not recorded.
        dc_->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        auto recorder = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder);
        drawHeadingTape(*dc_, split ? gHeadingTapeGeometrySplit : gHeadingTapeGeometry);
        dc_->attachRecorder(nullptr);
        return recorder;
    }
    std::shared_ptr<host::DrawRecorder> drawWind(const WindArrowGeometry& arrow)
    {
        dc_->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        auto recorder = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder);
        drawWindVector(*dc_, arrow);
        dc_->attachRecorder(nullptr);
        return recorder;
    }
    static std::vector<std::wstring> texts(const host::DrawRecorder& r)
    {
        // Keeps drawing order, so a comparison with an expected list also checks the order of the
        // labels.
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : r.calls())
            if (c.name == "drawTextAt") out.push_back(c.text);
        return out;
    }
    // The last text call drawing text (the readout comes after a scale label of the same value).
    static const host::DrawCall* textCall(const host::DrawRecorder& r, const std::wstring& text)
    {
        // The match is copied into a function-level static, so a returned pointer stays valid only
        // until the next textCall or hasText call overwrites it.
        static host::DrawCall found;
        bool seen = false;
        for (const host::DrawCall& c : r.calls()) {
            if (c.name == "drawTextAt" && c.text == text) {
                found = c;
                seen = true;
            }
        }
        return seen ? &found : nullptr;
    }
    static bool hasText(const host::DrawRecorder& r, const std::wstring& text) { return textCall(r, text) != nullptr; }
    // The polygons drawn, as their point lists.
    static std::vector<std::vector<long long>> polygons(const host::DrawRecorder& r)
    {
        // Each entry is the polygon's flat argument list of x, y pairs.
        std::vector<std::vector<long long>> out;
        for (const host::DrawCall& c : r.calls())
            if (c.name == "polygon") out.push_back(c.args);
        return out;
    }

    std::unique_ptr<host::ManualClock> clock_;
    std::unique_ptr<host::DrawContext> dc_;
};

TEST_F(HeadingTapeWindTest, HeadingFiveSpansTheFullPageWithNorthAtItsTick)
{
    // At heading 5, with 4 pixels a degree and the centre at x 200, north sits at 200 − 20 = 180
    // and 355 at 160.
    setHeading(5.0f);
    gHeadingBug.store(90.0f * kRadPerDegree);  // off scale, pinned at the right end
    gSelectedCourse.store(90.0f * kRadPerDegree);
    auto r = drawTape();
    const std::vector<std::wstring> labels = texts(*r);
    // The scale's labels, the readout and its label: 320 lies wholly left of the tape (x 20),
    // 330 at x 60 shows in part, 040 (x 340) lies beyond the right edge and is not drawn.
    const std::vector<std::wstring> expected = {L"320", L"330", L"340", L"350", L"000", L"010",
                                                L"020", L"030", L"005", L"HDG"};
    EXPECT_EQ(labels, expected);
    const host::DrawCall* north = textCall(*r, L"000");
    ASSERT_NE(north, nullptr);
    // Labels are centred on their tick using half the width of a three-digit text, so north's
    // label starts at 180 − half.
    const int half = dc_->textExtent(L"123").cx / 2;
    EXPECT_EQ(north->args, (std::vector<long long>{180 - half, 8}));
    EXPECT_EQ(north->clip, gHeadingTapeGeometry.clip);
    EXPECT_EQ(dc_->pixelAt(180, 3), kWhitePixel);  // the major tick at north
    EXPECT_EQ(dc_->pixelAt(160, 3), kWhitePixel);  // the minor tick at 355
    EXPECT_EQ(dc_->pixelAt(61, 3), host::rgb(0, 0, 0));  // left of the tape
    // The readout box on the full page, "Normal" size, and the restored state.
    const host::DrawCall* readout = textCall(*r, L"005");
    ASSERT_NE(readout, nullptr);
    // The readout "005" is the last "005" drawn, after any scale label, and it is placed at x 181
    // on the full page with font 4 at the normal size.
    EXPECT_EQ(readout->args, (std::vector<long long>{181, 19}));
    EXPECT_EQ(readout->font, gGdi.fonts[4]);
    // These checks show the tape drawing leaves the context as it found it: opaque background,
    // black text, font 0 and no clip.
    EXPECT_EQ(dc_->backgroundMode(), host::BackgroundMode::Opaque);
    EXPECT_EQ(dc_->textColour(), host::rgb(0, 0, 0));
    EXPECT_EQ(dc_->font(), gGdi.fonts[0]);
    EXPECT_FALSE(dc_->clip().has_value());
}

struct ReadoutCase {
    const char* name;
    bool headingValid, showsTrack;
    std::uint8_t headingStatus;
    int sizeSetting;
    const wchar_t* readout;
    // labels tells whether scale labels are drawn at all; the test checks this through "060".
    const wchar_t* label;  // nullptr: none
    bool labels;
};

TEST_F(HeadingTapeWindTest, ReadoutAndItsLabel)
{
    // Heading 90 and track 45 for all cases. The readout shows heading, track, or "---" when
    // neither is available, and the large size uses font 7 at x 176.
    const ReadoutCase cases[] = {
        {"heading", true, false, 0x01, 0, L"090", L"HDG", true},
        {"track while the heading is invalid", false, true, 0x00, 0, L"045", L"TRK", true},
        {"neither", false, false, 0x00, 0, L"---", nullptr, false},
        {"AHRS heading follows the track", true, false, 0x03, 0, L"090", L"TRK", true},
        {"large", true, false, 0x01, 1, L"090", L"HDG", true},
    };
    setHeading(90.0f);
    gTrack.store(45.0f * kRadPerDegree);
    for (const ReadoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every field is set on each pass, so no case inherits state from the case before it.
        gHeadingValid.store(c.headingValid);
        gHeadingTapeShowsTrack.store(c.showsTrack);
        setHeadingStatus(c.headingStatus);
        gTrackHeadingDisplaySize.store(c.sizeSetting);
        auto r = drawTape();
        const host::DrawCall* readout = textCall(*r, c.readout);
        ASSERT_NE(readout, nullptr) << r->summaries();
        EXPECT_EQ(readout->font, gGdi.fonts[c.sizeSetting ? 7 : 4]);
        EXPECT_EQ(readout->args[0], c.sizeSetting ? 176 : 181);
        // A label must be drawn exactly when the case names it; a nullptr label requires that
        // neither "HDG" nor "TRK" is drawn.
        EXPECT_EQ(hasText(*r, L"HDG"), c.label && std::wstring(c.label) == L"HDG");
        EXPECT_EQ(hasText(*r, L"TRK"), c.label && std::wstring(c.label) == L"TRK");
        EXPECT_EQ(hasText(*r, L"060"), c.labels);
    }
}

// The centre index: pink when the steering colour belongs to what the tape shows (track or the
// AHRS heading that follows the track while steering by course; heading otherwise).
TEST_F(HeadingTapeWindTest, CentreIndexColourAndTheTrackMarkerOfTheTBit)
{
    gPositionValid.store(1);
    gTrack.store(20.0f * kRadPerDegree);
    struct Case { std::uint8_t status; int byCourse; int brush; bool trackMarker; };
    // Brush 5 goes with the pairs the comment above calls pink: heading with steering by heading,
    // and the track-following heading (0x03) with steering by course. "T" appears only with status
    // 0x01.
    const Case cases[] = {{0x01, 0, 5, true}, {0x01, 1, 4, true}, {0x03, 0, 4, false}, {0x03, 1, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << int(c.status) << " by course " << c.byCourse);
        setHeadingStatus(c.status);
        gSteeringByCourse.store(c.byCourse);
        auto r = drawTape();
        bool centre = false;
        for (const host::DrawCall& call : r->calls()) {
            // The centre index is found by its exact points: a triangle with its apex at (200, 0)
            // and its base at y 11.
            if (call.name == "polygon" && call.args == std::vector<long long>{195, 11, 206, 11, 200, 0}) {
                centre = true;
                EXPECT_EQ(call.brush, gGdi.brushes[static_cast<std::size_t>(c.brush)]);
            }
        }
        EXPECT_TRUE(centre);
        EXPECT_EQ(hasText(*r, L"T"), c.trackMarker);
    }
}

struct BugCase {
    const char* name;
    float bug, track;  // degrees, heading 0
    int bugX;
    bool bugHollow;
    int trackX;
    bool trackHollow;
};

// Full page: left 62, right 338, 4 pixels a degree, 0 at x 200.
TEST_F(HeadingTapeWindTest, BugAndTrackMarkerOffScaleRules)
{
    // Worked examples. Bug 10 gives 200 + 40 = 240. Bug 31.6 gives 326.4, drawn at 326. Bug 32.1
    // is past the scale end and is pinned hollow at 327, as bug 100 is. A track 60 right is held
    // at 338 − 16 = 322.
    const BugCase cases[] = {
        {"both on scale", 10.0f, 20.0f, 240, false, 280, false},
        {"bug 100 right, track 60 right: kept 16 from the edge", 100.0f, 60.0f, 327, true, 322, true},
        {"bug 100 right, track 99.6 right: 1.6 degrees left of the bug", 100.0f, 99.6f, 327, true, 325, true},
        {"bug 100 right, track 102 right: 6 from the edge", 100.0f, 102.0f, 327, true, 332, true},
        {"bug on scale, track off right", 10.0f, 60.0f, 240, false, 332, true},
        {"bug off left, track off right", 260.0f, 60.0f, 72, true, 332, true},
        {"bug 100 left, track 99.4 left", 260.0f, 260.6f, 72, true, 74, true},
        {"bug 100 left, track 34 left: kept 15 from the edge", 260.0f, 326.0f, 72, true, 77, true},
        {"bug at the end of the scale", 31.6f, 0.0f, 326, false, 200, false},
        {"bug just past it", 32.1f, 0.0f, 327, true, 200, false},
    };
    // A valid position is needed for the track marker; each case expects one.
    gPositionValid.store(1);
    for (const BugCase& c : cases) {
        SCOPED_TRACE(c.name);
        gHeadingBug.store(c.bug * kRadPerDegree);
        gTrack.store(c.track * kRadPerDegree);
        auto r = drawTape();
        bool bugSeen = false, trackSeen = false;
        for (const host::DrawCall& call : r->calls()) {
            // The bug is the rectangle spanning y 0 to 8. Its left and right edges are 9 and 10
            // pixels from its centre, and its brush is hollow when off scale.
            if (call.name == "rectangle" && call.args.size() == 4 && call.args[1] == 0 && call.args[3] == 8) {
                bugSeen = true;
                EXPECT_EQ(call.args[0], c.bugX - 9);
                EXPECT_EQ(call.args[2], c.bugX + 10);
                EXPECT_EQ(call.brush->isHollow(), c.bugHollow);
                EXPECT_EQ(call.pen, gGdi.pens[6]);  // pink: steering by heading
            }
        }
        for (const auto& p : polygons(*r)) {
            // The track marker is the six-value polygon with its apex at the top and its two other
            // points at y 8, the first of them 5 pixels left of the apex.
            if (p.size() == 6 && p[1] == 0 && p[3] == 8 && p[5] == 8 && p[2] == p[0] - 5) {
                trackSeen = true;
                EXPECT_EQ(p[0], c.trackX);
            }
        }
        EXPECT_TRUE(bugSeen);
        EXPECT_TRUE(trackSeen) << r->summaries();
        const host::DrawCall* letter = textCall(*r, L"T");
        ASSERT_NE(letter, nullptr);
        // The "T" letter sits 3 pixels left of the track marker's apex, at y 9.
        EXPECT_EQ(letter->args, (std::vector<long long>{c.trackX - 3, 9}));
        (void)c.trackHollow;
    }
}

TEST_F(HeadingTapeWindTest, HeadingMarkerWhileTheTapeShowsTrack)
{
    // The tape now shows track 0 with a valid magnetic heading, so the heading becomes a marker
    // rather than the scale's reference.
    gHeadingValid.store(0);
    gHeadingTapeShowsTrack.store(1);
    gMagneticHeadingValid.store(1);
    gTrack.store(0.0f);
    setHeading(10.0f);
    auto r = drawTape();
    // Heading 10 against track 0 gives 200 + 40 = 240: apex at (240, 0), base 235 to 245 at y 9.
    const std::vector<long long> marker{240, 0, 235, 9, 245, 9};
    const auto all = polygons(*r);
    EXPECT_NE(std::find(all.begin(), all.end(), marker), all.end()) << r->summaries();
    const host::DrawCall* letter = textCall(*r, L"H");
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(letter->textColour, host::rgb(0xEA, 0x13, 0x83));
    // No "T" marker is drawn, since the tape itself is showing track.
    EXPECT_FALSE(hasText(*r, L"T"));
}

TEST_F(HeadingTapeWindTest, HeadingSelectBoxForTwoSeconds)
{
    gHeadingBug.store(100.0f * kRadPerDegree);
    // Setting the tick to now opens the "Heading select" box, drawn at x 102 on the full page.
    gHeadingSelectTick.store(clock_->now());
    const std::wstring text = degrees(L"Heading select: 100");
    auto r = drawTape();
    const host::DrawCall* call = textCall(*r, text);
    ASSERT_NE(call, nullptr) << r->summaries();
    EXPECT_EQ(call->args, (std::vector<long long>{102, 181}));

    setCurrentPage(PageId::PfdMap);
    // At 1999 ms the box still shows, at x 52 on the split page. At 2000 ms it is gone and the
    // tick is reset to 0.
    clock_->advance(1999);
    r = drawTape(true);
    call = textCall(*r, text);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->args, (std::vector<long long>{52, 181}));

    clock_->advance(1);
    r = drawTape(true);
    EXPECT_FALSE(hasText(*r, text));
    EXPECT_EQ(gHeadingSelectTick.load(), 0u);
}

struct WindCase {
    const char* name;
    PageId page;
    int mode;
    int headCross;
    float windFrom, heading, speed;  // degrees, knots
    std::vector<std::wstring> texts;
};

TEST_F(HeadingTapeWindTest, WindVectorTextsByModeAndPage)
{
    // Worked example for "tail wind from the left": wind from 240 at heading 30 is 210° relative.
    // 20·cos 210° ≈ −17.3 gives 17T, and 20·sin 210° = −10 gives 10L. Speed 12.4 is shown as 12,
    // and north as 360.
    const WindCase cases[] = {
        {"speed", PageId::Pfd, 1, 0, 90.0f, 0.0f, 12.4f, {L"12"}},
        {"speed and direction", PageId::Pfd, 2, 0, 90.0f, 0.0f, 12.4f, {degrees(L"090") + L"/12"}},
        {"split page shows the speed only", PageId::PfdMap, 2, 1, 90.0f, 0.0f, 12.4f, {L"12"}},
        {"head wind", PageId::Pfd, 1, 1, 0.0f, 0.0f, 20.0f, {L"20", L"20H/0R"}},
        {"tail wind from the left", PageId::Pfd, 1, 1, 240.0f, 30.0f, 20.0f, {L"20", L"17T/10L"}},
        {"north shown as 360", PageId::Pfd, 2, 0, 0.0f, 0.0f, 5.0f, {degrees(L"360") + L"/5"}},
    };
    for (const WindCase& c : cases) {
        SCOPED_TRACE(c.name);
        setCurrentPage(c.page);
        gWindIndicatorMode.store(c.mode);
        gDigitalHeadCrossWindDisplay.store(c.headCross);
        gWindDirection.store(c.windFrom * kRadPerDegree);
        gWindSpeed.store(c.speed);
        setHeading(c.heading);
        // Each page draws with its own arrow geometry, so the split-page case also checks the
        // smaller layout.
        const WindArrowGeometry& arrow = c.page == PageId::Pfd ? gWindArrowPfd : gWindArrowSplit;
        auto r = drawWind(arrow);
        EXPECT_EQ(texts(*r), c.texts) << r->summaries();
        // After each draw the context is left opaque with brush 3 and pen 1.
        EXPECT_EQ(dc_->backgroundMode(), host::BackgroundMode::Opaque);
        EXPECT_EQ(dc_->brush(), gGdi.brushes[3]);
        EXPECT_EQ(dc_->pen(), gGdi.pens[1]);
    }
}

TEST_F(HeadingTapeWindTest, WindFromAheadPointsDown)
{
    // Wind from straight ahead (wind 30, heading 30) turns the arrow tip 180°, so it points
    // downward.
    gWindDirection.store(30.0f * kRadPerDegree);
    setHeading(30.0f);
    gWindSpeed.store(20.0f);
    auto r = drawWind(gWindArrowPfd);
    const auto all = polygons(*r);
    ASSERT_EQ(all.size(), 1u);
    // Tip (330, 160) turned half round the anchor (330, 170).
    EXPECT_EQ(all[0][4], 330);
    EXPECT_EQ(all[0][5], 180);
    // The shaft is white near the lower tip at y 177, and black near the unrotated tip position at
    // y 162.
    EXPECT_EQ(dc_->pixelAt(330, 177), kWhitePixel);
    EXPECT_EQ(dc_->pixelAt(330, 162), host::rgb(0, 0, 0));

    // On the north-up map the arrow points where the wind blows, whatever the heading: from the
    // east it points west.
    setCurrentPage(PageId::MapNorthUp);
    gWindDirection.store(90.0f * kRadPerDegree);
    r = drawWind(gWindArrowMap);
    const auto map = polygons(*r);
    ASSERT_EQ(map.size(), 1u);
    // The tip lands at about (350, 15), the position the comment above calls pointing west.
    EXPECT_EQ(map[0][4], 350);
    EXPECT_NEAR(static_cast<double>(map[0][5]), 15.0, 1.0);
    bool square = false, box = false;
    for (const host::DrawCall& c : r->calls()) {
        // The map version fills a square at (346, 1) to (374, 29), plus a second area starting at
        // (346, 25) that reaches at least x 374.
        if (c.name == "fillWithBrush" && c.args == std::vector<long long>{346, 1, 374, 29}) square = true;
        if (c.name == "fillWithBrush" && c.args[0] == 346 && c.args[1] == 25 && c.args[2] >= 374) box = true;
    }
    EXPECT_TRUE(square);
    EXPECT_TRUE(box) << r->summaries();
}

TEST_F(HeadingTapeWindTest, NothingWhileOffInvalidOrDisturbed)
{
    gWindSpeed.store(20.0f);
    // Mode 0 turns the indicator off, and invalid wind also suppresses it. In both cases no call
    // at all is recorded.
    gWindIndicatorMode.store(0);
    EXPECT_TRUE(drawWind(gWindArrowPfd)->calls().empty());
    gWindIndicatorMode.store(1);
    gWindValid.store(0);
    EXPECT_TRUE(drawWind(gWindArrowPfd)->calls().empty());
    gWindValid.store(1);
    EXPECT_FALSE(drawWind(gWindArrowPfd)->calls().empty());

    // The unit in use reports magnetic interference: its field-strength check saw too strong a
    // field.
    createAhrsUnits();
    AhrsUnit* unit = gAhrsUnits[0];
    const auto status = statusOfSoftware030();
    // The status packet goes first; the magnetometer packets are judged only after it has arrived.
    unit->processReceived(status.data(), status.size());
    const auto strong = strongFieldPacket();
    // Fifteen strong-field packets raise the unit's interference counter above zero, which the
    // assertion confirms before the draw is checked.
    for (int i = 0; i < 15; ++i) unit->processReceived(strong.data(), strong.size());
    ASSERT_NE(unit->interferenceCounter(), 0);
    EXPECT_TRUE(drawWind(gWindArrowPfd)->calls().empty());
    // Interference on unit 0 hides the arrow only while unit 0 is the selected unit. Selecting
    // unit 1 brings the arrow back.
    gAhrsSelectedUnit.store(1);  // the other unit is in use
    EXPECT_FALSE(drawWind(gWindArrowPfd)->calls().empty());
    gAhrsSelectedUnit.store(0);
    // The selection is restored and the units destroyed, so later tests do not see this unit's
    // interference state.
    destroyAhrsUnits();
}

}  // namespace heading_tape_wind_test
