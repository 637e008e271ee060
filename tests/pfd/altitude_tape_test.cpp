// The altitude tape: readout rounding in both sizes, the grid-MORA band, the selected-altitude
// bug at the tape's edges, the flight-level crossing detector, the BARO edit time-out, the
// altimeter-setting repair, the selected-altitude box's rows and flashing, the GPS difference
// strip and the DA label, from recorded drawing calls; one reviewed picture of the tape alone.

#include "pfd/altitude_tape.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "host/time.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_drawing.h"
#include "pfd/pfd_geometry.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/pilot_set_values.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "sensors/steering_outputs.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace altitude_tape_test {

// Text colours for the readout, label and mode checks.
constexpr host::Colour kAltTestWhite = host::rgb(255, 255, 255);
constexpr host::Colour kAltTestBlack = host::rgb(0, 0, 0);

// Sets every input the tape reads to a neutral value: autopilot functions available, blink on,
// presets unset and 29.92 inHg. SetUp, TearDown and each box-row case call it, so no state carries
// from one case to the next.
void resetAltitudeTapeInputs()
{
    gLateralAutopilotFunctions.store(1);
    gVerticalAutopilotFunctions.store(1);
    gVerticalSteeringMode.store(0);
    gVerticalHoldMode.store(0);
    gVsRampActive.store(0);
    gVerticalSpeedCommand.store(0);
    gEnvelopeLimit.store(0);
    gAltitudeCaptureState.store(0);
    gSapGlidepathCoupled.store(0);
    gGlidepathCoupled.store(0);
    gMissedApproachState.store(0);
    gApproachMode.store(kApproachOff);
    gVerticalRateSelection.store(0);
    gCdi.isLocalizer.store(false);
    gCdi.showOnPfdScales.store(false);
    gCdi.kind.store(kNavKindVor);
    gSapCaptured.store(0);
    gSapState.store(0);
    gNavSource.store(kNavNav1);
    for (auto& preset : gAltitudePresets) preset.store(kAltitudePresetUnset);
    gValuePopupState.store(0);
    gAltitudeOnHundred.store(false);
    gBaroEditActive.store(false);
    gBlinkOn.store(1);
    gApAnnunciatorTwoStrips.store(0);
    gAltimeterDisplaySize.store(0);
    gBarosetUnits.store(0);
    gAltimeterSetting.store(29.92f);
    gGpsFixValid.store(0);
    gFlightLevelReference.store(0);
    gFlightLevelCrossingTick.store(0);
}

class AltitudeTapeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_unique<host::ManualClock>(100000);
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        initPfdGeometry(*dc_);
        setCurrentPage(PageId::Pfd);
        // Six globals are saved before the reset overwrites them; TearDown restores them by the
        // same index order.
        saved_ = {gLateralAutopilotFunctions.load(), gVerticalAutopilotFunctions.load(), gNavSource.load(),
                  gBlinkOn.load(), gCdi.kind.load(), gFlightLevelAltitude.load()};
        resetAltitudeTapeInputs();
        gAhrsCurrent.store(1);
        data_.altitudeValid = true;
        gAhrsData.publish(data_);
        // Tests start at 1000 ft with 5500 ft selected.
        gBaroAltitude.store(1000);
        gSelectedAltitude.store(5500);
    }
    void TearDown() override
    {
        resetAltitudeTapeInputs();
        gLateralAutopilotFunctions.store(saved_[0]);
        gVerticalAutopilotFunctions.store(saved_[1]);
        gNavSource.store(saved_[2]);
        gBlinkOn.store(saved_[3]);
        gCdi.kind.store(saved_[4]);
        gFlightLevelAltitude.store(saved_[5]);
        gAhrsCurrent.store(0);
        gAhrsData.publish(AhrsData{});
        deleteGdiResources();
    }

    // Clears the picture to black and draws the tape in gPfdAltitudeBox; the fill is part of the
    // returned calls.
    std::vector<host::DrawCall> draw()
    {
        auto recorder = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder);
        dc_->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        drawAltitudeTape(*dc_, gPfdAltitudeBox);
        dc_->attachRecorder(nullptr);
        return recorder->calls();
    }
    static std::vector<std::wstring> texts(const std::vector<host::DrawCall>& calls)
    {
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : calls)
            if (!c.text.empty()) out.push_back(c.text);
        return out;
    }
    static bool has(const std::vector<host::DrawCall>& calls, const std::wstring& text)
    {
        for (const host::DrawCall& c : calls)
            if (c.text == text) return true;
        return false;
    }
    // Needs an exact summary match, including every argument and any text.
    static bool hasCall(const std::vector<host::DrawCall>& calls, const std::string& summary)
    {
        for (const host::DrawCall& c : calls)
            if (c.summary() == summary) return true;
        return false;
    }

    std::unique_ptr<host::ManualClock> clock_;
    std::unique_ptr<host::DrawContext> dc_;
    AhrsData data_;
    std::array<int, 6> saved_{};
};

