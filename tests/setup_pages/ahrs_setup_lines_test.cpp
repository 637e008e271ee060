// The AHRS set-up lines that need no unit on a line: the orientation lock's code entry, the
// magnetic field strength colours, the altimeter page's texts.

#include "setup_pages/ahrs_adjustment_page.h"
#include "setup_pages/altimeter_calibration_items.h"
#include "setup_pages/altimeter_calibration_page.h"
#include "setup_pages/magnetometer_setup_page.h"

#include "app/menus/run_time_menus.h"
#include "base/frame_flags.h"
#include "sensors/ahrs_units.h"
#include "setup_pages/setup_menu_actions.h"

#include <gtest/gtest.h>

namespace {

class OrientationLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        createAhrsUnits();
        // The unit's serial number; the first test shows that keying its five digits, 1 0 7 7 5,
        // is what unlocks the line.
        gAhrsUnits[0]->unitIdentification = 10775;
        // Points the global lock item at this fixture's member. TearDown clears it before
        // destroying the units, so the global never outlives the member.
        gOrientationLockItem = &lock;
    }
    void TearDown() override
    {
        gOrientationLockItem = nullptr;
        destroyAhrsUnits();
    }
    // Keys the digits in with the soft keys, NEXT DIGIT after each.
    void key(const char* digits)
    {
        for (const char* p = digits; *p; ++p) {
            // Digits 0 to 4 have their own soft keys and 5 to 9 go through the high-digit keys
            // less five, so '7' becomes orientationCodeHighDigitKey(2).
            const int d = *p - '0';
            if (d < 5)
                orientationCodeDigitKey(d);
            else
                orientationCodeHighDigitKey(d - 5);
            orientationCodeNextDigit();
        }
    }
    OrientationLockItem lock{L"Orientation Lock", 0};
};

TEST_F(OrientationLock, SerialNumberUnlocksAndEndsDigitEntry)
{
    EXPECT_TRUE(lock.locked());
    EXPECT_TRUE(lock.isEnabled());
    // While locked, select returns 0 and opens the digit-entry menu.
    EXPECT_EQ(lock.select(), 0);
    EXPECT_TRUE(isDigitEntryMenu());
    key("1077");
    EXPECT_TRUE(lock.locked());
    // Four digits keyed leave the cursor on the fifth place, index 4, still locked.
    EXPECT_EQ(lock.cursor(), 4);
    key("5");
    // The fifth matching digit both unlocks the line and closes the digit-entry menu.
    EXPECT_FALSE(lock.locked());
    EXPECT_FALSE(isDigitEntryMenu());
    EXPECT_EQ(lock.valueTextNow(), L"Unlocked");
    // Unlocked stays unlocked.
    EXPECT_EQ(lock.select(), 0);
    EXPECT_FALSE(isDigitEntryMenu());
}

TEST_F(OrientationLock, WrongCodesMoveOnToTheFifthDigitOnly)
{
    lock.select();
    key("99999");
    EXPECT_TRUE(lock.locked());
    // A wrong fifth digit leaves the cursor at index 4, and a sixth digit does not move it
    // further.
    EXPECT_EQ(lock.cursor(), 4);
    key("9");
    EXPECT_EQ(lock.cursor(), 4);
    // Neither a shorter prefix, an offset of the serial number nor a fixed code unlocks.
    for (const char* code : {"10774", "10776", "00000", "12345", "65535"}) {
        // Each select starts the entry again at place 0, so every code is judged on its own five
        // digits.
        lock.select();
        key(code);
        EXPECT_TRUE(lock.locked()) << code;
    }
    // PREV DIGIT goes back one place, not below the first.
    lock.select();
    orientationCodePrevDigit();
    EXPECT_EQ(lock.cursor(), 0);
    key("1");
    // One digit moved the cursor to place 1; PREV DIGIT brings it back to 0.
    orientationCodePrevDigit();
    EXPECT_EQ(lock.cursor(), 0);
    // An unknown serial number unlocks nothing and greys the line.
    gAhrsUnits[0]->unitIdentification = -1;
    EXPECT_FALSE(lock.isEnabled());
    lock.select();
    key("1");
    EXPECT_TRUE(lock.locked());
    // endEdit closes the digit entry even though the line stays locked.
    lock.endEdit();
    EXPECT_FALSE(isDigitEntryMenu());
}

