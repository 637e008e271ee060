// The application's installer of upgrade packages on a unit root, with packages made by the
// package writer of tools/upgrade-pack.

#include "base/test_hooks.h"
#include "common/checksum_file.h"
#include "setup_pages/upgrade_installer.h"
#include "support/read_file.h"
#include "support/unit_root_fixture.h"
#include "tools/upgrade-pack/upgrade_package_writer.h"

#include "host/record.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using upgrade_pack::Bytes;
using upgrade_pack::UpgradePackageWriter;

// Console lines the installer prints, collected by installerTestTrace under this mutex; tests
// clear the list before an install and compare it after.
std::mutex gInstallerTestLinesMutex;
std::vector<std::string> gInstallerTestLines;

void installerTestTrace(std::string_view name)
{
    // Only traces beginning with "console: " are kept, stored without that 9-character prefix.
    if (name.substr(0, 9) != "console: ") return;
    std::lock_guard<std::mutex> lock(gInstallerTestLinesMutex);
    gInstallerTestLines.emplace_back(name.substr(9));
}

Bytes installerTestBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

class UpgradeInstallerTest : public UnitRootFixture {
public:
    using UnitRootFixture::flash;
    using UnitRootFixture::get;
    using UnitRootFixture::put;
    using UnitRootFixture::root;

    void SetUp() override
    {
        // fs/Hard Disk is where install writes the package file, so it must exist before any test
        // installs.
        UnitRootFixture::SetUp();
        std::filesystem::create_directories(root / "fs" / "Hard Disk");
        gInstallerTestLines.clear();
        // The previous hook is saved so TearDown can put it back.
        previousTrace_ = setCallTraceHook(&installerTestTrace);
    }
    void TearDown() override
    {
        setCallTraceHook(previousTrace_);
        // A test may leave a filter that refuses output buffers, so it is cleared here for the
        // next test.
        setUpgradeOutputBufferFilterForTest(nullptr);
        UnitRootFixture::TearDown();
    }

    // Installs bytes as "\Hard Disk\VUpgrade.dat"; returns the result.
    int install(const Bytes& bytes)
    {
        // The package goes to the host's fs/Hard Disk folder and is then opened by its unit path
        // \Hard Disk\VUpgrade.dat. The call passes gUpgradeStatus, a null third argument and the
        // reboot counter. The tests expect 1 when the package completes and 0 otherwise.
        EXPECT_TRUE(upgrade_pack::writeBytesToFile((root / "fs" / "Hard Disk" / "VUpgrade.dat").string(), bytes));
        host::File file = host::File::open(L"\\Hard Disk\\VUpgrade.dat", host::Access::read, host::Share::read,
                                           host::Disposition::openExisting);
        EXPECT_TRUE(file.isOpen());
        return installUpgradePackage(gUpgradeStatus, file, nullptr, &reboot);
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(flash(name)); }

    // Reboot records in a package increment this counter; PackageTable zeroes it before each case.
    int reboot = 0;
    CallTraceHook previousTrace_ = nullptr;
};

TEST_F(UpgradeInstallerTest, IdentificationAndEndRecordVectors)
{
    UpgradePackageWriter empty;
    // The CRC of a writer with nothing added yet. An end record alone makes a package that
    // installs, sets kUpgradeDone and signals the status event.
    EXPECT_EQ(empty.crcSoFar(), 0x8BA3F722u);
    empty.addEnd();
    EXPECT_EQ(install(empty.bytes()), 1);
    EXPECT_EQ(gUpgradeStatus.status.load(), kUpgradeDone);
    EXPECT_EQ(gUpgradeStatus.event.wait(0), host::WaitResult::Signalled);

    UpgradePackageWriter hi;
    hi.addRaw(3, {0x02, 'H', 'i'});
    EXPECT_EQ(hi.crcSoFar(), 0xB5663C44u);
    hi.addEnd();
    const Bytes& b = hi.bytes();
    // Records start at byte 19. This one is type 3 with a four-byte little-endian payload length
    // of 3; the payload is a text length of 2 and then "Hi", which is printed to the console.
    EXPECT_EQ(Bytes(b.begin() + 19, b.begin() + 27), (Bytes{0x03, 0x00, 0x00, 0x00, 0x03, 0x02, 0x48, 0x69}));
    gInstallerTestLines.clear();
    EXPECT_EQ(install(b), 1);
    EXPECT_EQ(gInstallerTestLines, (std::vector<std::string>{"Processing upgrade package...", "Hi"}));
}

