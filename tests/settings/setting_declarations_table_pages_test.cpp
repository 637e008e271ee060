// The declarations of the table pages' cells (Engine Performance, Fuel Data Scale Tables) and of
// the pitch trim calibration limits: each page registers its own lists, in the order of its cells.
#include "support/setting_declarations.h"
#include "support/unit_root_fixture.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/engine_performance_settings.h"
#include "settings/setup_tree.h"
#include "setup_pages/engine_performance_page.h"
#include "setup_pages/fuel_scale_tables_page.h"
#include "setup_pages/pitch_trim_calibration_page.h"

#include <algorithm>
#include <vector>

namespace {

// Engine Performance declarations: the horsepower row with key 167, then five columns of
// kPowerTableRows rows. Column c, row r gets key 168 + 10·c + r, so row 2 of the altitude column
// (c = 3) is 200.
std::vector<SettingRow> enginePerformanceRows()
{
    std::vector<SettingRow> rows = {{167, L"Rated Horsepower:", SettingKind::Integer, 0, 1000, 1, 0, &gRatedHorsepower}};
    // The rows are pushed interleaved across the columns, one table row at a time.
    for (int r = 0; r < kPowerTableRows; ++r) {
        const auto k = static_cast<SettingKey>(r);
        rows.push_back({168 + k, nullptr, SettingKind::Integer, 0, 9990, 10, 0, &gPowerRpm[r]});
        rows.push_back({178 + k, nullptr, SettingKind::Float, 0, 100, 0.1, 0, &gPowerMap55[r]});
        rows.push_back({188 + k, nullptr, SettingKind::Float, 0, 100, 0.1, 0, &gPowerMap75[r]});
        rows.push_back({198 + k, nullptr, SettingKind::Integer, 0, 99000, 1000, 0, &gPowerAltitude[r]});
        rows.push_back({208 + k, nullptr, SettingKind::Float, -100, 100, 0.1, 0, &gPowerDeltaHp[r]});
    }
    return rows;
}

// Six tables, each owning a block of ten keys from 258: table t, row r gets 258 + 10·t + r, so the
// center probe table (t = 2), row 3, is 281.
std::vector<SettingRow> fuelScaleRows()
{
    // Probe then actual for left, center and right, in the page's order. Each entry points at the
    // first element of that table's atomic array, so tables[t][r] is row r.
    std::atomic<int>* const tables[6] = {gFuelProbeLeft,   gFuelActualLeft, gFuelProbeCenter,
                                         gFuelActualCenter, gFuelProbeRight, gFuelActualRight};
    std::vector<SettingRow> rows;
    for (int t = 0; t < 6; ++t)
        for (int r = 0; r < kFuelScaleRows; ++r)
            rows.push_back({static_cast<SettingKey>(258 + 10 * t + r), nullptr, SettingKind::Integer, -1, 32000, 1, -1,
                            &tables[t][r]});
    return rows;
}

// The only labelled rows besides horsepower; the table cells carry null labels.
std::vector<SettingRow> pitchTrimRows()
{
    return {{1008, L"Servo Pitch Trim Max", SettingKind::Integer, 0, 1023, 1, 0, &gPitchTrimCalMax},
            {1009, L"Servo Pitch Trim Min", SettingKind::Integer, 0, 1023, 1, 0, &gPitchTrimCalMin}};
}

class TablePageDeclarations : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        // initSetup builds the pages that the tests reach through the global page pointers. The
        // fixture's root holds no Settings.dat, so it must return false.
        ASSERT_FALSE(initSetup(0, 0, 399, 239)) << "a fresh unit: no Settings.dat";
    }
    void TearDown() override
    {
        // The reverse of SetUp: the setup goes before the root fixture does.
        shutdownSetup();
        UnitRootFixture::TearDown();
    }
};

TEST_F(TablePageDeclarations, RowsMatchTheBuiltPages)
{
    checkSettingRows(enginePerformanceRows());
    checkSettingRows(fuelScaleRows());
    checkSettingRows(pitchTrimRows());
}

// The lists of each page in its order: horsepower, RPM, 55 % and 75 % MAP, altitude, delta HP;
// left probe, left actual, center ..., right actual; the two limits.
TEST_F(TablePageDeclarations, ListsAreRegisteredInPageOrder)
{
    auto* perf = static_cast<EnginePerformancePage*>(gEnginePerformancePage);
    auto* fuel = static_cast<FuelScaleTablesPage*>(gFuelScaleTablesPage);
    // The six lists' keys, joined in list order. The expected run 167..217 is 51 keys: the
    // horsepower key plus a gapless ten-key block per column, so a gap or a reordered list fails.
    std::vector<SettingKey> keys;
    for (int k = 0; k < 6; ++k)
        for (SettingKey key : keyedItemKeys(perf->list(k))) keys.push_back(key);
    std::vector<SettingKey> expected;
    for (SettingKey key = 167; key <= 217; ++key) expected.push_back(key);
    EXPECT_EQ(keys, expected);
    keys.clear();
    expected.clear();
    for (int k = 0; k < 6; ++k)
        for (SettingKey key : keyedItemKeys(fuel->list(k))) keys.push_back(key);
    for (SettingKey key = 258; key <= 317; ++key) expected.push_back(key);
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(keyedItemKeys(gPitchTrimCalibrationPage->items()),
              (std::vector<SettingKey>{1008, 1009}));

    // Every page list must also be registered with the store. std::find compares list pointers,
    // and the streamed k names the failing list.
    const auto& lists = gSettingsStore->registeredLists();
    for (int k = 0; k < 6; ++k) {
        EXPECT_NE(std::find(lists.begin(), lists.end(), perf->list(k)), lists.end()) << k;
        EXPECT_NE(std::find(lists.begin(), lists.end(), fuel->list(k)), lists.end()) << k;
    }
    EXPECT_NE(std::find(lists.begin(), lists.end(), gPitchTrimCalibrationPage->items()), lists.end());
}

}  // namespace
