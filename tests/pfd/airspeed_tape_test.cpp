// The airspeed tape and the upper-left speed box: digit colour at the V-speeds, the stall marks
// under load, the converted Vne line, the flap strip, bugs, dashes, the trend vector, the bottom
// row of page Pfd (data boxes, trim request, pulse-oximeter rows) and the speed box, from
// recorded drawing calls and pixel probes; one reviewed picture of the tape alone.

#include "pfd/airspeed_tape.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "host/time.h"
#include "io/co_guardian_link.h"
#include "menus/menu_engine.h"
#include "pfd/data_fields.h"
#include "pfd/pfd_drawing.h"
#include "pfd/pfd_geometry.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/ahrs_settings.h"
#include "settings/general_settings.h"
#include "settings/pfd_settings.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace airspeed_tape_test {

// The digit colours the V-speed cases expect.
constexpr host::Colour kAstRed = host::rgb(255, 0, 0);
constexpr host::Colour kAstYellow = host::rgb(255, 255, 0);
constexpr host::Colour kAstWhite = host::rgb(255, 255, 255);

// Fixture for the airspeed tape. It fixes Vne 160, Vno 130, Vfe 100, Vs1 50 and Vso 45 kt at 100
// kt indicated, and lays the tapes out at 2 pixels a knot. It puts every changed global back in
// TearDown.
class AirspeedTapeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manual clock starts at tick 100000, so code that reads the time sees a fixed
        // non-zero value that tests move by hand.
        clock_ = std::make_unique<host::ManualClock>(100000);
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        // The 16 settings are saved before any of them is overwritten, by index into
        // savedSettings().
        for (std::size_t i = 0; i < saved_.size(); ++i) saved_[i] = savedSettings()[i]->load();
        savedMenuMode_ = menuMode();
        gAirspeedResolution.store(10);
        gAirspeedSensorHardware.store(0);
        gNeverExceedSpeedVne.store(160);
        gMaxStructuralCruiseSpdVno.store(130);
        gMaxFlapExtensionSpeedVfe.store(100);
        gStallSpeedCleanConfigVs1.store(50);
        gStallSpeedLandingConfigVso.store(45);
        gDistanceUnit.store(0);
        initPfdGeometry(*dc_);
        // Layout comes after geometry init and after the V-speeds are stored; tests that change
        // Vfe, unit or size lay the tapes out again.
        layoutPfdTapes(*dc_, kPfdLayoutFull, 1);  // 20 to 283 kt, 2 pixels a knot
        setCurrentPage(PageId::Pfd);
        gAhrsCurrent.store(1);
        data_.airspeedValid = true;
        data_.altitudeValid = true;
        data_.normalAcceleration = 1.0f;
        // Tests that change data_ later must publish again, as they do, for the tape to see it.
        gAhrsData.publish(data_);
        gIndicatedAirspeed.store(100.0f);
        gDataBoxes.store(0);
    }
    void TearDown() override
    {
        gConvertVneTasIas.store(0);
        gSpeedBug1X.store(0);
        gSpeedBug2Y.store(0);
        gSpeedBug3G.store(0);
        gAirspeedDisplaySize.store(0);
        gDataBoxes.store(1);
        gUpperLeftCornerBox.store(0);
        gPositionValid.store(0);
        gAhrsCurrent.store(0);
        gAhrsData.publish(AhrsData{});
        gCoGuardianLink = nullptr;
        gServoLink.store(nullptr);
        for (std::size_t i = 0; i < saved_.size(); ++i) savedSettings()[i]->store(saved_[i]);
        setMenuMode(savedMenuMode_);
        layoutPfdTapes(*dc_, kPfdLayoutFull, 0);
        setCurrentPage(PageId::Pfd);
        deleteGdiResources();
    }
    // The settings these tests change, put back afterwards.
    static std::array<std::atomic<int>*, 16> savedSettings()
    {
        return {&gAirspeedResolution, &gAirspeedSensorHardware, &gNeverExceedSpeedVne, &gMaxStructuralCruiseSpdVno,
                &gMaxFlapExtensionSpeedVfe, &gStallSpeedCleanConfigVs1, &gStallSpeedLandingConfigVso, &gDistanceUnit,
                &gLeftBoxUpperLeftEntry, &gLeftBoxUpperRightEntry, &gLeftBoxLowerLeftEntry, &gLeftBoxLowerRightEntry,
                &gRightBoxUpperLeftEntry, &gRightBoxUpperRightEntry, &gRightBoxLowerLeftEntry, &gRightBoxLowerRightEntry};
    }
    std::array<int, 16> saved_{};
    int savedMenuMode_ = 0;

    // Replaces any attached recorder; the caller detaches it.
    std::shared_ptr<host::DrawRecorder> record()
    {
        auto recorder = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder);
        return recorder;
    }
    // The black fill is recorded too, so the returned calls start with it, followed by the tape
    // and the bottom row.
    std::vector<host::DrawCall> drawTape()
    {
        auto recorder = record();
        dc_->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        drawAirspeedTape(*dc_);
        dc_->attachRecorder(nullptr);
        return recorder->calls();
    }
    // The band rectangles of one brush, as "top-bottom".
    static std::vector<std::string> bands(const std::vector<host::DrawCall>& calls, const host::BrushRef& brush)
    {
        std::vector<std::string> out;
        for (const host::DrawCall& c : calls)
            if (c.name == "rectangle" && c.brush == brush && c.args[0] == 0)
                out.push_back(std::to_string(c.args[1]) + "-" + std::to_string(c.args[3]));
        return out;
    }
    // Returns the first drawTextAt in that font, or null if there is none.
    static const host::DrawCall* textCall(const std::vector<host::DrawCall>& calls, const host::FontRef& font)
    {
        for (const host::DrawCall& c : calls)
            if (c.name == "drawTextAt" && c.font == font) return &c;
        return nullptr;
    }
    // The digital speed: the text in one of the digit fonts (7 and 1, or their narrower forms 14
    // and 15 for three digits).
    static const host::DrawCall* digitsCall(const std::vector<host::DrawCall>& calls)
    {
        for (const host::DrawCall& c : calls)
            if (c.name == "drawTextAt" && (c.font == gGdi.fonts[1] || c.font == gGdi.fonts[7] ||
                                           c.font == gGdi.fonts[14] || c.font == gGdi.fonts[15]))
                return &c;
        return nullptr;
    }
    static bool hasText(const std::vector<host::DrawCall>& calls, const std::wstring& text)
    {
        for (const host::DrawCall& c : calls)
            if (c.text == text) return true;
        return false;
    }

    std::unique_ptr<host::ManualClock> clock_;
    std::unique_ptr<host::DrawContext> dc_;
    AhrsData data_;
};