// One table case: a package builder, the expected return value and status, and the console lines
// after the first. before prepares the volume before the package is built, and check inspects the
// unit root after the install.
struct InstallerCase {
    const char* name;
    std::function<Bytes()> package;
    int result;
    int status;
    std::vector<std::string> lines;  // the console after "Processing upgrade package..."
    std::function<void(UpgradeInstallerTest&)> before;
    std::function<void(UpgradeInstallerTest&, const std::filesystem::path&)> check;
};

const Bytes kInstallerTestData = installerTestBytes("new program bytes, several times over. new program bytes.");

// Lets a case build a package without its end record by passing end = false.
Bytes installerTestPackage(const std::function<void(UpgradePackageWriter&)>& fill, bool end = true)
{
    UpgradePackageWriter w;
    fill(w);
    if (end) w.addEnd();
    return w.bytes();
}

std::string installerTestRead(const std::filesystem::path& p)
{
    return testsupport::readWholeFile(p);
}

// The checksum file a successful install writes for kInstallerTestData: its length, byte sum and
// CRC32, each ending in CRLF.
const std::string kInstallerTestData3 = std::to_string(kInstallerTestData.size()) + "\r\n" + std::to_string(upgrade_pack::byteSumOf(kInstallerTestData)) + "\r\n" +
                                        std::to_string(upgrade_pack::crc32Of(kInstallerTestData.data(), kInstallerTestData.size())) +
                                        "\r\n";

