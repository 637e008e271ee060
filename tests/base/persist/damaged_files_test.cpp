// Keeping the damaged files of a set aside: a new unit's missing set, a damaged pair, each damaged
// copy under a free kept name of its own (three at most, never one deleted for another), a copy
// that cannot be kept, and a load during a run that finds the files a save wrote good.
#include "base/persist/damaged_files.h"

#include "base/persist/checked_file_set.h"
#include "base/persist/shared_file_buffer.h"

#include "host/file.h"
#include "host/time.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace damaged_files_test {

const wchar_t* const kPair[2] = {L"\\FlashFX Disk\\Pair.dat", L"\\FlashFX Disk\\Pair.bak"};
using Lines = std::vector<std::wstring>;

class DamagedFilesTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        clearDamagedFileNotices();
    }
    void TearDown() override
    {
        clearDamagedFileNotices();
        UnitRootFixture::TearDown();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(flash(name)); }
};

TEST_F(DamagedFilesTest, ANewUnitsMissingSetIsNoDamage)
{
    EXPECT_FALSE(keepDamagedSet(kPair, 2));
    EXPECT_TRUE(damagedFileNotices().empty());
    EXPECT_FALSE(exists("Pair.dat.bad"));
    EXPECT_FALSE(exists("Pair.bak.bad"));
}

TEST_F(DamagedFilesTest, EveryExistingFileIsKeptAsideAndNamedOnce)
{
    struct Case {
        bool dat, bak;
        Lines notices;
    };
    const Case cases[] = {
        {true, true, {L"Pair.dat damaged: kept as Pair.dat.bad", L"Pair.bak damaged: kept as Pair.bak.bad"}},
        {true, false, {L"Pair.dat damaged: kept as Pair.dat.bad"}},
        {false, true, {L"Pair.bak damaged: kept as Pair.bak.bad"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dat) + std::to_string(c.bak));
        clearDamagedFileNotices();
        for (const char* name : {"Pair.dat", "Pair.bak", "Pair.dat.bad", "Pair.bak.bad"}) std::filesystem::remove(flash(name));
        if (c.dat) put("Pair.dat", "dat bytes");
        if (c.bak) put("Pair.bak", "bak bytes");
        EXPECT_TRUE(keepDamagedSet(kPair, 2));
        EXPECT_EQ(damagedFileNotices(), c.notices);
        EXPECT_FALSE(exists("Pair.dat"));
        EXPECT_FALSE(exists("Pair.bak"));
        EXPECT_EQ(exists("Pair.dat.bad"), c.dat);
        EXPECT_EQ(exists("Pair.bak.bad"), c.bak);
        if (c.dat) {
            EXPECT_EQ(get("Pair.dat.bad"), "dat bytes");
        }
        if (c.bak) {
            EXPECT_EQ(get("Pair.bak.bad"), "bak bytes");
        }
    }
}

