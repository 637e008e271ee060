// Plan.dat: exact bytes, a full store read back, damaged copies, older versions, skipped lines,
// demo playback, the storage card, the trailer's refusals and a fault during the write.
#include "plan_store_fixture.h"

#include "base/persist/damaged_files.h"
#include "base/storage_volumes.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using PlanFile = PlanStoreFixture;

// Builds a complete file from a body. It appends the CHECKTYPE and UPDATE lines, then CHECKSIZE
// with the byte count of everything before that line, then CHECKSUM with the unsigned byte sum of
// everything before the CHECKSUM line. For an empty body and update 1, the text before CHECKSIZE
// is the 24 bytes "CHECKTYPE=PLAN\nUPDATE=1\n", so the file carries CHECKSIZE=24.
std::string trailer(const std::string& body, unsigned update)
{
    std::string text = body + "CHECKTYPE=PLAN\nUPDATE=" + std::to_string(update) + "\n";
    text += std::string("CHECKSIZE=").append(std::to_string(text.size())) + "\n";
    unsigned sum = 0;
    // The sum covers the CHECKSIZE line as well, and wraps as unsigned arithmetic does.
    for (unsigned char c : text) sum += c;
    return text + "CHECKSUM=" + std::to_string(sum) + "\n";
}

std::string emptySavedBlocks(int from)
{
    std::string s;
    // Adds one "." terminator line for each saved slot numbered from `from` through
    // kSavedPlanCount inclusive, so emptySavedBlocks(2) yields kSavedPlanCount - 1 lines.
    for (int i = from; i <= kSavedPlanCount; ++i) s += ".\n";
    return s;
}

// Reads copy 0 of the flash pair into the store (counters taken afresh).
bool reload()
{
    closeFlightPlanFiles();
    initFlightPlanFiles();
    // The result is loadFlightPlans' own. The close and init before it make each call read the
    // files as they now stand on disk.
    return loadFlightPlans();
}

TEST_F(PlanFile, SmallStoreIsWrittenByteForByte)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gDirectToWaypoint.setIdent("KSEA");
        gDirectToWaypoint.setDescription("SEATTLE");
        gDirectToWaypoint.lat = 47.5f;
        gDirectToWaypoint.lon = -122.25f;
        gDirectToWaypoint.valid = 1;
        gActivePlanOrigin = {1, 47.25f, -122.5f};
        // The middle node ends with a 0 and is absent from the expected bytes below, so the writer
        // leaves it out.
        gActivePlanHead = makeChain({{"A1", 47.0f, -122.0f, "ONE"}, {"NOTV", 1.0f, 1.0f, "", 0}, {"B2", 47.125f, -122.125f, "TWO"}});
        // nodeAt counts the omitted node, so index 2 is B2. B2 is also the active waypoint, which
        // is why ACTIVE follows B2's line in the file.
        gActivePlanTail = nodeAt(gActivePlanHead, 2);
        gActivePlanWaypoint = gActivePlanTail;
        gSavedPlans[0].head = makeChain({{"C3", 46.5f, -121.5f}});
        std::strcpy(gSavedPlans[0].name, "HOME");
    }
    savePlans();
    // Traced from this store: version 3, then the mode line. The direct-to block follows: a "000"
    // origin line at 0/0 because gDirectToOrigin was never set, then the target, then ".". Next
    // come the active plan's origin, its legs, the ACTIVE marker and ".". Last comes one block per
    // saved slot, where a named slot starts with a quoted name line.
    const std::string expected = trailer(
        "3\nPLAN\n"
        "000\t-1\t0.000000\t0.000000\t\n"
        "KSEA\t-1\t47.500000\t-122.250000\tSEATTLE\n"
        ".\n"
        "000\t-1\t47.250000\t-122.500000\t\n"
        "A1\t-1\t47.000000\t-122.000000\tONE\n"
        "B2\t-1\t47.125000\t-122.125000\tTWO\n"
        "ACTIVE\n"
        ".\n"
        "\"HOME\n"
        "C3\t-1\t46.500000\t-121.500000\t\n"
        ".\n" +
            emptySavedBlocks(2),
        1);
    EXPECT_EQ(get("Plan.bak"), expected);  // the first write goes to the older copy
    EXPECT_EQ(get("Plan.dat"), "");
}