std::vector<InstallerCase> installerCases()
{
    const std::string data(kInstallerTestData.begin(), kInstallerTestData.end());
    // A successful install of App.exe leaves the new bytes, a matching checksum file, no App.exe~
    // (the leftover from oldPair is gone) and no marker.
    auto installed = [data](UpgradeInstallerTest& t, const std::filesystem::path&) {
        EXPECT_EQ(t.get("App.exe"), data);
        EXPECT_EQ(t.get("CHECKSUM/App.exe"), kInstallerTestData3);
        EXPECT_FALSE(std::filesystem::exists(t.flash("App.exe~")));
        EXPECT_FALSE(t.exists("VUpgrade.run"));
    };
    // A package refused before the install pass leaves the volume as it was: the old pair, an
    // earlier leftover untouched, and no marker.
    auto oldKept = [](UpgradeInstallerTest& t, const std::filesystem::path&) {
        EXPECT_EQ(t.get("App.exe"), "old");
        EXPECT_EQ(t.get("CHECKSUM/App.exe"), "3\r\n1\r\n");
        EXPECT_EQ(t.get("App.exe~"), "leftover");
        EXPECT_FALSE(t.exists("VUpgrade.run"));
    };
    // A file that failed while the volume was being changed: the old pair stays, and the marker
    // tells the next start that the package was not carried out.
    auto oldKeptMarked = [](UpgradeInstallerTest& t, const std::filesystem::path&) {
        EXPECT_EQ(t.get("App.exe"), "old");
        EXPECT_EQ(t.get("CHECKSUM/App.exe"), "3\r\n1\r\n");
        EXPECT_FALSE(std::filesystem::exists(t.flash("App.exe~")));
        EXPECT_TRUE(t.exists("VUpgrade.run"));
    };
    // Gives App.exe an old copy, a checksum file and an unrelated App.exe~, so each case can show
    // whether the old pair and the leftover survive.
    auto oldPair = [](UpgradeInstallerTest& t) {
        t.put("App.exe", "old");
        std::filesystem::create_directories(t.flash("CHECKSUM"));
        t.put("CHECKSUM/App.exe", "3\r\n1\r\n");
        t.put("App.exe~", "leftover");
    };
    const Bytes bomb = upgrade_pack::zlibCompress(Bytes(1u << 24, 0));  // 16 MiB of zeros
    return {
        {"StoredFile", [] { return installerTestPackage([](auto& w) { w.addFile("App.exe", kInstallerTestData, false); }); }, 1,
         kUpgradeDone, {"Installing App.exe ..."}, oldPair, installed},
        {"CompressedFile", [] { return installerTestPackage([](auto& w) { w.addFile("App.exe", kInstallerTestData, true); }); }, 1,
         kUpgradeDone, {"Installing App.exe ..."}, oldPair, installed},
        // Folders a name holds are made inside the volume, for the file and its checksum file.
        {"FileInFolderWithoutFolder",
         [] { return installerTestPackage([](auto& w) { w.addFile("Sub\\Deeper\\App.exe", kInstallerTestData, false); }); }, 1,
         kUpgradeDone, {"Installing Sub\\Deeper\\App.exe ..."}, nullptr,
         [data](UpgradeInstallerTest& t, const std::filesystem::path&) {
             // Backslashes in a package name become nested folders on the volume, and the checksum
             // file mirrors the same path under CHECKSUM.
             EXPECT_EQ(t.get("Sub/Deeper/App.exe"), data);
             EXPECT_EQ(t.get("CHECKSUM/Sub/Deeper/App.exe"), kInstallerTestData3);
         }},
        {"EveryFileOfAPackageWithANewFolder",
         [] {
             return installerTestPackage([](auto& w) {
                 w.addFile("A.txt", installerTestBytes("a"), false);
                 w.addFile("sub/B.txt", installerTestBytes("b"), true);
                 w.addFile("sub\\C.txt", installerTestBytes("c"), false);
                 w.addFile("D.txt", installerTestBytes("d"), true);
             });
         },
         1, kUpgradeDone, {"Installing A.txt ...", "Installing sub/B.txt ...", "Installing sub\\C.txt ...", "Installing D.txt ..."},
         nullptr,
         [](UpgradeInstallerTest& t, const std::filesystem::path&) {
             for (const char* name : {"A.txt", "sub/B.txt", "sub/C.txt", "D.txt"}) {
                 const std::string n(name);
                 // Each file holds the lowercase letter before ".txt": for "A.txt", n[n.size() -
                 // 5] is 'A', so the content is "a". sub/C.txt was written as "sub\\C.txt", so
                 // either separator lands in the same folder.
                 EXPECT_EQ(t.get(n), std::string(1, static_cast<char>(std::tolower(n[n.size() - 5])))) << name;
                 EXPECT_TRUE(t.exists("CHECKSUM/" + n)) << name;
             }
             EXPECT_FALSE(t.exists("VUpgrade.run"));
         }},
        // A file whose numbers its data does not give is found before anything is installed.
        {"WrongCrcOfFile",
         [] {
             // A CRC32 override of 1 no longer matches the data, so the file is rejected with
             // "Decompression failure." and return 0 before any "Installing" line.
             return installerTestPackage([](auto& w) { w.addFile("App.exe", kInstallerTestData, true, {.crc32 = 1u}); });
         },
         0, kUpgradeInvalidPackage, {"Decompression failure."}, oldPair, oldKept},
        {"WrongByteSumOfStoredFile",
         [] {
             return installerTestPackage([](auto& w) { w.addFile("App.exe", kInstallerTestData, false, {.byteSum = 1u}); });
         },
         0, kUpgradeInvalidPackage, {"Decompression failure."}, oldPair, oldKept},
        {"WrongByteSumOfCompressedFile",
         [] {
             return installerTestPackage([](auto& w) {
                 w.addFile("App.exe", kInstallerTestData, true,
                           {.byteSum = upgrade_pack::byteSumOf(kInstallerTestData) + 1u});
             });
         },
         0, kUpgradeInvalidPackage, {"Decompression failure."}, oldPair, oldKept},
        {"WrongLengthOfFile",
         [] {
             return installerTestPackage([](auto& w) {
                 w.addFile("App.exe", kInstallerTestData, false,
                           {.outputLength = static_cast<std::uint32_t>(kInstallerTestData.size() + 1)});
             });
         },
         0, kUpgradeInvalidPackage, {"Decompression failure."}, oldPair, oldKept},
        // A bad file after good ones: none of them is installed, and nothing after it runs.
        {"BadFileAfterGoodOnesInstallsNothing",
         [] {
             // The bad third record stops the package in the check pass. First.bin is never
             // written, App.exe is not deleted, and "after" is never printed.
             return installerTestPackage([](auto& w) {
                 w.addFile("First.bin", installerTestBytes("first"), false);
                 w.addDelete("App.exe");
                 w.addFile("App.exe", kInstallerTestData, true, {.byteSum = 5u});
                 w.addMessage("after");
             });
         },
         0, kUpgradeInvalidPackage, {"Decompression failure."}, oldPair,
         [oldKept](UpgradeInstallerTest& t, const std::filesystem::path& r) {
             oldKept(t, r);
             EXPECT_FALSE(t.exists("First.bin"));
         }},
        {"StreamCutShort",
         [] {
             Bytes z = upgrade_pack::zlibCompress(kInstallerTestData);
             // Half a zlib stream cannot produce the declared output, so the file is rejected.
             z.resize(z.size() / 2);
             return installerTestPackage([z](auto& w) { w.addFile("App.exe", kInstallerTestData, true, {.storedData = z}); });
         },
         0, kUpgradeInvalidPackage, {"Decompression failure."}, oldPair, oldKept},
        // Stored bytes after the end of the zlib stream are no part of the file, in both passes.
        {"BytesAfterTheStreamEndIgnored",
         [] {
             Bytes z = upgrade_pack::zlibCompress(kInstallerTestData);
             // Four bytes after the stream end do not make the file fail; the installed file is
             // the stream's output alone.
             z.insert(z.end(), {'j', 'u', 'n', 'k'});
             return installerTestPackage([z](auto& w) { w.addFile("App.exe", kInstallerTestData, true, {.storedData = z}); });
         },
         1, kUpgradeDone, {"Installing App.exe ..."}, oldPair, installed},
        {"ZlibBomb",
         [bomb] {
             return installerTestPackage([bomb](auto& w) {
                 // The declared output is 4096 bytes while the stream expands to 16 MiB, so the
                 // file is rejected rather than written.
                 w.addFile("App.exe", Bytes(4096, 0), true, {.storedData = bomb});
             });
         },
         0, kUpgradeInvalidPackage, {"Decompression failure."}, oldPair, oldKept},
        {"WriteFailsHalfWay", [] { return installerTestPackage([](auto& w) { w.addFile("App.exe", kInstallerTestData, false); }); }, 0,
         kUpgradeInvalidPackage, {"Installing App.exe ...", "Decompression failure."},
         [oldPair](UpgradeInstallerTest& t) {
             oldPair(t);
             // The marker (about 30 bytes) goes in, the file does not.
             host::setWriteBudget(host::Volume::flash, 50);
         },
         oldKeptMarked},
        {"NoOutputBuffer",
         [] {
             return installerTestPackage([](auto& w) {
                 w.addFile("App.exe", kInstallerTestData, true);
                 w.addMessage("after");
             });
         },
         0, kUpgradeInvalidPackage, {"Installing App.exe ...", "Out of memory.", "after"},
         [oldPair](UpgradeInstallerTest& t) {
             oldPair(t);
             // With the output buffer refused, the file reports "Out of memory." and is not
             // installed. The package still runs the next message and leaves the marker.
             setUpgradeOutputBufferFilterForTest([] { return false; });
         },
         [](UpgradeInstallerTest& t, const std::filesystem::path&) {
             EXPECT_EQ(t.get("App.exe"), "old");
             EXPECT_TRUE(t.exists("VUpgrade.run"));
         }},
        // A stop record after a file that did not go in does not make the package done.
        {"StopAfterAFailedFileFailsThePackage",
         [] {
             return installerTestPackage([](auto& w) {
                 w.addFile("App.exe", kInstallerTestData, true);
                 // Unlike StopRecord, a stop after a failed file leaves the status at
                 // kUpgradeInvalidPackage, and "after" is not printed.
                 w.addStop();
                 w.addMessage("after");
             });
         },
         0, kUpgradeInvalidPackage, {"Installing App.exe ...", "Out of memory."},
         [oldPair](UpgradeInstallerTest& t) {
             oldPair(t);
             setUpgradeOutputBufferFilterForTest([] { return false; });
         },
         [](UpgradeInstallerTest& t, const std::filesystem::path&) {
             EXPECT_EQ(t.get("App.exe"), "old");
             EXPECT_TRUE(t.exists("VUpgrade.run"));
         }},
        {"DeleteAndRename",
         [] {
             return installerTestPackage([](auto& w) {
                 // A delete takes the file's checksum file with it, and a rename moves the
                 // checksum file to the new name.
                 w.addDelete("Gone.dat");
                 w.addRename("Old.dat", "New.dat");
             });
         },
         1, kUpgradeDone, {"Deleting Gone.dat ...", "Renaming Old.dat to New.dat ..."},
         [](UpgradeInstallerTest& t) {
             std::filesystem::create_directories(t.flash("CHECKSUM"));
             t.put("Gone.dat", "x");
             t.put("CHECKSUM/Gone.dat", "1\r\n120\r\n");
             t.put("Old.dat", "y");
             t.put("CHECKSUM/Old.dat", "1\r\n121\r\n");
         },
         [](UpgradeInstallerTest& t, const std::filesystem::path&) {
             EXPECT_FALSE(t.exists("Gone.dat"));
             EXPECT_FALSE(t.exists("CHECKSUM/Gone.dat"));
             EXPECT_EQ(t.get("New.dat"), "y");
             EXPECT_EQ(t.get("CHECKSUM/New.dat"), "1\r\n121\r\n");
             EXPECT_FALSE(t.exists("Old.dat"));
         }},
        {"RebootRecordWithoutPayload", [] { return installerTestPackage([](auto& w) { w.addRebootCoprocessor(); w.addMessage("m"); }); },
         1, kUpgradeDone, {"m"}, nullptr,
         [](UpgradeInstallerTest& t, const std::filesystem::path&) { EXPECT_EQ(t.reboot, 1); }},
        {"RebootRecordWithPayloadIsSkippedByLength",
         [] { return installerTestPackage([](auto& w) { w.addRebootCoprocessor({3, 0, 0, 0, 1, 0}); w.addMessage("m"); }); }, 1,
         kUpgradeDone, {"m"}, nullptr, [](UpgradeInstallerTest& t, const std::filesystem::path&) { EXPECT_EQ(t.reboot, 1); }},
        {"ReservedTypeSkipped", [] { return installerTestPackage([](auto& w) { w.addRaw(9, {1, 2, 3}); w.addMessage("m"); }); }, 1,
         kUpgradeDone, {"m"}, nullptr, nullptr},
        {"StopRecord",
         [] {
             return installerTestPackage([](auto& w) {
                 w.addMessage("before");
                 w.addStop();
                 w.addMessage("after");
             });
         },
         0, kUpgradeDone, {"before"}, nullptr, nullptr},
        {"BadEndCrcInstallsNothing",
         [] {
             UpgradePackageWriter w;
             w.addFile("App.exe", kInstallerTestData, false);
             // A wrong end CRC is found before any record is carried out, so App.exe never
             // appears.
             w.addEnd(0x12345678u);
             return w.bytes();
         },
         0, kUpgradeInvalidPackage, {"Bad package CRC."}, nullptr,
         [](UpgradeInstallerTest& t, const std::filesystem::path&) { EXPECT_FALSE(t.exists("App.exe")); }},
        {"PayloadCutShort",
         [] {
             Bytes b = installerTestPackage([](auto& w) { w.addFile("App.exe", kInstallerTestData, false); }, false);
             // Dropping the last 5 bytes of an end-less package cuts its last payload short,
             // giving "Package incomplete."
             b.resize(b.size() - 5);
             return b;
         },
         0, kUpgradeInvalidPackage, {"Package incomplete."}, nullptr,
         [](UpgradeInstallerTest& t, const std::filesystem::path&) { EXPECT_FALSE(t.exists("App.exe")); }},
        {"NoEndRecordInstallsNothing",
         [] { return installerTestPackage([](auto& w) { w.addFile("App.exe", kInstallerTestData, false); }, false); }, 0,
         kUpgradeInvalidPackage, {"Package incomplete."}, nullptr,
         [](UpgradeInstallerTest& t, const std::filesystem::path&) { EXPECT_FALSE(t.exists("App.exe")); }},
        {"RecordsAfterEndAreNotCarriedOut",
         [] {
             UpgradePackageWriter w;
             w.addMessage("in");
             w.addEnd();
             // The file record after the end record is not carried out, and the package still
             // returns 1.
             w.addFile("App.exe", kInstallerTestData, false);
             return w.bytes();
         },
         1, kUpgradeDone, {"in"}, nullptr,
         [](UpgradeInstallerTest& t, const std::filesystem::path&) { EXPECT_FALSE(t.exists("App.exe")); }},
        {"LengthDisagreeingWithFields",
         [] {
             return installerTestPackage([](auto& w) {
                 // A message record whose length hides a second record from the integrity pass.
                 w.addRaw(3, {0x01, 'a', 0x05, 0, 0, 0, 0});
             });
         },
         0, kUpgradeInvalidPackage, {"Bad package format."}, nullptr, nullptr},
        // nav.db goes once a map file of the other format is installed whole, and only then.
        {"MapFileDeletesNavDb", [] { return installerTestPackage([](auto& w) { w.addFile("map.DAT", kInstallerTestData, true); }); },
         1, kUpgradeDone, {"Installing map.DAT ..."},
         [](UpgradeInstallerTest& t) { t.put("nav.db", "db"); },
         [](UpgradeInstallerTest& t, const std::filesystem::path&) { EXPECT_FALSE(t.exists("nav.db")); }},
        {"FailingMapFileKeepsNavDb",
         [] { return installerTestPackage([](auto& w) { w.addFile("ID.idx", kInstallerTestData, true, {.crc32 = 7u}); }); },
         0, kUpgradeInvalidPackage, {"Decompression failure."},
         [](UpgradeInstallerTest& t) { t.put("nav.db", "db"); },
         [](UpgradeInstallerTest& t, const std::filesystem::path&) { EXPECT_EQ(t.get("nav.db"), "db"); }},
        {"MapFileThatCannotBeWrittenKeepsNavDb",
         [] { return installerTestPackage([](auto& w) { w.addFile("Coord.idx", kInstallerTestData, false); }); }, 0,
         kUpgradeInvalidPackage, {"Installing Coord.idx ...", "Decompression failure."},
         [](UpgradeInstallerTest& t) {
             t.put("nav.db", "db");
             host::setWriteBudget(host::Volume::flash, 50);
         },
         [](UpgradeInstallerTest& t, const std::filesystem::path&) {
             EXPECT_EQ(t.get("nav.db"), "db");
             EXPECT_FALSE(t.exists("Coord.idx"));
         }},
        {"NotAPackage", [] { return installerTestBytes("EFISVANTRELIUPGRAD"); }, 0, kUpgradeNotAPackage, {"Invalid package file."},
         nullptr, nullptr},
    };
}

}  // namespace

