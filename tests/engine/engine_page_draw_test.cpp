/*
 * Draws the engine page into a 400 x 240 picture and checks the result three ways: whole pictures
 * against stored reference images, single pixels at positions worked out from font heights, and
 * the texts a DrawRecorder captures from drawTextAt calls. The fixture sets every setting the page
 * reads through Restore, publishes one engine record, builds the page with createEnginePage and
 * layout, then runs twelve updates so the graphs hold a history. Tests change a global and, where
 * it affects placement, call layout again before drawEnginePage. Its variant argument picks the
 * full page (0), the strip beside the map (1) or the strip beside the flight display (2).
 */
#include "engine/engine_page.h"

#include "base/clock/takeoff_time.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "engine/alarm_flags.h"
#include "engine/gauge_items.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "host/time.h"
#include "menus/menu_engine.h"
#include "menus/soft_key_bar.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/engine_data.h"
#include "settings/analog_input_settings.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/engine_state_values.h"
#include "settings/engine_statistics.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/navigation_settings.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Records the value each global atomic had before set and writes it back when destroyed, so one
// test's settings never reach the next. The lambdas hold a reference to the atomic, so every
// atomic passed in must outlive the Restore.
class Restore {
public:
    ~Restore()
    {
        // Undo runs newest first: setting x from 5 to 1 and then to 2 queues "store 5" and "store
        // 1"; running them in reverse stores 1 and then 5, leaving the value from before the test.
        for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
    }
    template <class T, class V>
    void set(std::atomic<T>& a, V v)
    {
        const T old = a.load();
        undo_.push_back([&a, old] { a.store(old); });
        // The cast lets callers pass literals such as 4 or 0u to atomics of other types.
        a.store(static_cast<T>(v));
    }

private:
    std::vector<std::function<void()>> undo_;
};

// Colours compared with pixelAt: black is the cleared background, red the alarm fill and white a
// box frame.
constexpr host::Colour kBlack = host::rgb(0, 0, 0);
constexpr host::Colour kRed = host::rgb(255, 0, 0);
constexpr host::Colour kWhite = host::rgb(255, 255, 255);

