// The airspeed correction table and the True Airspeed Corrections page's wizard.
#include "setup_pages/tas_corrections_page.h"

#include "sensors/airspeed_conversions.h"
#include "setup_pages/maintenance_pages.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

namespace {

// Writes the given (speed, correction) pairs into the first rows of gTasCalIas and
// gTasCalCorrection, zeroes every later row, then rebuilds the table. Passing {} therefore empties
// all rows, and a shorter list never leaves an earlier test's rows behind.
void setPoints(const std::vector<std::pair<int, int>>& points)
{
    for (int i = 0; i < kTasCalPoints; ++i) {
        const bool set = i < static_cast<int>(points.size());
        gTasCalIas[i] = set ? points[static_cast<std::size_t>(i)].first : 0;
        gTasCalCorrection[i] = set ? points[static_cast<std::size_t>(i)].second : 0;
    }
    // The tests read the table only after this call, through readTasCorrectionTable or
    // applyAirspeedCorrection, so a change to the row globals counts only once the table is
    // rebuilt.
    rebuildTasCorrectionTable();
}

class TasTable : public ::testing::Test {
protected:
    // Every test ends with all rows cleared, so the next one starts from an uncorrected table.
    void TearDown() override { setPoints({}); }
};

TEST_F(TasTable, RebuildSortsTheSetPointsAndKeepsEmptyOnesAfterThemInPointOrder)
{
    // points is the input as entered; table is the expected prefix of the rebuilt table; count is
    // how many entries count as set.
    struct Case {
        std::vector<std::pair<int, int>> points;
        std::vector<std::pair<int, int>> table;
        int count;
    };
    // In the first case only the speeds above zero (800 and 1200) are set, and they are sorted.
    // {0, 7} follows them with its correction kept, then a zeroed row, so count is 2. The third
    // case shows that a negative speed such as -5 is not a set point either. An empty input gives
    // count 0.
    const Case cases[] = {
        {{{1200, 5}, {0, 7}, {800, 3}}, {{800, 3}, {1200, 5}, {0, 7}, {0, 0}}, 2},
        // Equal speeds keep their entry order.
        {{{900, 1}, {500, 2}, {900, 3}}, {{500, 2}, {900, 1}, {900, 3}}, 3},
        {{{0, 4}, {-5, 6}, {700, 8}}, {{700, 8}, {0, 4}, {-5, 6}}, 1},
        {{}, {{0, 0}}, 0},
    };
    for (const Case& c : cases) {
        setPoints(c.points);
        TasCorrectionTable t;
        readTasCorrectionTable(t);
        EXPECT_EQ(t.count, c.count);
        // Only the listed prefix is compared; entries beyond it are not checked.
        for (std::size_t i = 0; i < c.table.size(); ++i) {
            EXPECT_EQ(t.speeds[i], c.table[i].first) << i;
            EXPECT_EQ(t.values[i], c.table[i].second) << i;
        }
    }
}

TEST_F(TasTable, NoOrOnePointCorrectsNothingTwoOrMoreInterpolateAndExtrapolate)
{
    // With zero or one set point there is no segment to interpolate, so the input comes back
    // unchanged.
    setPoints({});
    EXPECT_FLOAT_EQ(applyAirspeedCorrection(150.0f), 150.0f);
    setPoints({{1000, 50}});
    EXPECT_FLOAT_EQ(applyAirspeedCorrection(150.0f), 150.0f);

    // Sorted, the points are 800→20 and 1200→40. The expected results fit a scale of ten to one:
    // 80 gets +2 and 120 gets +4. 100 is halfway, so it gets +3. The slope is 2 per 40, so 60,
    // which is 20 below 80, gets 2 − 1 = +1, and 140 gets 4 + 1 = +5.
    setPoints({{1200, 40}, {800, 20}});
    EXPECT_NEAR(applyAirspeedCorrection(100.0f), 103.0f, 1e-4);
    EXPECT_NEAR(applyAirspeedCorrection(60.0f), 61.0f, 1e-4);   // below the first point
    EXPECT_NEAR(applyAirspeedCorrection(140.0f), 145.0f, 1e-4);  // above the last

    // Three points: the segment is chosen from the second point on.
    setPoints({{800, 0}, {1000, 20}, {1200, 0}});
    // The points read as 80→0, 100→+2 and 120→0. 90 is halfway up the first segment (+1) and 110
    // halfway down the second (+1).
    EXPECT_NEAR(applyAirspeedCorrection(90.0f), 91.0f, 1e-4);
    EXPECT_NEAR(applyAirspeedCorrection(110.0f), 111.0f, 1e-4);
}

// The wizard with averages the test feeds in.
class FedTasPage : public TasCorrectionsPage {
public:
    FedTasPage() : TasCorrectionsPage(0, 0, 480, 272) {}
    // Each readLegAverages call pops the front entry. An empty queue yields a value-initialised
    // TasLegAverages.
    std::deque<TasLegAverages> legs;

protected:
    TasLegAverages readLegAverages() override
    {
        if (legs.empty()) return {};
        const TasLegAverages a = legs.front();
        legs.pop_front();
        return a;
    }
};

// Builds one leg's averages. The heading is converted from degrees to radians (π/180). Both sample
// counts come from samples, and samples = 0 makes a leg with no data.
TasLegAverages leg(float iasFps, int altitude, float headingDeg, float gsKt, int samples = 100)
{
    TasLegAverages a;
    a.ias = iasFps;
    a.altitude = altitude;
    a.heading = headingDeg * 0.017453292f;
    a.groundSpeed = gsKt;
    a.ahrsSamples = samples;
    a.gpsSamples = static_cast<std::uint32_t>(samples);
    return a;
}

class TasWizard : public TasTable {
protected:
    // The manual clock moves only on advance, so a leg can be ended at an exact millisecond.
    host::ManualClock clock;
    FedTasPage page;

