/*
 * Checks the setup status lines for SL30 radio, ARINC and aviation GPS data by feeding data in and
 * reading each item's valueTextNow, isEnabled and isHidden. Radio data goes in as raw sentences
 * through a RadioLink that the fixture swaps into gRadioLinks slot 0 and restores afterwards.
 * ARINC data is written straight into the shared gArincData and gArincModulePort, which the test
 * must put back by hand at its end. A host::ManualClock, advanced by the test, ages the data to
 * show where lines turn grey or fall back to other texts.
 */
#include "setup_pages/device_status_lines.h"

#include "host/time.h"
#include "io/arinc.h"
#include "io/arinc_labels.h"
#include "io/radio_link.h"
#include "settings/port_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Builds "$PMRR", the letter, the body, two checksum characters, then CR LF. The checksum is the
// byte sum of the body only, kept to 8 bits, with each nibble added to '0'. For "21?90081" the sum
// is 420, and 420 & 0xFF is 0xA4, so the tail is ':' (0x30 + 10) then '4'.
std::string radioSentence(char letter, const std::string& body)
{
    unsigned sum = 0;
    for (unsigned char c : body) sum += c;
    sum &= 0xFF;
    std::string s = "$PMRR";
    s += letter;
    s += body;
    s += static_cast<char>(0x30 + (sum >> 4));
    s += static_cast<char>(0x30 + (sum & 0x0F));
    s += "\r\n";
    return s;
}

class RadioStatusLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keeps whatever link was in slot 0 so TearDown can store it back, leaving the global as
        // other tests expect it.
        saved_ = gRadioLinks[0].exchange(&link_);
    }
    void TearDown() override { gRadioLinks[0].store(saved_); }
    void receive(const std::string& s)
    {
        link_.receive(reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), nullptr);
    }
    // Advanced by the test to age the data the link has received.
    host::ManualClock clock_;
    RadioLink link_{0};
    RadioLink* saved_ = nullptr;
};

}  // namespace

TEST_F(RadioStatusLines, DeviationsFlagsAndTheirFiveSecondRule)
{
    Sl30CdiItem cdi(L"SL30 CDI", 0);
    Sl30BackCourseItem backCourse(L"SL30 Back Course", 0);
    Sl30NavValidItem navValid(L"SL30 NAV Valid", 0);
    Sl30FromToItem fromTo(L"SL30 From/To", 0);
    Sl30ReadyItem ready(L"SL30 Ready", 0);
    RadioChecksumCounterItem bad(L"SL30-1 Bad Checksums", 0);

    receive(radioSentence('V', "21?90081"));  // CDI -7, VDI 0, NAV valid and back course
    // A CDI of -7 is shown by its size with the side as a word, "7 Left".
    EXPECT_EQ(cdi.valueTextNow(), L"7 Left Valid");
    EXPECT_TRUE(cdi.isEnabled());
    EXPECT_EQ(backCourse.valueTextNow(), L"Yes");
    EXPECT_EQ(navValid.valueTextNow(), L"Yes/No");
    EXPECT_EQ(fromTo.valueTextNow(), L"Off");
    EXPECT_TRUE(backCourse.isEnabled());
    EXPECT_EQ(ready.valueTextNow(), L"Not received");
    EXPECT_FALSE(ready.isEnabled()) << "no reader bound";
    EXPECT_EQ(bad.valueTextNow(), L"0");

    // After 5000 ms the back course and CDI lines are grey, yet their texts still show the last
    // sentence's values.
    clock_.advance(5000);
    EXPECT_FALSE(backCourse.isEnabled());
    EXPECT_FALSE(cdi.isEnabled());
    EXPECT_EQ(backCourse.valueTextNow(), L"Yes") << "the last text stays";
    EXPECT_EQ(navValid.valueTextNow(), L"Yes/No");
}

