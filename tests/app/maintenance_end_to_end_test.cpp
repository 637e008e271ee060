// test-label: threads
// unity: alone (its helpers share names with other tests of the folder)
// The maintenance pages' file operations end to end: riduzeru runs headless on a temporary unit
// root with the simulated co-processor carrying an input script's keys.
//  - "Load Navigation Database": the internal flash holds a nav.db made by the database writer
//    (with an index file of the older format beside it), the USB drive another with a new title.
//    Display Unit Maintenance, Database Maintenance, the load line pushed and YES: the flash's
//    nav.db is the drive's, the stale index file is gone, the restart was asked for once, and no
//    fault was recorded.
//    A drive's nav.db whose body is damaged is refused, and the installed one stays.
//  - "Backup All Settings": "Backup Directory" stepped to BACK0001, the backup line pushed and
//    YES: the folder holds the settings, state, waypoint and plan files, each ending in its trailer.
//  - "Load EFIS Software": a VUpgrade.dat written by tools/upgrade-pack's writer on the USB drive,
//    the line pushed and YES: the upgrade console shows the package's lines, the file is installed
//    with its checksum file and the restart was asked for once.
#include "host/files.h"
#include "host/options.h"
#include "host/png.h"
#include "navdb/nav_database.h"
#include "navdb/writer/nav_db_writer.h"
#include "support/sample_unit_test.h"
#include "support/text_in_image.h"
#include "tools/upgrade-pack/upgrade_package_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>


namespace {

namespace fs = std::filesystem;

std::string maintE2eRead(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string maintE2eNavDb(const std::string& title, unsigned cycle)
{
    NavDbWriter w;
    w.header.title = title;
    w.header.cycle = cycle;
    std::string bytes, why;
    EXPECT_TRUE(w.build(bytes, &why)) << why;
    return bytes;
}

// The power-up path to the settings menu, then knob 1 back to the first title and on to "Display
// Unit Maintenance", pushed.
const std::string kToUnitMaintenance = testsupport::kToSettingsMenuScript +
                                       "at 3500 turn knob1 -10\n"
                                       "at 4200 turn knob1 +5\n"
                                       "at 4900 tap knob1\n";

class MaintenanceEndToEndTest : public testsupport::BareUnitTest {
protected:
    MaintenanceEndToEndTest() : BareUnitTest(true) {}

    fs::path flash() const { return root / "fs" / "FlashFX Disk"; }
    fs::path usb() const { return root / "fs" / "Hard Disk"; }

    // The lines of host.log that start with prefix.
    std::vector<std::string> hostLog(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        std::ifstream in(root / "host" / "host.log");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        return lines;
    }

    std::string output() const { return maintE2eRead(root / "out.txt"); }

    // Whether the script's snapshots, in the order taken, show these texts (one each) in the
    // set-up pages' font.
    ::testing::AssertionResult snapshotsShow(const std::vector<std::wstring>& texts) const
    {
        const std::vector<fs::path> shots = snapshots();
        if (shots.size() != texts.size())
            return ::testing::AssertionFailure() << shots.size() << " snapshots for " << texts.size() << " texts";
        for (std::size_t i = 0; i < shots.size(); ++i) {
            host::Image image;
            std::string error;
            if (!host::readPng(shots[i].string(), image, error)) return ::testing::AssertionFailure() << error;
            if (!testsupport::imageShowsText(image, texts[i]))
                return ::testing::AssertionFailure() << shots[i] << " does not show the text " << i;
        }
        return ::testing::AssertionSuccess();
    }
};

// Whether a checked file ends in its trailer: a "CHECKTYPE=<type>" line, then (after the UPDATE
// line, where the writer puts it there) "CHECKSIZE=" with the number of bytes before that line and
// "CHECKSUM=" with the sum of the bytes before the CHECKSUM line, as its last line.
::testing::AssertionResult endsInTrailer(const std::string& bytes, const std::string& type)
{
    const std::size_t sizeLine = bytes.rfind("\nCHECKSIZE=");
    const std::size_t sumLine = bytes.rfind("\nCHECKSUM=");
    if (sizeLine == std::string::npos || sumLine == std::string::npos || sumLine < sizeLine)
        return ::testing::AssertionFailure() << "no CHECKSIZE and CHECKSUM lines";
    if (bytes.find("\nCHECKTYPE=" + type + "\n") > sizeLine)
        return ::testing::AssertionFailure() << "no CHECKTYPE=" << type << " before the sums";
    const std::string sizeText = bytes.substr(sizeLine + 11, sumLine - sizeLine - 11);
    const std::string sumText = bytes.substr(sumLine + 10);
    if (sumText.empty() || sumText.back() != '\n' || sumText.find('\n') != sumText.size() - 1)
        return ::testing::AssertionFailure() << "CHECKSUM is not the last line";
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i <= sumLine; ++i) sum += static_cast<unsigned char>(bytes[i]);
    if (std::to_string(sizeLine + 1) != sizeText)
        return ::testing::AssertionFailure() << "CHECKSIZE=" << sizeText << " for " << sizeLine + 1 << " bytes";
    if (std::to_string(sum) + "\n" != sumText)
        return ::testing::AssertionFailure() << "CHECKSUM=" << sumText << " for a sum of " << sum;
    return ::testing::AssertionSuccess();
}

// On Display Unit Maintenance: "Database Maintenance" (sixth line) opened; its fourth line, "Load
// Navigation Database", pushed (a snapshot of its prompt) and YES (the first key); a last snapshot
// at lastShotMs and the close half a second later.
std::string maintE2eLoadNavDbScript(int lastShotMs)
{
    return kToUnitMaintenance +
           "at 5600 turn knob1 -60\n"
           "at 6300 turn knob1 +5\n"
           "at 7000 tap knob1\n"
           "at 7700 turn knob1 -60\n"
           "at 8400 turn knob1 +3\n"
           "at 9100 tap knob1\n"
           "at 9800 snapshot\n"
           "at 10000 tap F1\n"
           "at " + std::to_string(lastShotMs) + " snapshot\n"
           "at " + std::to_string(lastShotMs + 500) + " close\n";
}

}  // namespace