// One fixed engine: four cylinders, MAP, fuel pressure and amps on the first aux channels, the
// oil temperature above its limit and the fuel flow alarm on, so both blink phases differ.
class EnginePageDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The picture is kept as a member because tests copy it into larger sheets with copyFrom,
        // while dc draws into it.
        picture = host::Picture::makeRgb32(400, 240);
        dc = std::make_unique<host::DrawContext>(picture);
        createGdiResources(*dc);
        // Every setting goes through r, so it is restored even when a test later overwrites it
        // with a bare store, as the tests do with gBlinkOn and gEngineDisplayMode.
        r.set(gNumberCylinders, 4);
        const int aux[6] = {1, 2, 3, 0, 0, 0};
        for (int i = 0; i < 6; ++i) r.set(gAuxFunction[i], aux[i]);
        r.set(gAuxIntegerDecimal[0], 1);
        for (auto& f : gAnalogFunction) r.set(f, 0);
        // Five codes in bar row B; a code of 0 gives no bar.
        const int b[11] = {33, 34, 41, 11, 3, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 11; ++i) r.set(gBarGraphB[i], b[i]);
        // The split-box codes read by formatDataBox: 1 is RPM, 5 MAP, 6 oil temperature, 7 oil
        // pressure and 0 an empty box.
        const int split[11] = {1, 5, 6, 0, 8, 7, 33, 13, 34, 35, 37};
        for (int i = 0; i < 11; ++i) r.set(gSplitBox[i], split[i]);
        r.set(gEngineDataValid, 1);
        r.set(gAnalogDataValid, 0);
        r.set(gPositionValid, 0);
        r.set(gAhrsCurrent, 0);
        r.set(gInFlight, 0);
        r.set(gFlightTime, 0u);
        r.set(gTakeoffTime, 0u);
        // 123 tenths show as the oil hours "12.3" in the statistics mode.
        r.set(gEngineTimeTenths, 123u);
        r.set(gPressureUnits, 0);
        r.set(gTemperatureUnit, 0);
        r.set(gDistanceUnit, 0);
        r.set(gVolumeUnit, 0);
        // The record's oil temperature of 238 is above this 230, so its item is in alarm.
        r.set(gMaxOilTemperature, 230);
        r.set(gMinOilPressure, 0);
        r.set(gFuelRemaining, 31.5f);
        r.set(gFuelFlowData, 1);
        r.set(gPerformanceFuelBox2, 1);
        r.set(gOutsideAirTemperatureSource, 0);
        r.set(gShowTitEgt, 1);
        r.set(gEngineDisplayMode, 0);
        r.set(gBlinkOn, 1);
        // The statistics the updates add to start from nothing in every test.
        r.set(gEngineStatistics.fuelUsed, 0.0f);
        r.set(gEngineStatistics.fuelFlowSum, 0.0f);
        r.set(gEngineStatistics.fuelFlowCount, 0);
        r.set(gEngineStatistics.speedPerFuelSum, 0.0f);
        r.set(gEngineStatistics.speedPerFuelCount, 0);
        // Stored directly rather than through r; TearDown's clearAlarmFlags resets it.
        gAlarmFlags.fuelFlowHigh.store(1);

        EngineData d;
        d.rpm = 2400;
        const std::int16_t egt[4] = {1350, 1382, 1411, 1367};
        const std::int16_t cht[4] = {331, 356, 342, 349};
        for (int i = 0; i < 4; ++i) {
            d.egt[i] = egt[i];
            d.cht[i] = cht[i];
        }
        d.oilTemp = 238;
        d.oilPressure = 62;
        d.fuelFlow = 9.5f;
        d.volts = 13.9f;
        d.oat = 59;
        d.aux[0] = 235;
        d.aux[1] = 5;
        d.aux[2] = 12;
        d.engineHours = 412.3f;
        d.flightHours = 1;
        d.flightMinutes = 10;
        // Stamped with the current tick so update treats the record as fresh.
        d.receiveTick = host::tick();
        gEngineData.publish(d);
        createEnginePage();
        gEnginePage->layout(*dc);
        // Twelve updates 250 ms apart, 3 s in all, with the first EGT rising by 4 per step from
        // 1350 to 1394, so the trend graphs draw a slope rather than a flat line.
        for (int i = 0; i < 12; ++i) {
            clock.advance(250);
            d.receiveTick = host::tick();
            d.egt[0] = static_cast<std::int16_t>(1350 + 4 * i);
            gEngineData.publish(d);
            gEnginePage->update();
        }
    }
    void TearDown() override
    {
        // TearDown runs before the member r is destroyed, so the page goes away while the test's
        // settings still hold; ~Restore then puts the globals back, and the empty record keeps the
        // next test from seeing this one's data.
        destroyEnginePage();
        gEngineData.publish(EngineData{});
        clearAlarmFlags();
        deleteGdiResources();
    }
    void clear() { dc->fillSolid({0, 0, 400, 240}, kBlack); }
    // Draws one variant on a cleared picture with a recorder attached and returns the text of each
    // drawTextAt call in drawing order. The recorder is detached first, so later drawing is not
    // captured.
    std::vector<std::wstring> textsOf(int variant)
    {
        auto recorder = std::make_shared<host::DrawRecorder>();
        dc->attachRecorder(recorder);
        clear();
        drawEnginePage(*dc, variant);
        dc->attachRecorder(nullptr);
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : recorder->calls())
            if (c.name == "drawTextAt") out.push_back(c.text);
        return out;
    }
    // True only for a whole-string match.
    static bool has(const std::vector<std::wstring>& texts, const std::wstring& t)
    {
        for (const std::wstring& s : texts)
            if (s == t) return true;
        return false;
    }

    // Time moves only through clock.advance, so update sees exactly the gaps a test chooses.
    host::ManualClock clock{500000};
    Restore r;
    host::PictureRef picture;
    std::unique_ptr<host::DrawContext> dc;
};