TEST_F(AltitudeTapeTest, ReadoutRoundsToTensInBothSizes)
{
    struct Case {
        int feet;
        const wchar_t* text;
        std::vector<std::wstring> pieces;  // normal size: last two, third from the end, the rest
    };
    // Rounding to tens is half-up: 1499 and 1494 give 1500 and 1490; 5 gives 010 and 4 gives 000;
    // -15 gives -010 and -16 gives -020. At least three digits follow any sign.
    const Case cases[] = {
        {1499, L"1500", {L"00", L"5", L"1"}}, {1494, L"1490", {L"90", L"4", L"1"}},
        {-15, L"-010", {L"10", L"0", L"-"}},  {-16, L"-020", {L"20", L"0", L"-"}},
        {4, L"000", {L"00", L"0"}},           {5, L"010", {L"10", L"0"}},
        {12345, L"12350", {L"50", L"3", L"12"}},
    };
    for (const Case& c : cases) {
        wchar_t text[16] = {};
        const int n = formatAltitudeReadout(text, 16, altitudeReadoutTens(c.feet));
        EXPECT_EQ(std::wstring(text, static_cast<std::size_t>(n)), c.text) << c.feet;
        gBaroAltitude.store(c.feet);
        for (const int size : {0, 1}) {
            gAltimeterDisplaySize.store(size);
            std::vector<std::wstring> pieces;
            // White text between rows 60 and 140, outside font 10, is taken as the readout.
            for (const host::DrawCall& call : draw())
                if (call.textColour == kAltTestWhite && call.font != gGdi.fonts[10] &&
                    call.args.size() >= 2 && call.args[1] > 60 && call.args[1] < 140)
                    pieces.push_back(call.text);
            // Under 1000 ft the normal size has no leading piece, hence only two pieces for 4 and
            // 5; size 1 draws the whole string in one call.
            EXPECT_EQ(pieces, size == 0 ? c.pieces : std::vector<std::wstring>{c.text}) << c.feet << " size " << size;
        }
    }
    gAltimeterDisplaySize.store(0);
    data_.altitudeValid = false;
    gAhrsData.publish(data_);
    // Without a valid altitude the readout shows dashes.
    EXPECT_TRUE(has(draw(), L"--"));
}

TEST_F(AltitudeTapeTest, MoraBandAndSelectedAltitudeBug)
{
    const AltitudeTapeGeometry& g = gAltitudeTapeGeometry;
    auto yellow = [&](const std::vector<host::DrawCall>& calls) {
        std::vector<std::string> out;
        for (const host::DrawCall& c : calls)
            if (c.name == "rectangle" && c.brush == g.yellow) out.push_back(c.summary());
        return out;
    };
    // No grid value: the band starts at 0 ft (row 100 + 300 x 0.25 at 300 ft).
    gBaroAltitude.store(300);
    // At 0.25 pixels a foot, 0 ft lies 75 rows below the 300 ft centre row, at row 175.
    EXPECT_EQ(yellow(draw()), std::vector<std::string>{"rectangle(365, 175, 401, 220)"});
    gBaroAltitude.store(-500);
    // At -500 ft, 0 ft would sit at row -25, so the band is clipped to the tape top at 20.
    EXPECT_EQ(yellow(draw()), std::vector<std::string>{"rectangle(365, 20, 401, 220)"});
    gBaroAltitude.store(2000);
    // At 2000 ft, 0 ft lies at row 600, below the tape, so no band is drawn.
    EXPECT_TRUE(yellow(draw()).empty());

    // The bug (two pink triangles) only while it reaches into the tape.
    gBaroAltitude.store(1000);
    struct Case {
        int selected;
        int polygons;  // pink: the pointer plus the bug's two
    };
    // At 1000 ft, 1360 ft is row 10 and still draws the bug, while 1364 at row 9 does not. Below,
    // 484 ft at row 229 draws it and 480 at row 230 does not.
    for (const Case& c : {Case{1000, 3}, Case{1360, 3}, Case{1364, 1}, Case{6000, 1}, Case{-4000, 1}, Case{530, 3},
                          Case{484, 3}, Case{480, 1}}) {
        gSelectedAltitude.store(c.selected);
        int polygons = 0;
        for (const host::DrawCall& call : draw())
            if (call.name == "polygon" && call.brush == gGdi.brushes[5]) ++polygons;
        EXPECT_EQ(polygons, c.polygons) << c.selected;
    }
}

