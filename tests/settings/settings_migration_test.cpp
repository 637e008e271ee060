#include "settings/settings_migration.h"

#include "base/clock/takeoff_time.h"
#include "settings/analog_input_settings.h"
#include "settings/autopilot_gain_settings.h"
#include "settings/choice_item.h"
#include "settings/colour_item.h"
#include "settings/dependent_choice_item.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/engine_statistics.h"
#include "settings/formatted_integer_item.h"
#include "settings/item_list.h"
#include "settings/settings_file_support.h"
#include "settings/settings_store.h"
#include "settings/unit_scaled_item.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

namespace {

// Builds the options 0..last, so valuesUpTo(4) gives the five values 0, 1, 2, 3, 4; the list is
// allocated here and handed to the item that takes it.
OptionList* valuesUpTo(int last)
{
    std::vector<int> values(static_cast<std::size_t>(last + 1));
    std::iota(values.begin(), values.end(), 0);
    return new OptionList(last + 1, values.data(), nullptr);
}

// Stand-ins of the engine display items and the gains, registered in one list. "Dial #1 Source"
// carries its real key 573; the other keys only need to be distinct.
class MigrationTest : public UnitRootFixture {
protected:
    ItemList list{true};
    std::array<std::atomic<int>, 4> source{};
    // Bound to fields 13 to 18 of each dial, so a test can read bug positions without the items.
    std::array<std::array<std::atomic<int>, 6>, 4> bugPosition{};

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        for (int d = 0; d < 4; ++d) {
            // Dial 1 uses the real key 573; dials 2 to 4 start at 2100, 2200 and 2300. Each dial
            // spans base to base + 24, so the blocks never overlap each other or the bar (3000+)
            // and gain (986..989) keys.
            const SettingKey base = d == 0 ? 573 : static_cast<SettingKey>(2000 + 100 * d);
            SetupItem** items = gEngineDialItems[d];
            // Field layout per dial: 0 source, 1 scale, 2 units, 3 to 12 range numbers (default
            // 11), 13 to 18 bug positions, 19 to 24 bug colours (default index 3).
            items[0] = new ChoiceItem(base, L"Source", valuesUpTo(53), 0, &source[static_cast<std::size_t>(d)]);
            items[1] = new DependentChoiceItem(base + 1, L"Scale", nullptr, valuesUpTo(4), 0, nullptr);
            items[2] = new DependentChoiceItem(base + 2, L"Units", nullptr, valuesUpTo(6), 0, nullptr);
            for (int f = 3; f < 19; ++f) {
                std::atomic<int>* bound = f >= 13 ? &bugPosition[static_cast<std::size_t>(d)][static_cast<std::size_t>(f - 13)] : nullptr;
                items[f] = new UnitScaledItem(base + static_cast<SettingKey>(f), L"Range", nullptr, nullptr, 0, 100000, 11, bound);
            }
            for (int f = 19; f < 25; ++f)
                items[f] = new ColourItem(base + static_cast<SettingKey>(f), L"Colour", nullptr, nullptr, 3, nullptr);
            for (SetupItem* item : gEngineDialItems[d])
                list.add(item);
        }
        // Bars start at 99, which the 0..70 options hold to 70, so a bar the migration never
        // writes reads 70 and one it clears reads 0.
        for (int p = 0; p < kBarGraphItemCount; ++p) {
            gBarGraphItems[p] = new ChoiceItem(static_cast<SettingKey>(3000 + p), L"Bar", valuesUpTo(70), 0, nullptr);
            gBarGraphItems[p]->setValue(99);
            list.add(gBarGraphItems[p]);
        }
        // The gains run 0..1000 with default 100 and write through to the global gain atomics that
        // the tests read.
        gRollRateGainItem = new FormattedIntegerItem(986, L"RRG", L"%.0f%%", 1.0f, 0, 1000, 100, &gRollRateGain);
        gRollErrorGainItem = new FormattedIntegerItem(987, L"REG", L"%.0f%%", 1.0f, 0, 1000, 100, &gRollErrorGain);
        gPitchRateGainItem = new FormattedIntegerItem(988, L"PRG", L"%.0f%%", 1.0f, 0, 1000, 100, &gPitchRateGain);
        gPitchErrorGainItem = new FormattedIntegerItem(989, L"PEG", L"%.0f%%", 1.0f, 0, 1000, 100, &gPitchErrorGain);
        for (IntegerItem* item : {gRollRateGainItem, gRollErrorGainItem, gPitchRateGainItem, gPitchErrorGainItem})
            list.add(item);
    }