    void SetUp() override
    {
        setPoints({});
        // The table is emptied before activation, so the page starts from empty rows.
        page.activate();
    }
    void TearDown() override
    {
        // The page is deactivated before its base clears the points.
        page.deactivate();
        TasTable::TearDown();
    }
    // START CAL, READY, then a whole first leg.
    void flyFirstLeg()
    {
        // The first START leaves Idle for EstablishHeading and the second starts the first leg.
        // The clock then advances exactly kLegMs, so the following runWizard ends the leg and pops
        // the first queued averages. An ASSERT failure here returns only from this helper.
        page.onStartKey();
        ASSERT_EQ(page.state(), TasCalState::EstablishHeading);
        page.onStartKey();
        ASSERT_EQ(page.state(), TasCalState::FirstLeg);
        clock.advance(TasCorrectionsPage::kLegMs);
        page.runWizard(clock.now());
    }
};

TEST_F(TasWizard, LegsCountDownAndEndOnTheFirstDrawingAtOrAfter30Seconds)
{
    page.legs = {leg(200.0f, 5000, 10.0f, 120.0f), leg(200.0f, 5000, 190.0f, 118.0f)};
    page.onStartKey();
    page.onStartKey();
    EXPECT_EQ(page.wizardText(clock.now()), L"Hold constant heading and altitude for 30 seconds.");
    // 1 ms remains, yet the countdown shows 0 seconds, so it rounds the remaining time down.
    clock.advance(29999);
    page.runWizard(clock.now());
    EXPECT_EQ(page.state(), TasCalState::FirstLeg);
    EXPECT_EQ(page.wizardText(clock.now()), L"Hold constant heading and altitude for 0 seconds.");
    clock.advance(1);
    page.runWizard(clock.now());
    ASSERT_EQ(page.state(), TasCalState::Reverse);
    // The reciprocal of the first leg's 10° heading is 10 + 180 = 190.
    EXPECT_EQ(page.wizardText(clock.now()), L"Turn to heading of 190");
    page.onStartKey();
    ASSERT_EQ(page.state(), TasCalState::SecondLeg);
    EXPECT_EQ(page.wizardText(clock.now()), L"Hold constant heading of 190 for 30 seconds.");
}

TEST_F(TasWizard, ReciprocalOf180IsShownAs360)
{
    page.legs = {leg(200.0f, 5000, 180.0f, 120.0f)};
    flyFirstLeg();
    // 180 + 180 is shown as 360, not 0.
    EXPECT_EQ(page.reciprocalHeading(), 360);
}

TEST_F(TasWizard, OneWorkedPointIsStoredInTheSelectedRow)
{
    page.cursorDown();  // row 1
    page.legs = {leg(200.0f, 5000, 10.0f, 125.0f), leg(210.0f, 5400, 190.0f, 118.0f)};
    flyFirstLeg();
    page.onStartKey();
    clock.advance(TasCorrectionsPage::kLegMs);
    page.runWizard(clock.now());
    ASSERT_EQ(page.state(), TasCalState::Idle);

    // 0.00016457884 is 1/6076.115 (feet per nautical mile), so fps × 3600 × it gives knots. The
    // correction is ground-speed sum minus TAS sum, scaled by ias1/tas1 and halved. It is then
    // taken back to fps × 10, since 6076.115 / 360 = 10 × fps per knot.
    const double ias1kt = 200.0 * 3600.0 * 0.00016457884, ias2kt = 210.0 * 3600.0 * 0.00016457884;
    const double tas1 = convertIasToTas(static_cast<float>(ias1kt), 5000);
    const double tas2 = convertIasToTas(static_cast<float>(ias2kt), 5400);
    const int correction =
        static_cast<int>((125.0 + 118.0 - tas1 - tas2) / tas1 * ias1kt * 0.5 * 6076.115 * 0.0027777778);
    // The stored IAS is the mean of the two legs times ten: (200 + 210) / 2 × 10 = 2050.
    EXPECT_EQ(gTasCalIas[1].load(), 2050);
    // A tolerance of 1 allows for float rounding in the page's own arithmetic.
    EXPECT_NEAR(gTasCalCorrection[1].load(), correction, 1);
    EXPECT_EQ(gTasCalIas[0].load(), 0);
    EXPECT_FALSE(page.calibrationFailed());
}

TEST_F(TasWizard, ExitInTheSecondLegChangesNothing)
{
    page.legs = {leg(200.0f, 5000, 10.0f, 125.0f), leg(210.0f, 5400, 190.0f, 118.0f)};
    flyFirstLeg();
    page.onStartKey();
    page.onCancelKey();
    EXPECT_EQ(page.state(), TasCalState::Idle);
    clock.advance(TasCorrectionsPage::kLegMs);
    // A full leg time after CANCEL still stores nothing, because the wizard is already Idle.
    page.runWizard(clock.now());
    EXPECT_EQ(gTasCalIas[0].load(), 0);
    EXPECT_EQ(gTasCalCorrection[0].load(), 0);
}

TEST_F(TasWizard, LegsWithoutSamplesOrWithoutAirspeedStoreNothing)
{
    struct Case {
        TasLegAverages first, second;
    };
    const Case cases[] = {
        {leg(200.0f, 5000, 10.0f, 125.0f, 0), leg(210.0f, 5400, 190.0f, 118.0f)},
        {leg(200.0f, 5000, 10.0f, 125.0f), leg(210.0f, 5400, 190.0f, 118.0f, 0)},
        {leg(0.0f, 5000, 10.0f, 125.0f), leg(210.0f, 5400, 190.0f, 118.0f)},
    };
    for (const Case& c : cases) {
        page.legs = {c.first, c.second};
        flyFirstLeg();
        // A first leg without data may already send the wizard to Idle, so the second leg is flown
        // only if Reverse was reached.
        if (page.state() == TasCalState::Reverse) {
            page.onStartKey();
            clock.advance(TasCorrectionsPage::kLegMs);
            page.runWizard(clock.now());
        }
        EXPECT_EQ(page.state(), TasCalState::Idle);
        EXPECT_TRUE(page.calibrationFailed());
        EXPECT_EQ(page.statusText().value_or(L""), L"Airspeed calibration failed: no data.");
        EXPECT_EQ(gTasCalIas[0].load(), 0);
        EXPECT_EQ(gTasCalCorrection[0].load(), 0);
    }
    page.onStartKey();  // the next START CAL clears the message
    EXPECT_FALSE(page.calibrationFailed());
}

TEST_F(TasWizard, StartCalOnlyOnAnEmptyRowAndDeleteClearsBothCells)
{
    page.iasItem(0)->setValue(900);
    page.correctionItem(0)->setValue(15);
    // Row 0 now holds a point, so START is refused. It is accepted once delete has zeroed both
    // cells.
    page.onStartKey();
    EXPECT_EQ(page.state(), TasCalState::Idle);
    page.onDeleteConfirmed();
    EXPECT_EQ(gTasCalIas[0].load(), 0);
    EXPECT_EQ(gTasCalCorrection[0].load(), 0);
    page.onStartKey();
    EXPECT_EQ(page.state(), TasCalState::EstablishHeading);
}

TEST_F(TasWizard, CellModeRunsOverSixteenCellsAndDoneReturnsToTheCellsRow)
{
    page.cursorDown();
    page.cursorDown();  // row 2
    // In cell mode the cursor runs over 16 cells, two per row: row r's IAS is cell 2r and its
    // correction is cell 2r+1. Row 2 therefore opens at cell 4, and DONE on cell 5 returns to row
    // 5 / 2 = 2. The cursor stops at 15 and 0 in cell mode and at 7 in row mode.
    page.onEditKey();
    EXPECT_EQ(page.cellMode(), 1);
    EXPECT_EQ(page.tasCursor(), 4);
    page.cursorDown();  // cell 5: row 2's correction
    page.onEditKey();
    EXPECT_EQ(page.cellMode(), 0);
    EXPECT_EQ(page.tasCursor(), 2);

    page.onEditKey();
    for (int i = 0; i < 20; ++i) page.cursorDown();
    EXPECT_EQ(page.tasCursor(), 15);
    for (int i = 0; i < 20; ++i) page.cursorUp();
    EXPECT_EQ(page.tasCursor(), 0);
    page.onEditKey();
    for (int i = 0; i < 20; ++i) page.cursorDown();
    EXPECT_EQ(page.tasCursor(), 7);
}

}  // namespace