// The cases sit on each side of the limits: exactly 160 is red and 159.9 yellow; 130 is yellow and
// 129.9 white; 50.1 is white and 50.0 red. The shown text is rounded, so 159.9 reads "160", and
// padded to three characters, as in " 50".
TEST_F(AirspeedTapeTest, DigitColourAtTheVSpeeds)
{
    struct Case {
        float speed;
        host::Colour colour;
        const wchar_t* text;
    };
    const Case cases[] = {
        {160.0f, kAstRed, L"160"},    {159.9f, kAstYellow, L"160"}, {130.0f, kAstYellow, L"130"},
        {129.9f, kAstWhite, L"130"},  {100.0f, kAstWhite, L"100"},  {50.1f, kAstWhite, L" 50"},
        {50.0f, kAstRed, L" 50"},     {30.0f, kAstRed, L" 30"},
    };
    for (const Case& c : cases) {
        gIndicatedAirspeed.store(c.speed);
        const auto calls = drawTape();
        const host::DrawCall* digits = digitsCall(calls);
        ASSERT_NE(digits, nullptr) << c.speed;
        EXPECT_EQ(digits->textColour, c.colour) << c.speed;
        EXPECT_EQ(digits->text, c.text) << c.speed;
        // airspeedDigitColour must agree with the colour actually drawn.
        EXPECT_EQ(airspeedDigitColour(c.speed, gAirspeedTapeGeometry), c.colour) << c.speed;
    }
    // After drawing, the context is left with black text and an opaque background.
    EXPECT_EQ(dc_->textColour(), host::rgb(0, 0, 0));
    EXPECT_EQ(dc_->backgroundMode(), host::BackgroundMode::Opaque);
}