    void TearDown() override
    {
        // The global tables are nulled after the list is cleared so no later test reaches this
        // fixture's items.
        list.clear();
        for (auto& dial : gEngineDialItems)
            for (auto& item : dial)
                item = nullptr;
        for (auto& item : gBarGraphItems)
            item = nullptr;
        gRollRateGainItem = gRollErrorGainItem = gPitchRateGainItem = gPitchErrorGainItem = nullptr;
        UnitRootFixture::TearDown();
    }

    // UPDATE is always 1 and only this fixture's list is registered; the result is whether the
    // store accepted the file.
    bool load(const std::string& body)
    {
        put("Settings.dat", settingsFile(1, body));
        SettingsStore store(L"\\FlashFX Disk\\Settings.dat", L"\\FlashFX Disk\\Settings.bak");
        store.addItemList(&list);
        return store.load();
    }

    int number(int dial, int field) const { return dynamic_cast<IntegerItem*>(gEngineDialItems[dial][field])->value(); }
    int choice(int dial, int field) const { return dynamic_cast<ChoiceItem*>(gEngineDialItems[dial][field])->value(); }
    // Colours are read as an index; bug b's colour is field 19 + b.
    int colour(int dial, int bug) const { return dynamic_cast<ColourItem*>(gEngineDialItems[dial][19 + bug])->index(); }
    std::vector<int> bars() const
    {
        std::vector<int> v;
        for (ChoiceItem* item : gBarGraphItems)
            v.push_back(item->value());
        return v;
    }
};

TEST_F(MigrationTest, FileWithDialSourceKeepsTheDials)
{
    // Key 573 marks the file as current, so 577 (573 + 4) sets dial 1 field 4 directly and nothing
    // is converted.
    ASSERT_TRUE(load(std::string("573=18\n").append(std::to_string(573 + 4)) + "=777\n"));
    EXPECT_EQ(source[0].load(), 18);
    EXPECT_EQ(number(0, 4), 777);
    EXPECT_EQ(number(1, 4), 11) << "untouched";
    EXPECT_EQ(bars()[0], 70) << "99 held to the last option; not converted";
}

// Old keys 53 to 57 with the engine limits give the four dials of the old fixed layout.
TEST_F(MigrationTest, OldLayoutConvertsAllFourDials)
{
    // The limits are set before loading because the conversion reads them.
    gMinRpm = 0;
    gMaxRpm = 2700;
    gMaxFuelFlow = 15;
    ASSERT_TRUE(load("53=2500\n54=2400\n55=300\n56=100\n57=80\n"));
    struct Dial {
        int source, scale, units, start, end, label, tick, greenStart, greenEnd, redStart, redEnd, bug1;
    };
    // Traced from the file: dial 2's first bug is key 54 (2400) and dial 3's is key 57 (80).
    const Dial expected[4] = {
        {3, 3, 2, 100, 3000, 50, 10, 0, 0, 0, 0, 0},
        {1, 2, 1, 1000, 2500, 200, 100, 1000, 2500, 2700, 2500, 2400},
        {5, 0, 4, 0, 100, 10, 5, 0, 0, 0, 0, 80},
        {4, 3, 0, 0, 360, 50, 10, 0, 0, 150, 360, 0},
    };
    for (int d = 0; d < 4; ++d) {
        const Dial& e = expected[d];
        SCOPED_TRACE(d + 1);
        EXPECT_EQ(choice(d, 0), e.source);
        EXPECT_EQ(choice(d, 1), e.scale);
        EXPECT_EQ(choice(d, 2), e.units);
        EXPECT_EQ(number(d, 3), e.start);
        EXPECT_EQ(number(d, 4), e.end);
        EXPECT_EQ(number(d, 5), e.label);
        EXPECT_EQ(number(d, 6), e.tick);
        EXPECT_EQ(number(d, 7), e.greenStart);
        EXPECT_EQ(number(d, 8), e.greenEnd);
        // Fields 9 and 10 stay 0 on every converted dial.
        EXPECT_EQ(number(d, 9), 0);
        EXPECT_EQ(number(d, 10), 0);
        EXPECT_EQ(number(d, 11), e.redStart);
        EXPECT_EQ(number(d, 12), e.redEnd);
        EXPECT_EQ(number(d, 13), e.bug1);
        for (int b = 1; b < 6; ++b)
            EXPECT_EQ(number(d, 13 + b), 0);
        EXPECT_EQ(bugPosition[static_cast<std::size_t>(d)][0].load(), e.bug1);
    }
    // Only bug 1 colours change: dials 2 and 3 get index 0, while dials 1 and 4 keep their 3.
    EXPECT_EQ(colour(0, 0), 3) << "Dial #1 bug colour unchanged";
    EXPECT_EQ(colour(1, 0), 0);
    EXPECT_EQ(colour(2, 0), 0);
    EXPECT_EQ(colour(3, 0), 3);
    EXPECT_EQ(colour(1, 1), 3) << "only bug #1 colours change";
}