TEST_F(PlanFile, FullStoreReadsBackIdentical)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gPlanMode = kPlanModeDirect;
        for (int i = 0; i < 30; ++i) {  // 30 targets: the newest 25 history entries are written
            PlanWaypoint target;
            target.setIdent((std::string("D").append(std::to_string(i))).c_str());
            target.setDescription("DIRECT TARGET");
            target.lat = 10.0f + static_cast<float>(i) * 0.5f;
            target.lon = -100.0f - static_cast<float>(i) * 0.25f;
            target.valid = 1;
            // Each pass both pushes a waypoint to the history and makes it the direct-to target,
            // so the history in memory grows past what the file keeps.
            pushDirectToHistory(&target, 0);
            gDirectToWaypoint.assign(target);
        }
        gDirectToOrigin = {1, 9.5f, -99.5f};
        gActivePlanOrigin = {1, 30.125f, -90.0f};
        gActivePlanHead = makeChain({{"P0", 30.0f, -90.0f, "ZERO"}, {"P1", 31.0f, -91.0f}, {"P2", -32.0f, 92.0f, "TWO"}});
        gActivePlanTail = nodeAt(gActivePlanHead, 2);
        gActivePlanWaypoint = nodeAt(gActivePlanHead, 1);
        // Every saved slot gets two legs, but only even slots get a name, so both the named and
        // the unnamed block forms are read back.
        for (int i = 0; i < kSavedPlanCount; ++i) {
            const std::string id = std::string("S").append(std::to_string(i));
            gSavedPlans[i].head = makeChain({{(id + "A").c_str(), static_cast<float>(i), 1.0f}, {(id + "B").c_str(), 2.0f, static_cast<float>(-i)}});
            if (i % 2 == 0) std::snprintf(gSavedPlans[i].name, sizeof gSavedPlans[i].name, "PLAN %d", i);
        }
    }
    std::string before;
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        // Snapshot taken under the lock before saving, compared below with the store rebuilt from
        // disk.
        before = describeStore();
        // The history in memory is unlimited; the file keeps the newest 25 (D4 to D28).
        EXPECT_EQ(historyIdents().substr(0, 6), "D0 D1 ");
    }
    savePlans();
    // Emptying memory first means everything compared afterwards can only have come from the file.
    resetPlanStore();
    ASSERT_TRUE(reload());
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    const std::string after = describeStore();
    EXPECT_EQ(historyIdents().substr(0, 6), "D4 D5 ");
    // Identical apart from the four oldest history entries.
    std::string expected = before;
    // Removes each of the four dropped history entries from the snapshot, from its "[Di|" through
    // the next "]", so the rest must match exactly.
    for (int i = 0; i < 4; ++i) {
        const std::string entry = std::string("[D").append(std::to_string(i)) + "|";
        const std::size_t at = expected.find(entry);
        ASSERT_NE(at, std::string::npos);
        expected.erase(at, expected.find(']', at) - at + 1);
    }
    EXPECT_EQ(after, expected);
    // A successful load sets the loaded flag to 1.
    EXPECT_EQ(gPlansLoaded.load(), 1);
}

TEST_F(PlanFile, ChangedByteMakesTheOtherCopyLoad)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gActivePlanHead = gActivePlanTail = makeChain({{"OLDER", 1.0f, 2.0f}});
    }
    saveNow();  // Plan.bak
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        std::strcpy(gActivePlanHead->ident, "NEWER");
    }
    saveNow();  // Plan.dat, now the newest
    // Changing any byte inside Plan.dat breaks its trailer check, so the loader must fall back to
    // Plan.bak, which holds the older ident.
    std::string newest = get("Plan.dat");
    const std::size_t at = newest.find("NEWER\t-1\t1.0");
    ASSERT_NE(at, std::string::npos);
    newest[at + 10] = '7';  // 1.000000 becomes 7.000000
    put("Plan.dat", newest);
    resetPlanStore();
    ASSERT_TRUE(reload());
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    EXPECT_EQ(chainIdents(gActivePlanHead), "OLDER");
}

