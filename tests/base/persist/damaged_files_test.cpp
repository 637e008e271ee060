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
        bool counterRead;
    };
    NotedSet(File dat, File bak)
    {
        counters[0] = dat.counter;
        counters[1] = bak.counter;
        set.noteCheck(0, dat.good, dat.counterRead);
        set.noteCheck(1, bak.good, bak.counterRead);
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

// One good copy and one damaged: the damaged one may hold the last save when its counter is newer
// than the good one's or cannot be read; it is then kept aside and said, and the saves that follow
// leave the kept copy. An older damaged copy is overwritten as ever, without a word.
TEST_F(DamagedFilesTest, ADamagedCopyNewerThanTheGoodOneIsKeptAside)
{
    struct Case {
        const char* what;
        NotedSet::File damaged;  // Pair.dat
        bool kept;
    };
    const Case cases[] = {
        {"newer", {5, false, true}, true},
        {"counter not read", {0, false, false}, true},
        {"counter read but past the good one by a wrap", {2, false, true}, true},
        {"older", {3, false, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearDamagedFileNotices();
        for (const char* name : {"Pair.dat.bad", "Pair.dat.bad.told"}) std::filesystem::remove(flash(name));
        put("Pair.dat", "damaged, holding the last save");
        put("Pair.bak", "good");
        const std::uint32_t good = std::string(c.what).find("wrap") != std::string::npos ? 4294967295u : 4u;
        NotedSet noted(c.damaged, {good, true, true});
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
            EXPECT_EQ(noted.set.counter(1), good) << "the good copy stays the one before the save";
        } else {
            EXPECT_EQ(get("Pair.dat"), "next\n") << "the older damaged copy is written over";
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
        NotedSet missing({0, false, false}, {0, false, false});
        EXPECT_EQ(keepDamagedFiles(missing.set, -1), 0);
        EXPECT_EQ(damagedFileNotices(), kept);
    }

    // Damaged again before it was shown: the kept copy stays, the new file is not written over.
    put("Pair.dat", "damaged again");
    {
        NotedSet again({7, false, true}, {0, false, false});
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
    NotedSet quiet({0, false, false}, {0, false, false});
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
            NotedSet noted({9, false, true}, {8, true, true});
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
        NotedSet both({9, false, true}, {8, false, true});
        EXPECT_EQ(keepDamagedFiles(both.set, -1), 0);
        EXPECT_FALSE(both.save("three\n"));
        EXPECT_EQ(get("Pair.dat"), "newer, damaged");
        EXPECT_EQ(get("Pair.bak"), "older, damaged");
        EXPECT_FALSE(exists("Pair.dat.tmp"));
        EXPECT_FALSE(exists("Pair.bak.tmp"));
        std::filesystem::remove_all(flash("Pair.bak.bad"));
    }
}

}  // namespace damaged_files_test
