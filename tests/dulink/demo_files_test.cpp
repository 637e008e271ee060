// The names of recording files: date naming in local time, number naming, later parts, names that
// exist, and the cases that fall back to numbers (date naming off, start time 0).
#include "dulink/demo_files.h"

#include "base/clock/clock_settings.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// SetUp makes the Hard Disk folder, which a test removes to stand for no drive; TearDown resets
// gLocalTimeOffset so that no case's offset reaches a later test.
class DemoFileNames : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        std::filesystem::create_directories(root / "fs" / "Hard Disk");
    }
    void TearDown() override
    {
        gLocalTimeOffset.store(0);
        UnitRootFixture::TearDown();
    }
    // Writes a one-byte "x" file, so a later check can see that it was not overwritten.
    void usbFile(const std::string& name) const { std::ofstream(root / "fs" / "Hard Disk" / name) << "x"; }
    bool usbHas(const std::string& name) const { return std::filesystem::exists(root / "fs" / "Hard Disk" / name); }
};

// 2021-03-04 05:06:07 UTC.
constexpr std::uint32_t kStart = 1614834367;

TEST_F(DemoFileNames, NamingTable)
{
    struct Case {
        const char* name;
        bool dateNaming;
        int localOffsetMinutes;
        std::uint32_t filePart;
        std::uint32_t fileNumber;
        std::vector<std::string> existing;
        std::wstring expected;
        std::uint32_t partAfter;
        std::uint32_t numberAfter;
    };
    // Local time is the start time plus the offset in minutes: -330 moves 05:06:07 back to
    // 23:36:07 the day before. A part above 0 adds "+part", and the part comes back as one past
    // the part used. With date naming the number comes back as 0.
    const Case cases[] = {
        {"date, first part", true, 0, 0, 7, {}, L"\\Hard Disk\\DEMO-20210304-050607.LOG", 1, 0},
        {"date in local time", true, -330, 0, 0, {}, L"\\Hard Disk\\DEMO-20210303-233607.LOG", 1, 0},
        {"date, second part", true, 0, 1, 0, {}, L"\\Hard Disk\\DEMO-20210304-050607+1.LOG", 2, 0},
        {"date name exists: next part",
         true, 0, 0, 0, {"DEMO-20210304-050607.LOG"}, L"\\Hard Disk\\DEMO-20210304-050607+1.LOG", 2, 0},
        {"number, first", false, 0, 0, 9, {}, L"\\Hard Disk\\DEMO0000.LOG", 1, 0},
        {"DEMO0000.LOG exists", false, 0, 0, 0, {"DEMO0000.LOG"}, L"\\Hard Disk\\DEMO0001.LOG", 1, 1},
        {"number, later part", false, 0, 2, 3, {}, L"\\Hard Disk\\DEMO0003+2.LOG", 3, 3},
        {"number, later part exists", false, 0, 1, 3, {"demo0003+1.log"}, L"\\Hard Disk\\DEMO0004+1.LOG", 2, 4},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh Hard Disk folder, so files from earlier cases do not count as
        // existing.
        std::filesystem::remove_all(root / "fs" / "Hard Disk");
        std::filesystem::create_directories(root / "fs" / "Hard Disk");
        for (const std::string& e : c.existing) usbFile(e);
        gLocalTimeOffset.store(c.localOffsetMinutes);
        std::uint32_t part = c.filePart;
        std::uint32_t number = c.fileNumber;
        std::wstring name;
        host::File f = createDemoFile(c.dateNaming, kStart, part, number, name);
        EXPECT_TRUE(f.isOpen()) << c.name;
        EXPECT_EQ(name, c.expected) << c.name;
        EXPECT_EQ(part, c.partAfter) << c.name;
        EXPECT_EQ(number, c.numberAfter) << c.name;
    }
}

TEST_F(DemoFileNames, ExistingFilesAreNeverOverwritten)
{
    usbFile("DEMO0000.LOG");
    std::uint32_t part = 0;
    std::uint32_t number = 0;
    std::wstring name;
    // With date naming off the start time of 0 does not matter; DEMO0000.LOG is taken, so
    // DEMO0001.LOG is made and the old file keeps its "x".
    host::File f = createDemoFile(false, 0, part, number, name);
    ASSERT_TRUE(f.isOpen());
    std::ifstream in(root / "fs" / "Hard Disk" / "DEMO0000.LOG");
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "x");
    EXPECT_TRUE(usbHas("DEMO0001.LOG"));
}

TEST_F(DemoFileNames, NoDriveCreatesNothing)
{
    std::filesystem::remove_all(root / "fs" / "Hard Disk");
    std::uint32_t part = 0;
    std::uint32_t number = 0;
    std::wstring name;
    // With no Hard Disk folder, the returned file is not open.
    EXPECT_FALSE(createDemoFile(true, kStart, part, number, name).isOpen());
}

}  // namespace