// Pairs one file body with the store it must produce; mode defaults to kPlanModePlan for cases
// that do not set it.
struct ReadCase {
    const char* name;
    std::string body;  // the file before its trailer
    const char* store; // describeStore() after reading, up to "; 1 "
    int mode = kPlanModePlan;
};

// Combines the fixture with a ReadCase parameter, so each case runs as its own named test.
class PlanFileRead : public PlanStoreFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PlanFileRead, LoadsWhatTheFileHolds)
{
    const ReadCase& c = GetParam();
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gPlanMode = kPlanModeInactive;  // version 1 leaves the mode
        // The origin is preset to 5/5 so each expected store shows what the file did to it; only
        // SkippedLines replaces the coordinates.
        gActivePlanOrigin = {1, 5.0f, 5.0f};
    }
    put("Plan.dat", trailer(c.body, 7));
    ASSERT_TRUE(reload());
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    const std::string store = describeStore();
    // Only the text before "; 1 " is compared, so the fields after it are not checked by these
    // cases.
    EXPECT_EQ(store.substr(0, store.find("; 1 ")), c.store);
    EXPECT_EQ(gPlanMode, c.mode);
}

// The last argument names each generated test after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Versions, PlanFileRead,
    ::testing::Values(
        ReadCase{"Version1NoModeNoOrigin", "1\nA\t-1\t1.5\t2.5\tALPHA\nACTIVE\n.\n\"NAME\nB\t-1\t3\t4\t\n.\n",
                 "mode 2 dto 0 0.000000 0.000000; origin 0 5.000000 5.000000; target none; history ; plan "
                 "[A|ALPHA|1.500000|2.500000|0|1|ACTIVE]",
                 kPlanModeInactive},
        ReadCase{"Version2HasModeNoOrigin", "2\nDIRECT\nT\t-1\t1\t1\t\n.\nA\t-1\t1.5\t2.5\t\n.\n",
                 "mode 1 dto 0 0.000000 0.000000; origin 0 5.000000 5.000000; target [T||1.000000|1.000000|0|1]; "
                 "history ; plan [A||1.500000|2.500000|0|1]",
                 kPlanModeDirect},
        // Empty identifiers and lines with three tabs are skipped; ACTIVE in a saved block does nothing.
        ReadCase{"SkippedLines",
                 "3\nINACTIVE\n.\n000\t-1\t6\t7\t\n\t-1\t1\t1\tNOIDENT\nTHREE\t-1\t1\t1\n"
                 "GOOD\t-1\t8\t9\tX\tY\n.\nS\t-1\t1\t1\t\nACTIVE\n.\n",
                 "mode 2 dto 0 0.000000 0.000000; origin 1 6.000000 7.000000; target none; history ; plan "
                 "[GOOD|X\tY|8.000000|9.000000|0|1]",
                 kPlanModeInactive},
        // Block -1 open at the trailer: installed as closed, and an origin at 0.0/0.0 is none.
        ReadCase{"OpenDirectToBlockAtZeroZero", "3\nDIRECT\n000\t-1\t0.000000\t0.000000\t\nT\t-1\t1\t2\t\n",
                 "mode 1 dto 0 0.000000 0.000000; origin 1 5.000000 5.000000; target [T||1.000000|2.000000|0|1]; "
                 "history ; plan ",
                 kPlanModeDirect},
        // The writer's line for a target that was not valid: no phantom target "000" at 0N 0E.
        ReadCase{"TargetThatWasNotValid", "3\nPLAN\n000\t-1\t0.000000\t0.000000\t\n\t-1\t0.000000\t0.000000\t\n.\n.\n",
                 "mode 0 dto 0 0.000000 0.000000; origin 1 5.000000 5.000000; target none; history ; plan "}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(PlanFile, DefaultStoreReadsBackWithoutADirectToTarget)
{
    // Even with nothing set, the writer emits a direct-to block. Reading it back must give no
    // target, no origin and no history, not entries made from its placeholder lines.
    savePlans();
    ASSERT_TRUE(reload());
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    EXPECT_EQ(gDirectToWaypoint.valid, 0);
    EXPECT_EQ(gDirectToOrigin.valid, 0);
    EXPECT_EQ(gDirectToHistory, nullptr);
}

TEST_F(PlanFile, RefusedFilesLeaveTheStoreEmptyAndLoaded)
{
    // The valid file from which each refused variant is made. The text before its CHECKSIZE line
    // is 33 body bytes plus 24 trailer bytes, so it carries CHECKSIZE=57.
    const std::string good = trailer("3\nPLAN\n.\n000\t-1\t0\t0\t\nA\t-1\t1\t1\t\n.\n", 3);
    std::string badSize = good;
    // Overwrites the first digit of the size value, so "57" becomes "97" and the recorded size no
    // longer matches.
    badSize[badSize.find("CHECKSIZE=") + 10] = '9';
    std::string badType = good;
    // Swaps the CHECKTYPE value PLAN for another word of the same length.
    badType.replace(badType.find("=PLAN"), 5, "=UWPX");
    // Cuts the file just before the CHECKSUM line, leaving no sum.
    std::string noTrailerSum = good.substr(0, good.find("CHECKSUM="));
    // The trailer is correct, but the version line says 4.
    std::string badVersion = trailer("4\nPLAN\n.\n000\t-1\t0\t0\t\nA\t-1\t1\t1\t\n.\n", 3);
    // The list also holds a file of stray bytes and an empty file.
    for (const std::string& bytes : {badSize, badType, noTrailerSum, badVersion, std::string("garbage\x01\xff\n"), std::string()}) {
        put("Plan.dat", bytes);
        // Cleared before each attempt, so the check below shows that the refused load itself sets
        // the flag.
        gPlansLoaded.store(0);
        EXPECT_FALSE(reload());
        EXPECT_EQ(gPlansLoaded.load(), 1);  // the next change writes a fresh file
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        // A refused file leaves the active plan empty.
        EXPECT_EQ(gActivePlanHead, nullptr);
    }
    // Without CHECKTYPE the file is accepted.
    std::string noType = "3\nPLAN\n.\n000\t-1\t0\t0\t\nA\t-1\t1\t1\t\n.\nUPDATE=3\n";
    // Built by hand because trailer() always adds CHECKTYPE; the size and sum are computed the
    // same way over the text without it.
    noType += std::string("CHECKSIZE=").append(std::to_string(noType.size())) + "\n";
    unsigned sum = 0;
    for (unsigned char ch : noType) sum += ch;
    put("Plan.dat", noType + "CHECKSUM=" + std::to_string(sum) + "\n");
    EXPECT_TRUE(reload());
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    EXPECT_EQ(chainIdents(gActivePlanHead), "A");
}

TEST_F(PlanFile, LongLinesAndTruncatedFilesAreSafe)
{
    // A 5000-character identifier and a 300-character description check that over-long lines
    // neither overrun the fields nor stop the read.
    std::string longLine(5000, 'X');
    longLine += "\t-1\t1\t1\t" + std::string(300, 'D') + "\n";
    put("Plan.dat", trailer("3\nPLAN\n.\n000\t-1\t0\t0\t\n" + longLine + "SHORT\t-1\t2\t2\t" + std::string(200, 'E') + "\n.\n", 1));
    EXPECT_TRUE(reload());
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        // The tail being SHORT shows that reading went on past the long line.
        const PlanWaypoint* shortNode = gActivePlanTail;
        ASSERT_NE(shortNode, nullptr);
        EXPECT_STREQ(shortNode->ident, "SHORT");
        // The 200-character description is cut to 63 characters.
        EXPECT_EQ(std::strlen(shortNode->description), 63u);
    }
    const std::string full = trailer("3\nPLAN\n.\n000\t-1\t0\t0\t\nA\t-1\t1\t1\t\n.\n", 1);
    // Cuts the valid file at 0 bytes, at 2 bytes, at half its length, and just before its last
    // byte.
    for (std::size_t n : {std::size_t{0}, std::size_t{2}, full.size() / 2, full.size() - 1}) {
        put("Plan.dat", full.substr(0, n));
        EXPECT_EQ(reload(), n == full.size() - 1) << n;  // only the final LF may be missing
    }
}