TEST_F(AirspeedTapeTest, BandsStallMarksUnderLoadAndTheConvertedVneLine)
{
    const AirspeedTapeGeometry& t = gAirspeedTapeGeometry;
    // At 100 kt: Vne row 100 - 60 * 2 = -20, Vno 40, Vs1 200, Vso 210.
    auto calls = drawTape();
    // Green runs from the Vno row, 100 - 30 * 2 = 40, to the Vs1 row, 100 + 50 * 2 = 200.
    EXPECT_EQ(bands(calls, t.green), std::vector<std::string>{"40-200"});
    EXPECT_EQ(bands(calls, t.yellow), std::vector<std::string>{"-20-40"});
    // Red comes in three pieces: above Vne from row -266 (283 kt is 100 - 183 * 2), Vs1 to Vso
    // (200 to 210), and Vso to the 20 kt bottom at 220.
    EXPECT_EQ(bands(calls, t.red), (std::vector<std::string>{"-266--20", "200-210", "210-220"}));

    // 2 g: the marks at sqrt(2) times the stall speeds, 70.7 and 63.6 kt.
    data_.normalAcceleration = 2.0f;
    gAhrsData.publish(data_);
    // Worked: 50 * 1.4142 = 70.71; (160 - 70.71) * 2 = 178.6, truncated to 178; -20 + 178 = 158.
    // Vso likewise: 45 * 1.4142 = 63.64, (160 - 63.64) * 2 = 192.7, so 192 and row 172.
    EXPECT_EQ(stallMarkRow(t, -20, 50, t.vs1Offset, 2.0f), -20 + static_cast<int>((160.0f - 50.0f * std::sqrt(2.0f)) * 2.0f));
    calls = drawTape();
    EXPECT_EQ(bands(calls, t.green), std::vector<std::string>{"40-158"});
    EXPECT_EQ(bands(calls, t.red), (std::vector<std::string>{"-266--20", "158-172", "172-220"}));
    // A wild load factor keeps the 1 g marks.
    EXPECT_EQ(stallMarkRow(t, -20, 50, t.vs1Offset, std::numeric_limits<float>::infinity()), 200);
    data_.normalAcceleration = 1.0f;
    gAhrsData.publish(data_);

    // The converted Vne lowers the red line, never raises it, and needs both flags.
    gConvertVneTasIas.store(1);
    struct Case {
        int vneIas;
        bool altitudeValid;
        const char* yellow;
    };
    // Vne IAS 150 puts the red line at row 100 - 50 * 2 = 0. A value of 170 lies above the set
    // 160, so the line stays at -20, as it does without valid altitude.
    for (const Case& c : {Case{150, true, "0-40"}, Case{170, true, "-20-40"}, Case{150, false, "-20-40"}}) {
        gVneIas.store(c.vneIas);
        data_.altitudeValid = c.altitudeValid;
        gAhrsData.publish(data_);
        calls = drawTape();
        EXPECT_EQ(bands(calls, t.yellow), std::vector<std::string>{c.yellow}) << c.vneIas;
    }
}

