// Reviewed pictures of the AHRS Maintenance page from a fixed AhrsData and of the True Airspeed
// Corrections page (its table and one wizard text), each drawn alone over a black screen.
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "host/time.h"
#include "sensors/ahrs_data.h"
#include "settings/item_list.h"
#include "settings/settings_menu.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"
#include "setup_pages/maintenance_pages.h"
#include "setup_pages/setup_page_menus.h"
#include "setup_pages/tas_corrections_page.h"
#include "support/golden.h"
#include "support/setup_page_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class AhrsPagesGolden : public SetupPageFixture {
protected:
    host::ManualClock clock;

    void TearDown() override
    {
        for (int i = 0; i < kTasCalPoints; ++i) gTasCalIas[i] = gTasCalCorrection[i] = 0;
        rebuildTasCorrectionTable();
        gAhrsData.publish(AhrsData{});
        gAhrsCurrent = 0;
        SetupPageFixture::TearDown();
    }
    void clear() { dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black); }
    TasCorrectionsPage& tasPage() { return *static_cast<TasCorrectionsPage*>(gTasCorrectionsPage); }
};

// The first ten lines: "Selected AHRS" hidden (no second unit), communication valid, "Ground
// Align", version 49, "FAIL" (a magnetometer axis failed), the gyro angles, heading with no
// suffix (below 0.45), the greyed magnetometer heading (no sensor data) and normal acceleration.
TEST_F(AhrsPagesGolden, AhrsMaintenanceFromFixedData)
{
    AhrsData d;
    d.softwareMajor = 0;
    d.softwareMinor = 49;
    d.aligning = true;
    d.magnetometerYFailed = true;
    d.roll = -5.5f * 0.017453292f;
    d.pitch = 3.2f * 0.017453292f;
    d.heading = -0.1f * 0.017453292f;
    d.normalAcceleration = 1.02f;
    d.pressureAltitude = 2450;
    d.airspeed = 168.8f;
    gAhrsData.publish(d);
    gAhrsCurrent = 1;
    ASSERT_NO_FATAL_FAILURE(open(L"AHRS Maintenance"));
    ASSERT_EQ(gCurrentSetupPage.load(), gAhrsMaintenancePage);
    clear();
    drawCurrentSetupPage(*dc);
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "setup_pages/ahrs-maintenance"));
}

// Each magnetometer's field strength stands over its own calibration line.
TEST_F(AhrsPagesGolden, MagnetometerLinesStandByUnit)
{
    ItemList* items = gAhrsMaintenancePage->items();
    ASSERT_NE(items, nullptr);
    std::vector<std::wstring> magnetometerLines;
    for (int i = 0; i < items->count(false); ++i) {
        const wchar_t* text = items->at(i)->label();
        const std::wstring label = text ? text : L"";
        if (label.find(L"Magnetic Field") != std::wstring::npos || label.find(L"Calibration") != std::wstring::npos)
            magnetometerLines.push_back(label);
    }
    EXPECT_EQ(magnetometerLines, (std::vector<std::wstring>{L"M1 Magnetic Field Strength", L"Magnetometer #1 Calibration",
                                                            L"M2 Magnetic Field Strength", L"Magnetometer #2 Calibration"}));
}

// The table with three points (one entered out of order), the cursor frame on row 1.
TEST_F(AhrsPagesGolden, TasCorrectionsTable)
{
    gTasCalIas[0] = 2026;  // 120 kt
    gTasCalCorrection[0] = 34;
    gTasCalIas[1] = 1350;  // 80 kt
    gTasCalCorrection[1] = -17;
    gTasCalIas[2] = 1688;
    gTasCalCorrection[2] = 0;
    for (int i = 0; i < 3; ++i) {
        tasPage().iasItem(i)->setValue(gTasCalIas[i]);
        tasPage().correctionItem(i)->setValue(gTasCalCorrection[i]);
    }
    tasPage().activate();
    tasPage().cursorDown();
    clear();
    tasPage().draw(*dc);
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "setup_pages/tas-corrections-table"));
    tasPage().deactivate();
}

// The first leg's countdown, word-wrapped on its black box.
TEST_F(AhrsPagesGolden, TasCorrectionsWizardText)
{
    tasPage().activate();
    tasPage().onStartKey();
    tasPage().onStartKey();
    clock.advance(12500);
    clear();
    tasPage().draw(*dc);
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "setup_pages/tas-wizard-first-leg"));
    tasPage().onCancelKey();
    tasPage().deactivate();
}

// The delete prompt stands 4 pixels below the last row, on its black box with 2 pixels of margin.
TEST_F(AhrsPagesGolden, TasDeletePromptStandsFourPixelsBelowTheLastRow)
{
    auto recorder = std::make_shared<host::DrawRecorder>();
    tasPage().activate();
    showTasCalDeletePrompt();
    ASSERT_TRUE(isTasCalDeletePrompt());
    dc->attachRecorder(recorder);
    tasPage().draw(*dc);
    dc->attachRecorder(nullptr);
    const host::FontRef old = dc->selectFont(gGdi.fonts[0]);  // the page's font
    const int h = dc->textMetrics().height;
    dc->selectFont(old);
    const int lastRowBottom = 2 * h + 59 + kTasCalPoints * h;
    bool found = false;
    for (const host::DrawCall& c : recorder->calls()) {
        if (c.name != "drawTextAt" || c.text != L"ARE YOU SURE?") continue;
        found = true;
        ASSERT_GE(c.args.size(), 2u);
        EXPECT_EQ(c.args[1], lastRowBottom + 4);
    }
    EXPECT_TRUE(found);
    showTasCalMenu();
    tasPage().deactivate();
}

}  // namespace