// The six modes of the full page side by side (two columns, three rows), in one blink phase.
TEST_F(EnginePageDrawTest, FullPageInEveryModeMatchesTheReviewedPictures)
{
    // Each blink phase gets its own 800 x 720 sheet, which holds the six 400 x 240 pictures in two
    // columns and three rows.
    for (int blink : {1, 0}) {
        gBlinkOn.store(blink);
        auto sheet = host::Picture::makeRgb32(800, 720);
        host::DrawContext sheetDc(sheet);
        for (int mode = 0; mode < 6; ++mode) {
            gEngineDisplayMode.store(mode);
            // layout runs per mode because widget placement depends on gEngineDisplayMode.
            gEnginePage->layout(*dc);
            clear();
            drawEnginePage(*dc, 0);
            // Mode m lands at x = (m % 2) * 400, y = (m / 2) * 240: mode 3 goes to (400, 240),
            // mode 4 to (0, 480).
            sheetDc.copyFrom((mode % 2) * 400, (mode / 2) * 240, 400, 240, *picture, 0, 0);
        }
        EXPECT_TRUE(golden::matches(sheet->view(), blink ? "engine/engine-page-modes-blink-on"
                                                         : "engine/engine-page-modes-blink-off"));
    }
}

// The strips beside the map (variant 1, left) and the flight display (variant 2, right), blink
// on above, off below.
TEST_F(EnginePageDrawTest, SplitStripsMatchTheReviewedPicture)
{
    auto sheet = host::Picture::makeRgb32(400, 480);
    host::DrawContext sheetDc(sheet);
    for (int blink : {1, 0}) {
        gBlinkOn.store(blink);
        // Both variants go onto one cleared picture; the blink-on result is copied to the top of
        // the sheet and the blink-off result to y 240.
        clear();
        drawEnginePage(*dc, 1);
        drawEnginePage(*dc, 2);
        sheetDc.copyFrom(0, blink ? 0 : 240, 400, 240, *picture, 0, 0);
    }
    EXPECT_TRUE(golden::matches(sheet->view(), "engine/engine-page-split-strips"));
}

TEST_F(EnginePageDrawTest, TheMapStripDrawsNothingRightOfItsColumns)
{
    gEngineDisplayMode.store(kEngineDials);
    clear();
    drawEnginePage(*dc, 1);
    // Every pixel from column 133 rightwards must stay black and at least one left of it must be
    // lit, so the strip both draws and stays inside its width.
    int lit = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 133; x < 400; ++x) lit += dc->pixelAt(x, y) != kBlack;
    EXPECT_EQ(lit, 0);
    lit = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 133; ++x) lit += dc->pixelAt(x, y) != kBlack;
    EXPECT_GT(lit, 0);
}

TEST_F(EnginePageDrawTest, AnEmptySplitBoxKeepsTheRowsBelowInPlace)
{
    // Box 3 (row 1, column 1) is 0 and box 6 (row 2, column 1) the oil pressure.
    dc->selectFont(gGdi.fonts[6]);
    // H is the height of a four-digit value in font 6 and h that of one character in font 5.
    // Positions are derived from them, so the checks follow whatever fonts createGdiResources
    // made.
    const int H = dc->textExtent(L"8888").cy;
    dc->selectFont(gGdi.fonts[5]);
    const int h = dc->textExtent(L"8").cy;
    gSplitBox[2].store(0);
    // The blink is held off so both sampled pixels come from one fixed phase.
    gBlinkOn.store(0);
    clear();
    drawEnginePage(*dc, 1);
    EXPECT_EQ(dc->pixelAt(1, H), kBlack) << "no frame for the empty box";
    // y2 = H + 2h + 5 does not depend on what the box above drew, so an empty box must still keep
    // its row's height.
    const int y2 = H + 2 * h + 5;
    EXPECT_EQ(dc->pixelAt(1, y2 - 2), kWhite) << "the second row's frame where it belongs";
}