TEST_F(AirspeedTapeTest, FlapStripBugsDashesAndTrend)
{
    const AirspeedTapeGeometry& t = gAirspeedTapeGeometry;
    auto whiteStrips = [&](const std::vector<host::DrawCall>& calls) {
        int n = 0;
        for (const host::DrawCall& c : calls)
            if (c.name == "rectangle" && c.brush == t.white) ++n;
        return n;
    };
    // Vfe 0 and 1 give no flap strip and 100 gives one; the tapes are laid out again because the
    // strip comes from layout.
    for (const int vfe : {0, 1, 100}) {
        gMaxFlapExtensionSpeedVfe.store(vfe);
        layoutPfdTapes(*dc_, kPfdLayoutFull, 1);
        EXPECT_EQ(whiteStrips(drawTape()), vfe > 1 ? 1 : 0) << vfe;
    }

    // Bug 2 at 120 kt sits at row 100 - 20 * 2 = 60, a pen-20 line across x 0 to 30; bugs set to 0
    // draw nothing.
    gSpeedBug1X.store(0);
    gSpeedBug2Y.store(120);
    gSpeedBug3G.store(0);
    auto calls = drawTape();
    std::vector<std::string> bugs;
    for (const host::DrawCall& c : calls)
        if (c.name == "line" && c.pen == gGdi.pens[20]) bugs.push_back(c.summary());
    EXPECT_EQ(bugs, std::vector<std::string>{"line(0, 60, 30, 60)"});

    // Trend: 1 ft/s^2 over 5 s is 2.96 kt, 5 pixels up.
    data_.airspeedTrend = 1.0f;
    gAhrsData.publish(data_);
    calls = drawTape();
    bool trend = false;
    for (const host::DrawCall& c : calls)
        if (c.name == "polyline") {
            // The trend vector rises from the 100 kt row at x 40 to row 95, then turns left to x
            // 35.
            EXPECT_EQ(c.summary(), "polyline(40, 100, 40, 95, 35, 95)");
            trend = true;
        }
    EXPECT_TRUE(trend);

    struct Dash {
        float speed;
        bool airspeedValid;
    };
    // 300 and 10 kt lie outside the tape's 20 to 283 kt span; NaN and a cleared airspeed flag also
    // show dashes in font 1.
    for (const Dash& d : {Dash{300.0f, true}, Dash{10.0f, true}, Dash{std::nanf(""), true}, Dash{100.0f, false}}) {
        gIndicatedAirspeed.store(d.speed);
        data_.airspeedValid = d.airspeedValid;
        gAhrsData.publish(data_);
        calls = drawTape();
        const host::DrawCall* digits = textCall(calls, gGdi.fonts[1]);
        ASSERT_NE(digits, nullptr);
        EXPECT_EQ(digits->text, L"---") << d.speed;
        bool polyline = false;
        for (const host::DrawCall& c : calls) polyline = polyline || c.name == "polyline";
        EXPECT_EQ(polyline, d.airspeedValid) << d.speed;  // no trend without the airspeed flag
    }

    // AHRS not current: nothing of the tape, the bottom row still.
    gAhrsCurrent.store(0);
    calls = drawTape();
    EXPECT_EQ(textCall(calls, gGdi.fonts[1]), nullptr);
    // "SEL HDG" stands in the bottom row, which is drawn even without AHRS.
    EXPECT_TRUE(hasText(calls, L"SEL HDG"));
}

TEST_F(AirspeedTapeTest, UnitLettersAndLargeSize)
{
    struct Case {
        int unit;
        int size;
        std::vector<std::wstring> letters;
        const char* box;
        int font;  // of the digits: 60 kt is " 60" and " 69" mph in font 1, "111" km/h in font 7's narrower form
    };
    const Case cases[] = {
        {0, 0, {L"K", L"T", L"S"}, "fillWithBrush(41, 86, 82, 113)", 1},
        {1, 0, {L"M", L"P", L"H"}, "fillWithBrush(41, 86, 82, 113)", 1},
        {2, 1, {L"K", L"M", L"H"}, "fillWithBrush(41, 86, 95, 123)", 14},
    };
    for (const Case& c : cases) {
        gDistanceUnit.store(c.unit);
        gAirspeedDisplaySize.store(c.size);
        // The tapes are laid out again after unit and size change, as the box and font depend on
        // them.
        layoutPfdTapes(*dc_, kPfdLayoutFull, 1);
        gIndicatedAirspeed.store(60.0f);
        const auto calls = drawTape();
        std::vector<std::wstring> letters;
        bool box = false;
        for (const host::DrawCall& c2 : calls) {
            if (c2.name == "drawTextAt" && c2.font == gGdi.fonts[10]) letters.push_back(c2.text);
            // rfind at position 0 is a prefix test, so the recorded brush after the four box
            // coordinates is ignored.
            if (c2.summary().rfind(c.box, 0) == 0) box = true;
        }
        EXPECT_EQ(letters, c.letters) << c.unit;
        EXPECT_TRUE(box) << c.unit;
        EXPECT_NE(textCall(calls, gGdi.fonts[c.font]), nullptr) << c.unit;
    }
    gDistanceUnit.store(0);
}

