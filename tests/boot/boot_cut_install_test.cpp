// test-label: threads
// test-cost: long
// An install cut short: the boot program is stopped at each step of a package's install (the
// installer's step hook ends the run there as a kill would: no tidying, the temporary file as far
// as it was written, the marker left), then started again. It must delete what the cut left, run
// the package again from the USB drive to its end, and start the new program.
#include "boot_test_support.h"

#include "boot/boot_installer.h"
#include "common/upgrade_package.h"
#include "tools/upgrade-pack/upgrade_package_writer.h"

#include <algorithm>
#include <atomic>
#include <random>

namespace {

using upgrade_pack::Bytes;
using upgrade_pack::UpgradePackageWriter;

// The step at which the first run is stopped, and how many of its kind pass before it.
std::atomic<const char*> gCutStep{nullptr};
std::atomic<int> gCutCountdown{0};

bool cutInstallHook(std::string_view step)
{
    const char* cut = gCutStep.load();
    if (cut == nullptr || step != cut) return true;
    return --gCutCountdown != 0;
}

Bytes cutBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

class CutInstallFixture : public BootUnitFixture {
protected:
    std::string oldProgram;
    std::string newProgram;
    std::string newStates;

    void SetUp() override
    {
        BootUnitFixture::SetUp();
        oldProgram = heartbeatChild();
        ASSERT_FALSE(oldProgram.empty());
        // Bytes after the end of a program do not change how it runs: the new one differs.
        newProgram = oldProgram + "new release";
        // Larger than one 256 KiB piece, so a cut while it is written leaves half a file.
        std::mt19937 random(61);
        newStates.resize(300000);
        for (char& c : newStates) c = static_cast<char>(random());
        setChildMode("beat");
        putProgramPair("FlashFX Disk", oldProgram);
        putChecked("states.db", "old states");
        put("FlashFX Disk/old.txt", "old");
        putChecked("from.txt", "renamed file");
        // Files no installer made, whose names end in "~" like an installer's temporary files:
        // beside the program, in a folder the package installs into, among the checksum files.
        for (const auto& [name, bytes] : othersFiles()) put("FlashFX Disk/" + name, bytes);

        UpgradePackageWriter w;
        w.addFile("Riduzeru.exe", Bytes(newProgram.begin(), newProgram.end()), false);
        w.addFile("states.db", Bytes(newStates.begin(), newStates.end()), false);
        w.addDelete("old.txt");
        w.addRename("from.txt", "to.txt");
        w.addFile("sub/extra.txt", cutBytes("in a new folder"), true);
        w.addEnd();
        std::filesystem::create_directories(unitFile("Hard Disk"));
        ASSERT_TRUE(upgrade_pack::writeBytesToFile(unitFile("Hard Disk/VUpgrade.dat").string(), w.bytes()));
    }
    void TearDown() override
    {
        setUpgradeStepHookForTest(nullptr);
        gCutStep = nullptr;
        BootUnitFixture::TearDown();
    }

    void putChecked(const std::string& name, const std::string& bytes) const
    {
        put("FlashFX Disk/" + name, bytes);
        const FileChecksum sum(L"\\FlashFX Disk\\" + host::widen(name));
        ASSERT_TRUE(writeChecksumFile(L"\\FlashFX Disk\\CHECKSUM\\" + host::widen(name), sum.length(), sum.sum(), 0));
    }

    // The first run, stopped at the count-th step of its kind.
    void cutAt(const char* step, int count)
    {
        gCutStep = step;
        gCutCountdown = count;
        setUpgradeStepHookForTest(&cutInstallHook);
        {
            host::File file = host::File::open(L"\\Hard Disk\\VUpgrade.dat", host::Access::read, host::Share::read,
                                               host::Disposition::openExisting);
            ASSERT_TRUE(file.isOpen());
            EXPECT_EQ(kelvo::installUpgradePackage(file), static_cast<std::uint32_t>(kUpgradeProcessing));
        }
        setUpgradeStepHookForTest(nullptr);
        gCutStep = nullptr;
        EXPECT_EQ(gCutCountdown.load(), 0) << "the run never reached the step";
        EXPECT_TRUE(std::filesystem::exists(unitFile("FlashFX Disk/VUpgrade.run")));
    }