TEST_F(UpgradeInstallerTest, PackageTable)
{
    for (const InstallerCase& c : installerCases()) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty flash volume (fs/FlashFX Disk) and a reboot count of
        // zero.
        std::filesystem::remove_all(root / "fs" / "FlashFX Disk");
        std::filesystem::create_directories(root / "fs" / "FlashFX Disk");
        reboot = 0;
        if (c.before) c.before(*this);
        const Bytes package = c.package();
        // The list is cleared after the package is built, so only the install's lines are
        // compared.
        gInstallerTestLines.clear();
        EXPECT_EQ(install(package), c.result);
        // The write budget and buffer filter are reset right after the install, so they cannot
        // reach the next case's before step.
        host::setWriteBudget(host::Volume::flash, std::nullopt);
        setUpgradeOutputBufferFilterForTest(nullptr);
        EXPECT_EQ(gUpgradeStatus.status.load(), c.status);
        std::vector<std::string> expected{"Processing upgrade package..."};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(gInstallerTestLines, expected);
        if (c.check) c.check(*this, root);
    }
}

namespace {

// Every file under a folder with its bytes, for comparing a tree before and after.
std::map<std::string, std::string> installerTestTree(const std::filesystem::path& folder)
{
    // Maps each path to its bytes. Symlinks are recorded as "->" plus their target without
    // following them, and anything else as "<dir>", so a write through a link or a new folder
    // changes the map.
    std::map<std::string, std::string> tree;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        if (e.is_symlink()) tree[e.path().string()] = "->" + std::filesystem::read_symlink(e.path()).string();
        else if (e.is_regular_file()) tree[e.path().string()] = installerTestRead(e.path());
        else tree[e.path().string()] = "<dir>";
    }
    return tree;
}