TEST_F(OrientationLock, DigitsBlinkAtTheCursor)
{
    lock.select();
    orientationCodeDigitKey(1);
    orientationCodeNextDigit();
    orientationCodeHighDigitKey(2);  // 7
    // With the blink on, the digit under the cursor shows after the entered ones ("17"). With it
    // off, only the entered digits before the cursor show ("1").
    gBlinkOn = 1;
    EXPECT_EQ(lock.valueTextNow(), L"17");
    gBlinkOn = 0;
    EXPECT_EQ(lock.valueTextNow(), L"1");
    lock.endEdit();
    // Leaving the edit shows the lock state instead of digits.
    EXPECT_EQ(lock.valueTextNow(), L"Locked");
}

TEST(MagFieldStrength, RangeColours)
{
    // x is the only nonzero axis. The cases show the bands: 2200 to 3800 gives colour 2, 1800 to
    // 2199 and 3801 to 4200 give colour 1, and values outside these get colour 0 with the
    // stray-field warning. With low set, 1000 still gives colour 1 and 999 is flagged.
    struct Case { std::int16_t x; bool low; int colour; const wchar_t* text; };
    const Case cases[] = {
        {4200, false, 1, L"4200"},
        {4201, false, 0, L"4201 - Stray Fields Near Mag"},
        {2200, false, 2, L"2200"},
        {3800, false, 2, L"3800"},
        {3801, false, 1, L"3801"},
        {2199, false, 1, L"2199"},
        {1800, false, 1, L"1800"},
        {1799, false, 0, L"1799 - Stray Fields Near Mag"},
        {1000, true, 1, L"1000"},
        {999, true, 0, L"999 - Stray Fields Near Mag"},
    };
    for (const Case& c : cases) {
        // With y and z at zero, the field strength is just |x|, so each case's text starts with x.
        const std::int16_t raw[3] = {c.x, 0, 0};
        const auto l = MagFieldStrengthItem::look(raw, true, c.low);
        EXPECT_EQ(l.colour, c.colour) << c.x;
        EXPECT_EQ(l.text, c.text);
    }
    // From software 0.50: the number alone in the default colour.
    const std::int16_t raw[3] = {3000, 3000, 3000};  // 5196
    // The magnitude is sqrt(3 × 3000²), about 5196.15, shown as 5196. With the second argument
    // false, no band colour or warning is applied.
    const auto l = MagFieldStrengthItem::look(raw, false, false);
    EXPECT_EQ(l.colour, -1);
    EXPECT_EQ(l.text, L"5196");
}

TEST(AltimeterCalibrationTexts, AltitudeAndSetting)
{
    EXPECT_EQ(AltimeterCalibrationPage::altitudeText(true, 5000, 29.92f), L"5000 ft");
    EXPECT_EQ(AltimeterCalibrationPage::altitudeText(true, 5000, 30.00f), L"5072 ft");   // 0.08 x 910
    EXPECT_EQ(AltimeterCalibrationPage::altitudeText(true, 5000, 29.00f), L"4130 ft");   // -0.92 x 945
    EXPECT_EQ(AltimeterCalibrationPage::altitudeText(true, -100, 29.90f), L"-118 ft");   // truncated to zero
    EXPECT_EQ(AltimeterCalibrationPage::altitudeText(false, 5000, 29.92f), L"--- ft");
    // With the hPa flag set, 29.92 inHg × 33.864 ≈ 1013.2 hPa, shown with one decimal.
    EXPECT_EQ(AltimeterCalibrationPage::settingText(29.92f, true), L"1013.2");
    EXPECT_EQ(AltimeterCalibrationPage::settingText(29.92f, false), L"29.92");
    // Inches always show two integer digits, so 9.5 is padded to 09.50.
    EXPECT_EQ(AltimeterCalibrationPage::settingText(9.5f, false), L"09.50");

    AirDataScaleItem scale(L"Scale Factor");
    // Each step is 0.0002: 127 × 0.0002 = 0.0254, giving 1.0254.
    scale.setValue(127);
    EXPECT_EQ(scale.displayText(), L"1.0254");
    scale.setValue(-200);  // clamped
    // 0.9744 is 1 − 128 × 0.0002, so -200 is held at -128.
    EXPECT_EQ(scale.displayText(), L"0.9744");
}

}  // namespace

