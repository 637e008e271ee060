// The checked store file under both stores: which file of the pairs loads, and what a save writes
// and counts in the owner's steps.
#include "settings/checked_store_file.h"

#include "base/persist/shared_file_buffer.h"
#include "base/storage_volumes.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The file starts with versionLine "7", and its CHECKTYPE line must read "TEST". The card paths
// name the second pair, tried after the flash pair. The saver fields are passed through; these
// tests do not examine them.
const CheckedStoreFile::Kind kKind = {
    .type = "TEST",
    .versionLine = "7",
    .cardPath = L"\\Storage Card\\Test.dat",
    .cardBackupPath = L"\\Storage Card\\Test.bak",
    .saverName = "TestSaver",
    .saverRegionFirst = 1,
    .saverRegionLast = 2,
};

// A file of the kind whose body is one line naming it ("id=<id>"), with the given UPDATE.
std::string testFile(const std::string& id, unsigned update)
{
    // The layout is the version line, UPDATE, the body, then CHECKTYPE. CHECKSIZE counts the bytes
    // before its own line, and CHECKSUM is the byte sum of everything before it. For example,
    // "7\nUPDATE=1\na=1\nCHECKTYPE=TEST\n" is 2 + 9 + 4 + 15 = 30 bytes.
    std::string text = std::string("7\nUPDATE=").append(std::to_string(update)) + "\nid=" + id + "\nCHECKTYPE=TEST\n";
    text += std::string("CHECKSIZE=").append(std::to_string(text.size())) + "\n";
    std::uint32_t sum = 0;
    for (unsigned char c : text) sum += c;
    return text + "CHECKSUM=" + std::to_string(sum) + "\n";
}

std::string damaged(std::string text)
{
    // size-3 is the second-to-last CHECKSUM digit, ahead of the last digit and the newline. XOR 1
    // turns it into another digit, so the line stays well formed but the sum no longer matches.
    text[text.size() - 3] ^= 1;
    return text;
}

class CheckedStoreFileTest : public UnitRootFixture {
protected:
    // Each file made gets this buffer by pointer; as a fixture member it outlives the files a test
    // creates.
    SharedFileBuffer buffer;

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        // The card flag is global; it is cleared on both setup and teardown so one case's card
        // cannot leak into the next test.
        gStorageCardPresent = 0;
    }
    void TearDown() override
    {
        gStorageCardPresent = 0;
        UnitRootFixture::TearDown();
    }

    std::unique_ptr<CheckedStoreFile> make()
    {
        // The flash pair is given here; the card pair comes from kKind.
        return std::make_unique<CheckedStoreFile>(kKind, L"\\FlashFX Disk\\Test.dat", L"\\FlashFX Disk\\Test.bak",
                                                  &buffer);
    }
    void putCard(const std::string& name, const std::string& bytes)
    {
        // Card files go under root/fs/Storage Card, the tree the flash files share.
        std::filesystem::create_directories(root / "fs" / "Storage Card");
        std::ofstream(root / "fs" / "Storage Card" / name, std::ios::binary) << bytes;
    }
    // Loads, noting the id of every file whose body was read (in order) and how often loaded ran.
    bool load(CheckedStoreFile& file, std::vector<std::string>& read, int& loaded, const std::string& reject = "")
    {
        return file.load({
            .readBody =
                [&](CheckedFileSet& files) {
                    char line[CheckedStoreFile::kLineSize];
                    std::string id;
                    while (files.readLine(line, sizeof line))
                        if (std::string(line).rfind("id=", 0) == 0) id = std::string(line + 3, std::strlen(line) - 4);
                    read.push_back(id);
                    // Returning false for the refused id makes load treat this body as failed and
                    // move on to the next file.
                    return id != reject;
                },
            .loaded = [&] { ++loaded; },
        });
    }
};

struct FallbackCase {
    const char* name;
    // An empty string means that file is not written at all.
    std::string dat, bak, cardDat, cardBak;
    bool cardPresent;
    std::string reject;                // the id the owner's reader refuses
    std::vector<std::string> bodies;   // the bodies read, in order
    bool loads;
};
// Failure messages print the case name instead of the file contents.
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class Fallback : public CheckedStoreFileTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(Fallback, TriesNewestThenOlderThenTheCardPair)
{
    const FallbackCase& c = GetParam();
    if (!c.dat.empty()) put("Test.dat", c.dat);
    if (!c.bak.empty()) put("Test.bak", c.bak);
    if (!c.cardDat.empty()) putCard("Test.dat", c.cardDat);
    if (!c.cardBak.empty()) putCard("Test.bak", c.cardBak);
    gStorageCardPresent = c.cardPresent ? 1 : 0;
    auto file = make();
    std::vector<std::string> read;
    int loaded = 0;
    EXPECT_EQ(load(*file, read, loaded, c.reject), c.loads);
    EXPECT_EQ(read, c.bodies);
    // loaded must not run for bodies that were refused, only once for the one that succeeded.
    EXPECT_EQ(loaded, c.loads ? 1 : 0) << "loaded runs once, after the file that loaded";
}

