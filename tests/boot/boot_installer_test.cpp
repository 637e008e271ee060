// test-label: threads
// The boot program's installer of upgrade packages, with packages made by the package writer: it
// runs on the boot thread while the test moves the manual clock through its 5 s pause.
#include "boot_test_support.h"

#include "boot/boot_installer.h"
#include "tools/upgrade-pack/upgrade_package_writer.h"

namespace {

using kelvo::kBootUpgradeBadPackage;
using kelvo::kBootUpgradeInstalled;

using upgrade_pack::Bytes;
using upgrade_pack::UpgradePackageWriter;

Bytes bootInstallerBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// build fills the package writer. status is the value installUpgradePackage must return. Because
// an empty string in flashAfter means the file must be absent, no case can check for a file that
// exists but is empty.
struct BootInstallerCase {
    const char* name;
    std::function<void(UpgradePackageWriter&)> build;
    std::uint32_t status;
    std::vector<std::pair<std::string, std::string>> flashAfter;  // file, contents ("" = absent)
};

class BootInstallerTest : public BootUnitFixture, public ::testing::WithParamInterface<BootInstallerCase> {};

TEST_P(BootInstallerTest, InstallsAsTheBootProgram)
{
    const BootInstallerCase& c = GetParam();
    // These two files exist before every case, so a case can show that they are kept or left
    // unchanged.
    put("FlashFX Disk/nav.db", "old database");
    put("FlashFX Disk/keep.bin", "old pair");
    UpgradePackageWriter writer;
    c.build(writer);
    // A missing status fails the case before its expected contents are checked.
    const std::optional<std::uint32_t> status = installOnBootThread(writer.bytes());
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, c.status);
    for (const auto& [name, contents] : c.flashAfter) {
        if (contents.empty()) {
            EXPECT_FALSE(std::filesystem::exists(unitFile("FlashFX Disk/" + name))) << name;
        } else {
            EXPECT_EQ(get("FlashFX Disk/" + name), contents) << name;
        }
    }
}