TEST_F(EnginePageDrawTest, AnOilPressureAlarmFillsItsBoxRedWithTheBlink)
{
    gMinOilPressure.store(80);  // 62 psi is below the limit
    // layout runs again so the raised limit reaches the page before formatting and drawing.
    gEnginePage->layout(*dc);
    dc->selectFont(gGdi.fonts[6]);
    const int H = dc->textExtent(L"8888").cy;
    dc->selectFont(gGdi.fonts[5]);
    const int h = dc->textExtent(L"8").cy;
    const int y2 = H + 2 * h + 5;
    wchar_t value[40];
    wchar_t label[40];
    int length = 0;
    bool active = false;
    bool ack = false;
    // Code 7 is the oil pressure box; active reports the alarm behind the red fill.
    gEnginePage->formatDataBox(value, label, length, 7, active, ack);
    EXPECT_EQ(std::wstring(label), L"Oil P");
    EXPECT_EQ(std::wstring(value), L"62");
    EXPECT_TRUE(active);
    gBlinkOn.store(1);
    clear();
    drawEnginePage(*dc, 1);
    // (3, y2 + 1) lies just inside the second row's oil pressure box: red in the blink-on phase
    // and black again in the blink-off phase.
    EXPECT_EQ(dc->pixelAt(3, y2 + 1), kRed);
    gBlinkOn.store(0);
    clear();
    drawEnginePage(*dc, 1);
    EXPECT_EQ(dc->pixelAt(3, y2 + 1), kBlack);
}

TEST_F(EnginePageDrawTest, DataBoxesOfTheTable)
{
    struct Case {
        int code;
        const wchar_t* label;
        const wchar_t* value;
    };
    // Pressure unit 1 turns the fixture's oil pressure of 62 into the text "4".
    gPressureUnits.store(1);
    // MAP "23.5" comes from aux[0] = 235 read in tenths (gAuxIntegerDecimal[0] = 1); "238°F" is
    // the record's oil temperature.
    const Case cases[] = {{1, L"RPM", L"2400"},   {5, L"MAP", L"23.5"},   {6, L"Oil T", L"238\u00b0F"},
                          {7, L"Oil P", L"4"},     {9, L"H-atm1", L"0"}, {13, L"OKU V", L"13.9"},
                          {16, L"", L"0.0"},      {36, L"Hi TIT", L"---"}, {37, L"%Pwr", L"---"},
                          {0, L"", L""},           {41, L"", L""}};
    for (const Case& c : cases) {
        wchar_t value[40];
        wchar_t label[40];
        // Start values the call must overwrite: length -1 and both flags true, so a case that
        // leaves them untouched fails.
        int length = -1;
        bool active = true;
        bool ack = true;
        gEnginePage->formatDataBox(value, label, length, c.code, active, ack);
        // Code 16 takes its label from the page's own label for the first aux channel.
        if (c.code == 16) {
            EXPECT_EQ(std::wstring(label), std::wstring(gEnginePage->auxLabels[0])) << c.code;
        } else {
            EXPECT_EQ(std::wstring(label), c.label) << c.code;
        }
        EXPECT_EQ(std::wstring(value), c.value) << c.code;
        // The returned length is the label's character count, 0 for the empty codes.
        EXPECT_EQ(length, static_cast<int>(std::wstring(label).size())) << c.code;
        if (c.code == 0 || c.code == 41) {
            EXPECT_FALSE(active);
            EXPECT_FALSE(ack);
        }
    }
}