// A newer damaged copy of a file takes the first free kept name beside the copies kept before,
// whether the pilot was told of them or not, and its notice names it; none of those copies nor
// their marks is touched. With all three names holding copies, the file stays where it is and the
// notice says so.
TEST_F(DamagedFilesTest, ADamagedCopyTakesAFreeKeptNameAndNoneIsDeleted)
{
    struct Case {
        const char* what;
        std::vector<std::string> there;  // kept copies and marks there before (their own names as bytes)
        const char* keptAs;               // nullptr: left in place
        const wchar_t* notice;
    };
    const Case cases[] = {
        {"the first damage", {}, "Pair.dat.bad", L"Pair.dat damaged: kept as Pair.dat.bad"},
        {"an earlier copy told", {"Pair.dat.bad", "Pair.dat.bad.told"}, "Pair.dat.bad2",
         L"Pair.dat damaged: kept as Pair.dat.bad2"},
        {"an earlier copy not told", {"Pair.dat.bad"}, "Pair.dat.bad2", L"Pair.dat damaged: kept as Pair.dat.bad2"},
        {"two earlier copies", {"Pair.dat.bad", "Pair.dat.bad.told", "Pair.dat.bad2"}, "Pair.dat.bad3",
         L"Pair.dat damaged: kept as Pair.dat.bad3"},
        {"the first name free again", {"Pair.dat.bad2", "Pair.dat.bad2.told"}, "Pair.dat.bad",
         L"Pair.dat damaged: kept as Pair.dat.bad"},
        {"the limit: three copies told", {"Pair.dat.bad", "Pair.dat.bad.told", "Pair.dat.bad2", "Pair.dat.bad2.told",
                                          "Pair.dat.bad3", "Pair.dat.bad3.told"},
         nullptr, L"Pair.dat damaged: left in place, 3 copies kept"},
        {"the limit: three copies not told", {"Pair.dat.bad", "Pair.dat.bad2", "Pair.dat.bad3"}, nullptr,
         L"Pair.dat damaged: left in place, 3 copies kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearDamagedFileNotices();
        std::filesystem::remove_all(flash(""));
        std::filesystem::create_directories(flash(""));
        for (const std::string& name : c.there) put(name, name);
        put("Pair.dat", "damaged again");
        EXPECT_EQ(keepDamagedFile(kPair[0]), c.keptAs != nullptr);
        EXPECT_EQ(damagedFileNotices(), Lines{c.notice});
        for (const std::string& name : c.there) EXPECT_EQ(get(name), name) << name << " as it was";
        if (c.keptAs != nullptr) {
            EXPECT_EQ(get(c.keptAs), "damaged again");
            EXPECT_FALSE(exists("Pair.dat"));
            EXPECT_FALSE(exists(std::string(c.keptAs) + ".told")) << "not told yet";
        } else {
            EXPECT_EQ(get("Pair.dat"), "damaged again") << "left in place";
            EXPECT_FALSE(exists("Pair.dat.bad4"));
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(flash("")), std::filesystem::directory_iterator()),
                  static_cast<long>(c.there.size()) + 1)
            << "no file more or less";
    }
}

// A name taken by a folder is passed over; a mark left without its copy (the installer deleted the
// copy alone) goes before a new copy takes the name, so that the new copy is not taken for told.
TEST_F(DamagedFilesTest, ATakenNameIsPassedOverAndAMarkWithoutItsCopyIsNoTelling)
{
    std::filesystem::create_directories(flash("Pair.dat.bad"));
    put("Pair.dat.bad2.told", "");
    put("Pair.dat", "damaged");
    EXPECT_TRUE(keepDamagedFile(kPair[0]));
    EXPECT_EQ(damagedFileNotices(), Lines{L"Pair.dat damaged: kept as Pair.dat.bad2"});
    EXPECT_EQ(get("Pair.dat.bad2"), "damaged");
    EXPECT_FALSE(exists("Pair.dat.bad2.told"));
    EXPECT_TRUE(std::filesystem::is_directory(flash("Pair.dat.bad")));

    // The next start says it again: it is not told.
    clearDamagedFileNotices();
    SharedFileBuffer buffer;
    std::uint32_t counters[2] = {0, 0};
    CheckedFileSet set(&buffer, 2, kPair, counters);
    EXPECT_EQ(keepDamagedFiles(set, -1), 0);
    EXPECT_EQ(damagedFileNotices(), Lines{L"Pair.dat damaged: kept as Pair.dat.bad2"});
    EXPECT_EQ(damagedFileKeptName(kPair[1], 3), L"\\FlashFX Disk\\Pair.bak.bad3");
    EXPECT_EQ(damagedFileToldMarkName(kPair[1], 2), L"\\FlashFX Disk\\Pair.bak.bad2.told");
    EXPECT_EQ(damagedFileToldMarkName(kPair[1]), L"\\FlashFX Disk\\Pair.bak.bad.told");
}