TEST_F(MaintenanceEndToEndTest, LoadNavigationDatabaseReplacesTheInstalledOneAndAsksForARestart)
{
    // The installed database has no cycle and no expiry date, so its Cycle and Expiration lines
    // are hidden and "Load Navigation Database" is the page's fourth line.
    const std::string installed = maintE2eNavDb("Installed Nav Data", 0);
    const std::string update = maintE2eNavDb("Drive Nav Data 2405", 2405);
    std::ofstream(flash() / "nav.db", std::ios::binary) << installed;
    std::ofstream(flash() / "Map.dat", std::ios::binary) << "older map format";
    std::ofstream(usb() / "nav.db", std::ios::binary) << update;

    // The load copies, waits 5 s, asks for the restart, waits 5 s more and shows "Reboot failed."
    // (the host only records the request).
    ASSERT_EQ(run(maintE2eLoadNavDbScript(23000)), 0) << output();
    EXPECT_TRUE(snapshotsShow({L"Load Navigation Database -- ARE YOU SURE?", L"Reboot failed."}));

    EXPECT_EQ(maintE2eRead(flash() / "nav.db"), update);
    EXPECT_FALSE(fs::exists(flash() / "nav.db.new"));
    EXPECT_FALSE(fs::exists(flash() / "Map.dat"));
    EXPECT_EQ(hostLog("restart: ").size(), 1u) << maintE2eRead(root / "host" / "host.log");
    EXPECT_FALSE(fs::exists(flash() / "FAULT.LOG")) << maintE2eRead(flash() / "FAULT.LOG");

    // The reader opens the new file and finds the drive's title in it.
    host::HostOptions options;
    options.unitRoot = root.string();
    host::setOptions(options);
    host::File file = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                       host::Disposition::openExisting);
    ASSERT_TRUE(file);
    NavDatabase db;
    ASSERT_TRUE(db.open(file));
    ASSERT_NE(db.title(), nullptr);
    EXPECT_STREQ(db.title(), "Drive Nav Data 2405");
    EXPECT_EQ(db.cycle(), 2405u);
    db.takeFileHandle().close();
    host::setOptions(host::HostOptions{});
}

// A drive's nav.db with a sound header and four bytes flipped in its body: the load refuses it
// with "Unable to read database.", nothing on the flash changes, no restart is asked for, and the
// installed database still passes the checks the nav worker makes at the next start.
TEST_F(MaintenanceEndToEndTest, LoadNavigationDatabaseRefusesADamagedBody)
{
    const std::string installed = maintE2eNavDb("Installed Nav Data", 0);
    NavDbWriter w;
    w.header.title = "Drive Nav Data 2406";
    std::uint32_t noise = 7;
    for (int i = 0; i < 300; ++i) {
        std::vector<std::uint8_t> body(120);
        for (std::uint8_t& x : body) x = static_cast<std::uint8_t>((noise = noise * 1103515245u + 12345u) >> 24);
        w.addPointDegrees(0, -60 + (i % 12) * 10, -170 + (i % 30) * 11, std::move(body));
    }
    std::string damaged, why;
    ASSERT_TRUE(w.build(damaged, &why)) << why;
    for (std::size_t at = 9000; at < 13000; at += 1000) damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    std::ofstream(flash() / "nav.db", std::ios::binary) << installed;
    std::ofstream(flash() / "Map.dat", std::ios::binary) << "older map format";
    std::ofstream(usb() / "nav.db", std::ios::binary) << damaged;

    ASSERT_EQ(run(maintE2eLoadNavDbScript(16000)), 0) << output();
    EXPECT_TRUE(snapshotsShow({L"Load Navigation Database -- ARE YOU SURE?", L"Unable to read database."}));

    EXPECT_EQ(maintE2eRead(flash() / "nav.db"), installed);
    EXPECT_FALSE(fs::exists(flash() / "nav.db.new"));
    EXPECT_TRUE(fs::exists(flash() / "Map.dat"));
    EXPECT_TRUE(hostLog("restart: ").empty()) << maintE2eRead(root / "host" / "host.log");

    host::HostOptions options;
    options.unitRoot = root.string();
    host::setOptions(options);
    host::File file = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                       host::Disposition::openExisting);
    ASSERT_TRUE(file);
    NavDatabase db;
    ASSERT_TRUE(db.open(file));
    EXPECT_TRUE(db.verify());
    EXPECT_TRUE(db.checkWhole());
    db.takeFileHandle().close();
    host::setOptions(host::HostOptions{});
}

