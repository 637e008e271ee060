// The software load lines: the AHRS file listing, LAST with its checksum check, busy states, and
// the ARINC line's hiding and refusal while a load runs.
#include "setup_pages/software_load_items.h"

#include "common/checksum_file.h"
#include "common/file_checksum.h"
#include "io/arinc.h"
#include "io/arinc_firmware.h"
#include "sensors/ahrs_units.h"
#include "settings/port_settings.h"
#include "settings/setup_confirm.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One record of the upgrade file: a type letter followed by its two version bytes.
struct LoadRecord {
    char type;
    std::uint8_t major, minor;
};

// Builds an upgrade image: the "ZUVAHRSUPGRADE" tag, a 32-bit count field of 1, then for each
// record its type, major and minor bytes, the plain and compressed lengths, and the
// zlib-compressed payload. Every record carries the same one-line payload.
std::string loadUpgradeFile(const std::vector<LoadRecord>& records)
{
    std::string f = "ZUVAHRSUPGRADE";
    auto le32 = [&](std::uint32_t v) {
        // Appends the low byte first, so le32(1) writes 01 00 00 00.
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>(v >> (8 * i)));
    };
    le32(1);
    const std::string data = ":00000001FF";
    for (const LoadRecord& r : records) {
        // compressBound gives the largest possible size; compress() then lowers n to the bytes it
        // actually wrote, and only those n bytes are recorded and appended.
        uLongf n = compressBound(data.size());
        Bytes z(n);
        compress(z.data(), &n, reinterpret_cast<const Bytef*>(data.data()), data.size());
        f.push_back(r.type);
        f.push_back(static_cast<char>(r.major));
        f.push_back(static_cast<char>(r.minor));
        le32(static_cast<std::uint32_t>(data.size()));
        le32(static_cast<std::uint32_t>(n));
        f.append(reinterpret_cast<const char*>(z.data()), n);
    }
    return f;
}

// Creates the AHRS units after the unit root exists and destroys them before it goes. It also
// clears gPendingConfirmItem, so a prompt parked by one test cannot reach the next.
class SoftwareLoadLines : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        createAhrsUnits();
    }
    void TearDown() override
    {
        destroyAhrsUnits();
        gPendingConfirmItem = nullptr;
        UnitRootFixture::TearDown();
    }
};

TEST_F(SoftwareLoadLines, UsbListingShowsOnlyAhrsSoftwareFilesWithTheirVersions)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool listed;
        const wchar_t* description;
    };
    // Per the expected texts, a record with major 0 shows only its minor ("34"), and records
    // appear in B, C, M order whatever their order in the file. Names are accepted whatever the
    // case of ".dat", but a ".txt" name, an unknown type letter and junk content are all refused
    // with an empty description.
    const Case cases[] = {
        {"AHRSUp.dat", loadUpgradeFile({{'B', 1, 2}, {'C', 0, 34}}), true, L"Version 1.2 / 34"},
        {"MAG.DAT", loadUpgradeFile({{'M', 0, 5}}), true, L"Version 5"},
        {"ALL.Dat", loadUpgradeFile({{'M', 2, 0}, {'C', 0, 9}, {'B', 0, 1}}), true, L"Version 1 / 9 / 2.0"},
        {"OTHER.dat", loadUpgradeFile({{'X', 1, 0}}), false, L""},
        {"AHRSUp.txt", loadUpgradeFile({{'B', 1, 2}}), false, L""},
        {"junk.dat", "not an upgrade file", false, L""},
    };
    AhrsSoftwareLoadItem item(L"Load AHRS-1 Software", 0);
    for (const Case& c : cases) {
        put(c.name, c.bytes);
        std::wstring description;
        // Widens the name byte by byte, which is enough for these ASCII names.
        const std::wstring path = L"\\FlashFX Disk\\" + std::wstring(c.name, c.name + std::strlen(c.name));
        EXPECT_EQ(item.acceptFile(path, description), c.listed) << c.name;
        EXPECT_EQ(description, c.description) << c.name;
    }
}