TEST_F(DamagedFilesTest, ACopyThatCannotBeKeptIsStillNamed)
{
    // The rename refused (the file is open): the damaged file stays where it is.
    put("Pair.dat", "damaged");
    {
        host::File held = host::File::open(kPair[0], host::Access::read, host::Share::none, host::Disposition::openExisting);
        ASSERT_TRUE(held);
        EXPECT_TRUE(keepDamagedSet(kPair, 2));
    }
    EXPECT_EQ(damagedFileNotices(), Lines{L"Pair.dat damaged"});
    EXPECT_EQ(get("Pair.dat"), "damaged");
    EXPECT_FALSE(exists("Pair.dat.bad"));
    EXPECT_EQ(damagedFileKeptName(kPair[1]), L"\\FlashFX Disk\\Pair.bak.bad");
}

// A set as its owner has it after reading the counters: each file's counter and check noted.
struct NotedSet {
    SharedFileBuffer buffer;
    std::uint32_t counters[2] = {0, 0};
    CheckedFileSet set{&buffer, 2, kPair, counters};
    struct File {
        std::uint32_t counter;
        bool good;
    };
    NotedSet(File dat, File bak)
    {
        counters[0] = dat.counter;
        counters[1] = bak.counter;
        set.noteCheck(0, dat.good);
        set.noteCheck(1, bak.good);
        set.sortByUpdate();
    }
    // The rank of the good file, as the owner's load finds it (rank 0 first).
    int loadedRank() const
    {
        for (int rank = 0; rank < 2; ++rank)
            if (set.fileCheck(set.fileAtRank(rank)) == CheckedFileSet::FileCheck::good) return rank;
        return -1;
    }
    // One save of a line, as the owners write.
    bool save(const char* text)
    {
        if (!set.beginWrite()) return set.close() && false;
        set.printf("%s", text);
        return set.close();
    }
};