TEST_F(PlanFile, DemoPlaybackWritesNothing)
{
    gDemoMode.store(1);
    // In demo mode savePlans writes neither copy.
    savePlans();
    gDemoMode.store(0);
    EXPECT_FALSE(std::filesystem::exists(flash("Plan.dat")));
    EXPECT_FALSE(std::filesystem::exists(flash("Plan.bak")));
    gPlansLoaded.store(0);  // nor before the plans are loaded
    savePlans();
    EXPECT_FALSE(std::filesystem::exists(flash("Plan.bak")));
}

TEST_F(PlanFile, StorageCardCopiesAreTheFallBack)
{
    const auto card = root / "fs" / "Storage Card";
    std::filesystem::create_directories(card);
    std::ofstream(card / "Plan.bak", std::ios::binary) << trailer("3\nPLAN\n.\n000\t-1\t0\t0\t\nCARD\t-1\t1\t1\t\n.\n", 4);
    put("Plan.dat", "damaged");
    // With the card marked absent, the card copy is not read and the load fails.
    gStorageCardPresent.store(0);
    EXPECT_FALSE(reload());
    gStorageCardPresent.store(1);
    EXPECT_TRUE(reload());
    // Put back to absent once the card copy has been read.
    gStorageCardPresent.store(0);
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        EXPECT_EQ(chainIdents(gActivePlanHead), "CARD");
    }
    // Nothing is written back at load: the damaged copy was kept aside at the first load.
    EXPECT_EQ(get("Plan.dat.bad"), "damaged");
    // No new Plan.dat is written during either load.
    EXPECT_FALSE(std::filesystem::exists(flash("Plan.dat")));
}