// A data box's cell text stands whole in its quarter: one wider than the quarter in font 0
// ("2.5 nmi") is drawn in the first smaller font that fits, on font 0's centred baseline.
TEST_F(AirspeedTapeTest, DataBoxCellTextsStandWholeInTheirQuarters)
{
    GpsWaypoint destination;
    destination.valid = true;
    destination.destination.assign("KOSH");
    // Range, closing speed and bearing are all marked present; only the range cells are checked.
    destination.rangePresent = destination.closingSpeedPresent = destination.bearingPresent = 1;
    destination.closingSpeed = 118.0f;
    destination.bearing = 93.0f;
    gDataBoxes.store(1);
    setMenuMode(kMenuHidden);
    const std::array<std::atomic<int>*, 8> cells = {&gLeftBoxUpperLeftEntry,  &gLeftBoxUpperRightEntry,
                                                    &gLeftBoxLowerLeftEntry,  &gLeftBoxLowerRightEntry,
                                                    &gRightBoxUpperLeftEntry, &gRightBoxUpperRightEntry,
                                                    &gRightBoxLowerLeftEntry, &gRightBoxLowerRightEntry};
    // Every quarter shows destination range, whose text widens with range and unit, e.g. "2.5
    // nmi".
    for (std::atomic<int>* cell : cells) cell->store(kFieldDestinationRange);
    // Left and right data boxes, both rows 208 to 240.
    const std::array<host::Rect, 2> boxes = {host::Rect{55, 208, 140, 240}, host::Rect{260, 208, 345, 240}};
    // Font 0 metrics are taken once, as the reference for the expected baseline.
    dc_->selectFont(gGdi.fonts[0]);
    const host::FontMetrics font0 = dc_->textMetrics();
    for (const int unit : {0, 1, 2}) {
        for (const float range : {2.5f, 9.9f, 42.5f, 999.0f}) {
            gDistanceUnit.store(unit);
            destination.range = range;
            {
                std::lock_guard lock(gGpsDestinationMutex);
                gGpsDestination = destination;
            }
            gDestinationValid.store(1);
            int drawn = 0;
            for (const host::DrawCall& c : drawTape()) {
                if (c.name != "drawTextAt" && c.name != "drawTextInRect") continue;
                // Only texts in the bottom row, from row 208 down, are checked.
                if (c.args[1] < 208) continue;
                const host::Rect* box = nullptr;
                for (const host::Rect& b : boxes)
                    if (c.args[0] >= b.left - 20 && c.args[0] < b.right) box = &b;
                if (!box) continue;
                ++drawn;
                SCOPED_TRACE(testing::Message() << "unit " << unit << " range " << range);
                dc_->selectFont(c.font);
                const int width = dc_->textExtent(c.text).cx;
                const host::FontMetrics metrics = dc_->textMetrics();
                int left = static_cast<int>(c.args[0]);
                int top = static_cast<int>(c.args[1]);
                int middle = 0;
                // For drawTextInRect the text is placed centred in the given rect, so its left and
                // top are worked out here from the rect and the text's size.
                if (c.name == "drawTextInRect") {
                    left = static_cast<int>(c.args[0] + c.args[2] - width) / 2;
                    top = static_cast<int>(c.args[1] + c.args[3] - metrics.height) / 2;
                }
                const int midX = box->left + (box->right - box->left) / 2;
                const int midY = box->top + (box->bottom - box->top) / 2;
                // The quarter is chosen by the text's centre; lower quarters start one row below
                // the box's middle row.
                const bool leftHalf = left + width / 2 < midX;
                const bool upper = top + metrics.height / 2 <= midY;
                const host::Rect quarter{leftHalf ? box->left : midX, upper ? box->top : midY + 1,
                                         leftHalf ? midX : box->right, upper ? midY : box->bottom};
                // Expected baseline: a font-0 line centred in the quarter. For the upper quarter,
                // rows 208 to 224, that is (432 - h) / 2 + ascent.
                middle = (quarter.top + quarter.bottom - font0.height) / 2 + font0.ascent;
                EXPECT_GE(left, quarter.left) << "\"" << std::string(c.text.begin(), c.text.end()) << "\" starts in its quarter";
                EXPECT_LE(left + width, quarter.right) << "and ends in it";
                EXPECT_EQ(top + metrics.ascent, middle) << "on font 0's centred baseline";
            }
            // All eight quarters must be drawn once for every unit and range.
            EXPECT_EQ(drawn, 8);
        }
    }
    gDestinationValid.store(0);
}