TEST_F(SoftwareLoadLines, LastNeedsTheFileAndAMatchingChecksumFile)
{
    AhrsSoftwareLoadItem item(L"Load AHRS-1 Software", 0);
    item.loadLast();
    // With no upgrade file at all, loadLast stops at kFileNotFound.
    EXPECT_EQ(item.loadState(), AhrsSoftwareLoadItem::kFileNotFound);
    EXPECT_EQ(item.valueDisplayText(), L"Upgrade file not found.");

    const std::string file = loadUpgradeFile({{'B', 1, 2}});
    put("AHRSUp.dat", file);
    item.loadLast();  // no checksum file
    EXPECT_EQ(item.loadState(), AhrsSoftwareLoadItem::kFileUnreadable);

    std::filesystem::create_directories(flash("CHECKSUM"));
    const FileChecksum good(kAhrsLastUpgradePath);
    // The length is right and the sum is one too high, so only the checksum comparison can fail.
    ASSERT_TRUE(writeChecksumFile(kAhrsLastUpgradeChecksumPath, good.length(), good.sum() + 1, 0));
    // Puts the state word back to 0 before the retry, so the state seen afterwards comes from this
    // loadLast alone.
    item.loadStateWord() = 0;
    item.loadLast();  // a checksum file that does not match
    EXPECT_EQ(item.loadState(), AhrsSoftwareLoadItem::kFileUnreadable);
    EXPECT_EQ(item.valueDisplayText(), L"Unable to read upgrade file.");
}

TEST_F(SoftwareLoadLines, AhrsLineAsksNothingWhileALoadRunsAndShowsItsProgress)
{
    AhrsSoftwareLoadItem item(L"Load AHRS-1 Software", 0);
    struct Case { int state; bool asks; };
    // From the table, select() parks a prompt in states 0, 3, 12, 256 and 258, and does nothing in
    // 1, 2, 4, 7, 8 and 10; it returns 1 either way.
    const Case cases[] = {{0, true}, {1, false}, {2, false}, {3, true}, {4, false}, {7, false},
                          {8, false}, {10, false}, {12, true}, {256, true}, {258, true}};
    for (const Case& c : cases) {
        gPendingConfirmItem = nullptr;
        item.loadStateWord() = c.state;
        EXPECT_EQ(item.select(), 1);
        EXPECT_EQ(gPendingConfirmItem.load() == &item, c.asks) << c.state;
    }
    item.loadStateWord() = 12;
    EXPECT_EQ(item.valueDisplayText(), L"Load complete.");
    item.loadStateWord() = 258;
    EXPECT_EQ(item.valueDisplayText(), L"Another AHRS load is running.");
    EXPECT_EQ(describeAhrsUpgradeVersions(nullptr), L"");
}

TEST_F(SoftwareLoadLines, ArincLineHiddenWithoutModuleAndIgnoresStartsWhileBusy)
{
    ArincSoftwareLoadItem item(L"Load ARINC Software");
    // gArincModulePort is global, so its value is saved here and put back at the end.
    const int port = gArincModulePort.load();
    gArincModulePort = 0;
    EXPECT_TRUE(item.isHidden());
    gArincModulePort = 3;
    EXPECT_FALSE(item.isHidden());
    // In each busy state, execute() must leave gArincFirmwareState as it was and start no load
    // worker.
    for (int busy : {1, 3, 10, 11, 13, 14}) {
        gArincFirmwareState = busy;
        item.execute();
        EXPECT_EQ(gArincFirmwareState.load(), busy);
        EXPECT_FALSE(isArincLoadWorkerRunning());
    }
    for (int idle : {0, 2, 4, 5, 6, 7, 8, 9, 12, 15}) EXPECT_FALSE(isArincLoadBusyState(idle)) << idle;
    gArincFirmwareState = 3;
    gArincFirmwareProgress = 0.25f;
    // Progress 0.25 is shown as a percentage with one decimal.
    EXPECT_EQ(item.valueDisplayText(), L"Sending ARINC program... 25.0%");
    gArincFirmwareState = 0;
    gArincModulePort = port;
}

}  // namespace
