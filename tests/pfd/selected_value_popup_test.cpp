// The value pop-up: its texts, the move above the soft-key bar, the blinking tens digit (drawn
// character by character) and one reviewed picture.
#include "pilot_set_fixture.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "menus/soft_key_bar.h"
#include "pfd/pfd_drawing.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SelectedValuePopupTest : public PilotSetFixture {
protected:
    void SetUp() override
    {
        PilotSetFixture::SetUp();
        // The 400 by 240 picture is the same area that draw() blacks out before each pop-up, so
        // every pixel check sees only what the pop-up drew over black.
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        // softKeyTop and the other values set here are globals shared with other tests. 239 puts
        // the soft-key bar's top on the last row, so the pop-up keeps its own place unless a test
        // raises the bar, as MovesAboveTheSoftKeyBar does. TearDown puts it back.
        softKeyTop = 239;
        // With the blink on, the yellow outline and the tens digit are drawn. Tests set it to 0 to
        // see the blink-off frame.
        gBlinkOn = 1;
        gBaroAltitude = 5000;
    }
    void TearDown() override
    {
        // Resources go before the context, the reverse of the order SetUp made them in.
        deleteGdiResources();
        dc_.reset();
        softKeyTop = 239;
        PilotSetFixture::TearDown();
    }
    // The drawing calls of one pop-up.
    std::shared_ptr<host::DrawRecorder> draw()
    {
        // The black fill runs with the recorder attached so the picture is cleared. clear() then
        // drops that fill, so the recorder holds only the pop-up's own calls.
        auto recorder = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder);
        dc_->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        recorder->clear();
        drawSelectedValuePopup(*dc_);
        // The recorder is detached before returning so later selectFont and textExtent calls made
        // by a test are not recorded.
        dc_->attachRecorder(nullptr);
        return recorder;
    }
    // The texts drawn, in order.
    static std::vector<std::wstring> texts(const host::DrawRecorder& r)
    {
        // Calls without text, such as fills and outlines, are skipped. A pop-up drawn character by
        // character gives one entry per character.
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : r.calls())
            if (!c.text.empty()) out.push_back(c.text);
        return out;
    }
    // Concatenating lets a whole-line draw and a per-character draw compare against the same
    // expected string.
    static std::wstring joined(const host::DrawRecorder& r)
    {
        std::wstring all;
        for (const std::wstring& t : texts(r)) all += t;
        return all;
    }

    std::unique_ptr<host::DrawContext> dc_;
};

TEST_F(SelectedValuePopupTest, NothingWhileNoValueIsBeingSet)
{
    // The fixture opens no entry and sets no stored altitude, so the pop-up makes no call at all.
    // The black fill was cleared from the recorder inside draw().
    EXPECT_TRUE(draw()->calls().empty());
}

TEST_F(SelectedValuePopupTest, TextsOfTheEntriesAndAltitudes)
{
    struct Case {
        const char* name;
        int entry;
        int value;
        int stored;
        int distanceUnit;
        const wchar_t* text;
    };
    // Each case writes the same value into every source the pop-up might read, so only entry,
    // stored and distanceUnit choose the label and unit. distanceUnit 0, 1 and 2 give kts, mph and
    // kmh. A descent rate of 800 is shown as -800. With no target entry, stored 1, 2 and 3 pick
    // the decision, missed-approach and preset labels.
    const Case cases[] = {
        {"airspeed", kAirspeedEntry, 105, 0, 0, L"Indicated Airspeed: 105 kts"},
        {"airspeed_statute", kAirspeedEntry, 105, 0, 1, L"Indicated Airspeed: 105 mph"},
        {"vs_climb", kVerticalSpeedEntry, 700, 0, 0, L"Vertical Speed: +700 fpm"},
        {"vs_descent", kVerticalSpeedEntry, -700, 0, 0, L"Vertical Speed: -700 fpm"},
        {"climb_ias", kClimbAirspeedEntry, 90, 0, 2, L"Climb IAS: 90 kmh"},
        {"descent_rate", kDescentRateEntry, 800, 0, 0, L"Vertical Speed: -800 fpm"},
        {"decision", kNoTargetEntry, 450, 1, 0, L"Decision Altitude: 450"},
        {"missed", kNoTargetEntry, 3000, 2, 0, L"Missed App Altitude: 3000"},
        {"preset", kNoTargetEntry, 9000, 3, 0, L"Preset Altitude: 9000"},
    };
    for (const Case& c : cases) {
        gTargetEntryOpen = c.entry;
        gDistanceUnit = c.distanceUnit;
        gAirspeedEntryValue = c.value;
        gVsEntryValue = c.value;
        gVerticalTargets[kClimbAirspeed] = c.value;
        gVerticalTargets[kDescentRate] = c.value;
        gStoredAltitudeBeingSet = c.stored;
        gStoredAltitudeEditValue = c.value;
        // Keeping the hundred flag set keeps the tens digit on screen, so the full value appears
        // in the joined text.
        gAltitudeOnHundred = true;
        EXPECT_EQ(joined(*draw()), c.text) << c.name;
    }
}