TEST_F(AirspeedTapeTest, BottomRowDataBoxesTrimAndPulseOximeter)
{
    auto filled = [](const std::vector<host::DrawCall>& calls, const char* summary) {
        for (const host::DrawCall& c : calls)
            if (c.summary() == summary) return true;
        return false;
    };
    // Data boxes: a box with no cell chosen is not drawn; none while the soft keys are shown.
    gDataBoxes.store(1);
    for (auto* cell : {&gLeftBoxUpperLeftEntry, &gLeftBoxUpperRightEntry, &gLeftBoxLowerLeftEntry,
                       &gLeftBoxLowerRightEntry, &gRightBoxUpperLeftEntry, &gRightBoxUpperRightEntry,
                       &gRightBoxLowerLeftEntry, &gRightBoxLowerRightEntry})
        cell->store(0);
    // A non-zero entry in one cell of the right box makes that box alone be filled.
    gRightBoxLowerRightEntry.store(26);
    setMenuMode(kMenuHidden);
    auto calls = drawTape();
    EXPECT_FALSE(filled(calls, "fillWithBrush(55, 208, 140, 240)"));
    EXPECT_TRUE(filled(calls, "fillWithBrush(260, 208, 345, 240)"));
    setMenuMode(kMenuShown);
    calls = drawTape();
    EXPECT_FALSE(filled(calls, "fillWithBrush(260, 208, 345, 240)"));
    setMenuMode(kMenuHidden);
    gRightBoxLowerRightEntry.store(0);

    // Pitch trim request from the other display's report: engaged (bit value 4), trim byte.
    ServoLink link;
    gServoLink.store(&link);
    struct Trim {
        std::int8_t value;
        std::uint8_t flags;
        std::vector<std::wstring> rows;
        int brush;
    };
    // Rows read TRIM, the direction, then the magnitude in brackets. A magnitude of 5 gives brush
    // 7, while 10 and 12 give brush 8.
    const Trim trims[] = {
        {5, 4, {L"TRIM", L"UP", L"(5)"}, 7},
        {-12, 4, {L"TRIM", L"DOWN", L"(12)"}, 8},
        {10, 4, {L"TRIM", L"UP", L"(10)"}, 8},
        {5, 0, {}, 0},  // not engaged
        {0, 4, {}, 0},  // no trim wanted
    };
    for (const Trim& t : trims) {
        // Byte 0 carries the flags and byte 4 the signed trim value, stored as a byte.
        const std::uint8_t report[8] = {t.flags, 0, 0, 0, static_cast<std::uint8_t>(t.value), 0, 0, 0};
        link.acceptRemoteState(kServoPitch, report);
        calls = drawTape();
        std::vector<std::wstring> rows;
        for (const host::DrawCall& c : calls)
            if (c.name == "drawTextAt" && c.font == gGdi.fonts[8]) {
                rows.push_back(c.text);
                EXPECT_EQ(c.textColour, host::rgb(0, 0, 0));
            }
        EXPECT_EQ(rows, t.rows) << static_cast<int>(t.value);
        // Probes one pixel inside the top of the 48 rows above row 208 at x 1 for the fill colour.
        if (!t.rows.empty()) { EXPECT_EQ(dc_->pixelAt(1, 208 - 48 + 1), gGdi.brushes[static_cast<std::size_t>(t.brush)]->colour()); }
    }

    // Pulse oximeter rows take the place of the trim rows while fresh (8000 ms).
    CoGuardianLink co;
    gCoGuardianLink = &co;
    co.lgHeartRate[0].store(72);
    co.lgBloodOxygen[0].store(97);
    // Stamped with the current tick, so the readings count as fresh.
    co.lgTick[0].store(host::tick());
    calls = drawTape();
    EXPECT_TRUE(hasText(calls, L"HR-1 72"));
    EXPECT_TRUE(hasText(calls, L"SPO2-1 97%"));
    EXPECT_FALSE(hasText(calls, L"TRIM"));
    // After exactly 8000 ms the readings no longer show; a fresh trim report is sent so the TRIM
    // rows can return.
    clock_->advance(8000);
    link.acceptRemoteState(kServoPitch, std::array<std::uint8_t, 8>{4, 0, 0, 0, 3, 0, 0, 0}.data());
    calls = drawTape();
    EXPECT_FALSE(hasText(calls, L"HR-1 72"));
    EXPECT_TRUE(hasText(calls, L"TRIM"));

    // Split pages: only the pulse-oximeter rows, above the tape bottom.
    co.lgTick[0].store(host::tick());
    layoutPfdTapes(*dc_, kPfdLayoutSplit, 1);
    setCurrentPage(PageId::PfdEngine);
    calls = drawTape();
    EXPECT_TRUE(hasText(calls, L"HR-1 72"));
    EXPECT_FALSE(hasText(calls, L"SEL HDG"));
    EXPECT_FALSE(hasText(calls, L"TRIM"));
}

