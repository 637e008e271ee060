// test-label: threads
// test-cost: long
#include "boot_test_support.h"

#include "boot/boot_window.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "host/system.h"

#include <algorithm>

namespace {

// Each setup is the set of files on the unit's volumes before the sequence runs; the test body's
// first switch builds it, and its second switch picks what the flash copy must look like
// afterwards.
enum class BootSeqSetup {
    soundInstalled,
    restoredFromCard,
    cardCopyRunsWhenFlashCannotBeWritten,
    damagedCardKeepsInstalledWhoseStartFailed,
    noCardNoDrive,
    driveWithNothing,
    driveProgramMismatched,
    driveProgramSound,
    drivePackage,
};

// The states list is compared only as a prefix: the recorded states are cut to its length, so
// states recorded after it never fail a case.
struct BootSeqCase {
    const char* name;
    BootSeqSetup setup;
    std::vector<int> states;  // the first states shown
    bool started;             // a program runs and its first heartbeat arrived (state 11)
};

// Gives gtest the case name to print for a failing parameter, the same name the suite uses for
// each instance.
void PrintTo(const BootSeqCase& c, std::ostream* os) { *os << c.name; }

class BootSequenceTest : public BootUnitFixture, public ::testing::WithParamInterface<BootSeqCase> {};

TEST_P(BootSequenceTest, ShowsTheStatesAndStartsASoundProgram)
{
    const BootSeqCase& c = GetParam();
    // The child's bytes are read from the build folder; an empty result would make every setup
    // write empty programs, so the test stops there.
    const std::string child = heartbeatChild();
    ASSERT_FALSE(child.empty());
    // One extra byte makes these program bytes differ from the child's, so a later byte comparison
    // with child shows whether flash was replaced by the sound copy.
    const std::string damaged = child + "x";
    // The started child reads this mode; with "beat" it sends heartbeats, which the started cases
    // need in order to reach WatchdogActive.
    setChildMode("beat");
    switch (c.setup) {
    case BootSeqSetup::soundInstalled: putProgramPair("FlashFX Disk", child); break;
    case BootSeqSetup::restoredFromCard:
        putProgramPair("FlashFX Disk", damaged, true);
        putProgramPair("Storage Card", child);
        break;
    case BootSeqSetup::cardCopyRunsWhenFlashCannotBeWritten:
        putProgramPair("FlashFX Disk", damaged, true);
        putProgramPair("Storage Card", child);
        // A write budget of zero on flash makes the restore to flash impossible; the case still
        // expects the card copy to start, and the second switch checks that flash kept its old
        // bytes and checksum file.
        host::setWriteBudget(host::Volume::flash, 0);
        break;
    case BootSeqSetup::damagedCardKeepsInstalledWhoseStartFailed:
        putProgramPair("FlashFX Disk", child);
        putProgramPair("Storage Card", damaged, true);
        // The started copy is read-only: copying over it, and so the first start, fails.
        put("Riduzeru.exe", "old");
        ASSERT_TRUE(host::setReadOnly(L"\\Riduzeru.exe", true));
        break;
    case BootSeqSetup::noCardNoDrive: putProgramPair("FlashFX Disk", damaged, true); break;
    case BootSeqSetup::driveWithNothing:
        putProgramPair("FlashFX Disk", damaged, true);
        // The drive's folder exists but holds neither a program nor a package.
        std::filesystem::create_directories(unitFile("Hard Disk"));
        break;
    case BootSeqSetup::driveProgramMismatched:
        putProgramPair("FlashFX Disk", damaged, true);
        putProgramPair("Hard Disk", child, true);
        break;
    case BootSeqSetup::driveProgramSound:
        putProgramPair("FlashFX Disk", damaged, true);
        putProgramPair("Hard Disk", child);
        break;
    case BootSeqSetup::drivePackage:
        putProgramPair("FlashFX Disk", damaged, true);
        // The identification string and a byte of a record that never ends: not a sound package.
        put("Hard Disk/VUpgrade.dat", "EFISVANTRELIUPGRADE\x01");
        break;
    }
    // Taken before the sequence starts, so that the cases that must leave flash alone can be
    // checked byte for byte, the checksum file included.
    const std::string flashBefore = get("FlashFX Disk/Riduzeru.exe");
    const std::string flashSumBefore = get("FlashFX Disk/CHECKSUM/Riduzeru.exe");

    // TearDown requests the stop and joins this thread, so the sequence may keep looping when the
    // test body ends.
    runOnBootThread([] { kelvo::runBootSequence(nullptr); });
    if (c.started) {
        ASSERT_TRUE(advanceUntil([] { return kelvo::gStartedProgram.running(); })) << ::testing::PrintToString(states());
        // Slower steps now: the child needs real time to start, and the start-up deadline counts.
        ASSERT_TRUE(advanceUntil([] { return kelvo::gBootState.load() == kelvo::BootState::WatchdogActive; }, 5))
            << ::testing::PrintToString(states());
    } else {
        // The cases that never start a program keep cycling (DriveProgramMismatched repeats 1, 2,
        // 3), so the wait ends as soon as at least as many states as expected are recorded.
        ASSERT_TRUE(advanceUntil([&] { return states().size() >= c.states.size(); })) << ::testing::PrintToString(states());
    }
    std::vector<int> shown = states();
    // Example: DriveWithNothing expects six states; if eight are recorded by the time this runs,
    // only the first six are compared.
    shown.resize(std::min(shown.size(), c.states.size()));
    EXPECT_EQ(shown, c.states);
    EXPECT_EQ(kelvo::gStartedProgram.running(), c.started);

    const std::string flashAfter = get("FlashFX Disk/Riduzeru.exe");
    // The cases not listed here (noCardNoDrive, driveWithNothing, drivePackage) make no claim
    // about flash contents.
    switch (c.setup) {
    case BootSeqSetup::restoredFromCard:
    case BootSeqSetup::driveProgramSound:
        EXPECT_TRUE(flashAfter == child);
        EXPECT_TRUE(kelvo::checkInstalledProgram());
        break;
    case BootSeqSetup::soundInstalled:
    case BootSeqSetup::damagedCardKeepsInstalledWhoseStartFailed:
    case BootSeqSetup::cardCopyRunsWhenFlashCannotBeWritten:
    case BootSeqSetup::driveProgramMismatched:
        // Never replaced by a copy that fails its own check, nor by one that could not be written.
        EXPECT_TRUE(flashAfter == flashBefore);
        EXPECT_EQ(get("FlashFX Disk/CHECKSUM/Riduzeru.exe"), flashSumBefore);
        break;
    default: break;
    }
    if (c.started) {
        // The started copy at the unit root holds the child's bytes in each started case,
        // including the one where it was first a read-only file holding "old".
        EXPECT_TRUE(get("Riduzeru.exe") == child);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BootSequenceTest,
    ::testing::Values(BootSeqCase{"SoundInstalledStartsWithoutBackup", BootSeqSetup::soundInstalled, {2, 6, 11}, true},
                      BootSeqCase{"RestoredFromCard", BootSeqSetup::restoredFromCard, {2, 4, 2, 4, 11}, true},
                      BootSeqCase{"CardCopyRunsWhenFlashCannotBeWritten", BootSeqSetup::cardCopyRunsWhenFlashCannotBeWritten,
                                  {2, 4, 2, 4, 11}, true},
                      BootSeqCase{"DamagedCardKeepsInstalledWhoseStartFailed",
                                  BootSeqSetup::damagedCardKeepsInstalledWhoseStartFailed, {2, 6, 4, 2, 4, 11}, true},
                      BootSeqCase{"NoCardNoDriveWaitsForTheDrive", BootSeqSetup::noCardNoDrive, {2, 4, 2, 3, 3, 3}, false},
                      BootSeqCase{"DriveWithNothing", BootSeqSetup::driveWithNothing, {2, 4, 2, 3, 7, 7}, false},
                      BootSeqCase{"DriveProgramMismatched", BootSeqSetup::driveProgramMismatched,
                                  {2, 4, 2, 3, 1, 2, 3, 1, 2, 3}, false},
                      BootSeqCase{"DriveProgramSound", BootSeqSetup::driveProgramSound, {2, 4, 2, 3, 1, 2, 5, 11}, true},
                      BootSeqCase{"DriveDamagedPackage", BootSeqSetup::drivePackage, {2, 4, 2, 3, 1, 8, 1, 8}, false}),
    [](const ::testing::TestParamInfo<BootSeqCase>& info) { return std::string(info.param.name); });

// Flash holds a damaged pair and no card is present; the clock moves 100 ms of manual time per
// step, and the run 2, 4 must not appear before 3000 ms have passed since start.
TEST_F(BootUnitFixture, RestoreWaitsForTheCardAboutThreeSeconds)
{
    putProgramPair("FlashFX Disk", "bad", true);
    const host::Tick start = host::tick();
    host::Tick shownAt = 0;
    runOnBootThread([] { kelvo::runBootSequence(nullptr); });
    ASSERT_TRUE(advanceUntil([&] {
        // The tick is taken at the first check that sees the run, so it can be up to one 100 ms
        // step later than the moment the state was recorded.
        if (shownAt == 0 && statesContain({2, 4})) shownAt = host::tick();
        return shownAt != 0;
    }, 100));
    EXPECT_GE(host::ageMs(shownAt, start), 3000u);
}

// The storage share in pages before adjustMemoryDivision runs, and the share expected after it.
struct BootMemoryCase {
    std::uint32_t before;
    std::uint32_t after;
};

void PrintTo(const BootMemoryCase& c, std::ostream* os) { *os << c.before << " pages"; }

class BootMemoryDivisionTest : public ::testing::TestWithParam<BootMemoryCase> {};

TEST_P(BootMemoryDivisionTest, RaisesANonZeroStorageShareBelow768Pages)
{
    // This suite has no BootUnitFixture, so the division is set here and put back to its default
    // at the end by the argument-less reset.
    host::resetMemoryDivision(GetParam().before);
    kelvo::adjustMemoryDivision();
    EXPECT_EQ(host::memoryDivision().storagePages, GetParam().after);
    host::resetMemoryDivision();
}

INSTANTIATE_TEST_SUITE_P(Pages, BootMemoryDivisionTest,
                         ::testing::Values(BootMemoryCase{0, 0}, BootMemoryCase{700, 768}, BootMemoryCase{767, 768},
                                           BootMemoryCase{768, 768}, BootMemoryCase{800, 800}),
                         [](const ::testing::TestParamInfo<BootMemoryCase>& info) {
                             return "Storage" + std::to_string(info.param.before);
                         });

}  // namespace

namespace {

// White text pixels of the screen painted for a state.
int bootScreenWhitePixels(kelvo::BootState state)
{
    // paintBootScreen reads the global state, so the state is stored first; the test sets it back
    // to Start at the end because it has no fixture to do so.
    kelvo::gBootState.store(state);
    host::PictureRef screen = host::Picture::makeRgb32(400, 240);
    kelvo::paintBootScreen(*screen);
    host::DrawContext dc(screen);
    int white = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 400; ++x) white += dc.pixelAt(x, y) == host::rgb(255, 255, 255) ? 1 : 0;
    return white;
}

TEST(BootScreen, DrawsTheStateTextWhiteOnBlackAndNothingAfterTheLoop)
{
    EXPECT_GT(bootScreenWhitePixels(kelvo::BootState::WatchdogActive), 50);
    // Two lines draw more than one.
    EXPECT_GT(bootScreenWhitePixels(kelvo::BootState::NeedUsbSoftware),
              bootScreenWhitePixels(kelvo::BootState::LoadingFromUsb));
    // Ended paints no white pixel at all.
    EXPECT_EQ(bootScreenWhitePixels(kelvo::BootState::Ended), 0);
    kelvo::gBootState.store(kelvo::BootState::Start);
}

}  // namespace