const std::vector<std::string>& installerTestBadNames()
{
    // Names with parent steps, absolute or drive-relative forms, empty or ".", a doubled
    // separator, '|', a 250-character name and a path through the "link" symlink. Being static,
    // the list is built once.
    static const std::vector<std::string> names = {
        "..\\x", "a\\..\\..\\x", "\\x", "/x", "C:x", "", ".", "a\\\\b", "a/../b", "a|b", std::string(250, 'n'), "link\\x",
    };
    return names;
}

}  // namespace

TEST_F(UpgradeInstallerTest, BadNamesInstallNothingInEveryRecord)
{
    // A sentinel tree beside the volumes, and a link from the flash volume to it.
    std::filesystem::create_directories(root / "outside");
    std::ofstream(root / "outside" / "x") << "sentinel";
    std::ofstream(root / "fs" / "x") << "store sentinel";
    // Symlinks from both volumes to the outside folder, so a name through "link" that were
    // followed would reach the sentinel.
    std::filesystem::create_directory_symlink(root / "outside", flash("link"));
    std::filesystem::create_directory_symlink(root / "outside", root / "fs" / "Hard Disk" / "link");
    put("keep", "kept");
    // The snapshot includes the sentinels, links and "keep" but no package file; that file is
    // removed after each install so the tree can be compared whole.
    const auto before = installerTestTree(root);
    // Each bad name is tried in every position a record takes a name: the installed file, the
    // deleted file, both sides of a rename and the program of a run record.
    const std::vector<std::pair<const char*, std::function<void(UpgradePackageWriter&, const std::string&)>>> records = {
        {"install", [](auto& w, const std::string& n) { w.addFile(n, kInstallerTestData, false); }},
        {"delete", [](auto& w, const std::string& n) { w.addDelete(n); }},
        {"rename-old", [](auto& w, const std::string& n) { w.addRename(n, "keep2"); }},
        {"rename-new", [](auto& w, const std::string& n) { w.addRename("keep", n); }},
        {"run", [](auto& w, const std::string& n) { w.addRun(n); }},
    };
    for (const auto& [kind, add] : records) {
        for (const std::string& name : installerTestBadNames()) {
            SCOPED_TRACE(std::string(kind) + " '" + name + "'");
            UpgradePackageWriter w;
            add(w, name);
            w.addEnd();
            gInstallerTestLines.clear();
            EXPECT_EQ(install(w.bytes()), 0);
            EXPECT_EQ(gUpgradeStatus.status.load(), kUpgradeInvalidPackage);
            EXPECT_EQ(gInstallerTestLines, (std::vector<std::string>{"Processing upgrade package...", "Bad package format."}));
            std::filesystem::remove(root / "fs" / "Hard Disk" / "VUpgrade.dat");
            EXPECT_EQ(installerTestTree(root), before);
        }
    }
}