TEST_F(AltitudeTapeTest, FlightLevelCrossingSetsItsTimeOnceAndReArmsAfter1000Feet)
{
    struct Step {
        int h;
        bool crossing;
        int reference;
    };
    // The reference moves to h once h is 1000 ft or more from it; 18990 and 17010 leave it.
    // Reaching 18000 from the other side sets the tick and snaps the reference to 18000, even from
    // 18020.
    const Step steps[] = {
        {17000, false, 17000}, {17990, false, 17000}, {18000, true, 18000}, {18500, false, 18000},
        {17500, false, 18000}, {18990, false, 18000}, {19000, false, 19000}, {18000, true, 18000},
        {17010, false, 18000}, {17000, false, 17000}, {18020, true, 18000},
    };
    for (const Step& s : steps) {
        clock_->advance(1000);
        gFlightLevelCrossingTick.store(0);  // the message reads and clears it
        updateFlightLevelCrossing(s.h, 18000, host::tick());
        // A non-zero tick means a crossing was detected at this step.
        EXPECT_EQ(gFlightLevelCrossingTick.load() != 0, s.crossing) << s.h;
        EXPECT_EQ(gFlightLevelReference.load(), s.reference) << s.h;
    }

    // Through the drawing: the readout altitude, and only while it is valid.
    gFlightLevelAltitude.store(18000);
    gFlightLevelReference.store(17000);
    gFlightLevelCrossingTick.store(0);
    gBaroAltitude.store(17996);  // shown as 18000
    data_.altitudeValid = false;
    gAhrsData.publish(data_);
    draw();
    EXPECT_EQ(gFlightLevelCrossingTick.load(), 0u);
    data_.altitudeValid = true;
    gAhrsData.publish(data_);
    draw();
    // With valid altitude the readout's 18000 crosses from the 17000 reference, stamping the
    // current tick.
    EXPECT_EQ(gFlightLevelCrossingTick.load(), host::tick());
}