// One good copy and one damaged: whatever the damaged one's counter says (a damaged counter is as
// damaged as the rest), it may hold the last save; it is kept aside and said, and the saves that
// follow leave the kept copy. A good older copy is overwritten as ever, without a word.
TEST_F(DamagedFilesTest, ADamagedCopyIsKeptAsideWhateverItsCounterSays)
{
    struct Case {
        const char* what;
        NotedSet::File datFile;
        NotedSet::File bakFile;
        bool kept;  // Pair.dat
    };
    const Case cases[] = {
        {"damaged, its counter newer", {5, false}, {4, true}, true},
        {"damaged, its counter older", {3, false}, {4, true}, true},
        {"damaged, its counter the same", {4, false}, {4, true}, true},
        {"damaged, its counter 0 (no number)", {0, false}, {4, true}, true},
        {"damaged, the good one's counter past a wrap", {2, false}, {4294967295u, true}, true},
        {"good and older", {3, true}, {4, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearDamagedFileNotices();
        for (const char* name : {"Pair.dat.bad", "Pair.dat.bad.told"}) std::filesystem::remove(flash(name));
        put("Pair.dat", "damaged, holding the last save");
        put("Pair.bak", "good");
        NotedSet noted(c.datFile, c.bakFile);
        const int loadedRank = noted.loadedRank();
        ASSERT_GE(loadedRank, 0);
        EXPECT_EQ(keepDamagedFiles(noted.set, loadedRank), c.kept ? 0 : -1);
        EXPECT_EQ(damagedFileNotices(), c.kept ? Lines{L"Pair.dat damaged: kept as Pair.dat.bad"} : Lines{});
        EXPECT_EQ(exists("Pair.dat.bad"), c.kept);
        // Two saves more than 30 s apart cannot be made here; one save and the first file of the
        // order show where the saves go: after the good copy, never into a kept name.
        EXPECT_TRUE(noted.save("next\n"));
        if (c.kept) {
            EXPECT_EQ(get("Pair.dat.bad"), "damaged, holding the last save");
            EXPECT_EQ(noted.set.counter(1), c.bakFile.counter) << "the good copy stays the one before the save";
            EXPECT_EQ(get("Pair.dat"), "next\n") << "the save went to the kept copy's free name";
        } else {
            EXPECT_EQ(get("Pair.dat"), "next\n") << "the good older copy is written over";
        }
    }
}

// A kept copy the pilot was not shown (a power cut before the Status page drew it) is said again at
// every start, even when its set is then missing (a new unit, as it seems), and a later damaged copy
// is kept beside it; once shown, each copy's mark keeps later starts silent.
TEST_F(DamagedFilesTest, AKeptCopyIsSaidAtEveryStartUntilItWasShown)
{
    put("Pair.dat", "damaged");
    put("Pair.bak", "damaged too");
    EXPECT_TRUE(keepDamagedSet(kPair, 2));
    const Lines kept{L"Pair.dat damaged: kept as Pair.dat.bad", L"Pair.bak damaged: kept as Pair.bak.bad"};
    EXPECT_EQ(damagedFileNotices(), kept);

    for (int start = 0; start < 2; ++start) {
        clearDamagedFileNotices();  // the power cut: a new run knows nothing of the last one
        NotedSet missing({0, false}, {0, false});
        EXPECT_EQ(keepDamagedFiles(missing.set, -1), 0);
        EXPECT_EQ(damagedFileNotices(), kept);
    }

    // Damaged again before it was shown: the new copy is kept beside the first, which stays.
    put("Pair.dat", "damaged again");
    {
        NotedSet again({7, false}, {0, false});
        EXPECT_EQ(keepDamagedFiles(again.set, -1), 0);
        EXPECT_EQ(damagedFileNotices(), (Lines{kept[0], kept[1], L"Pair.dat damaged: kept as Pair.dat.bad2"}));
        EXPECT_EQ(get("Pair.dat.bad"), "damaged");
        EXPECT_EQ(get("Pair.dat.bad2"), "damaged again");
        EXPECT_TRUE(again.save("fresh\n"));
        EXPECT_EQ(get("Pair.dat.bad2"), "damaged again");
    }

    // Shown: the marks are written, and the next start says nothing.
    markDamagedFileNoticesTold(damagedFileNotices().size());
    EXPECT_TRUE(exists("Pair.dat.bad.told"));
    EXPECT_TRUE(exists("Pair.bak.bad.told"));
    EXPECT_TRUE(exists("Pair.dat.bad2.told"));
    clearDamagedFileNotices();
    std::filesystem::remove(flash("Pair.dat"));
    std::filesystem::remove(flash("Pair.bak"));
    NotedSet quiet({0, false}, {0, false});
    EXPECT_EQ(keepDamagedFiles(quiet.set, -1), -1);
    EXPECT_TRUE(damagedFileNotices().empty());
}

// A damaged file that cannot be kept aside (each of its kept names holds a copy, or the rename is
// refused) is never written over in that run: the saves go to the other file, and with no other
// file they fail and leave both as they were. A load later in the run leaves it so, without a
// new notice.
TEST_F(DamagedFilesTest, AFileThatCannotBeKeptIsNotWrittenOver)
{
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "three copies kept" : "the rename refused");
        clearDamagedFileNotices();
        std::filesystem::remove_all(flash(""));
        std::filesystem::create_directories(flash(""));
        if (full) {
            for (const char* name : {"Pair.dat.bad", "Pair.dat.bad2", "Pair.dat.bad3", "Pair.bak.bad", "Pair.bak.bad2",
                                     "Pair.bak.bad3"}) {
                put(name, "kept before");
                put(std::string(name) + ".told", "");
            }
        }
        const std::wstring notice = full ? L"Pair.dat damaged: left in place, 3 copies kept" : L"Pair.dat damaged";

        // The newer copy damaged, the older good.
        put("Pair.dat", "newer, damaged");
        put("Pair.bak", "older, good");
        {
            host::File held;
            if (!full) held = host::File::open(kPair[0], host::Access::read, host::Share::none, host::Disposition::openExisting);
            NotedSet noted({9, false}, {8, true});
            EXPECT_EQ(keepDamagedFiles(noted.set, noted.loadedRank()), 0);
            held = host::File();
            EXPECT_TRUE(noted.set.fileProtected(0));
            EXPECT_EQ(damagedFileNotices(), Lines{notice});
            EXPECT_TRUE(noted.save("one\n"));
            EXPECT_TRUE(noted.save("two\n"));  // within 30 s: the file written last
            EXPECT_EQ(get("Pair.dat"), "newer, damaged");
            EXPECT_EQ(get("Pair.bak"), "two\n");
            // A load later in the run (the settings restored): the same file loads, the damaged
            // one stays protected, and nothing more is said.
            EXPECT_EQ(keepDamagedFiles(noted.set, 0), 0);
            EXPECT_EQ(damagedFileNotices(), Lines{notice});
            EXPECT_TRUE(noted.set.fileProtected(0));
            EXPECT_TRUE(noted.save("three\n"));
            EXPECT_EQ(get("Pair.dat"), "newer, damaged");
        }

        // Both damaged, neither kept: no save at all.
        put("Pair.bak", "older, damaged");
        host::File heldDat, heldBak;
        if (!full) {
            heldDat = host::File::open(kPair[0], host::Access::read, host::Share::none, host::Disposition::openExisting);
            heldBak = host::File::open(kPair[1], host::Access::read, host::Share::none, host::Disposition::openExisting);
        }
        NotedSet both({9, false}, {8, false});
        EXPECT_EQ(keepDamagedFiles(both.set, -1), 0);
        heldDat = host::File();
        heldBak = host::File();
        EXPECT_FALSE(both.save("four\n"));
        const std::size_t said = damagedFileNotices().size();
        EXPECT_EQ(keepDamagedFiles(both.set, -1), 0) << "a load later in the run: still damaged";
        EXPECT_EQ(damagedFileNotices().size(), said) << "and nothing more said";
        EXPECT_FALSE(both.save("five\n"));
        EXPECT_EQ(get("Pair.dat"), "newer, damaged");
        EXPECT_EQ(get("Pair.bak"), "older, damaged");
        EXPECT_FALSE(exists("Pair.dat.tmp"));
        EXPECT_FALSE(exists("Pair.bak.tmp"));
        if (full) {
            EXPECT_EQ(get("Pair.dat.bad3"), "kept before");
            EXPECT_EQ(get("Pair.bak.bad3"), "kept before");
        }
    }
}