TEST_F(PlanFile, FaultDuringTheWriteIsLoggedAndReleasesTheMutexes)
{
    gFaultCount.store(0);
    // The hook throws as writePlanFile is entered, so the fault happens in the middle of the save.
    setCallTraceHook([](std::string_view name) {
        if (name == "writePlanFile") throw std::runtime_error("fault");
    });
    savePlans();
    // Removed straight away so the next save runs normally.
    setCallTraceHook(nullptr);
    // Both mutexes must be free after the fault.
    EXPECT_FALSE(gPlanMutex.ownedByCurrentThread());
    EXPECT_FALSE(gPlanFileMutex.ownedByCurrentThread());
    // The fault is recorded in FAULT.LOG.
    const std::string log = get("FAULT.LOG");
    EXPECT_NE(log.find("range 2850-2918"), std::string::npos) << log;
    // The next save writes a good file.
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gActivePlanHead = gActivePlanTail = makeChain({{"AFTER", 1.0f, 1.0f}});
    }
    saveNow();
    resetPlanStore();
    ASSERT_TRUE(reload());
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    EXPECT_EQ(chainIdents(gActivePlanHead), "AFTER");
}

TEST_F(PlanFile, SavesAfterCloseDoNothing)
{
    closeFlightPlanFiles();
    // Once the files are closed, a background save and a direct save both return without writing,
    // and no save is left running.
    savePlansInBackground();
    savePlans();
    EXPECT_EQ(runningPlanSaves(), 0);
    EXPECT_FALSE(std::filesystem::exists(flash("Plan.bak")));
    // Reopens the files closed at the start of the test.
    initFlightPlanFiles();
}

}  // namespace