const BootInstallerCase kBootInstallerCases[] = {
    {"MessageAndRebootRecordsWithPayloadsAreSkipped",
     [](UpgradePackageWriter& w) {
         // The message and coprocessor-reboot records install nothing; the package still ends
         // installed, with the file record's file written.
         w.addMessage("Installing");
         w.addRebootCoprocessor(bootInstallerBytes("payload"));
         w.addFile("new.bin", bootInstallerBytes("new file"), true);
         w.addEnd();
     },
     kBootUpgradeInstalled,
     {{"new.bin", "new file"}}},
    {"MapDatLeavesNavDbInPlace",
     [](UpgradePackageWriter& w) {
         // Map.dat is written beside nav.db, which stays unchanged.
         w.addFile("Map.dat", bootInstallerBytes("map"), false);
         w.addEnd();
     },
     kBootUpgradeInstalled,
     {{"Map.dat", "map"}, {"nav.db", "old database"}}},
    {"StopRecordEndsInstalled",
     [](UpgradePackageWriter& w) {
         w.addFile("first.bin", bootInstallerBytes("first"), false);
         // The stop record ends the run as installed, so second.bin, which comes after it, is
         // never written.
         w.addStop();
         w.addFile("second.bin", bootInstallerBytes("second"), false);
         w.addEnd();
     },
     kBootUpgradeInstalled,
     {{"first.bin", "first"}, {"second.bin", ""}}},
    // A file that fails its checks fails the package, and nothing of it is installed.
    {"FailedFileFailsThePackage",
     [](UpgradePackageWriter& w) {
         upgrade_pack::FileRecordOverrides damaged;
         // A CRC override on the file record; keep.bin keeps its old contents and no VUpgrade.run
         // marker is left.
         damaged.crc32 = 0x12345678u;
         w.addFile("keep.bin", bootInstallerBytes("new pair"), true, damaged);
         w.addEnd();
     },
     kBootUpgradeBadPackage,
     {{"keep.bin", "old pair"}, {"VUpgrade.run", ""}}},
    {"WrongByteSumFailsThePackage",
     [](UpgradePackageWriter& w) {
         w.addFile("new.bin", bootInstallerBytes("new file"), false);
         upgrade_pack::FileRecordOverrides damaged;
         // The byte sum of "new pair" XOR 0x100 never matches the real sum. new.bin, an earlier
         // record, is not written either, so the check covers the whole package before anything is
         // installed.
         damaged.byteSum = upgrade_pack::byteSumOf(bootInstallerBytes("new pair")) ^ 0x100u;
         w.addFile("keep.bin", bootInstallerBytes("new pair"), false, damaged);
         w.addEnd();
     },
     kBootUpgradeBadPackage,
     {{"keep.bin", "old pair"}, {"new.bin", ""}}},
    {"FileInANewFolderIsInstalled",
     [](UpgradePackageWriter& w) {
         // The folders sub and sub/deeper are made for the file. After a full install the
         // VUpgrade.run marker is gone.
         w.addFile("sub/deeper/new.bin", bootInstallerBytes("new file"), true);
         w.addFile("after.bin", bootInstallerBytes("after"), false);
         w.addEnd();
     },
     kBootUpgradeInstalled,
     {{"sub/deeper/new.bin", "new file"}, {"after.bin", "after"}, {"VUpgrade.run", ""}}},
    {"WrongEndCrcInstallsNothing",
     [](UpgradePackageWriter& w) {
         w.addFile("new.bin", bootInstallerBytes("new file"), false);
         // The end record carries CRC 0 in place of the package's own CRC.
         w.addEnd(0u);
     },
     kBootUpgradeBadPackage,
     {{"new.bin", ""}}},
    // The safety rules hold for the boot program too: a bad name, a missing end record or a record
    // whose length its fields contradict installs nothing, and nothing after the end record runs.
    {"NameLeavingTheVolumeInstallsNothing",
     [](UpgradePackageWriter& w) {
         w.addFile("new.bin", bootInstallerBytes("new file"), false);
         // new.bin, which comes before the bad name, is absent too, so the name is refused before
         // any file is written.
         w.addFile("..\\escaped.bin", bootInstallerBytes("outside"), false);
         w.addEnd();
     },
     kBootUpgradeBadPackage,
     {{"new.bin", ""}, {"keep.bin", "old pair"}}},
    {"NoEndRecordInstallsNothing",
     [](UpgradePackageWriter& w) { w.addFile("new.bin", bootInstallerBytes("new file"), false); },
     kBootUpgradeBadPackage,
     {{"new.bin", ""}}},
    {"LengthDisagreeingWithFieldsInstallsNothing",
     [](UpgradePackageWriter& w) {
         w.addFile("new.bin", bootInstallerBytes("new file"), false);
         // A hand-built record of type 3, added between a good file and the end record.
         w.addRaw(3, {0x01, 'a', 0x05, 0, 0, 0, 0});
         w.addEnd();
     },
     kBootUpgradeBadPackage,
     {{"new.bin", ""}}},
    // No name may be an installer's temporary ("~" at the end of a file or folder) or the install
    // marker: the package is refused before anything of it is written.
    {"TildeNameInstallsNothing",
     [](UpgradePackageWriter& w) {
         w.addFile("A.txt", bootInstallerBytes("a"), false);
         // A.txt before it and C.txt after it are not written, and neither is A.txt's checksum
         // file.
         w.addFile("sub/B+tx~", bootInstallerBytes("bbbb"), true);
         w.addFile("sub\\deep\\C.txt", bootInstallerBytes("c"), false);
         w.addEnd();
     },
     kBootUpgradeBadPackage,
     {{"A.txt", ""}, {"sub/B+tx~", ""}, {"sub/deep/C.txt", ""}, {"CHECKSUM/A.txt", ""}}},
    {"NameBesideItsTemporaryNameInstallsNothing",
     [](UpgradePackageWriter& w) {
         w.addFile("keep.bin", bootInstallerBytes("new pair"), false);
         // keep.bin~ is the temporary name of keep.bin, which comes earlier in the same package.
         w.addFile("keep.bin~", bootInstallerBytes("its temporary"), false);
         w.addEnd();
     },
     kBootUpgradeBadPackage,
     {{"keep.bin", "old pair"}, {"keep.bin~", ""}}},
    {"RenameToATemporaryNameChangesNothing",
     [](UpgradePackageWriter& w) {
         // A rename whose target is a temporary name; keep.bin keeps its name and contents.
         w.addRename("keep.bin", "keep.bin~");
         w.addEnd();
     },
     kBootUpgradeBadPackage,
     {{"keep.bin", "old pair"}, {"keep.bin~", ""}}},
    {"MarkerNameInstallsNothing",
     [](UpgradePackageWriter& w) {
         w.addFile("new.bin", bootInstallerBytes("new file"), false);
         // Written in capitals, unlike the marker's VUpgrade.run, so the refusal also holds for a
         // name that differs from the marker only in case.
         w.addFile("VUPGRADE.RUN", bootInstallerBytes("not a marker"), false);
         w.addEnd();
     },
     kBootUpgradeBadPackage,
     {{"new.bin", ""}, {"VUPGRADE.RUN", ""}}},
    {"RecordsAfterTheEndAreNotCarriedOut",
     [](UpgradePackageWriter& w) {
         // Records after the end record are not carried out, and the status is still installed:
         // keep.bin is not deleted and late.bin is not written.
         w.addFile("new.bin", bootInstallerBytes("new file"), false);
         w.addEnd();
         w.addDelete("keep.bin");
         w.addFile("late.bin", bootInstallerBytes("late"), false);
     },
     kBootUpgradeInstalled,
     {{"new.bin", "new file"}, {"keep.bin", "old pair"}, {"late.bin", ""}}},
};