TEST_F(AirspeedTapeTest, SpeedBox)
{
    struct Case {
        PageId page;
        int choice;
        int positionValid;
        int ahrsCurrent;
        const wchar_t* text;
    };
    // GS needs a valid position but not AHRS; TAS shows at 131 without position but dashes without
    // AHRS. On PfdMap no unit suffix is drawn.
    const Case cases[] = {
        {PageId::Pfd, 0, 1, 1, L"120 GS"},  {PageId::Pfd, 0, 0, 1, L"--- GS"},
        {PageId::Pfd, 1, 0, 1, L"131 TAS"}, {PageId::Pfd, 1, 1, 0, L"--- TAS"},
        {PageId::PfdMap, 0, 1, 1, L"120"},  {PageId::PfdMap, 1, 1, 0, L"---"},
    };
    // Rounded for display: 120.2 to 120 and 130.6 to 131.
    gGroundSpeed.store(120.2f);
    gTrueAirspeed.store(130.6f);
    for (const Case& c : cases) {
        setCurrentPage(c.page);
        gUpperLeftCornerBox.store(c.choice);
        gPositionValid.store(c.positionValid);
        gAhrsCurrent.store(c.ahrsCurrent);
        auto recorder = record();
        drawSpeedBox(*dc_);
        const auto calls = recorder->calls();
        // The first call is the box fill, sized by the page's box, and the second is its text.
        ASSERT_GE(calls.size(), 2u);
        const AirspeedTapeGeometry& t = gAirspeedTapeGeometry;
        const int w = c.page == PageId::Pfd ? t.tasBoxWidth : t.speedBoxWidth;
        EXPECT_EQ(calls[0].summary(), std::string("fillWithBrush(0, 0, ").append(std::to_string(w)) + ", " +
                                          std::to_string(c.page == PageId::Pfd ? t.tasBoxHeight : t.speedBoxHeight) + ")");
        EXPECT_EQ(calls[1].text, c.text);
    }
}

// The tape alone at 112 kt climbing, two bugs, on both layouts (no data boxes: their texts are
// another routine's).
TEST_F(AirspeedTapeTest, GoldenPictures)
{
    gIndicatedAirspeed.store(112.0f);
    data_.airspeedTrend = 2.0f;
    gAhrsData.publish(data_);
    gSpeedBug1X.store(75);
    gSpeedBug3G.store(140);
    dc_->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    // Drawn without a recorder, straight into the picture that is compared.
    drawAirspeedTape(*dc_);
    drawSpeedBox(*dc_);
    EXPECT_TRUE(golden::matches(dc_->picture()->view(), "pfd/airspeed-tape-full"));

    // The split layout and its page are set before the second picture; TearDown lays out the full
    // tapes again.
    layoutPfdTapes(*dc_, kPfdLayoutSplit, 1);
    setCurrentPage(PageId::PfdMap);
    dc_->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    drawAirspeedTape(*dc_);
    drawSpeedBox(*dc_);
    EXPECT_TRUE(golden::matches(dc_->picture()->view(), "pfd/airspeed-tape-split"));
}

}  // namespace airspeed_tape_test