namespace {

// The sample unit's single copies of Plan.dat and WP.dat, damaged: each kept aside and named; the
// first saves write fresh pairs and leave the kept copies alone. Without any copy nothing is said.
TEST_F(PlanFile, DamagedSingleCopiesAreKeptAsideAndFreshOnesWritten)
{
    using Lines = std::vector<std::wstring>;
    // Notices from before are cleared, so the list compared below holds only this test's notices.
    clearDamagedFileNotices();
    const std::filesystem::path sample = std::filesystem::path(RZ_SOURCE_DIR) / "sample" / "fs" / "FlashFX Disk";
    for (const char* name : {"Plan.dat", "WP.dat"}) {
        std::ifstream in(sample / name, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Flipping the lowest bit of the middle byte breaks each file's check but keeps its size.
        bytes[bytes.size() / 2] ^= 0x01;
        // Only the .dat copy is written, so no good copy exists to fall back to.
        put(name, bytes);
    }
    const std::string plan = get("Plan.dat");
    const std::string waypoints = get("WP.dat");
    closeFlightPlanFiles();
    initFlightPlanFiles();
    // Cleared so the check below shows that a failed load still sets the flag.
    gPlansLoaded.store(0);
    // With its only copy failing, loadUserWaypoints returns 0.
    EXPECT_EQ(loadUserWaypoints(), 0);
    EXPECT_FALSE(loadFlightPlans());
    EXPECT_EQ(gPlansLoaded.load(), 1);
    // WP.dat's notice comes first because the user waypoints are loaded first here.
    EXPECT_EQ(damagedFileNotices(),
              (Lines{L"WP.dat damaged: kept as WP.dat.bad", L"Plan.dat damaged: kept as Plan.dat.bad"}));
    EXPECT_EQ(get("Plan.dat.bad"), plan);
    EXPECT_EQ(get("WP.dat.bad"), waypoints);
    EXPECT_FALSE(std::filesystem::exists(flash("Plan.dat")));

    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gActivePlanHead = gActivePlanTail = makeChain({{"FRESH", 1.0f, 1.0f}});
    }
    savePlans();
    saveUserWaypoints();
    // The first save after the failure writes Plan.bak with version 3 and its counter starting
    // again at 1.
    EXPECT_EQ(get("Plan.bak").rfind("3\n", 0), 0u);
    EXPECT_NE(get("Plan.bak").find("\nUPDATE=1\n"), std::string::npos);
    EXPECT_NE(get("WP.bak").find("\nUPDATE=1\n"), std::string::npos);
    // The kept copies are not overwritten by the new pairs.
    EXPECT_EQ(get("Plan.dat.bad"), plan);
    EXPECT_EQ(get("WP.dat.bad"), waypoints);
    resetPlanStore();
    ASSERT_TRUE(reload());
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        EXPECT_EQ(chainIdents(gActivePlanHead), "FRESH");
    }
    // The reload finds the fresh file and adds no third notice.
    EXPECT_EQ(damagedFileNotices().size(), 2u);

    // A new unit: no copy at all (the kept ones shown to the pilot), nothing said.
    markDamagedFileNoticesTold(damagedFileNotices().size());
    clearDamagedFileNotices();
    // With every copy removed, neither load may report damage.
    for (const char* name : {"Plan.dat", "Plan.bak", "WP.dat", "WP.bak"}) std::filesystem::remove(flash(name));
    EXPECT_FALSE(reload());
    closeFlightPlanFiles();
    initFlightPlanFiles();
    EXPECT_EQ(loadUserWaypoints(), 0);
    EXPECT_TRUE(damagedFileNotices().empty());
}