// Each case is named after its name field.
INSTANTIATE_TEST_SUITE_P(Packages, BootInstallerTest, ::testing::ValuesIn(kBootInstallerCases),
                         [](const ::testing::TestParamInfo<BootInstallerCase>& info) { return info.param.name; });

// A file that cannot go in (here: no output buffer) and then a stop record: the package is not
// reported installed, so the boot program does not go on as if it were.
TEST_F(BootUnitFixture, StopAfterAFailedFileIsNotInstalled)
{
    put("FlashFX Disk/keep.bin", "old pair");
    UpgradePackageWriter writer;
    writer.addFile("keep.bin", bootInstallerBytes("new pair"), true);
    writer.addStop();
    writer.addEnd();
    std::filesystem::create_directories(unitFile("Hard Disk"));
    ASSERT_TRUE(upgrade_pack::writeBytesToFile(unitFile("Hard Disk/VUpgrade.dat").string(), writer.bytes()));
    // With no output buffer, the compressed file record cannot go in. The filter is cleared right
    // after the call so it does not reach later tests.
    setUpgradeOutputBufferFilterForTest([] { return false; });
    host::File file = host::File::open(L"\\Hard Disk\\VUpgrade.dat", host::Access::read, host::Share::read,
                                       host::Disposition::openExisting);
    const std::uint32_t status = kelvo::installUpgradePackage(file);
    setUpgradeOutputBufferFilterForTest(nullptr);
    EXPECT_EQ(status, kBootUpgradeBadPackage);
    EXPECT_EQ(get("FlashFX Disk/keep.bin"), "old pair");
    // Here, unlike a package refused by its checks, the VUpgrade.run marker is left behind.
    EXPECT_TRUE(std::filesystem::exists(unitFile("FlashFX Disk/VUpgrade.run")));
}

TEST_F(BootUnitFixture, NotAPackageIsStatusEight)
{
    // Bytes that are not a package; the installer returns kUpgradeNotAPackage for them.
    put("Hard Disk/VUpgrade.dat", "NOTANUPGRADEPACKAGE and more");
    host::File file = host::File::open(L"\\Hard Disk\\VUpgrade.dat", host::Access::read, host::Share::read,
                                       host::Disposition::openExisting);
    EXPECT_EQ(kelvo::installUpgradePackage(file), static_cast<std::uint32_t>(kUpgradeNotAPackage));
}

}  // namespace