TEST_F(MaintenanceEndToEndTest, BackupAllSettingsWritesTheFourFilePairsIntoBack0001)
{
    // On Display Unit Maintenance: "EFIS Settings Backup" (first line) opened; "Backup Directory"
    // pushed, knob 1 two steps up from "Main Directory" to BACK0001, pushed again; one line down,
    // "Backup All Settings" pushed and YES.
    const std::string script = kToUnitMaintenance +
                               "at 5600 turn knob1 -60\n"
                               "at 6300 tap knob1\n"
                               "at 7000 turn knob1 -60\n"
                               "at 7700 tap knob1\n"
                               "at 8400 turn knob1 +2\n"
                               "at 9100 tap knob1\n"
                               "at 9800 turn knob1 +1\n"
                               "at 10500 tap knob1\n"
                               "at 11200 snapshot\n"
                               "at 11400 tap F1\n"
                               "at 17000 snapshot\n"
                               "at 17500 close\n";
    ASSERT_EQ(run(script), 0) << output();
    EXPECT_TRUE(snapshotsShow({L"Backup All Settings -- ARE YOU SURE?", L"Backup complete."}));

    const fs::path folder = usb() / "BACK0001";
    ASSERT_TRUE(fs::is_directory(folder)) << output();
    struct Pair {
        const char* name;
        const char* type;
    };
    for (const Pair& pair : {Pair{"Settings", "SETTINGS"}, Pair{"State", "STATE"}, Pair{"WP", "UWP"}, Pair{"Plan", "PLAN"}}) {
        SCOPED_TRACE(pair.name);
        // The first write of a pair goes to its older file, ".bak" while neither exists.
        const fs::path written = folder / (std::string(pair.name) + ".bak");
        ASSERT_TRUE(fs::exists(written));
        EXPECT_FALSE(fs::exists(folder / (std::string(pair.name) + ".dat")));
        EXPECT_TRUE(endsInTrailer(maintE2eRead(written), pair.type));
    }
    EXPECT_FALSE(fs::exists(usb() / "Settings.bak")) << "the backup went to the drive's root";
    EXPECT_FALSE(fs::exists(flash() / "FAULT.LOG")) << maintE2eRead(flash() / "FAULT.LOG");
}

TEST_F(MaintenanceEndToEndTest, LoadEfisSoftwareInstallsThePackageOnTheDriveAndRestarts)
{
    // The package as tools/upgrade-pack writes it (its writer): a message and one file.
    const std::string contents = "installed from the drive\r\n";
    upgrade_pack::UpgradePackageWriter pack;
    pack.addMessage("Hello from the drive");
    pack.addFile("Readme.txt", upgrade_pack::Bytes(contents.begin(), contents.end()), false);
    pack.addEnd();
    ASSERT_TRUE(upgrade_pack::writeBytesToFile((usb() / "VUpgrade.dat").string(), pack.bytes()));

    // On Display Unit Maintenance: "Load EFIS Software" (fifth line) pushed and YES. The package
    // installs, the unit waits 5 s, asks for the restart, waits 5 s more and shows "Reboot failed."
    const std::string script = kToUnitMaintenance +
                               "at 5600 turn knob1 -60\n"
                               "at 6300 turn knob1 +4\n"
                               "at 7000 tap knob1\n"
                               "at 7700 snapshot\n"
                               "at 8000 tap F1\n"
                               "at 23000 snapshot\n"
                               "at 23500 close\n";
    ASSERT_EQ(run(script), 0) << output();
    EXPECT_TRUE(snapshotsShow({L"Load EFIS Software -- ARE YOU SURE?", L"Reboot failed."}));
    const std::vector<fs::path> shots = snapshots();
    ASSERT_EQ(shots.size(), 2u);
    host::Image console;
    std::string error;
    ASSERT_TRUE(host::readPng(shots[1].string(), console, error)) << error;
    for (const wchar_t* line : {L"Starting upgrade thread...", L"Waiting for USB storage device...",
                                L"USB storage device detected.", L"Hello from the drive", L"Installing Readme.txt ...",
                                L"Upgrade complete.", L"Rebooting in 5 seconds.", L"Reboot now."})
        EXPECT_TRUE(testsupport::imageShowsText(console, line)) << fs::path(line).string();

    EXPECT_EQ(maintE2eRead(flash() / "Readme.txt"), "installed from the drive\r\n");
    EXPECT_TRUE(fs::exists(flash() / "CHECKSUM" / "Readme.txt"));
    EXPECT_EQ(hostLog("restart: ").size(), 1u) << maintE2eRead(root / "host" / "host.log");
    EXPECT_FALSE(fs::exists(flash() / "FAULT.LOG")) << maintE2eRead(flash() / "FAULT.LOG");
}