// The sample unit's Plan.dat and WP.dat as the older, good copies (UPDATE 1) and a newer copy of
// each (UPDATE 2) that fails its check: the good ones are read, and the newer ones, which may hold
// the last save, are kept aside and said; the next saves go beside them.
TEST_F(PlanFile, NewerDamagedCopiesAreKeptAsideAndTheGoodOnesRead)
{
    using Lines = std::vector<std::wstring>;
    clearDamagedFileNotices();
    const std::filesystem::path sample = std::filesystem::path(RZ_SOURCE_DIR) / "sample" / "fs" / "FlashFX Disk";
    // The damaged newer copies, kept for comparison with the .bad files.
    std::string newer[2];
    int i = 0;
    for (const char* name : {"Plan", "WP"}) {
        std::ifstream in(sample / (std::string(name) + ".dat"), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string& damaged = newer[i++];
        damaged = bytes;
        const std::size_t at = damaged.find("\nUPDATE=1\n");
        ASSERT_NE(at, std::string::npos);
        // "\nUPDATE=" is 8 bytes, so at + 8 is the counter digit, which goes from 1 to 2.
        damaged[at + 8] = '2';  // a newer counter, and the sums no longer agree
        // The unchanged bytes become the .bak copy with UPDATE=1.
        put(std::string(name) + ".bak", bytes);
        put(std::string(name) + ".dat", damaged);
    }
    closeFlightPlanFiles();
    initFlightPlanFiles();
    // 1 here means the good .bak copy was read.
    EXPECT_EQ(loadUserWaypoints(), 1);
    EXPECT_TRUE(loadFlightPlans());
    EXPECT_EQ(damagedFileNotices(),
              (Lines{L"WP.dat damaged: kept as WP.dat.bad", L"Plan.dat damaged: kept as Plan.dat.bad"}));
    EXPECT_EQ(get("Plan.dat.bad"), newer[0]);
    EXPECT_EQ(get("WP.dat.bad"), newer[1]);
    savePlans();
    saveUserWaypoints();
    // The next saves take the .dat slot with counter 2, one past the good copy's 1, and the .bad
    // files stay as they were.
    EXPECT_NE(get("Plan.dat").find("\nUPDATE=2\n"), std::string::npos);
    EXPECT_NE(get("WP.dat").find("\nUPDATE=2\n"), std::string::npos);
    EXPECT_EQ(get("Plan.dat.bad"), newer[0]);
    EXPECT_EQ(get("WP.dat.bad"), newer[1]);
    // Cleared so no notice outlasts this test.
    clearDamagedFileNotices();
}

// The sample unit's files (written by plan-sample) load: the plan along the scripted flight with
// its first waypoint active, the saved plan and the user waypoints.
TEST_F(PlanFile, SampleUnitFilesLoad)
{
    const std::filesystem::path sample = std::filesystem::path(RZ_SOURCE_DIR) / "sample" / "fs" / "FlashFX Disk";
    // The sample files go into flash as single .dat copies, with no .bak beside them.
    std::filesystem::copy_file(sample / "Plan.dat", flash("Plan.dat"));
    std::filesystem::copy_file(sample / "WP.dat", flash("WP.dat"));
    closeFlightPlanFiles();
    initFlightPlanFiles();
    ASSERT_EQ(loadUserWaypoints(), 1);
    ASSERT_TRUE(loadFlightPlans());
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        EXPECT_EQ(chainIdents(gActivePlanHead), "CLIMB LEVEL TURN DESC");
        ASSERT_NE(gActivePlanWaypoint, nullptr);
        EXPECT_STREQ(gActivePlanWaypoint->ident, "CLIMB");
        EXPECT_EQ(gActivePlanOrigin.valid, 1);
        EXPECT_STREQ(gSavedPlans[0].name, "RETURN HOME");
        EXPECT_STREQ(gDirectToWaypoint.ident, "LEVEL");
        EXPECT_EQ(historyIdents(), "HOME CLIMB");
    }
    // User waypoints are read under their own mutex, not gPlanMutex.
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    EXPECT_EQ(gUserWaypoints.count(), 4);
    ASSERT_NE(findUserWaypoint("WEST5"), nullptr);
    // WEST5 is loaded with its reference flag set.
    EXPECT_EQ(findUserWaypoint("WEST5")->hasReference, 1);
}

}  // namespace