TEST_F(EnginePageDrawTest, FixedColumnsAndStatistics)
{
    // OAT source 0: an AHRS temperature of -41 gives way to the monitor's.
    AhrsData ahrs;
    ahrs.outsideAirTemp = -41;
    gAhrsData.publish(ahrs);
    gAhrsCurrent.store(1);
    std::vector<std::wstring> texts = textsOf(0);
    EXPECT_TRUE(has(texts, L"59\u00b0F"));
    // The 59°F monitor reading also shows as 15°C: (59 - 32) x 5 / 9 = 15.
    EXPECT_TRUE(has(texts, L"15\u00b0C"));
    // Engine monitor 1:10, system 1:12: the larger.
    EXPECT_TRUE(has(texts, L"1:10 FT"));
    // 72 minutes in milliseconds, 4320000, is more than the monitor's 1:10, so "1:12" shows.
    gFlightTime.store(72u * 60u * 1000u);
    texts = textsOf(0);
    EXPECT_TRUE(has(texts, L"1:12 FT"));
    // The AHRS state is reset so later draws see no AHRS temperature.
    gAhrsCurrent.store(0);
    gAhrsData.publish(AhrsData{});

    gEngineDisplayMode.store(kEngineStats);
    // Distance unit 2 with volume unit 1 gives the per-litre kilometre labels checked below.
    gDistanceUnit.store(2);
    gVolumeUnit.store(1);
    texts = textsOf(0);
    EXPECT_TRUE(has(texts, L"KPL"));
    EXPECT_TRUE(has(texts, L"AVG KPL"));
    EXPECT_TRUE(has(texts, L"GND KM"));
    EXPECT_TRUE(has(texts, L"--:--")) << "takeoff time 0";
    EXPECT_TRUE(has(texts, L"12.3")) << "oil hours";
}


// The averages of ground speed and true airspeed read "---" only while no sample was counted and
// the value is 0 or below: on the ground with a position the samples of 0 kt average to "0", and
// an average restored from the saved state shows before its first new sample.
TEST_F(EnginePageDrawTest, SpeedAveragesShowDashesOnlyWithoutSamples)
{
    struct Case {
        std::uint32_t count;
        float average;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {0, 0.0f, L"---"}, {0, -1.0f, L"---"}, {12, 0.0f, L"0"}, {0, 87.4f, L"87"}, {5, 92.6f, L"93"},
    };
    gEngineDisplayMode.store(kEngineStats);
    // gTripSums is not set through r, so its values are saved here and put back by hand at the
    // end.
    const std::uint32_t gsCountBefore = gTripSums.gsCount;
    const std::uint32_t tasCountBefore = gTripSums.tasCount;
    const float gsBefore = gTripSums.gsAverage.load();
    const float tasBefore = gTripSums.tasAverage.load();
    // The value drawn in the box above a label.
    const auto valueOf = [](const std::vector<std::wstring>& texts, const std::wstring& label) {
        // Starting at 1 keeps i - 1 in range; a missing label gives "(no box)", which fails the
        // compare with a readable value.
        for (std::size_t i = 1; i < texts.size(); ++i)
            if (texts[i] == label) return texts[i - 1];
        return std::wstring(L"(no box)");
    };
    for (const Case& c : cases) {
        gTripSums.gsCount = c.count;
        gTripSums.gsAverage.store(c.average);
        {
            // The TAS pair is written under tripMutex, as at the end of the test; the ground-speed
            // pair is written without it.
            std::lock_guard lock(*tripMutex());
            gTripSums.tasCount = c.count;
            gTripSums.tasAverage.store(c.average);
        }
        const std::vector<std::wstring> texts = textsOf(0);
        // 87.4 and 92.6 show rounded, as 87 and 93.
        EXPECT_EQ(valueOf(texts, L"AVG GS"), c.shown) << c.count << " " << c.average;
        EXPECT_EQ(valueOf(texts, L"AVG ASPD"), c.shown) << c.count << " " << c.average;
    }
    // EXPECT rather than ASSERT lets the loop finish, so these restore lines are reached.
    gTripSums.gsCount = gsCountBefore;
    gTripSums.gsAverage.store(gsBefore);
    std::lock_guard lock(*tripMutex());
    gTripSums.tasCount = tasCountBefore;
    gTripSums.tasAverage.store(tasBefore);
}

