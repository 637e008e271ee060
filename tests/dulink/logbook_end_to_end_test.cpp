// The logbook's files end to end: riduzeru runs headless on copies of the sample unit root, flying
// the scripted flight from just before its take-off roll (sim-start 48), so that the power-up
// status page stays up for the first seconds and the takeoff is recorded and saved a few seconds
// later.
//   - A new unit without a logbook: nothing is said, and the flight is saved.
//   - Both Logbook.dat and Logbook.bak damaged (one digit changed in a flight line of each): both
//     are kept aside as "<name>.bad" with their bytes, the status page names each in red, no line
//     of them reaches the fresh pair the takeoff is saved in, and the next start loads the fresh
//     pair without a word while its save leaves the kept copies alone.
#include "support/logbook_file_text.h"
#include "support/read_file.h"
#include "support/sample_unit_test.h"
#include "support/text_in_image.h"

#include "host/png.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace logbook_end_to_end_test {

namespace fs = std::filesystem;
using testsupport::logbookFileText;
using testsupport::readWholeFile;

const wchar_t* const kDatNotice = L"Logbook.dat damaged: kept as Logbook.dat.bad";
const wchar_t* const kBakNotice = L"Logbook.bak damaged: kept as Logbook.bak.bad";

// The entry lines of a logbook file (after its version and export count, before its trailer).
int entryLines(const std::string& text)
{
    int lines = 0;
    std::size_t start = 0;
    int index = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.rfind("CHECKTYPE=", 0) == 0) break;
        if (index++ >= 2) ++lines;
        start = end + 1;
    }
    return lines;
}

class LogbookEndToEndTest : public testsupport::SampleUnitTest {
protected:
    void SetUp() override
    {
        SampleUnitTest::SetUp();
        std::ofstream(unit() / "host" / "host.ini", std::ios::app) << "com1 = sim:ahrs\n"
                                                                      "com2 = sim:coprocessor-devices\n"
                                                                      "com3 = sim:ublox\n"
                                                                      "sim-start = 48\n";
    }
    fs::path flash(const std::string& name) const { return unit() / "fs" / "FlashFX Disk" / name; }

    // One start: the status page pictured twice while it is up. The run ends once both pictures
    // are taken and done() holds (the takeoff's save, a notice told), at the latest after 25 s.
    void start(const std::function<bool()>& done)
    {
        for (const fs::path& shot : snapshots()) fs::remove(shot);
        ASSERT_EQ(runScript("at 3000 snapshot\nat 4500 snapshot\n", "--host-run-ms=25000",
                            [&] { return snapshots().size() >= 2 && done(); }),
                  0)
            << readWholeFile(base / "out.txt");
        EXPECT_FALSE(fs::exists(flash("FAULT.LOG"))) << readWholeFile(flash("FAULT.LOG"));
    }
    // Whether the file is whole (its trailer written to the end) and holds this many entries and
    // no line of the older flights.
    bool savedWith(const std::string& name, int entries) const
    {
        const std::string text = readWholeFile(flash(name));
        const std::size_t crc = text.rfind("\nCRC32=");
        return crc != std::string::npos && text.size() == crc + 16 && text.back() == '\n' &&
               entryLines(text) == entries && text.find("KPDX") == std::string::npos;
    }
    bool takeoffSaved() const { return savedWith("Logbook.dat", 1) || savedWith("Logbook.bak", 1); }
    // Whether the pilot was told of the kept copy (the mark beside it).
    bool told(const std::string& name) const { return fs::exists(flash(name + ".bad.told")); }
    // Whether a snapshot of the last start shows the text.
    bool shown(const wchar_t* text) const
    {
        for (const fs::path& shot : snapshots()) {
            host::Image image;
            std::string error;
            if (host::readPng(shot.string(), image, error) && testsupport::imageShowsText(image, text)) return true;
        }
        return false;
    }
    // Whether a snapshot shows the power-up page at all (its title).
    bool statusPageShown() const { return shown(L"EFIS Vantrel Series I JL Power Up"); }
    // The pair's entries in the newest file of the pair that exists.
    std::string pair() const { return readWholeFile(flash("Logbook.dat")) + readWholeFile(flash("Logbook.bak")); }
};

TEST_F(LogbookEndToEndTest, ANewUnitSaysNothingAndSavesItsFlight)
{
    start([&] { return takeoffSaved(); });
    ASSERT_TRUE(statusPageShown());
    EXPECT_FALSE(shown(L"Logbook.dat damaged"));
    EXPECT_FALSE(shown(L"Logbook.bak damaged"));
    EXPECT_EQ(entryLines(pair()), 1) << pair();
    EXPECT_FALSE(fs::exists(flash("Logbook.dat.bad")));
    EXPECT_FALSE(fs::exists(flash("Logbook.bak.bad")));
}

TEST_F(LogbookEndToEndTest, ADamagedPairIsKeptAsideNamedAndLeftAloneByLaterSaves)
{
    const std::string body = "1\n0\n"
                             "1718000000,KSEA,400,12345,1718005400,KPDX,310,12360,1,2,150,5,5400\n"
                             "1718100000,KPDX,300,12360,1718104000,KBFI,250,12370,1,1,0,0,4000\n"
                             "1718200000,KBFI,250,12370,1718203000,KSEA,200,12380,1,0,0,0,3000\n";
    std::string dat = logbookFileText(body, 7);
    std::string bak = logbookFileText(body, 6);
    dat[dat.find("1718100000") + 9] = '1';  // one digit of a flight line
    bak[bak.find("1718200000") + 9] = '9';
    std::ofstream(flash("Logbook.dat"), std::ios::binary) << dat;
    std::ofstream(flash("Logbook.bak"), std::ios::binary) << bak;

    start([&] { return takeoffSaved() && told("Logbook.dat") && told("Logbook.bak"); });
    EXPECT_EQ(readWholeFile(flash("Logbook.dat.bad")), dat);
    EXPECT_EQ(readWholeFile(flash("Logbook.bak.bad")), bak);
    ASSERT_TRUE(statusPageShown());
    EXPECT_TRUE(shown(kDatNotice));
    EXPECT_TRUE(shown(kBakNotice));
    // The fresh pair holds the takeoff and nothing of the damaged files.
    EXPECT_EQ(entryLines(pair()), 1) << pair();
    EXPECT_EQ(pair().find("KPDX"), std::string::npos) << pair();

    // The next start: the fresh pair loads without a word; its save leaves the kept copies alone.
    start([&] { return savedWith("Logbook.dat", 2); });
    ASSERT_TRUE(statusPageShown());
    EXPECT_FALSE(shown(L"Logbook.dat damaged"));
    EXPECT_EQ(entryLines(readWholeFile(flash("Logbook.dat"))), 2) << pair();
    EXPECT_EQ(readWholeFile(flash("Logbook.dat.bad")), dat);
    EXPECT_EQ(readWholeFile(flash("Logbook.bak.bad")), bak);
}

}  // namespace logbook_end_to_end_test