// The sixteen points are settings of the tree: loaded and saved by key.
#include "settings/settings_store.h"
#include "settings/setup_tree.h"
#include "support/unit_root_fixture.h"

namespace {

class TasPointSettings : public UnitRootFixture {};

// initSetup returns false on success. IAS keys are 551 + i and correction keys are 559 + i.
// Applying a text value to a key writes through to the bound row global, and the value is set back
// to "0" so the row ends empty.
TEST_F(TasPointSettings, KeysAreRegisteredWithTheirRangesAndBoundVariables)
{
    ASSERT_FALSE(initSetup(0, 0, 399, 239));
    for (int i = 0; i < kTasCalPoints; ++i) {
        auto* ias = dynamic_cast<TasIasItem*>(gSettingsStore->findItem(static_cast<SettingKey>(551 + i)));
        auto* corr = dynamic_cast<TasCorrectionItem*>(gSettingsStore->findItem(static_cast<SettingKey>(559 + i)));
        ASSERT_NE(ias, nullptr) << i;
        ASSERT_NE(corr, nullptr) << i;
        EXPECT_STREQ(ias->label(), L"IAS");
        EXPECT_STREQ(corr->label(), L"Correction");
        EXPECT_EQ(ias->minimum(), 0);
        EXPECT_EQ(ias->maximum(), 32767);
        EXPECT_EQ(corr->minimum(), -32768);
        EXPECT_EQ(corr->maximum(), 32767);
        gSettingsStore->applyValue(static_cast<SettingKey>(551 + i), "1234");
        EXPECT_EQ(gTasCalIas[i].load(), 1234);
        gSettingsStore->applyValue(static_cast<SettingKey>(551 + i), "0");
    }
    shutdownSetup();
}

}  // namespace