TEST_F(SelectedValuePopupTest, BoxTextAndOutline)
{
    gSelectedAltitude = 5500;
    // Engaging the knob copies the selected altitude into the edit value, as checked below, and
    // opens the pop-up.
    onAltitudeKnob(kKnobEngage);
    auto r = draw();
    EXPECT_EQ(texts(*r), std::vector<std::wstring>{L"Selected Altitude: 5500"}) << "on the hundred: one text";
    // The text is measured after draw() has detached the recorder, with font 6, the font the box
    // is sized from.
    const host::Size size = [&] {
        dc_->selectFont(gGdi.fonts[6]);
        return dc_->textExtent(L"Selected Altitude: 5500");
    }();
    // The box sits at (100, 150) and is 4 pixels wider and 2 taller than the text. A 150 by 16
    // text gives {100, 150, 254, 168}.
    const host::Rect box{100, 150, 100 + size.cx + 4, 150 + size.cy + 2};
    // A pixel just inside the box stays black because the box is filled black under the text.
    EXPECT_EQ(dc_->pixelAt(box.left + 1, box.bottom - 2), host::rgb(0, 0, 0));
    EXPECT_EQ(dc_->pixelAt(box.left, box.top), host::rgb(255, 255, 0)) << "yellow outline while the blink is on";
    EXPECT_EQ(gStoredAltitudeEditValue.load(), 5500);
    gBlinkOn = 0;
    draw();
    // With the blink off the corner stays black, because draw() repaints the whole area black
    // before the pop-up.
    EXPECT_EQ(dc_->pixelAt(box.left, box.top), host::rgb(0, 0, 0)) << "no outline while the blink is off";
    // The text must start 2 pixels right of and 1 pixel below the box corner, the inset that
    // produces the 4 by 2 size difference.
    bool textAtOrigin = false;
    r = draw();
    for (const host::DrawCall& c : r->calls())
        if (!c.text.empty() && c.args.size() >= 2 && c.args[0] == box.left + 2 && c.args[1] == box.top + 1) textAtOrigin = true;
    EXPECT_TRUE(textAtOrigin) << r->summaries();
}

TEST_F(SelectedValuePopupTest, MovesAboveTheSoftKeyBar)
{
    gSelectedAltitude = 5500;
    onAltitudeKnob(kKnobEngage);
    softKeyTop = 160;
    draw();
    dc_->selectFont(gGdi.fonts[6]);
    const int height = dc_->textExtent(L"Selected Altitude: 5500").cy + 2;
    EXPECT_EQ(dc_->pixelAt(100, 160 - height), host::rgb(255, 255, 0)) << "the box ends at the bar";
    EXPECT_EQ(dc_->pixelAt(100, 159), host::rgb(255, 255, 0)) << "the box's last row is the bar's top row less one";
    EXPECT_EQ(dc_->pixelAt(100, 160), host::rgb(0, 0, 0));
}

TEST_F(SelectedValuePopupTest, TensDigitBlinksOnceTheHundredFlagClears)
{
    gSelectedAltitude = 5500;
    onAltitudeKnob(kKnobEngage);
    advance(5000);
    auto r = draw();
    EXPECT_FALSE(gAltitudeOnHundred.load()) << "the pop-up clears the flag after 5 s";
    std::vector<std::wstring> expected;
    for (wchar_t c : std::wstring(L"Selected Altitude: 5500")) expected.emplace_back(1, c);
    EXPECT_EQ(texts(*r), expected) << "each character in turn";
    gBlinkOn = 0;
    r = draw();
    expected.erase(expected.end() - 2);
    EXPECT_EQ(texts(*r), expected) << "the tens digit only while the blink is on";
}

TEST_F(SelectedValuePopupTest, GoldenPicture)
{
    gStoredAltitudeBeingSet = 2;
    gStoredAltitudeEditValue = 3500;
    gAltitudeOnHundred = true;
    draw();
    EXPECT_TRUE(golden::matches(dc_->picture()->view(), "pfd/selected-value-popup"));
}

}  // namespace
