// Keeping the damaged files of a set aside: a new unit's missing set, a damaged pair, one kept copy
// per file name replaced only after the pilot was told of it, and a copy that cannot be kept.
#include "base/persist/damaged_files.h"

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
    // A copy kept in an earlier run (told then) gives way to a newer damaged copy.
    put("Pair.dat.bad", "from an earlier run");
    put("Pair.dat", "first");
    EXPECT_TRUE(keepDamagedFile(kPair[0]));
    EXPECT_EQ(get("Pair.dat.bad"), "first");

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

}  // namespace damaged_files_test