namespace {

// The sync verdicts from the words the display keeps for each unit (no lines: nothing rewrites them).
class MagCalSyncLines : public ::testing::Test {
protected:
    void SetUp() override { createAhrsUnits(); }
    void TearDown() override { destroyAhrsUnits(); }
    // Writes the words the display keeps for unit k. Every unit gets the same magnetometer
    // identification, so any two units set here count as sharing one magnetometer.
    static void words(int k, int unitId, int valid, int count, int stamp, int minor)
    {
        AhrsUnit& u = *gAhrsUnits[k];
        u.unitIdentification = unitId;
        u.magnetometerIdentification = 0x0B55;
        u.calibrationValidByte = valid;
        u.calibrationCount = static_cast<std::uint32_t>(count);
        u.calibrationStamp = stamp;
        u.versionBytes[0] = 0;
        u.versionBytes[1] = static_cast<std::uint8_t>(minor);
    }
};

TEST_F(MagCalSyncLines, VerdictTextsAndTheSyncLine)
{
    MagCalDataItem one(L"AHRS-1 Mag Cal Data", 0);
    MagCalSyncItem sync(L"Magnetometer Cal Data Sync", nullptr);
    // Before any words are set, the verdict is Unknown.
    EXPECT_EQ(one.valueTextNow(), L"Unknown - Check other displays");

    // A valid byte of 128 with a count of 3 counts as a calibration, and with no other unit the
    // sync holds.
    words(0, 100, 128, 3, 0x1111, 54);
    EXPECT_EQ(one.valueTextNow(), L"Valid");
    EXPECT_TRUE(MagCalSyncItem::synchronized());

    words(0, 100, 0, 0, 0x1111, 54);
    EXPECT_EQ(one.valueTextNow(), L"No calibration data");

    // The twin unit on the same magnetometer has a calibration: update from it (0.54 on).
    words(1, 200, 128, 3, 0x2222, 54);
    EXPECT_EQ(one.valueTextNow(), L"Update - Change to Update");
    EXPECT_FALSE(MagCalSyncItem::synchronized());
    // At minor version 53, unit 0 cannot take the update that 0.54 and later can.
    words(0, 100, 0, 0, 0x1111, 53);
    EXPECT_EQ(one.valueTextNow(), L"Needs software update");

    // Both calibrated with different data of the same count: a mismatch.
    words(0, 100, 128, 3, 0x1111, 60);
    EXPECT_EQ(one.valueTextNow(), L"Mismatch - Change to Send");
    EXPECT_FALSE(MagCalSyncItem::synchronized());

    // Hidden below 0.52.
    words(0, 100, 128, 3, 0x1111, 51);
    EXPECT_TRUE(one.isHidden());
}

TEST(MagRollPitchLimit, SixtyDegreesEitherWay)
{
    MagRollPitchItem item(L"Magnetometer Roll/Pitch", 0);
    item.setHelpText("Use this function to automatically set the magnetometer roll and pitch.");
    // The limit is inclusive: ±600 tenths (60.0 degrees) keeps the help text and shows no status.
    // Anything beyond replaces the help text with the limit warning.
    for (int tenths : {-600, 600, 0}) {
        item.setMeasuredPitch(tenths);
        EXPECT_FALSE(item.statusText().has_value()) << tenths;
        EXPECT_NE(item.helpText(), nullptr);
    }
    for (int tenths : {-601, 601, 1800}) {
        item.setMeasuredPitch(tenths);
        EXPECT_EQ(item.statusText(), std::wstring(L"Magnetometer Pitch Limit Exceeded - Check Mounting")) << tenths;
        EXPECT_EQ(item.helpText(), nullptr);
    }
}

}  // namespace