// Names a package may not take on the install volume: a file or folder whose name ends in "~" (the
// form of the installers' temporary files, which the unit's start deleted) and the install marker's
// own. Whichever record carries one, the package is refused before anything of it is written: the
// file before it is not installed, a file of that name already there is neither replaced, moved
// nor deleted. Also whole packages: the one that installed "sub/B+tx~" beside two files and
// reported success, and a file beside its own temporary's name (in either order).
TEST_F(UpgradeInstallerTest, TemporaryAndMarkerNamesInstallNothing)
{
    put("keep", "kept");
    // Files already on the volume under forbidden names; they must be neither replaced, moved nor
    // deleted.
    put("X~", "someone else's file");
    put("VUpgrade.run", "not a marker");
    const auto before = installerTestTree(root);
    const std::vector<std::pair<const char*, std::function<void(UpgradePackageWriter&, const std::string&)>>> records = {
        {"install", [](auto& w, const std::string& n) { w.addFile(n, kInstallerTestData, false); }},
        {"install-compressed", [](auto& w, const std::string& n) { w.addFile(n, kInstallerTestData, true); }},
        {"delete", [](auto& w, const std::string& n) { w.addDelete(n); }},
        {"rename-old", [](auto& w, const std::string& n) { w.addRename(n, "keep2"); }},
        {"rename-new", [](auto& w, const std::string& n) { w.addRename("keep", n); }},
    };
    // "vupgrade.RUN" shows the marker's name is matched without regard to case.
    // "sub\\deep~\\C.txt" and "a~/b" show a tilde at the end of a folder name is refused too.
    const std::vector<std::string> names = {"X~", "~", "sub/B+tx~", "sub\\deep~\\C.txt", "a~/b", "VUpgrade.run", "vupgrade.RUN"};
    std::vector<std::pair<std::string, Bytes>> packages;
    for (const auto& [kind, add] : records) {
        for (const std::string& name : names) {
            UpgradePackageWriter w;
            // Each bad record sits between a good file before it and another after it, and neither
            // of them may appear.
            w.addFile("A.txt", installerTestBytes("a"), false);
            add(w, name);
            w.addFile("C.txt", installerTestBytes("c"), true);
            w.addEnd();
            packages.emplace_back(std::string(kind) + " '" + name + "'", w.bytes());
        }
    }
    packages.emplace_back("the package that installed a tilde name", installerTestPackage([](UpgradePackageWriter& w) {
        w.addFile("A.txt", installerTestBytes("a"), false);
        w.addFile("sub/B+tx~", installerTestBytes("bbbb"), true);
        w.addFile("sub\\deep\\C.txt", installerTestBytes("c"), false);
    }));
    packages.emplace_back("a name, then its temporary's", installerTestPackage([](UpgradePackageWriter& w) {
        w.addFile("Y", installerTestBytes("y"), false);
        w.addFile("Y~", installerTestBytes("y temporary"), false);
    }));
    packages.emplace_back("a temporary's name, then its file", installerTestPackage([](UpgradePackageWriter& w) {
        // A lowercase "y~" before "Y" is still refused, so the pair is matched without regard to
        // case.
        w.addFile("y~", installerTestBytes("y temporary"), false);
        w.addFile("Y", installerTestBytes("y"), false);
    }));
    for (const auto& [label, bytes] : packages) {
        SCOPED_TRACE(label);
        gInstallerTestLines.clear();
        EXPECT_EQ(install(bytes), 0);
        EXPECT_EQ(gUpgradeStatus.status.load(), kUpgradeInvalidPackage);
        EXPECT_EQ(gInstallerTestLines, (std::vector<std::string>{"Processing upgrade package...", "Bad package format."}));
        std::filesystem::remove(root / "fs" / "Hard Disk" / "VUpgrade.dat");
        EXPECT_EQ(installerTestTree(root), before);
    }
}