TEST_F(MigrationTest, OldLayoutDefaultsAndMinRpm)
{
    gMinRpm = 900;
    gMaxRpm = 0;
    gMaxFuelFlow = 0;
    // With key 53 at 0, no Max RPM and no key 54, the RPM dial falls back to 0..3000 with no red
    // arc. Min RPM 900 becomes its green start, and its bug takes key 54's default of 2200.
    ASSERT_TRUE(load("53=0\n56=20\n"));  // no RPM range: 0 to 3000
    EXPECT_EQ(number(1, 3), 0);
    EXPECT_EQ(number(1, 4), 3000);
    EXPECT_EQ(number(1, 7), 900) << "Min RPM";
    EXPECT_EQ(number(1, 12), 0) << "no Max RPM";
    EXPECT_EQ(number(0, 4), 400) << "no key 55: the dial's own 40.0 in Hg";
    EXPECT_EQ(number(3, 4), 200);
    EXPECT_EQ(number(3, 12), 0);
    EXPECT_EQ(number(1, 13), 2200) << "key 54 default";
}

TEST_F(MigrationTest, OldLayoutWithoutDialEndsKeepsReadableDials)
{
    // Only key 53 is given, so dials 1 and 4 keep ends of 400 and 360 rather than zero.
    ASSERT_TRUE(load("53=2700\n"));
    EXPECT_EQ(number(0, 4), 400) << "manifold pressure 10.0 to 40.0 in Hg";
    EXPECT_EQ(number(3, 4), 360) << "fuel flow 0.0 to 36.0 gal/h";
}

// Bar values persist between the loads here, yet each old-layout load rewrites all 17 slots:
// unused ones become 0, not the 70 held from 99.
TEST_F(MigrationTest, BarGraphs)
{
    // Twelve keys (the four of 107/108/111/112 default to 1), plus two and one aux inputs.
    const std::string keys = "53=2700\n482=1\n322=1\n361=1\n362=1\n363=1\n374=1\n570=1\n632=1\n516=1\n517=1\n113=1\n";
    gAuxFunction[0] = 4;
    gAuxFunction[2] = 4;
    gAnalogFunction[1] = 6;
    gAnalogAuxFunction[1] = 4;
    // 14 + 3 = 17 bars: A6 takes the sixth, and placing stops at 17.
    ASSERT_TRUE(load(keys));
    EXPECT_EQ(bars(), (std::vector<int>{1, 2, 3, 8, 9, 10, 11, 13, 18, 28, 6, 7, 4, 5, 25, 26, 27}));

    // Clearing analog function 1 drops the 18 from the list, and the remaining bars move up one
    // slot, leaving a trailing 0.
    gAnalogFunction[1] = 0;  // 16 bars: A6 still takes one
    ASSERT_TRUE(load(keys));
    EXPECT_EQ(bars(), (std::vector<int>{1, 2, 3, 8, 9, 10, 11, 13, 28, 6, 7, 4, 5, 25, 26, 27, 0}));

    gAuxFunction[2] = 0;  // 15 bars: A6 stays empty, the sixth goes to B1
    ASSERT_TRUE(load(keys));
    EXPECT_EQ(bars(), (std::vector<int>{1, 2, 3, 8, 9, 0, 10, 11, 28, 6, 7, 4, 5, 25, 26, 27, 0}));

    gAuxFunction[0] = 1;
    // Keys 107, 108, 111 and 112 at 0 leave no old bars, so every slot is cleared to 0.
    ASSERT_TRUE(load("53=2700\n107=0\n108=0\n111=0\n112=0\n"));
    EXPECT_EQ(bars(), std::vector<int>(17, 0)) << "no old bars";
}

