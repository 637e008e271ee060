// test-label: threads
// unity: alone (its helpers share names with other tests of the folder)
// The pilot's damaged files end to end: riduzeru runs headless twice (or three times) on one bare
// unit root, the damage made between the runs, and the Status page's snapshot and the files on the
// flash show what the pilot is told and what is kept.
//
// - The newer copy of the logbook pair damaged (one byte of a flight line flipped): it alone holds
//   the last flight, so it is kept aside as Logbook.bak.bad and said. A Status page left after a
//   few seconds without ACCEPT has not told it: the next start says it again; once the pilot
//   accepted the page, it is marked told on the flash.
// - The logbook's newer copy damaged again while copies of earlier damage are kept (one told, one
//   not): the new copy is kept beside them under a name of its own and named on the page, each
//   copy is told by its own mark, and none is deleted; with all three kept names taken, the next
//   damaged copy is left in place and the page says so.
// - Both settings files damaged and the run cut before the Status page drew its lines: the next
//   start, with no settings file left, is no silent new unit: it says the factory settings and the
//   kept copies again.
#include "host/picture.h"
#include "host/png.h"
#include "support/logbook_file_text.h"
#include "support/read_file.h"
#include "support/sample_unit_test.h"
#include "support/text_in_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::logbookFileText;
using testsupport::readWholeFile;

class DamagedFilesEndToEndTest : public testsupport::BareUnitTest {
protected:
    fs::path flash(const char* name) const { return root / "fs" / "FlashFX Disk" / name; }
    void put(const char* name, const std::string& bytes) const
    {
        std::ofstream(flash(name), std::ios::binary) << bytes;
    }
    std::string output() const { return readWholeFile(root / "out.txt"); }
    // One run that snapshots the Status page as it stands after its damaged-file lines are drawn,
    // then closes, the page left standing about 4 s (not long enough to count as read) or accepted
    // by the pilot (ACCEPT on the first key); the snapshots of earlier runs are cleared first.
    int runToStatusPage(bool accept = false)
    {
        fs::remove_all(root / "host" / "snapshots");
        return run(accept ? "at 3500 snapshot\nat 3600 wait F1 ACCEPT\nat 3600 tap F1\nat 8000 close\n"
                          : "at 3500 snapshot\nat 4500 close\n");
    }
    ::testing::AssertionResult statusPageShows(const std::vector<std::wstring>& lines) const
    {
        const std::vector<fs::path> shots = snapshots();
        if (shots.size() != 1) return ::testing::AssertionFailure() << shots.size() << " snapshots";
        host::Image image;
        std::string error;
        if (!host::readPng(shots[0].string(), image, error)) return ::testing::AssertionFailure() << error;
        for (const std::wstring& line : lines)
            if (!testsupport::imageShowsText(image, line))
                return ::testing::AssertionFailure() << shots[0] << " does not show " << fs::path(line).string();
        return ::testing::AssertionSuccess();
    }
};

TEST_F(DamagedFilesEndToEndTest, TheNewerLogbookCopyDamagedIsKeptAsideAndSaid)
{
    const std::string flight1 = "1700000000,KSEA,400,12345,1700005400,KPDX,310,12360,1,2,150,5,5400\n";
    const std::string flight2 = "1700100000,KPDX,300,12360,1700103600,KBFI,250,12370,1,1,0,0,3600\n";
    put("Logbook.dat", logbookFileText("1\n0\n" + flight1, 5));
    const std::string newer = logbookFileText("1\n0\n" + flight1 + flight2, 6);  // the last flight is here only
    put("Logbook.bak", newer);

    // The first start reads the newer copy and has nothing to say.
    ASSERT_EQ(runToStatusPage(), 0) << output();
    EXPECT_EQ(readWholeFile(flash("Logbook.bak")), newer);

    // One byte of the last flight flipped before the second start.
    std::string damaged = newer;
    damaged[damaged.find("KBFI")] ^= 0x01;
    put("Logbook.bak", damaged);
    ASSERT_EQ(runToStatusPage(), 0) << output();
    EXPECT_TRUE(statusPageShows({L"Logbook.bak damaged: kept as Logbook.bak.bad"}));
    EXPECT_EQ(readWholeFile(flash("Logbook.bak.bad")), damaged) << "the flight is kept for the pilot";
    EXPECT_FALSE(fs::exists(flash("Logbook.bak")));
    EXPECT_FALSE(fs::exists(flash("Logbook.bak.bad.told"))) << "a few seconds on the page, not accepted";

    // The next start says it again; the pilot accepts the page: told.
    ASSERT_EQ(runToStatusPage(true), 0) << output();
    EXPECT_TRUE(statusPageShows({L"Logbook.bak damaged: kept as Logbook.bak.bad"}));
    EXPECT_TRUE(fs::exists(flash("Logbook.bak.bad.told"))) << "the pilot accepted the page";
    EXPECT_EQ(readWholeFile(flash("Logbook.bak.bad")), damaged);
    EXPECT_FALSE(fs::exists(root / "fs" / "FlashFX Disk" / "FAULT.LOG"));
}