namespace {

std::mutex gInstallerTestStartsMutex;
std::vector<std::string> gInstallerTestStarts;

std::vector<std::string> installerTestStarts()
{
    // Returns a copy under the lock, since the record hook appends to the list.
    std::lock_guard<std::mutex> lock(gInstallerTestStartsMutex);
    return gInstallerTestStarts;
}

}  // namespace

// A run record starts its file only when the drive's checksum file vouches for it; otherwise
// nothing starts, nothing is printed and the package still completes.
TEST_F(UpgradeInstallerTest, RunRecordStartsOnlyAVerifiedProgram)
{
    // A small program of the test's own: it leaves a mark beside itself when it runs.
    const std::string program = "#!/bin/sh\n: > \"$0.ran\"\n";
    // The checksum file here holds only the length and byte sum, each followed by CRLF.
    std::uint32_t sum = 0;
    for (unsigned char c : program) sum += c;
    const std::string sumText = std::to_string(program.size()) + "\r\n" + std::to_string(sum) + "\r\n";
    const std::filesystem::path usb = root / "fs" / "Hard Disk";
    std::filesystem::create_directories(usb / "CHECKSUM");
    // Three identical executable copies: Tool.sh has a correct checksum file, Damaged.sh a sum off
    // by one, and Unlisted.sh none. Missing.sh does not exist at all.
    for (const char* name : {"Tool.sh", "Damaged.sh", "Unlisted.sh"}) {
        std::ofstream(usb / name, std::ios::binary) << program;
        std::filesystem::permissions(usb / name, std::filesystem::perms::owner_all);
    }
    std::ofstream(usb / "CHECKSUM" / "Tool.sh", std::ios::binary) << sumText;
    std::ofstream(usb / "CHECKSUM" / "Damaged.sh", std::ios::binary) << std::to_string(program.size()) << "\r\n"
                                                                      << sum + 1 << "\r\n";

    gInstallerTestStarts.clear();
    // Only "process: start " records are kept, so each case can count the programs it started.
    const host::RecordHook previous = host::setRecordHook([](const std::string& line) {
        if (line.rfind("process: start ", 0) != 0) return;
        std::lock_guard<std::mutex> lock(gInstallerTestStartsMutex);
        gInstallerTestStarts.push_back(line);
    });
    struct Case {
        const char* name;
        bool starts;
    };
    for (const Case c : {Case{"Unlisted.sh", false}, Case{"Damaged.sh", false}, Case{"Missing.sh", false}, Case{"Tool.sh", true}}) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(gInstallerTestStartsMutex);
            gInstallerTestStarts.clear();
        }
        UpgradePackageWriter w;
        w.addRun(c.name);
        w.addMessage("after");
        w.addEnd();
        gInstallerTestLines.clear();
        // Whether or not the program starts, the package completes, returns 1 and prints "after".
        // "Running ..." appears only for the verified program.
        EXPECT_EQ(install(w.bytes()), 1);
        EXPECT_EQ(gUpgradeStatus.status.load(), kUpgradeDone);
        std::vector<std::string> expected{"Processing upgrade package..."};
        if (c.starts) expected.push_back(std::string("Running ") + c.name + " ...");
        expected.push_back("after");
        EXPECT_EQ(gInstallerTestLines, expected);
        const std::vector<std::string> starts = installerTestStarts();
        if (c.starts) {
            // Started as the file itself (a temporary folder may refuse to run it: the start is
            // then recorded as failed, which is all this test needs).
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_EQ(starts[0].rfind(std::string("process: start \\Hard Disk\\") + c.name, 0), 0u) << starts[0];
            // Let a started program finish before the unit root goes away.
            if (starts[0].find("failed") == std::string::npos) {
                const std::filesystem::path mark = usb / (std::string(c.name) + ".ran");
                // Polls for the mark for up to 5000 ms in 1 ms steps.
                for (int i = 0; i < 5000 && !std::filesystem::exists(mark); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                EXPECT_TRUE(std::filesystem::exists(mark));
            }
        } else {
            EXPECT_TRUE(starts.empty());
        }
    }
    // The previous record hook is put back once every case has run.
    host::setRecordHook(previous);
}