TEST_F(MigrationTest, GainsScaledOnlyWithRollRateWithoutServoGain)
{
    // The gains are multiplied by ten even though key 573 marks a current file: 15 → 150, 50 →
    // 500, 7 → 70, and 200 → 2000 held to 1000.
    ASSERT_TRUE(load("573=1\n986=15\n987=50\n988=200\n989=7\n"));
    EXPECT_EQ(gRollRateGain.load(), 150);
    EXPECT_EQ(gRollErrorGain.load(), 500);
    EXPECT_EQ(gPitchRateGain.load(), 1000) << "held";
    EXPECT_EQ(gPitchErrorGain.load(), 70);

    // Key 1000 anywhere in the file stops the scaling, even after key 986; a file without key 986
    // is not scaled either.
    ASSERT_TRUE(load("573=1\n986=15\n1000=3\n987=50\n"));
    EXPECT_EQ(gRollRateGain.load(), 15);
    EXPECT_EQ(gRollErrorGain.load(), 50);
    ASSERT_TRUE(load("573=1\n987=50\n"));
    EXPECT_EQ(gRollErrorGain.load(), 50);
}

TEST_F(MigrationTest, OldLayoutRestartsEngineStatistics)
{
    gEngineTimeTenths = 1234;
    gEngineStatistics.fuelUsed = 12.5f;
    gEngineStatistics.fuelFlowAverage = 8.0f;
    gTakeoffTime = 99;
    // Key 573 marks a current file, so the statistics are left alone.
    ASSERT_TRUE(load("573=1\n"));
    EXPECT_EQ(gEngineTimeTenths.load(), 1234u) << "a current file leaves them";
    // The old layout zeroes engine time, fuel used and takeoff time. The averages keep their
    // values and only get their restart flags set.
    ASSERT_TRUE(load("53=2700\n"));
    EXPECT_EQ(gEngineTimeTenths.load(), 0u);
    EXPECT_EQ(gEngineStatistics.fuelUsed.load(), 0.0f);
    EXPECT_EQ(gEngineStatistics.fuelFlowAverage.load(), 8.0f) << "the averages restart by their flags";
    EXPECT_EQ(gEngineStatistics.fuelFlowAverageRestart.load(), 1);
    EXPECT_EQ(gEngineStatistics.speedPerFuelAverageRestart.load(), 1);
    EXPECT_EQ(gTakeoffTime.load(), 0u);
}

TEST(MigrationRecord, NotesOnlyItsKeys)
{
    // oldDialLayout starts at 1; noting key 573 clears it, and a key 53 noted afterwards sets it
    // again and stores its value. note() returns false for keys it does not track, such as 12, and
    // true for key 1000 even with a value that is not a number.
    SettingsMigrationRecord r;
    EXPECT_EQ(r.oldDialLayout, 1);
    EXPECT_TRUE(r.note(573, "3"));
    EXPECT_EQ(r.oldDialLayout, 0);
    EXPECT_TRUE(r.note(53, "2400"));
    EXPECT_EQ(r.oldDialLayout, 1) << "a key 53 line after it";
    EXPECT_EQ(r.key53, 2400);
    EXPECT_FALSE(r.note(12, "1"));
    EXPECT_TRUE(r.note(1000, "x"));
    EXPECT_EQ(r.gainKeysSeen, 2u);
}

}  // namespace