    static const std::vector<std::pair<std::string, std::string>>& othersFiles()
    {
        static const std::vector<std::pair<std::string, std::string>> files = {
            {"notes~", "a file of someone else"},
            {"sub/extra~", "not a temporary"},
            {"CHECKSUM/notes~", "7\r\n1\r\n"},
        };
        return files;
    }
    // The installers' temporary files on the volume: names ending in "~" other than the files of
    // others (which must still be there, unchanged).
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(unitFile("FlashFX Disk"))) {
            const std::string name = e.path().filename().string();
            const std::string relative = std::filesystem::relative(e.path(), unitFile("FlashFX Disk")).string();
            const bool others = std::any_of(othersFiles().begin(), othersFiles().end(),
                                            [&](const auto& file) { return file.first == relative; });
            if (!others && !name.empty() && name.back() == '~') found.push_back(e.path().string());
        }
        return found;
    }
    void expectOthersFilesKept() const
    {
        for (const auto& [name, bytes] : othersFiles()) EXPECT_EQ(get("FlashFX Disk/" + name), bytes) << name;
    }

    void restart()
    {
        runOnBootThread([] { kelvo::runBootSequence(nullptr); });
    }
    // The new program was started (its heartbeats are the heartbeat monitor's own tests).
    bool started() const { return recordsStartingWith("boot: started ") > 0; }

    // The whole package, carried out: every file new, the delete and the rename done.
    void expectWholePackage() const
    {
        EXPECT_TRUE(get("FlashFX Disk/Riduzeru.exe") == newProgram) << "the program is not the new one";
        EXPECT_TRUE(kelvo::checkInstalledProgram());
        EXPECT_TRUE(get("FlashFX Disk/states.db") == newStates) << "states.db is not the new one";
        EXPECT_EQ(get("FlashFX Disk/sub/extra.txt"), "in a new folder");
        EXPECT_TRUE(std::filesystem::exists(unitFile("FlashFX Disk/CHECKSUM/sub/extra.txt")));
        EXPECT_FALSE(std::filesystem::exists(unitFile("FlashFX Disk/old.txt")));
        EXPECT_EQ(get("FlashFX Disk/to.txt"), "renamed file");
        EXPECT_FALSE(std::filesystem::exists(unitFile("FlashFX Disk/from.txt")));
        EXPECT_FALSE(std::filesystem::exists(unitFile("FlashFX Disk/VUpgrade.run")));
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        expectOthersFilesKept();
    }
};

struct CutPoint {
    const char* step;
    int count;
    bool halfFileLeft;  // a temporary file is left by the cut
};

void PrintTo(const CutPoint& c, std::ostream* os) { *os << c.step << "#" << c.count; }

class CutInstallTest : public CutInstallFixture, public ::testing::WithParamInterface<CutPoint> {};

TEST_P(CutInstallTest, RestartRunsThePackageAgainToItsEnd)
{
    const CutPoint& c = GetParam();
    cutAt(c.step, c.count);
    EXPECT_EQ(!leftovers().empty(), c.halfFileLeft);
    restart();
    ASSERT_TRUE(advanceUntil([&] { return started(); })) << "states seen: " << ::testing::PrintToString(states());
    const std::vector<int> seen = states();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 3), (std::vector<int>{1, 2, 6}));
    EXPECT_EQ(recordsStartingWith("boot: running the cut upgrade again"), 1u);
    expectWholePackage();
}

// Records: Riduzeru.exe and states.db (several pieces each), delete, rename, sub/extra.txt
// (compressed), end.
const CutPoint kCutPoints[] = {
    {"marker", 1, false},
    {"writing", 1, true},
    {"written", 1, true},
    {"replaced", 1, false},
    {"checksum-written", 1, true},
    {"installed", 1, false},
    {"writing", 2, true},  // half of states.db written
    {"written", 2, true},
    {"replaced", 2, false},
    {"checksum-written", 2, true},
    {"deleted", 1, false},
    {"renamed", 1, false},
    {"written", 3, true},
    {"installed", 3, false},
    {"end", 1, false},
};