// A load during a run (the settings restored, the end of a demo) judges each file by what it
// holds now: a file found damaged at power-up and kept aside, then written whole by the saves, is
// good; the kept copy and its mark stay, and nothing is said again.
TEST_F(DamagedFilesTest, ALoadDuringARunFindsTheFilesTheSavesWroteGood)
{
    host::ManualClock clock{100000};
    put("Pair.dat", "damaged at power-up");
    put("Pair.bak", "good");
    NotedSet noted({5, false}, {4, true});
    EXPECT_EQ(keepDamagedFiles(noted.set, noted.loadedRank()), 0);
    EXPECT_EQ(damagedFileNotices(), Lines{L"Pair.dat damaged: kept as Pair.dat.bad"});
    markDamagedFileNoticesTold(1);
    ASSERT_TRUE(exists("Pair.dat.bad.told"));

    // Two saves 31 s apart: both files written whole.
    EXPECT_TRUE(noted.save("first\n"));
    EXPECT_EQ(noted.set.fileCheck(0), CheckedFileSet::FileCheck::good);
    clock.advance(31000);
    EXPECT_TRUE(noted.save("second\n"));
    EXPECT_EQ(get("Pair.dat"), "first\n");
    EXPECT_EQ(get("Pair.bak"), "second\n");

    // The reload: the newest (Pair.bak) loads; Pair.dat, as the first save wrote it, is good.
    EXPECT_EQ(keepDamagedFiles(noted.set, 0), -1);
    EXPECT_EQ(damagedFileNotices(), Lines{L"Pair.dat damaged: kept as Pair.dat.bad"});
    EXPECT_EQ(get("Pair.dat.bad"), "damaged at power-up");
    EXPECT_TRUE(exists("Pair.dat.bad.told"));
    EXPECT_EQ(get("Pair.dat"), "first\n");
    EXPECT_FALSE(exists("Pair.dat.bad2"));

    // A file found damaged by the reload itself (the newest failed its read now) is kept beside.
    put("Pair.bak", "damaged since");
    EXPECT_EQ(keepDamagedFiles(noted.set, 1), 1);
    EXPECT_EQ(damagedFileNotices().back(), L"Pair.bak damaged: kept as Pair.bak.bad");
    EXPECT_EQ(get("Pair.dat.bad"), "damaged at power-up");
}