// Opening the page shows its layout name for 2 s: "ENG" in every mode of the full page, and
// "MAP/ENG" over the engine half of the map page (in two free boxes of its strip). The pop-up
// stands where the page drew nothing (the fuel pressure and its "F-Psi" in the full page's
// top-left corner, the two values along the half's top edge stay whole).
TEST_F(EnginePageDrawTest, TheLayoutPopupCoversNothingThePageDrew)
{
    const PageId savedPage = currentPage();
    auto recorder = std::make_shared<host::DrawRecorder>();
    // Modes 0 to 5 are the full page's display modes; mode 6 stands for the half page beside the
    // map.
    for (int mode = 0; mode < 7; ++mode) {
        const bool half = mode == 6;  // MAP/ENG: the half page, drawn left of the map
        const PageId page = half ? PageId::MapEngine : PageId::Engine;
        const wchar_t* name = half ? L"MAP/ENG" : L"ENG";
        if (!half) gEngineDisplayMode.store(mode);
        // The half's strip as the unit comes: the temperature box in its first row, two free.
        const int sampleStrip[11] = {1, 5, 6, 0, 0, 7, 0, 0, 0, 0, 0};
        if (half) {
            // Set through r so the strip returns to the fixture's codes after the test.
            for (int i = 0; i < 11; ++i) r.set(gSplitBox[i], sampleStrip[i]);
        }
        gEnginePage->layout(*dc);
        // The soft-key bar is set up for a 400 x 239 area with no menu shown, so drawing it puts
        // up the pop-up started by setCurrentPage.
        initSoftKeyBar(400, 239);
        setMenu(nullptr, nullptr);
        setMenuMode(kMenuHidden);
        setCurrentPage(page);
        clear();
        drawEnginePage(*dc, half ? 1 : 0);
        // Snapshot of what the page alone drew, taken before the bar draws over the same picture.
        std::vector<host::Colour> drawn(400 * 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 400; ++x) drawn[static_cast<std::size_t>(y * 400 + x)] = dc->pixelAt(x, y);
        recorder->clear();
        dc->attachRecorder(recorder);
        drawSoftKeyBar(*dc);
        dc->attachRecorder(nullptr);
        const auto calls = recorder->calls();
        const host::DrawCall* popup = nullptr;
        bool named = false;
        // The pop-up is the last fillWithBrush before the page name is drawn; the loop stops at
        // the name so no later fill replaces it.
        for (const host::DrawCall& c : calls) {
            if (c.name == "fillWithBrush") popup = &c;
            if (c.name == "drawTextAt" && c.text == name) {
                named = true;
                break;
            }
        }
        ASSERT_TRUE(named) << "mode " << mode;
        ASSERT_NE(popup, nullptr);
        // args hold left, top, right and bottom; the bounds are asserted before indexing drawn, so
        // every index stays inside the 400 x 240 snapshot, and for the half page the right edge
        // may not pass 144.
        ASSERT_GE(popup->args[0], 0);
        ASSERT_GE(popup->args[1], 0);
        ASSERT_LE(popup->args[2], half ? 144 : 400);  // the map half starts at 144
        ASSERT_LE(popup->args[3], 240);
        int drawnUnder = 0;
        // Any non-black snapshot pixel under the rectangle means the pop-up hides something the
        // page drew.
        for (long long y = popup->args[1]; y < popup->args[3]; ++y)
            for (long long x = popup->args[0]; x < popup->args[2]; ++x)
                if (drawn[static_cast<std::size_t>(y * 400 + x)] != kBlack) ++drawnUnder;
        EXPECT_EQ(drawnUnder, 0) << popup->summary() << " in mode " << mode;
        if (!half) {
            // The fuel pressure label must still be drawn in each full-page mode.
            EXPECT_TRUE(has(textsOf(0), L"F-Psi"));
        }
    }
    // Puts the menu engine and the current page back for the tests that follow.
    resetMenuEngine();
    setCurrentPage(savedPage);
}

}  // namespace