TEST_F(DamagedFilesEndToEndTest, ACopyDamagedAgainIsKeptBesideTheEarlierOnes)
{
    const std::string flight1 = "1700000000,KSEA,400,12345,1700005400,KPDX,310,12360,1,2,150,5,5400\n";
    const std::string flight2 = "1700100000,KPDX,300,12360,1700103600,KBFI,250,12370,1,1,0,0,3600\n";
    put("Logbook.dat", logbookFileText("1\n0\n" + flight1, 5));
    std::string damaged = logbookFileText("1\n0\n" + flight1 + flight2, 6);
    damaged[damaged.find("KBFI")] ^= 0x01;
    put("Logbook.bak", damaged);
    put("Logbook.bak.bad", "kept at an earlier damage, told");
    put("Logbook.bak.bad.told", "");
    put("Logbook.bak.bad2", "kept at an earlier damage, not told");

    ASSERT_EQ(runToStatusPage(true), 0) << output();
    EXPECT_TRUE(statusPageShows({L"Logbook.bak damaged: kept as Logbook.bak.bad2",
                                 L"Logbook.bak damaged: kept as Logbook.bak.bad3"}));
    EXPECT_EQ(readWholeFile(flash("Logbook.bak.bad")), "kept at an earlier damage, told");
    EXPECT_EQ(readWholeFile(flash("Logbook.bak.bad2")), "kept at an earlier damage, not told");
    EXPECT_EQ(readWholeFile(flash("Logbook.bak.bad3")), damaged);
    for (const char* mark : {"Logbook.bak.bad.told", "Logbook.bak.bad2.told", "Logbook.bak.bad3.told"})
        EXPECT_TRUE(fs::exists(flash(mark))) << mark;

    // Damaged once more: every kept name is taken; the file stays where it is, and the page says so.
    put("Logbook.bak", damaged);
    ASSERT_EQ(runToStatusPage(), 0) << output();
    EXPECT_TRUE(statusPageShows({L"Logbook.bak damaged: left in place, 3 copies kept"}));
    EXPECT_EQ(readWholeFile(flash("Logbook.bak")), damaged);
    EXPECT_EQ(readWholeFile(flash("Logbook.bak.bad3")), damaged);
    EXPECT_FALSE(fs::exists(flash("Logbook.bak.bad4")));
}

TEST_F(DamagedFilesEndToEndTest, KeptSettingsNotYetShownAreSaidAgainAtTheNextStart)
{
    // Both settings files damaged; the run ends half a second in, long before the Status page
    // draws its lines (a power cut).
    put("Settings.dat", "UPDATE=3\n12=40\nCHECKTYPE=SETTINGS\nCHECKSIZE=16\nCHECKSUM=1\n");
    put("Settings.bak", "UPDATE=2\n12=4");
    fs::remove_all(root / "host" / "snapshots");
    ASSERT_EQ(run("at 500 close\n"), 0) << output();
    ASSERT_TRUE(fs::exists(flash("Settings.dat.bad"))) << output();
    ASSERT_TRUE(fs::exists(flash("Settings.bak.bad")));
    ASSERT_FALSE(fs::exists(flash("Settings.dat.bad.told"))) << "the page had not drawn the notice";

    // The next start finds no settings file, yet says what happened; the pilot accepts the page.
    ASSERT_EQ(runToStatusPage(true), 0) << output();
    EXPECT_TRUE(statusPageShows({L"Settings.dat damaged: FACTORY SETTINGS IN USE",
                                 L"Settings.dat damaged: kept as Settings.dat.bad",
                                 L"Settings.bak damaged: kept as Settings.bak.bad"}));
    EXPECT_TRUE(fs::exists(flash("Settings.dat.bad.told")));
    EXPECT_TRUE(fs::exists(flash("Settings.bak.bad.told")));

    // Told: the start after it is a quiet one.
    ASSERT_EQ(runToStatusPage(), 0) << output();
    const std::vector<fs::path> shots = snapshots();
    ASSERT_EQ(shots.size(), 1u);
    host::Image image;
    std::string error;
    ASSERT_TRUE(host::readPng(shots[0].string(), image, error)) << error;
    EXPECT_FALSE(testsupport::imageShowsText(image, L"Settings.dat damaged: kept as Settings.dat.bad"));
}

}  // namespace