// A notice is told once it has stood on screen for 10 s in all: each frame that shows it adds the
// time since the frame before that showed it, when that is 1 s or less (a longer pause may have
// shown another page). Only the notices the frame showed count.
TEST_F(DamagedFilesTest, ANoticeIsToldOnceItHasStoodOnScreenTenSecondsInAll)
{
    struct Case {
        const char* what;
        std::vector<std::uint32_t> frames;  // ms at which a frame shows the first notice
        bool told;
    };
    const auto every = [](std::uint32_t step, std::uint32_t from, std::uint32_t to) {
        std::vector<std::uint32_t> v;
        for (std::uint32_t t = from; t <= to; t += step) v.push_back(t);
        return v;
    };
    std::vector<std::uint32_t> pieces = every(250, 0, 5000);
    for (std::uint32_t t : every(250, 6500, 11500)) pieces.push_back(t);  // 5 s, a gap, 5 s
    std::vector<std::uint32_t> pausedLong = every(250, 0, 9000);
    pausedLong.push_back(10001);  // the last 1001 ms do not count
    const Case cases[] = {
        {"one frame", {0}, false},
        {"a blink: one frame of 12 ms", {0, 12}, false},
        {"three frames, 300 ms", {0, 100, 200, 300}, false},
        {"9750 ms", every(250, 0, 9750), false},
        {"10 s", every(250, 0, 10000), true},
        {"10 s in two pieces", pieces, true},
        {"a pause over 1 s", pausedLong, false},
        {"frames 1000 ms apart", every(1000, 0, 10000), true},
        {"frames 1001 ms apart", every(1001, 0, 20020), false},
    };
    const host::Tick start = 4294960000u;  // across the wrap of the tick count
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearDamagedFileNotices();
        for (const char* name : {"Pair.dat.bad", "Pair.dat.bad.told", "Pair.bak.bad", "Pair.bak.bad.told"})
            std::filesystem::remove(flash(name));
        put("Pair.dat", "damaged");
        put("Pair.bak", "damaged");
        ASSERT_TRUE(keepDamagedSet(kPair, 2));
        for (std::uint32_t at : c.frames) noteDamagedFileNoticesShown(1, start + at);
        EXPECT_EQ(damagedFileNoticeTold(0), c.told);
        EXPECT_EQ(exists("Pair.dat.bad.told"), c.told);
        EXPECT_FALSE(damagedFileNoticeTold(1)) << "not shown";
        EXPECT_FALSE(exists("Pair.bak.bad.told"));
    }
}

// Telling a range of notices (the STATUS window shows a part of its list) marks those only.
TEST_F(DamagedFilesTest, OnlyTheNoticesOfTheRangeAreTold)
{
    put("Pair.dat", "damaged");
    put("Pair.bak", "damaged");
    ASSERT_TRUE(keepDamagedSet(kPair, 2));
    markDamagedFileNoticesTold(1, 5);
    EXPECT_FALSE(damagedFileNoticeTold(0));
    EXPECT_TRUE(damagedFileNoticeTold(1));
    EXPECT_FALSE(exists("Pair.dat.bad.told"));
    EXPECT_TRUE(exists("Pair.bak.bad.told"));
    markDamagedFileNoticesTold(2, 1);  // past the end: nothing
    EXPECT_FALSE(damagedFileNoticeTold(0));
}

}  // namespace damaged_files_test