TEST_F(AltitudeTapeTest, PilotEntryStateBaroTimeoutOnHundredAndSettingRepair)
{
    gBaroEditActive.store(true);
    gBaroLastStepTick.store(host::tick());
    // The BARO edit survives 9999 ms after the last step and ends at 10000.
    clock_->advance(9999);
    draw();
    EXPECT_TRUE(gBaroEditActive.load());
    clock_->advance(1);
    draw();
    EXPECT_FALSE(gBaroEditActive.load());

    gAltitudeOnHundred.store(true);
    gAltitudeLastStepTick.store(host::tick());
    // The on-hundred state ends at 5000 ms.
    clock_->advance(4999);
    draw();
    EXPECT_TRUE(gAltitudeOnHundred.load());
    clock_->advance(1);
    draw();
    EXPECT_FALSE(gAltitudeOnHundred.load());

    struct Case {
        float setting;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Values outside 26.0 to 34.0 and non-finite values are replaced by 29.92, which is then
    // shown; the bounds themselves are kept.
    for (const Case& c : {Case{25.9f, 29.92f}, Case{34.1f, 29.92f}, Case{nan, 29.92f}, Case{inf, 29.92f},
                          Case{26.0f, 26.0f}, Case{34.0f, 34.0f}, Case{30.12f, 30.12f}}) {
        gAltimeterSetting.store(c.setting);
        const auto calls = draw();
        EXPECT_EQ(gAltimeterSetting.load(), c.expected) << c.setting;
        if (c.expected == 29.92f) { EXPECT_TRUE(has(calls, L"29.92")) << c.setting; }
    }
    gBarosetUnits.store(1);
    gAltimeterSetting.store(29.92f);
    // With barosetUnits 1 the same 29.92 inHg is shown as 1013.
    EXPECT_TRUE(has(draw(), L"1013"));
}

TEST_F(AltitudeTapeTest, SelectedAltitudeBoxRows)
{
    struct Case {
        const char* name;
        std::function<void()> set;
        std::vector<std::wstring> present;
        std::vector<std::wstring> absent;
    };
    // Each lambda runs after a reset, so it sets only what its case needs.
    const Case cases[] = {
        {"alt hold", [] { gVerticalSteeringMode.store(2); }, {L"5500", L"ALT HOLD"}, {L"----"}},
        {"airspeed", [] { gVerticalSteeringMode.store(3); gVerticalTargets[kAirspeedTarget].store(120); }, {L"ASPD 120"}, {}},
        {"vs", [] { gVerticalSteeringMode.store(4); gVerticalSpeedCommand.store(500); }, {L"VS +500"}, {}},
        {"vs ramp", [] { gVerticalSteeringMode.store(4); gVsRampActive.store(1); gVerticalTargets[kVerticalSpeedTarget].store(-700); },
         {L"VS -700"}, {}},
        {"vs hold", [] { gVerticalSteeringMode.store(4); gVerticalHoldMode.store(7); }, {L"VS HLD", L"----"}, {L"5500"}},
        {"pitch hold", [] { gVerticalSteeringMode.store(4); gVerticalHoldMode.store(9); }, {L"PIT HLD", L"----"}, {}},
        {"capture", [] { gVerticalSteeringMode.store(4); gAltitudeCaptureState.store(3); }, {L"CAPTURE"}, {}},
        {"none", [] {}, {L"NO VNAV", L"5500"}, {}},
        {"min speed", [] { gVerticalSteeringMode.store(2); gEnvelopeLimit.store(-1); }, {L"MIN SPD"}, {L"ALT HOLD"}},
        {"max speed", [] { gVerticalSteeringMode.store(2); gEnvelopeLimit.store(1); }, {L"MAX SPD"}, {}},
        {"glide slope", [] { gGlidepathCoupled.store(1); }, {L"G/S", L"CAPT"}, {L"NO VNAV"}},
        {"gps glide path", [] { gGlidepathCoupled.store(1); gCdi.showOnPfdScales.store(true); gCdi.kind.store(kNavKindGps); },
         {L"GPSV", L"CAPT"}, {}},
        {"synthetic", [] { gSapGlidepathCoupled.store(1); }, {L"SAP-G/S", L"CAPT"}, {}},
        {"ils armed", [] { gApproachMode.store(kApproachIls); }, {L"G/S ARM"}, {}},
        {"ils armed, missed", [] { gApproachMode.store(kApproachIls); gMissedApproachState.store(2); }, {}, {L"G/S ARM"}},
        {"gpsv armed", [] { gApproachMode.store(kApproachGpsv); }, {L"GPSV ARM"}, {}},
        {"vnav localizer", [] { gVerticalRateSelection.store(5); gCdi.isLocalizer.store(true); }, {L"G/S ARM"}, {}},
        {"sap armed", [] { gSapCaptured.store(1); gNavSource.store(kNavGps1); }, {L"SAP ARM"}, {}},
        {"preset", [] { gAltitudePresets[kPresetAltitude].store(5000); }, {L"(5000)"}, {}},
        {"no autopilot", [] { gVerticalAutopilotFunctions.store(0); gApproachMode.store(kApproachIls); }, {L"5500"},
         {L"NO VNAV", L"G/S ARM"}},
        {"two strips", [] { gApAnnunciatorTwoStrips.store(1); }, {}, {L"5500", L"NO VNAV"}},
    };
    for (const Case& c : cases) {
        resetAltitudeTapeInputs();
        c.set();
        const auto calls = draw();
        for (const std::wstring& t : c.present) EXPECT_TRUE(has(calls, t)) << c.name << ": no " << std::string(t.begin(), t.end());
        for (const std::wstring& t : c.absent) EXPECT_FALSE(has(calls, t)) << c.name << ": " << std::string(t.begin(), t.end());
        for (const host::DrawCall& call : calls) {
            // The preset shows grey and G/S ARM in black text.
            if (call.text == L"(5000)") { EXPECT_EQ(call.textColour, host::rgb(128, 128, 128)); }
            if (call.text == L"G/S ARM") { EXPECT_EQ(call.textColour, kAltTestBlack); }
        }
    }
}

TEST_F(AltitudeTapeTest, SelectedAltitudeBoxFlashesAndBlinksTheTensWhileEditing)
{
    const AltitudeTapeGeometry& g = gAltitudeTapeGeometry;
    // The mode box's left edge: screen width minus the mode text width minus 4.
    const int left = 400 - g.modeTextWidth - 4;
    // Missed-approach state 1 makes the box flash: brush 6 with white NO VNAV when blink is on,
    // brush 4 with black when off.
    gMissedApproachState.store(1);
    for (const int blink : {1, 0}) {
        gBlinkOn.store(blink);
        const auto calls = draw();
        bool fill = false;
        for (const host::DrawCall& c : calls)
            if (c.name == "fillWithBrush" && c.args[0] == left && c.args[1] == 0 && c.args[2] == 400) {
                EXPECT_EQ(c.brush, gGdi.brushes[blink ? 6 : 4]) << blink;
                fill = true;
                break;
            }
        EXPECT_TRUE(fill) << blink;
        for (const host::DrawCall& c : calls)
            if (c.text == L"NO VNAV") { EXPECT_EQ(c.textColour, blink ? kAltTestWhite : kAltTestBlack); }
        EXPECT_TRUE(has(calls, L"----"));
    }

    resetAltitudeTapeInputs();
    // Popup state 1 edits the selected altitude, here 5550.
    gValuePopupState.store(1);
    gSelectedAltitude.store(5550);
    struct Case {
        bool onHundred;
        int blink;
        std::vector<std::wstring> digits;
    };
    // Off the hundreds, blink on draws all four digits and blink off omits the tens digit. On the
    // hundreds, 5550 is drawn whole in one call.
    for (const Case& c : {Case{false, 1, {L"5", L"5", L"5", L"0"}}, Case{false, 0, {L"5", L"5", L"0"}},
                          Case{true, 0, {L"5550"}}}) {
        gAltitudeOnHundred.store(c.onHundred);
        gAltitudeLastStepTick.store(host::tick());
        gBlinkOn.store(c.blink);
        std::vector<std::wstring> digits;
        bool outline = false;
        for (const host::DrawCall& call : draw()) {
            // Editing digits are drawTextInRect calls in font 1 whose rect starts at row 2.
            if (call.name == "drawTextInRect" && call.font == gGdi.fonts[1] && call.args.size() >= 2 && call.args[1] == 2)
                digits.push_back(call.text);
            // A pen-14 rectangle at row 0 is the outline, expected only in the blink-on phase.
            if (call.name == "rectangle" && call.pen == gGdi.pens[14] && call.args[1] == 0) outline = true;
        }
        EXPECT_EQ(digits, c.digits) << c.onHundred << c.blink;
        EXPECT_EQ(outline, c.blink == 1);
    }
}

TEST_F(AltitudeTapeTest, GpsDifferenceStripAndDecisionAltitudeLabel)
{
    gSapState.store(1);
    gGpsFixValid.store(1);
    auto setGps = [](float altitude, char unit) {
        // The fix is shared under gGpsFixMutex, so every write takes the lock.
        std::lock_guard<std::mutex> lock(gGpsFixMutex);
        gGpsFix.antennaAltitudePresent = 1;
        gGpsFix.antennaAltitude = altitude;
        gGpsFix.altitudeUnit = unit;
    };
    // Readout box at 1000 ft: (306, 86)-(349, 113); the strip is the 12 rows above it.
    struct Case {
        int d;
        int brush;  // 0: no fill
        host::Colour text;
    };
    // Only the size of the difference counts: up to 300 ft gives no fill and white text, 301 to
    // 500 brush 8 with black text, above 500 brush 6 with white; -501 acts as 501.
    for (const Case& c : {Case{300, 0, kAltTestWhite}, Case{301, 8, kAltTestBlack}, Case{500, 8, kAltTestBlack},
                          Case{501, 6, kAltTestWhite}, Case{-501, 6, kAltTestWhite}, Case{-20, 0, kAltTestWhite}}) {
        setGps(static_cast<float>(1000 + c.d), 'F');
        const auto calls = draw();
        const host::DrawCall* fill = nullptr;
        const host::DrawCall* text = nullptr;
        for (const host::DrawCall& call : calls) {
            if (call.summary() == "fillWithBrush(306, 74, 349, 86)") fill = &call;
            if (call.name == "drawTextAt" && call.args[0] == 307 && call.args[1] == 74) text = &call;
        }
        ASSERT_NE(text, nullptr) << c.d;
        // The text is G, the sign, the magnitude in feet and an apostrophe.
        EXPECT_EQ(text->text, std::wstring(c.d >= 0 ? L"G+" : L"G-") + std::to_wstring(std::abs(c.d)) + L"'");
        EXPECT_EQ(text->textColour, c.text) << c.d;
        if (c.brush == 0) {
            EXPECT_EQ(fill, nullptr) << c.d;
        } else {
            ASSERT_NE(fill, nullptr) << c.d;
            EXPECT_EQ(fill->brush, gGdi.brushes[static_cast<std::size_t>(c.brush)]) << c.d;
        }
    }
    // Metres; an unknown unit shows nothing.
    setGps(1000.0f / 3.2808399f + 0.01f, 'M');
    EXPECT_TRUE(has(draw(), L"G+0'"));
    setGps(1000.0f, 'X');
    EXPECT_FALSE(has(draw(), L"G+0'"));

    gAltitudePresets[kDecisionAltitude].store(1200);
    // The DA label sits at row 62, above the strip's row 74.
    EXPECT_TRUE(hasCall(draw(), "drawTextAt(307, 62, \"DA1200\")"));
    gSapState.store(0);
    // The lock is held to the end of the test while the fix record is reset.
    std::lock_guard<std::mutex> lock(gGpsFixMutex);
    gGpsFix = GpsFixRecord{};
}

// The labels of 0 to 9,900 ft are drawn whole inside the tape: the hundreds ("700" of "4700") take
// a smaller font on the same baseline where the tape's font would run past its right edge.
TEST_F(AltitudeTapeTest, LabelsEndInsideTheTape)
{
    for (const PageId page : {PageId::Pfd, PageId::PfdHsi}) {
        setCurrentPage(page);
        // Each page has its own tape geometry, so the labels are checked on both layouts.
        const AltitudeTapeGeometry& g = page == PageId::Pfd ? gAltitudeTapeGeometry : gAltitudeTapeGeometrySplit;
        for (const int feet : {400, 4500, 8800, 9500}) {
            gBaroAltitude.store(feet);
            int labels = 0;
            const std::vector<host::DrawCall> calls = draw();
            // A label is a one-character thousands in the tape's first font, followed at once by
            // its hundreds.
            for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
                const host::DrawCall& lead = calls[i];
                const host::DrawCall& tail = calls[i + 1];
                if (lead.name != "drawTextAt" || tail.name != "drawTextAt" || lead.textColour != kAltTestBlack ||
                    tail.textColour != kAltTestBlack || lead.font != g.fonts[0] || lead.text.size() != 1)
                    continue;  // a label of 0 to 9,900 ft: its thousands, then its hundreds
                SCOPED_TRACE(testing::Message() << int(page) << " " << feet << " ft, label " << lead.text << tail.text);
                ++labels;
                dc_->selectFont(lead.font);
                const int leadRight = static_cast<int>(lead.args[0]) + dc_->textExtent(lead.text).cx;
                dc_->selectFont(tail.font);
                const host::FontMetrics tailMetrics = dc_->textMetrics();
                const int right = static_cast<int>(tail.args[0]) + dc_->textExtent(tail.text).cx;
                EXPECT_LE(right, std::min(g.clip.right, 400)) << "the hundreds end inside the tape (and on the screen)";
                EXPECT_GE(static_cast<int>(tail.args[0]), leadRight - 1) << "after the thousands";
                dc_->selectFont(g.fonts[1]);
                // The hundreds' baseline must equal the one fonts[1] would have if its text began
                // one row above the thousands' top.
                EXPECT_EQ(tail.args[1] + tailMetrics.ascent, lead.args[1] - 1 + dc_->textMetrics().ascent)
                    << "the baseline of the tape's font for the hundreds";
            }
            // At each altitude at least five such labels must be in view.
            EXPECT_GE(labels, 5);
        }
    }
}

// The tape alone in a climb past a decision altitude and a preset, on both layouts.
TEST_F(AltitudeTapeTest, GoldenPictures)
{
    gBaroAltitude.store(4630);
    gSelectedAltitude.store(5500);
    gAltitudePresets[kDecisionAltitude].store(4400);
    gAltitudePresets[kPresetAltitude].store(8000);
    gVerticalSteeringMode.store(4);
    gVerticalSpeedCommand.store(500);
    // draw() records the calls, but the picture it leaves is the one compared.
    draw();
    EXPECT_TRUE(golden::matches(dc_->picture()->view(), "pfd/altitude-tape-full"));
    // PfdHsi uses the split geometry, so switching the page is enough for the second picture.
    setCurrentPage(PageId::PfdHsi);
    dc_->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    drawAltitudeTape(*dc_, gPfdAltitudeBox);
    EXPECT_TRUE(golden::matches(dc_->picture()->view(), "pfd/altitude-tape-split"));
}

}  // namespace altitude_tape_test
