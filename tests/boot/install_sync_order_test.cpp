// The order in which an install puts things on the medium: the marker's data and its name, then
// each file's and checksum file's data before its new name, and each folder after a name in it
// changed, before the install goes on; the marker goes last. Seen through the host layer's record
// of sync, replace and move calls.
#include "boot_test_support.h"

#include "boot/boot_installer.h"
#include "common/upgrade_package.h"
#include "host/sync_record.h"
#include "tools/upgrade-pack/upgrade_package_writer.h"

#include <algorithm>

namespace {

using upgrade_pack::Bytes;
using upgrade_pack::UpgradePackageWriter;

struct SyncEvent {
    host::SyncCall call;
    std::filesystem::path path;
    std::filesystem::path to;
};

class InstallSyncOrderTest : public BootUnitFixture {
protected:
    std::vector<SyncEvent> events;
    std::mutex eventsMutex;

    void SetUp() override
    {
        BootUnitFixture::SetUp();
        host::setSyncRecordHookForTest([this](host::SyncCall call, const std::string& path, const std::string& to) {
            std::lock_guard lock(eventsMutex);
            events.push_back({call, std::filesystem::weakly_canonical(path),
                              to.empty() ? std::filesystem::path() : std::filesystem::weakly_canonical(to)});
        });
    }
    void TearDown() override
    {
        host::setSyncRecordHookForTest(nullptr);
        BootUnitFixture::TearDown();
    }

    std::filesystem::path flashPath(const std::string& relative) const
    {
        const std::filesystem::path volume = unitFile("FlashFX Disk");
        return std::filesystem::weakly_canonical(relative.empty() ? volume : volume / relative);
    }
    // The index of the first event of a call on path (and to), from `from` on; -1 when none.
    long find(host::SyncCall call, const std::filesystem::path& path, const std::filesystem::path& to = {},
              std::size_t from = 0) const
    {
        for (std::size_t i = from; i < events.size(); ++i)
            if (events[i].call == call && events[i].path == path && (to.empty() || events[i].to == to))
                return static_cast<long>(i);
        return -1;
    }
    // The index of the next replace or move after i (events.size() when none).
    std::size_t nextNameChange(std::size_t i) const
    {
        for (std::size_t k = i + 1; k < events.size(); ++k)
            if (events[k].call == host::SyncCall::replace || events[k].call == host::SyncCall::move) return k;
        return events.size();
    }
    // The folder is synced after event i and before the next change of a name.
    bool folderSyncedAfter(std::size_t i, const std::filesystem::path& folder) const
    {
        const long at = find(host::SyncCall::folder, folder, {}, i + 1);
        return at >= 0 && static_cast<std::size_t>(at) < nextNameChange(i);
    }
};

TEST_F(InstallSyncOrderTest, DataBeforeEachNameAndFoldersAfterIt)
{
    put("FlashFX Disk/from.txt", "renamed file");
    put("FlashFX Disk/CHECKSUM/from.txt", "12\r\n0\r\n");
    put("FlashFX Disk/old.txt", "old");
    UpgradePackageWriter w;
    const std::string program = "a new program";
    w.addFile("Riduzeru.exe", Bytes(program.begin(), program.end()), false);
    w.addRename("from.txt", "to.txt");
    const std::string extra = "in a new folder";
    w.addFile("sub/extra.txt", Bytes(extra.begin(), extra.end()), true);
    w.addDelete("old.txt");
    w.addEnd();
    const std::optional<std::uint32_t> status = installOnBootThread(w.bytes());
    ASSERT_TRUE(status.has_value());
    ASSERT_EQ(*status, kelvo::kBootUpgradeInstalled);
    std::lock_guard lock(eventsMutex);

    // Every replace: its data synced before, its folder after (before the next name changes).
    struct Placed {
        const char* name;
        const char* folder;
    };
    const Placed placed[] = {{"VUpgrade.run", ""},         {"Riduzeru.exe", ""},
                             {"CHECKSUM/Riduzeru.exe", "CHECKSUM"}, {"sub/extra.txt", "sub"},
                             {"CHECKSUM/sub/extra.txt", "CHECKSUM/sub"}};
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.name);
        const std::filesystem::path target = flashPath(p.name);
        const std::filesystem::path temporary = flashPath(std::string(p.name) + "~");
        const long replaced = find(host::SyncCall::replace, temporary, target);
        ASSERT_GE(replaced, 0) << "not replaced";
        const long synced = find(host::SyncCall::fileData, temporary);
        EXPECT_GE(synced, 0) << "its data was never synced";
        EXPECT_LT(synced, replaced) << "its data was synced after the rename";
        EXPECT_TRUE(folderSyncedAfter(static_cast<std::size_t>(replaced), flashPath(p.folder)))
            << "its folder was not synced before the install went on";
    }
    // The marker is the first name the install changes (and its folder is synced before the next).
    const long marker = find(host::SyncCall::replace, flashPath("VUpgrade.run~"), flashPath("VUpgrade.run"));
    ASSERT_GE(marker, 0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(marker); ++i)
        EXPECT_TRUE(events[i].call != host::SyncCall::replace && events[i].call != host::SyncCall::move) << i;
    // The rename of the file and of its checksum file, each followed by its folder's sync.
    for (const char* name : {"", "CHECKSUM/"}) {
        SCOPED_TRACE(name);
        const long moved = find(host::SyncCall::move, flashPath(std::string(name) + "from.txt"), flashPath(std::string(name) + "to.txt"));
        ASSERT_GE(moved, 0);
        EXPECT_GT(find(host::SyncCall::folder, flashPath(std::string(name) + "to.txt").parent_path(), {},
                       static_cast<std::size_t>(moved) + 1),
                  moved);
    }
    // The last word: the marker gone, and the volume's folder synced after it.
    ASSERT_FALSE(events.empty());
    EXPECT_FALSE(std::filesystem::exists(unitFile("FlashFX Disk/VUpgrade.run")));
    EXPECT_EQ(events.back().call, host::SyncCall::folder);
    EXPECT_EQ(events.back().path, flashPath(""));
}

}  // namespace
