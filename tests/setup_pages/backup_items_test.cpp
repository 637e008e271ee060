// test-label: threads
// Settings backup and restore on temporary volumes and the manual clock: the folder rule, two
// backups into one folder, a restore of the newer one, a missing folder, a failing volume, and
// the internal system backup's card copies of the programs.

#include "setup_pages/backup_items.h"

#include "base/storage_volumes.h"
#include "common/checksum_file.h"
#include "common/file_checksum.h"
#include "host/time.h"
#include "plan/flight_plan_files.h"
#include "plan/plan_store.h"
#include "settings/item_list.h"
#include "settings/settings_store.h"
#include "settings/setup_menu_state.h"
#include "settings/state_saver.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace {

// This is bound to the only setting in the test's item list, key 4242, so a settings file holds it
// as a "4242=value" line.
std::atomic<int> gBackupTestValue{0};

class BackupItemsTest : public UnitRootFixture {
protected:
    // Creates the folder that usb() addresses, plus one store with that list and a state saver,
    // both published through their globals. It also opens the flight plan files, marks plans
    // loaded and starts at folder -1, the main directory.
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        std::filesystem::create_directories(root / "fs" / "Hard Disk");
        list_.add(new IntegerItem(4242, L"Backup Test Value", 0, 1000, 0, &gBackupTestValue));
        store_ = std::make_unique<SettingsStore>(L"\\FlashFX Disk\\Settings.dat", L"\\FlashFX Disk\\Settings.bak");
        store_->addItemList(&list_);
        gSettingsStore = store_.get();
        saver_ = std::make_unique<StateSaver>(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
        gStateSaver = saver_.get();
        initFlightPlanFiles();
        gPlansLoaded.store(1);
        gBackupDirectoryNumber.store(-1);
    }
    // Clears each global before freeing what it points at, and lifts any write budget a test set.
    void TearDown() override
    {
        closeFlightPlanFiles();
        gPlansLoaded.store(0);
        gStateSaver = nullptr;
        saver_.reset();
        gSettingsStore = nullptr;
        store_.reset();
        gSettingsModified.store(0);
        gStorageCardPresent.store(0);
        host::setWriteBudget(host::Volume::usb, std::nullopt);
        gBackupDirectoryNumber.store(-1);
        UnitRootFixture::TearDown();
    }

    // The list's first item is the IntegerItem added in SetUp.
    void setValue(int v) { dynamic_cast<IntegerItem*>(list_.iterate(false)->next())->setValue(v); }