INSTANTIATE_TEST_SUITE_P(KillPoints, CutInstallTest, ::testing::ValuesIn(kCutPoints),
                         [](const ::testing::TestParamInfo<CutPoint>& info) {
                             std::string name = std::string(info.param.step) + "_" + std::to_string(info.param.count);
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// Without the USB drive the window says the upgrade was cut, and the package runs once the drive
// is back. Which files the cut run made is known from the package: its half-written temporary file
// stays until the package runs again, which deletes it first.
TEST_F(CutInstallFixture, WithoutTheDriveTheWindowSaysSoUntilItIsBack)
{
    cutAt("writing", 2);
    const std::filesystem::path drive = unitFile("Hard Disk");
    const std::filesystem::path away = root / "drive-away";
    std::filesystem::rename(drive, away);
    restart();
    ASSERT_TRUE(advanceUntil([&] { return statesContain({9, 9}); }));
    EXPECT_EQ(states().front(), 9);
    EXPECT_EQ(kelvo::bootStateText(kelvo::BootState::UpgradeInterrupted),
              L"Software upgrade was interrupted.\nConnect USB drive containing the upgrade file.");
    EXPECT_EQ(leftovers(), std::vector<std::string>{unitFile("FlashFX Disk/states.db~").string()});
    expectOthersFilesKept();
    EXPECT_TRUE(get("FlashFX Disk/states.db") == "old states");
    EXPECT_FALSE(started());
    std::filesystem::rename(away, drive);
    ASSERT_TRUE(advanceUntil([&] { return started(); })) << ::testing::PrintToString(states());
    expectWholePackage();
}

// A package cut after its rename, and then another package on the drive: a package the marker
// does not name (another length, or the same length with another end CRC) is not run. The window
// says the upgrade was cut, as without a drive, nothing of the other package is written and no
// program starts on the half-installed first package; once the cut package is back it runs to
// its end.
struct OtherPackage {
    const char* name;
    bool sameLength;
};

class CutInstallOtherPackageTest : public CutInstallFixture, public ::testing::WithParamInterface<OtherPackage> {};

TEST_P(CutInstallOtherPackageTest, IsNotRunInPlaceOfTheCutOne)
{
    cutAt("renamed", 1);
    const std::string cutPackage = get("Hard Disk/VUpgrade.dat");
    UpgradePackageWriter other;
    if (GetParam().sameLength) {
        // The cut package with one byte of states.db changed: same length, another end CRC.
        std::string states = newStates;
        states[1000] = static_cast<char>(states[1000] ^ 1);
        other.addFile("Riduzeru.exe", Bytes(newProgram.begin(), newProgram.end()), false);
        other.addFile("states.db", Bytes(states.begin(), states.end()), false);
        other.addDelete("old.txt");
        other.addRename("from.txt", "to.txt");
        other.addFile("sub/extra.txt", cutBytes("in a new folder"), true);
    } else {
        other.addFile("sub/extra.txt", cutBytes("from another package"), false);
        other.addFile("other.txt", cutBytes("another package"), false);
    }
    other.addEnd();
    ASSERT_EQ(other.bytes().size() == cutPackage.size(), GetParam().sameLength);
    ASSERT_TRUE(upgrade_pack::writeBytesToFile(unitFile("Hard Disk/VUpgrade.dat").string(), other.bytes()));
    const std::string statesAfterCut = get("FlashFX Disk/states.db");

    restart();
    ASSERT_TRUE(advanceUntil([&] {
        const std::vector<int> seen = states();
        return std::count(seen.begin(), seen.end(), 9) >= 3;
    })) << ::testing::PrintToString(states());
    for (int state : states()) EXPECT_TRUE(state == 9 || state == 1) << state;
    EXPECT_FALSE(started());
    EXPECT_TRUE(std::filesystem::exists(unitFile("FlashFX Disk/VUpgrade.run")));
    EXPECT_FALSE(std::filesystem::exists(unitFile("FlashFX Disk/sub/extra.txt")));
    EXPECT_FALSE(std::filesystem::exists(unitFile("FlashFX Disk/other.txt")));
    EXPECT_TRUE(get("FlashFX Disk/states.db") == statesAfterCut);
    EXPECT_EQ(recordsStartingWith("boot: the drive's package is not the cut upgrade's"), 1u);

    put("Hard Disk/VUpgrade.dat", cutPackage);
    ASSERT_TRUE(advanceUntil([&] { return started(); })) << ::testing::PrintToString(states());
    expectWholePackage();
}

INSTANTIATE_TEST_SUITE_P(Packages, CutInstallOtherPackageTest,
                         ::testing::Values(OtherPackage{"OtherLength", false}, OtherPackage{"SameLengthOtherCrc", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A cut install whose marker was damaged since: one bit of it flipped, a digit to another digit
// in its length or end CRC line, a letter of the name, a digit of its own check line. The marker
// fails its check and names no package, so the package on the drive (the right one) is carried out
// to its end and the program starts; host.log says why any package was taken.
struct MarkerDamage {
    const char* name;
    int line;  // 0 name, 1 length, 2 end CRC, 3 check
    std::uint8_t bit;
};

class CutInstallDamagedMarkerTest : public CutInstallFixture, public ::testing::WithParamInterface<MarkerDamage> {};

TEST_P(CutInstallDamagedMarkerTest, TheDrivesPackageRuns)
{
    cutAt("renamed", 1);
    std::string marker = get("FlashFX Disk/VUpgrade.run");
    std::size_t at = 0;
    for (int line = 0; line < GetParam().line; ++line) at = marker.find("\r\n", at) + 2;
    ASSERT_LT(at, marker.size());
    marker[at] = static_cast<char>(marker[at] ^ GetParam().bit);
    put("FlashFX Disk/VUpgrade.run", marker);

    restart();
    ASSERT_TRUE(advanceUntil([&] { return started(); })) << "states seen: " << ::testing::PrintToString(states());
    EXPECT_EQ(recordsStartingWith("boot: the cut upgrade's marker does not read or fails its check"), 1u);
    EXPECT_EQ(recordsStartingWith("boot: the drive's package is not the cut upgrade's"), 0u);
    expectWholePackage();
}

INSTANTIATE_TEST_SUITE_P(Damage, CutInstallDamagedMarkerTest,
                         ::testing::Values(MarkerDamage{"LengthDigit", 1, 0x01}, MarkerDamage{"EndCrcDigit", 2, 0x01},
                                           MarkerDamage{"NameLetter", 0, 0x02}, MarkerDamage{"CheckDigit", 3, 0x01}),
                         [](const auto& info) { return std::string(info.param.name); });

// A marker of the earlier form (no check line), as the programs before it wrote one: it still names
// the cut package, and another package on the drive is still not run in its place.
TEST_F(CutInstallFixture, AMarkerWithoutItsCheckLineStillNamesTheCutPackage)
{
    cutAt("renamed", 1);
    std::string marker = get("FlashFX Disk/VUpgrade.run");
    std::size_t end = 0;
    for (int line = 0; line < 3; ++line) end = marker.find("\r\n", end) + 2;
    put("FlashFX Disk/VUpgrade.run", marker.substr(0, end));
    const std::string cutPackage = get("Hard Disk/VUpgrade.dat");
    UpgradePackageWriter other;
    other.addFile("other.txt", cutBytes("another package"), false);
    other.addEnd();
    ASSERT_TRUE(upgrade_pack::writeBytesToFile(unitFile("Hard Disk/VUpgrade.dat").string(), other.bytes()));

    restart();
    ASSERT_TRUE(advanceUntil([&] { return recordsStartingWith("boot: the drive's package is not the cut upgrade's") == 1; }))
        << ::testing::PrintToString(states());
    EXPECT_FALSE(std::filesystem::exists(unitFile("FlashFX Disk/other.txt")));
    EXPECT_EQ(recordsStartingWith("boot: the cut upgrade's marker does not read"), 0u);
    put("Hard Disk/VUpgrade.dat", cutPackage);
    ASSERT_TRUE(advanceUntil([&] { return started(); })) << ::testing::PrintToString(states());
    expectWholePackage();
}

// The cut package, run again, deletes the temporary files of all its file records before it writes
// anything: here its run stops at its first file (a folder stands where that file's temporary file
// would go), and the half of states.db that the cut left is gone all the same.
TEST_F(CutInstallFixture, TheCutPackagesTemporaryFilesGoEvenWhenItsRunStopsEarly)
{
    cutAt("writing", 2);
    ASSERT_EQ(leftovers(), std::vector<std::string>{unitFile("FlashFX Disk/states.db~").string()});
    std::filesystem::create_directories(unitFile("FlashFX Disk/Riduzeru.exe~"));
    restart();
    ASSERT_TRUE(advanceUntil([&] { return statesContain({1, 8}); })) << ::testing::PrintToString(states());
    EXPECT_FALSE(std::filesystem::exists(unitFile("FlashFX Disk/states.db~")));
    EXPECT_TRUE(get("FlashFX Disk/states.db") == "old states");
    EXPECT_FALSE(started());
    expectOthersFilesKept();
}

// A start with no cut install behind it deletes no file whose name ends in "~": only a marker's
// temporary file (a run cut while it wrote its marker) goes, a name that no package may take.
TEST_F(CutInstallFixture, AStartDeletesOnlyTheMarkersTemporaryFile)
{
    put("FlashFX Disk/VUpgrade.run~", "half a marker");
    restart();
    ASSERT_TRUE(advanceUntil([&] { return started(); })) << ::testing::PrintToString(states());
    EXPECT_EQ(states().front(), 2);
    EXPECT_TRUE(get("FlashFX Disk/Riduzeru.exe") == oldProgram);
    EXPECT_FALSE(std::filesystem::exists(unitFile("FlashFX Disk/VUpgrade.run~")));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    expectOthersFilesKept();
}

// A package whose program record carries a wrong byte sum: nothing of it is installed, the window
// says the package is bad, and it is tried again every 15 s; the installed program stays.
TEST_F(BootUnitFixture, WrongByteSumFailsThePackageAndKeepsTheProgram)
{
    const std::string child = heartbeatChild();
    const std::string damaged = child + "x";
    putProgramPair("FlashFX Disk", damaged, true);
    put("FlashFX Disk/other.bin", "old other");
    UpgradePackageWriter w;
    w.addFile("other.bin", cutBytes("new other"), false);
    upgrade_pack::FileRecordOverrides wrongSum;
    wrongSum.byteSum = upgrade_pack::byteSumOf(Bytes(child.begin(), child.end())) + 1u;
    w.addFile("Riduzeru.exe", Bytes(child.begin(), child.end()), false, wrongSum);
    w.addEnd();
    std::filesystem::create_directories(unitFile("Hard Disk"));
    ASSERT_TRUE(upgrade_pack::writeBytesToFile(unitFile("Hard Disk/VUpgrade.dat").string(), w.bytes()));
    runOnBootThread([] { kelvo::runBootSequence(nullptr); });
    ASSERT_TRUE(advanceUntil([&] { return statesContain({1, 8, 1, 8}); })) << ::testing::PrintToString(states());
    EXPECT_TRUE(get("FlashFX Disk/Riduzeru.exe") == damaged) << "the program was replaced";
    EXPECT_EQ(get("FlashFX Disk/other.bin"), "old other");
    EXPECT_FALSE(std::filesystem::exists(unitFile("FlashFX Disk/VUpgrade.run")));
    EXPECT_NE(kelvo::gBootState.load(), kelvo::BootState::WatchdogActive);
}

}  // namespace
