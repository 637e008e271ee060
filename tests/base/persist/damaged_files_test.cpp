// Keeping the damaged files of a set aside: a new unit's missing set, a damaged pair, one kept copy
// per file name replaced only after the pilot was told of it, and a copy that cannot be kept.
#include "base/persist/damaged_files.h"

#include "base/persist/checked_file_set.h"
#include "base/persist/shared_file_buffer.h"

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

TEST_F(DamagedFilesTest, AKeptCopyIsReplacedOnlyAfterThePilotWasToldOfIt)
{
    // A copy kept in an earlier run (told then: its mark is there) gives way to a newer damaged
    // copy, and the mark goes with it.
    put("Pair.dat.bad", "from an earlier run");
    put("Pair.dat.bad.told", "");
    put("Pair.dat", "first");
    EXPECT_TRUE(keepDamagedFile(kPair[0]));
    EXPECT_EQ(get("Pair.dat.bad"), "first");
    EXPECT_FALSE(exists("Pair.dat.bad.told"));

    // Damaged again before the pilot saw the first notice: the kept copy stays, the newer file
    // stays where it is, and its notice says it was not kept.
    put("Pair.dat", "second");
    EXPECT_FALSE(keepDamagedFile(kPair[0]));
    EXPECT_EQ(get("Pair.dat.bad"), "first");
    EXPECT_EQ(get("Pair.dat"), "second");
    EXPECT_EQ(damagedFileNotices(), (Lines{L"Pair.dat damaged: kept as Pair.dat.bad", L"Pair.dat damaged"}));

    // Once the pilot was told (the page drew both lines), a newer damaged copy replaces it.
    markDamagedFileNoticesTold(2);
    EXPECT_TRUE(keepDamagedFile(kPair[0]));
    EXPECT_EQ(get("Pair.dat.bad"), "second");
    EXPECT_EQ(damagedFileNotices().back(), L"Pair.dat damaged: kept as Pair.dat.bad");

    // Only the notices that were drawn count as told.
    put("Pair.bak", "bak one");
    EXPECT_TRUE(keepDamagedFile(kPair[1]));
    markDamagedFileNoticesTold(3);  // drawn before the Pair.bak notice came
    put("Pair.bak", "bak two");
    EXPECT_FALSE(keepDamagedFile(kPair[1]));
    EXPECT_EQ(get("Pair.bak.bad"), "bak one");
}

TEST_F(DamagedFilesTest, ACopyThatCannotBeKeptIsStillNamed)
{
    // A folder of the kept name: the damaged file stays where it is.
    std::filesystem::create_directories(flash("Pair.dat.bad"));
    put("Pair.dat", "damaged");
    EXPECT_TRUE(keepDamagedSet(kPair, 2));
    EXPECT_EQ(damagedFileNotices(), Lines{L"Pair.dat damaged"});
    EXPECT_EQ(get("Pair.dat"), "damaged");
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
// does not replace it; once shown, its mark keeps later starts silent.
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

    // Damaged again before it was shown: the kept copy stays, the new file is not written over.
    put("Pair.dat", "damaged again");
    {
        NotedSet again({7, false}, {0, false});
        EXPECT_EQ(keepDamagedFiles(again.set, -1), 0);
        EXPECT_EQ(damagedFileNotices(), (Lines{kept[0], kept[1], L"Pair.dat damaged"}));
        EXPECT_EQ(get("Pair.dat.bad"), "damaged");
        EXPECT_TRUE(again.save("fresh\n"));
        EXPECT_EQ(get("Pair.dat"), "damaged again");
        EXPECT_EQ(get("Pair.bak"), "fresh\n");
    }

    // Shown: the marks are written, and the next start says nothing.
    markDamagedFileNoticesTold(damagedFileNotices().size());
    EXPECT_TRUE(exists("Pair.dat.bad.told"));
    EXPECT_TRUE(exists("Pair.bak.bad.told"));
    clearDamagedFileNotices();
    std::filesystem::remove(flash("Pair.dat"));
    std::filesystem::remove(flash("Pair.bak"));
    NotedSet quiet({0, false}, {0, false});
    EXPECT_EQ(keepDamagedFiles(quiet.set, -1), -1);
    EXPECT_TRUE(damagedFileNotices().empty());
}

// A damaged file that cannot be kept aside (its kept name is a folder, or holds a copy not yet told
// of) is never written over in that run: the saves go to the other file, and with no other file
// they fail and leave both as they were.
TEST_F(DamagedFilesTest, AFileThatCannotBeKeptIsNotWrittenOver)
{
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a folder of the kept name" : "an untold kept copy");
        clearDamagedFileNotices();
        std::filesystem::remove_all(flash("Pair.dat.bad"));
        std::filesystem::remove_all(flash("Pair.bak.bad"));
        if (folder) std::filesystem::create_directories(flash("Pair.dat.bad"));
        else put("Pair.dat.bad", "kept before, not yet told");

        // The newer copy damaged, the older good.
        put("Pair.dat", "newer, damaged");
        put("Pair.bak", "older, good");
        {
            NotedSet noted({9, false}, {8, true});
            EXPECT_EQ(keepDamagedFiles(noted.set, noted.loadedRank()), 0);
            EXPECT_TRUE(noted.set.fileProtected(0));
            EXPECT_EQ(damagedFileNotices().back(), L"Pair.dat damaged");
            EXPECT_TRUE(noted.save("one\n"));
            EXPECT_TRUE(noted.save("two\n"));  // within 30 s: the file written last
            EXPECT_EQ(get("Pair.dat"), "newer, damaged");
            EXPECT_EQ(get("Pair.bak"), "two\n");
        }

        // Both damaged, neither kept (Pair.bak.bad a folder too): no save at all.
        std::filesystem::remove_all(flash("Pair.bak.bad"));
        std::filesystem::create_directories(flash("Pair.bak.bad"));
        put("Pair.bak", "older, damaged");
        NotedSet both({9, false}, {8, false});
        EXPECT_EQ(keepDamagedFiles(both.set, -1), 0);
        EXPECT_FALSE(both.save("three\n"));
        EXPECT_EQ(get("Pair.dat"), "newer, damaged");
        EXPECT_EQ(get("Pair.bak"), "older, damaged");
        EXPECT_FALSE(exists("Pair.dat.tmp"));
        EXPECT_FALSE(exists("Pair.bak.tmp"));
        std::filesystem::remove_all(flash("Pair.bak.bad"));
    }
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