TEST(ArincStatusLines, TextsFreshnessAndTheModuleRule)
{
    host::ManualClock clock;
    ArincLocalizerItem loc(L"ARINC Localizer");
    ArincGlideslopeItem gs(L"ARINC Glideslope");
    VorIlsFrequencyItem freq(L"VOR/ILS Frequency");
    NavModeItem navMode(L"NAV Mode");
    GpsvItem gpsv(L"GPSV");
    GnavItem gnav(L"GNAV");
    TimeAndDateItem time(L"Time and Date");
    ArincChecksumCounterItem bad(L"ARINC Ch1 Bad Checksums", 0);
    ArincLoopTestItem loop(L"Loop Test");

    const int savedPort = gArincModulePort.load();
    gArincModulePort = 0;
    // Port 0 means no ARINC module: the checksum line hides, the localizer greys out and the loop
    // test does not start; with port 11 set, the lines come back.
    EXPECT_TRUE(bad.isHidden());
    EXPECT_FALSE(loc.isEnabled());
    EXPECT_FALSE(loop.start()) << "no module";
    gArincModulePort = 11;
    EXPECT_FALSE(bad.isHidden());
    EXPECT_TRUE(loc.isEnabled());

    ArincData& d = gArincData;
    d.locValid = 1;
    d.locDeviation = 0;
    d.locFresh = 1;
    // Deviation is in hundredths: 0 reads "0.00 Center" and -125 reads "1.25 Left". Clearing
    // locFresh adds the "OLD" prefix.
    EXPECT_EQ(loc.valueTextNow(), L"Valid 0.00 Center");
    d.locFresh = 0;
    d.locDeviation = -125;
    EXPECT_EQ(loc.valueTextNow(), L"OLD Valid 1.25 Left");
    d.gsDeviation = 40;
    d.gsFresh = 1;
    // gsValid is never set, so the glideslope reads "Invalid" while a deviation of 40 still shows
    // as "0.40 Up".
    EXPECT_EQ(gs.valueTextNow(), L"Invalid 0.40 Up");
    d.navFrequencyKhz = 109500;
    d.navFrequencyIsIls = 1;
    d.navFrequencyValid = 1;
    d.navFrequencyFresh = 1;
    // 109500 kHz reads as "109.50", labelled ILS by navFrequencyIsIls.
    EXPECT_EQ(freq.valueTextNow(), L"Valid ILS 109.50");

    // The GPS guidance lines by their ages and the status bits.
    d.gpsLabelMask = 0;
    EXPECT_EQ(navMode.valueTextNow(), L"No GPS data");
    EXPECT_EQ(gpsv.valueTextNow(), L"No GPS data");
    EXPECT_EQ(gnav.valueTextNow(), L"No GPS data");
    d.gpsLabelMask = 1;
    d.gpsNavMode = 1;
    d.gpsNavModeTick = host::tick();
    d.verticalDeviationTick = host::tick();
    d.rollSteeringTick = host::tick();
    EXPECT_EQ(navMode.valueTextNow(), L"GPS");
    EXPECT_EQ(gpsv.valueTextNow(), L"Vertical data active");
    EXPECT_EQ(gnav.valueTextNow(), L"Roll command active");
    // All three ticks are now 2000 ms old, so the lines drop to their no-data wording although
    // gpsLabelMask is still 1. Setting the mask to 7 then turns the same stale lines to standby
    // wording.
    clock.advance(2000);
    EXPECT_EQ(navMode.valueTextNow(), L"Not provided");
    EXPECT_EQ(gpsv.valueTextNow(), L"GPS without vertical data");
    EXPECT_EQ(gnav.valueTextNow(), L"GPS without roll command");
    d.gpsLabelMask = 7;
    EXPECT_EQ(gpsv.valueTextNow(), L"Vertical data standby");
    EXPECT_EQ(gnav.valueTextNow(), L"Roll command standby");

    // Time and date: "No data" 15 s after the last time word.
    d.dateYear = 2026;
    d.dateMonth = 3;
    d.dateDay = 7;
    d.timeHours = 14;
    d.timeMinutes = 5;
    d.timeSeconds = 9;
    d.dateTick = host::tick();
    d.timeTick = host::tick();
    EXPECT_EQ(time.valueTextNow(), L"2026-03-07 14:05:09");
    // 14999 ms after the time word the text still shows; one more millisecond, 15000 in all, gives
    // "No data".
    clock.advance(14999);
    EXPECT_EQ(time.valueTextNow(), L"2026-03-07 14:05:09");
    clock.advance(1);
    EXPECT_EQ(time.valueTextNow(), L"No data");

    // gArincData is global, so every field the test set is cleared and the saved module port is
    // put back for the tests that follow.
    d.locValid = 0; d.locDeviation = 0; d.locFresh = 0; d.gsDeviation = 0; d.gsFresh = 0;
    d.navFrequencyKhz = 0; d.navFrequencyIsIls = 0; d.navFrequencyValid = 0; d.navFrequencyFresh = 0;
    d.gpsLabelMask = 0; d.gpsNavMode = 0; d.gpsNavModeTick = 0; d.verticalDeviationTick = 0; d.rollSteeringTick = 0;
    d.dateTick = 0; d.timeTick = 0;
    gArincModulePort = savedPort;
}

TEST(AviationStatusLines, GreyWithoutAnAviationFormatGps1)
{
    AviationCdiItem cdi(L"Aviation CDI");
    AviationApproachItem approach(L"Aviation Approach");
    // Without an aviation-format GPS 1 both lines are grey, yet the CDI still draws its default
    // "Invalid Center 000°" text.
    EXPECT_FALSE(cdi.isEnabled());
    EXPECT_FALSE(approach.isEnabled());
    EXPECT_EQ(approach.valueTextNow(), L"Disabled");
    EXPECT_EQ(cdi.valueTextNow(), L"Invalid Center 000\u00B0");
}