    // Steps the manual clock 250 ms at a time, with 1 ms of real sleep so the worker can run, for
    // up to 4000 steps; returns whether the worker ended.
    static bool runToEnd(BackupActionItem& item, host::ManualClock& clock)
    {
        for (int i = 0; i < 4000; ++i) {
            if (!item.workerRunning()) return true;
            clock.advance(250);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !item.workerRunning();
    }
    std::filesystem::path usb(const std::string& name) const { return root / "fs" / "Hard Disk" / name; }
    static std::string readAll(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    host::ManualClock clock_;
    ItemList list_{true};
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<StateSaver> saver_;
};

}  // namespace

TEST_F(BackupItemsTest, FolderNames)
{
    BackupDirectoryItem dir(L"Backup Directory");
    EXPECT_EQ(dir.valueString(), L"Main Directory");
    // The folder number stops at -1, which reads "Main Directory" and maps to the volume root; 7
    // reads BACK0007.
    dir.decrement();
    EXPECT_EQ(gBackupDirectoryNumber.load(), -1);
    dir.setValue(7);
    EXPECT_EQ(dir.valueString(), L"BACK0007");
    EXPECT_EQ(backupFolderPath(7), L"\\Hard Disk\\BACK0007");
    EXPECT_EQ(backupFolderPath(-1), L"\\Hard Disk");
}

TEST_F(BackupItemsTest, BacksUpIntoTheRootAndIntoANumberedFolder)
{
    BackupAllSettingsItem backup(L"Backup All Settings");
    EXPECT_EQ(backup.valueString(), L"(Change to start)");
    setValue(11);
    backup.increment();  // the knob starts at once
    ASSERT_TRUE(runToEnd(backup, clock_));
    EXPECT_EQ(backup.valueString(), L"Backup complete.");
    // The first write of a pair goes to its older file (".bak" while neither exists).
    for (const char* name : {"Settings.bak", "State.bak", "WP.bak", "Plan.bak"})
        EXPECT_TRUE(std::filesystem::exists(usb(name))) << name;
    EXPECT_NE(readAll(usb("Settings.bak")).find("4242=11\n"), std::string::npos);

    // Folder 12 is created as BACK0012 and receives its own set of files.
    gBackupDirectoryNumber.store(12);
    backup.execute();
    ASSERT_TRUE(runToEnd(backup, clock_));
    EXPECT_EQ(backup.valueString(), L"Backup complete.");
    EXPECT_TRUE(std::filesystem::is_directory(usb("BACK0012")));
    EXPECT_TRUE(std::filesystem::exists(usb("BACK0012/Plan.bak")));
}

TEST_F(BackupItemsTest, TwoBackupsKeepBothAndARestoreLoadsTheNewer)
{
    gBackupDirectoryNumber.store(3);
    BackupAllSettingsItem backup(L"Backup All Settings");
    setValue(21);
    backup.execute();
    ASSERT_TRUE(runToEnd(backup, clock_));
    clock_.advance(31000);
    setValue(22);
    backup.execute();
    ASSERT_TRUE(runToEnd(backup, clock_));
    ASSERT_EQ(backup.valueString(), L"Backup complete.");
    // In one folder the first backup wrote the .bak files and the second wrote the .dat files, so
    // Settings.bak holds 21 and Settings.dat holds 22.
    const std::string dat = readAll(usb("BACK0003/Settings.dat")), bak = readAll(usb("BACK0003/Settings.bak"));
    EXPECT_NE(bak.find("4242=21\n"), std::string::npos);
    EXPECT_NE(dat.find("4242=22\n"), std::string::npos);

    setValue(5);
    RestoreAllSettingsItem restore(L"Restore All Settings");
    // The restore loads the newer 22, replacing the 5 set just before it.
    restore.execute();
    ASSERT_TRUE(runToEnd(restore, clock_));
    EXPECT_EQ(restore.valueString(), L"Restore complete.");
    EXPECT_EQ(gBackupTestValue.load(), 22);
}

TEST_F(BackupItemsTest, MissingFolderAndFailures)
{
    RestoreAllSettingsItem restore(L"Restore All Settings");
    setValue(9);
    gBackupDirectoryNumber.store(44);
    restore.execute();
    ASSERT_TRUE(runToEnd(restore, clock_));
    // Folder 44 does not exist, so the restore stops there and the value stays 9.
    EXPECT_EQ(restore.valueString(), L"Backup directory not found");
    EXPECT_EQ(gBackupTestValue.load(), 9);

    // A folder without settings files: nothing loads, and the restore says so.
    std::filesystem::create_directories(usb("BACK0044"));
    restore.execute();
    ASSERT_TRUE(runToEnd(restore, clock_));
    EXPECT_EQ(restore.valueString(), L"Restore failed.");
    EXPECT_EQ(gBackupTestValue.load(), 9);

    // A volume that fills up: no "complete".
    BackupAllSettingsItem backup(L"Backup All Settings");
    // The usb volume accepts at most 40 bytes here, fewer than the backup writes.
    host::setWriteBudget(host::Volume::usb, 40);
    backup.execute();
    ASSERT_TRUE(runToEnd(backup, clock_));
    EXPECT_EQ(backup.valueString(), L"Backup failed.");

    // No drive: waits.
    host::setWriteBudget(host::Volume::usb, std::nullopt);
    std::filesystem::remove_all(root / "fs" / "Hard Disk");
    backup.execute();
    // Five seconds on the manual clock leave the worker still waiting for the drive.
    for (int i = 0; i < 5; ++i) {
        clock_.advance(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(backup.valueString(), L"Waiting for USB device...");
    backup.execute();  // refused while it runs
    EXPECT_EQ(backup.valueString(), L"Waiting for USB device...");
}

TEST_F(BackupItemsTest, InternalBackupNeverReplacesTheCardCopyWithABadOne)
{
    std::filesystem::create_directories(root / "fs" / "Storage Card" / "CHECKSUM");
    std::filesystem::create_directories(flash("CHECKSUM"));
    InternalSystemBackupItem internal(L"Internal System Backup");
    gStorageCardPresent.store(0);
    // The line shows only while gStorageCardPresent is set.
    EXPECT_TRUE(internal.isHidden());
    gStorageCardPresent.store(1);
    EXPECT_FALSE(internal.isHidden());

    const std::string kelvo = "kelvo program", riduzeru = "riduzeru program";
    std::ofstream(root / "fs" / "Kelvo.exe", std::ios::binary) << kelvo;
    std::ofstream(root / "fs" / "Riduzeru.exe", std::ios::binary) << riduzeru;
    for (auto [name, bytes] : {std::pair{"Kelvo.exe", kelvo}, std::pair{"Riduzeru.exe", riduzeru}}) {
        // Each checksum file holds the program's size and byte sum, so it matches the program as
        // written.
        std::uint32_t sum = addByteSum(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        std::ofstream(flash(std::string("CHECKSUM/") + name), std::ios::binary)
            << formatChecksumFile(static_cast<std::uint32_t>(bytes.size()), sum, 0);
    }
    internal.execute();
    ASSERT_TRUE(runToEnd(internal, clock_));
    EXPECT_EQ(internal.valueString(), L"Backup complete.");
    // A successful run copies the programs and a settings backup onto the card.
    EXPECT_EQ(readAll(root / "fs" / "Storage Card" / "Riduzeru.exe"), riduzeru);
    EXPECT_TRUE(std::filesystem::exists(root / "fs" / "Storage Card" / "Settings.bak"));

    // The installed program no longer matches its checksum file: the card keeps the good copy.
    std::ofstream(root / "fs" / "Riduzeru.exe", std::ios::binary) << "riduzeru damaged";
    internal.execute();
    ASSERT_TRUE(runToEnd(internal, clock_));
    EXPECT_EQ(internal.valueString(), L"Backup failed.");
    EXPECT_EQ(readAll(root / "fs" / "Storage Card" / "Riduzeru.exe"), riduzeru);
    // After the refusal, no partial .new copy is left on the card.
    EXPECT_FALSE(std::filesystem::exists(root / "fs" / "Storage Card" / "Riduzeru.exe.new"));
}