// NewestOfThePair reads bak because its UPDATE of 5 beats dat's 4. In the Damaged cases the bad
// file's body is never read, because the sum is checked before readBody. In NoCardAtStart the
// flash file is unreadable and the card flag is 0, so the card file is ignored. EverythingRefused
// reads all four bodies and then fails.
INSTANTIATE_TEST_SUITE_P(
    Order, Fallback,
    ::testing::Values(
        FallbackCase{"NewestOfThePair", testFile("dat", 4), testFile("bak", 5), "", "", false, "", {"bak"}, true},
        FallbackCase{"DatWhenNewer", testFile("dat", 6), testFile("bak", 5), "", "", false, "", {"dat"}, true},
        FallbackCase{"DamagedNewestGivesOlder", testFile("dat", 4), damaged(testFile("bak", 5)), "", "", false, "", {"dat"},
                     true},
        FallbackCase{"RefusedNewestGivesOlder", testFile("dat", 4), testFile("bak", 5), "", "", false, "bak",
                     {"bak", "dat"}, true},
        FallbackCase{"CardUntouchedWhenThePairLoads", testFile("dat", 4), "", testFile("card", 9), "", true, "", {"dat"},
                     true},
        FallbackCase{"NoCardAtStartNothingLoads", "garbage", "", testFile("card", 9), "", false, "", {}, false},
        FallbackCase{"CardNewestFirst", "", damaged(testFile("bak", 5)), testFile("cdat", 1), testFile("cbak", 2), true,
                     "", {"cbak"}, true},
        FallbackCase{"CardOlderWhenItsNewestIsDamaged", "", "", testFile("cdat", 3), damaged(testFile("cbak", 4)), true, "",
                     {"cdat"}, true},
        FallbackCase{"EverythingRefused", testFile("x", 1), testFile("x", 2), testFile("x", 3), testFile("x", 4), true, "x",
                     {"x", "x", "x", "x"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckedStoreFileTest, WrongTypeWordIsRejected)
{
    std::string other = testFile("dat", 1);
    other.replace(other.find("TEST"), 4, "TEXT");
    // The sums still match: only the type word is wrong.
    put("Test.dat", other);
    auto file = make();
    std::vector<std::string> read;
    int loaded = 0;
    EXPECT_FALSE(load(*file, read, loaded));
    EXPECT_TRUE(read.empty());
}

// A save that records the steps it was given.
struct Steps {
    std::vector<std::string> calls;
    bool ready = true;
    bool linesOk = true;
    CheckedStoreFile::SaveSteps make()
    {
        return {
            .ready =
                [this] {
                    calls.push_back("ready");
                    return ready;
                },
            .begun = [this] { calls.push_back("begun"); },
            .lines =
                [this](CheckedFileSet& files) {
                    calls.push_back("lines");
                    // Writing one line and then returning linesOk lets a test fail the step after
                    // some text is already in the file.
                    return files.printf("a=1\n") && linesOk;
                },
            .ended = [this](bool ok) { calls.push_back(ok ? "ended ok" : "ended failed"); },
        };
    }
};

TEST_F(CheckedStoreFileTest, SaveWritesVersionUpdateLinesAndTrailerAndReadsBack)
{
    auto file = make();
    Steps steps;
    file->save(steps.make());
    // When ready returns true, save calls begun, then lines, then ended with the outcome, in that
    // order.
    EXPECT_EQ(steps.calls, (std::vector<std::string>{"ready", "begun", "lines", "ended ok"}));
    // Equal counters: the first write goes to the second file of the pair.
    EXPECT_EQ(get("Test.bak"), "7\nUPDATE=1\na=1\nCHECKTYPE=TEST\nCHECKSIZE=30\nCHECKSUM=2751\n");
    EXPECT_EQ(file->lastSaveFailed(), 0);
    // After the write to Test.bak, updateCounter(1) is 1 and updateCounter(0) stays 0. So the
    // argument picks the pair's file, with 1 for the second.
    EXPECT_EQ(file->updateCounter(1), 1u);
    auto again = make();
    EXPECT_EQ(again->updateCounter(1), 1u) << "the counter is read back from the UPDATE line";
    EXPECT_EQ(again->updateCounter(0), 0u);
}

TEST_F(CheckedStoreFileTest, SaveNotReadyWritesAndCountsNothing)
{
    auto file = make();
    Steps steps;
    steps.ready = false;
    file->save(steps.make());
    // Not ready stops the save at once: begun and ended are never called and the failure word
    // stays 0.
    EXPECT_EQ(steps.calls, std::vector<std::string>{"ready"});
    EXPECT_FALSE(std::filesystem::exists(flash("Test.bak")));
    EXPECT_EQ(file->lastSaveFailed(), 0);
}

TEST_F(CheckedStoreFileTest, FailedSavesAreCountedAndEndedForTheOwner)
{
    auto file = make();
    {
        // The volume takes nothing: the file cannot be written.
        host::setWriteBudget(host::Volume::flash, 0);
        Steps steps;
        file->save(steps.make());
        // The unlimited budget must be restored here, or the two saves below would fail on the
        // volume too.
        host::setWriteBudget(host::Volume::flash, std::nullopt);
        EXPECT_EQ(steps.calls, (std::vector<std::string>{"ready", "begun", "lines", "ended failed"}));
        EXPECT_EQ(file->lastSaveFailed(), 1);
        // With nothing written, updateCounter(1) stays at 0 rather than advancing.
        EXPECT_EQ(file->updateCounter(1), 0u) << "a failed write stores no counter";
    }
    {
        Steps steps;
        steps.linesOk = false;
        file->save(steps.make());
        EXPECT_EQ(steps.calls, (std::vector<std::string>{"ready", "begun", "lines", "ended failed"}));
        EXPECT_EQ(file->lastSaveFailed(), 1);
        // The file holds what lines wrote, but without the CHECKTYPE, CHECKSIZE and CHECKSUM
        // lines.
        EXPECT_EQ(get("Test.bak").find("CHECKTYPE"), std::string::npos) << "no trailer after failed lines";
    }
    Steps steps;
    file->save(steps.make());
    EXPECT_EQ(file->lastSaveFailed(), 0) << "a good save clears the word";
    EXPECT_EQ(steps.calls.back(), "ended ok");
}

}  // namespace
