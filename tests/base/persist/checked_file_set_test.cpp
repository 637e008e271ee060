#include "base/persist/checked_file_set.h"

#include "host/files.h"
#include "host/format.h"
#include "host/time.h"
#include "support/unit_root_fixture.h"

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const wchar_t* const kNames[2] = {L"\\FlashFX Disk\\Test.dat", L"\\FlashFX Disk\\Test.bak"};

class CheckedFileSetTest : public UnitRootFixture {
protected:
    host::ManualClock manual{100000};
    SharedFileBuffer shared;
    std::uint32_t counters[2] = {0, 0};

    // A save as the users make it: body, then the trailer with the running values.
    static bool save(CheckedFileSet& set, const std::string& body)
    {
        if (!set.beginWrite()) return false;
        set.printf("UPDATE=%u\n", set.newUpdate());
        set.printf("%s", body.c_str());
        set.printf("CHECKTYPE=TEST\n");
        set.printf("CHECKSIZE=%u\n", set.byteCount());
        set.printf("CHECKSUM=%u\n", set.byteSum());
        set.printf("CRC32=%08X\n", set.crc());
        return set.close();
    }

    // Reads a file whole, checking its trailer lines as a user does; the UPDATE value, or -1 when
    // a check fails.
    static long long load(CheckedFileSet& set, int rank)
    {
        if (!set.openRead(rank)) return -1;
        long long update = -1;
        bool good = true;
        bool trailer = false;
        char line[128];
        for (;;) {
            const std::uint32_t count = set.byteCount(), sum = set.byteSum(), crc = set.crc();
            if (!set.readLine(line, sizeof line)) break;
            const std::string l = line;
            if (l.rfind("UPDATE=", 0) == 0) update = std::stoll(l.substr(7));
            if (l.rfind("CHECKSIZE=", 0) == 0) {
                good = good && std::stoul(l.substr(10)) == count;
                trailer = true;
            }
            if (l.rfind("CHECKSUM=", 0) == 0) good = good && std::stoul(l.substr(9)) == sum;
            if (l.rfind("CRC32=", 0) == 0) good = good && std::stoul(l.substr(6), nullptr, 16) == crc;
        }
        set.close();
        return good && trailer ? update : -1;
    }

    std::string dat() const { return get("Test.dat"); }
    std::string bak() const { return get("Test.bak"); }
};

TEST_F(CheckedFileSetTest, OrderByCounters)
{
    struct Case {
        std::uint32_t file0, file1;
        int newest;
        std::uint32_t next;
    };
    const Case cases[] = {
        {0, 0, 0, 1},
        {5, 6, 1, 7},
        {6, 5, 0, 7},
        {4294967295u, 0, 1, 1},
        {0, 4294967295u, 0, 1},
        {0, 2147483646u, 1, 2147483647u},
        {0, 2147483647u, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file0 << " " << c.file1);
        counters[0] = c.file0;
        counters[1] = c.file1;
        CheckedFileSet set(&shared, 2, kNames, counters);
        set.sortByUpdate();
        EXPECT_EQ(set.fileAtRank(0), c.newest);
        EXPECT_EQ(set.targetRank(), 1);
        ASSERT_TRUE(set.beginWrite());
        EXPECT_EQ(set.newUpdate(), c.next);
        ASSERT_TRUE(set.close());
        // The write went to the older file, which is now the newest.
        EXPECT_EQ(set.fileAtRank(0), 1 - c.newest);
        EXPECT_EQ(counters[1 - c.newest], c.next);
    }
}

TEST_F(CheckedFileSetTest, SavesWithin30SecondsRewriteTheNewestFile)
{
    CheckedFileSet set(&shared, 2, kNames, counters);
    set.sortByUpdate();
    ASSERT_TRUE(save(set, "first\n"));  // equal counters: file 0 is read first, the write goes to file 1
    EXPECT_EQ(counters[1], 1u);
    EXPECT_FALSE(std::filesystem::exists(flash("Test.dat")));
    manual.advance(10000);
    ASSERT_TRUE(save(set, "second\n"));
    manual.advance(10000);
    ASSERT_TRUE(save(set, "third\n"));
    EXPECT_EQ(counters[0], 0u);
    EXPECT_EQ(counters[1], 3u);
    EXPECT_FALSE(std::filesystem::exists(flash("Test.dat")));
    EXPECT_NE(bak().find("third"), std::string::npos);
    manual.advance(30000);
    ASSERT_TRUE(save(set, "fourth\n"));
    EXPECT_EQ(counters[0], 4u);
    EXPECT_EQ(set.fileAtRank(0), 0);
    EXPECT_EQ(dat().rfind("UPDATE=4\nfourth\n", 0), 0u);
}

TEST_F(CheckedFileSetTest, AWriteCutShortByAFullVolumeChangesNothingRecorded)
{
    CheckedFileSet set(&shared, 2, kNames, counters);
    set.sortByUpdate();
    ASSERT_TRUE(save(set, "good\n"));  // to file 1
    manual.advance(40000);
    ASSERT_TRUE(save(set, "good too\n"));  // to file 0
    const std::string before = dat() + bak();
    const host::Tick lastGood = set.lastGoodWrite();
    manual.advance(40000);  // the next save goes to file 1

    host::setWriteBudget(host::Volume::flash, 10);
    EXPECT_TRUE(set.beginWrite());
    set.printf("UPDATE=%u\n%s", set.newUpdate(), std::string(200, 'x').c_str());
    EXPECT_FALSE(set.close());
    host::setWriteBudget(host::Volume::flash, std::nullopt);
    EXPECT_FALSE(set.printf("x"));  // nothing more goes through until the next open
    EXPECT_FALSE(set.flush());

    EXPECT_EQ(counters[0], 2u);
    EXPECT_EQ(counters[1], 1u);
    EXPECT_EQ(set.fileAtRank(0), 0);
    EXPECT_EQ(set.lastGoodWrite(), lastGood);
    // The write went beside its target: both files are as they were and read back, and the
    // temporary file is gone.
    EXPECT_EQ(dat() + bak(), before);
    EXPECT_EQ(load(set, 0), 2);
    EXPECT_EQ(load(set, 1), 1);
    EXPECT_FALSE(std::filesystem::exists(flash("Test.bak.tmp")));
}

// Save A, save B, then a save C cut after 10 bytes within 30 s of B (the save that goes to the
// file B is in): however C is cut, B still loads as the newest file, and A stays too.
TEST_F(CheckedFileSetTest, ASaveCutWithinTheRewriteWindowLeavesTheLastGoodSave)
{
    enum class Cut { powerLostAfterFlush, writeFaultThenClose, writeFaultThenAbandon, replaceRefused };
    for (Cut cut : {Cut::powerLostAfterFlush, Cut::writeFaultThenClose, Cut::writeFaultThenAbandon, Cut::replaceRefused}) {
        SCOPED_TRACE(static_cast<int>(cut));
        std::filesystem::remove(flash("Test.dat"));
        std::filesystem::remove(flash("Test.bak"));
        std::filesystem::remove(flash("Test.bak.tmp"));
        counters[0] = counters[1] = 0;
        CheckedFileSet set(&shared, 2, kNames, counters);
        set.sortByUpdate();
        manual.advance(40000);
        ASSERT_TRUE(save(set, "A\n"));  // to Test.bak
        manual.advance(40000);
        ASSERT_TRUE(save(set, "B\n"));  // to Test.dat
        const std::string b = dat();
        const std::string a = bak();
        manual.advance(10000);  // within 30 s: C goes to Test.dat, the file B is in

        if (cut == Cut::powerLostAfterFlush) {
            ASSERT_TRUE(set.beginWrite());
            ASSERT_TRUE(set.printf("UPDATE=%u\n", set.newUpdate()));  // 9 bytes
            ASSERT_TRUE(set.printf("C"));
            ASSERT_TRUE(set.flush());
            EXPECT_EQ(get("Test.dat.tmp"), "UPDATE=3\nC");  // half written beside its target
        } else if (cut == Cut::replaceRefused) {
            // The finished file cannot take its target's place (the target is read-only).
            ASSERT_TRUE(host::setReadOnly(kNames[0], true));
            EXPECT_FALSE(save(set, "C\n"));
            ASSERT_TRUE(host::setReadOnly(kNames[0], false));
            EXPECT_FALSE(std::filesystem::exists(flash("Test.dat.tmp")));
            EXPECT_EQ(counters[0], 2u);
        } else {
            host::setWriteBudget(host::Volume::flash, 10);
            ASSERT_TRUE(set.beginWrite());
            set.printf("UPDATE=%u\n%s", set.newUpdate(), std::string(200, 'C').c_str());
            EXPECT_FALSE(set.flush());
            host::setWriteBudget(host::Volume::flash, std::nullopt);
            if (cut == Cut::writeFaultThenClose) {
                EXPECT_FALSE(set.close());
            } else {
                set.abandon();
            }
            EXPECT_FALSE(std::filesystem::exists(flash("Test.dat.tmp")));
            EXPECT_EQ(counters[0], 2u);
        }
        EXPECT_EQ(dat(), b);
        EXPECT_EQ(bak(), a);

        // The next start reads the pair afresh (a buffer of its own: the cut set may still hold one).
        SharedFileBuffer again;
        std::uint32_t fresh[2] = {0, 0};
        CheckedFileSet next(&again, 2, kNames, fresh);
        next.sortByUpdate();
        for (int r = 0; r < 2; ++r) fresh[next.fileAtRank(r)] = static_cast<std::uint32_t>(load(next, r));
        next.sortByUpdate();
        EXPECT_EQ(next.fileAtRank(0), 0);
        EXPECT_EQ(load(next, 0), 2);  // B
        EXPECT_EQ(load(next, 1), 1);  // A
        set.abandon();
    }
}

TEST_F(CheckedFileSetTest, LoadPatternReadsCountersAndPicksTheNewest)
{
    put("Test.dat", "UPDATE=8\nold\nCHECKSIZE=13\n");
    put("Test.bak", "UPDATE=9\nnew\nCHECKSIZE=13\n");
    CheckedFileSet set(&shared, 2, kNames, counters);
    set.sortByUpdate();
    for (int r = 0; r < 2; ++r) counters[set.fileAtRank(r)] = static_cast<std::uint32_t>(load(set, r));
    set.sortByUpdate();
    EXPECT_EQ(set.fileAtRank(0), 1);
    ASSERT_TRUE(set.beginWrite());
    EXPECT_EQ(set.newUpdate(), 10u);
    set.close();
    EXPECT_EQ(counters[0], 10u);
    EXPECT_FALSE(set.openRead(5));
    EXPECT_FALSE(set.isOpen());
}

TEST_F(CheckedFileSetTest, ReadLinePiecesEndsAndNulBytes)
{
    std::string text = std::string(300, 'a') + "\n" + "b\r\n" + std::string("n\0l\n", 4) + "last";
    put("Test.dat", text);
    CheckedFileSet set(&shared, 2, kNames, counters);
    set.sortByUpdate();
    ASSERT_TRUE(set.openRead(0));
    char line[128];
    std::vector<std::string> got;
    char one[1] = {'x'};
    EXPECT_TRUE(set.readLine(one, 1));
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(set.byteCount(), 0u);
    while (set.readLine(line, sizeof line)) got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{std::string(127, 'a'), std::string(127, 'a'), std::string(46, 'a') + "\n",
                                             "b\r\n", "nl\n", "last"}));
    EXPECT_EQ(set.byteCount(), text.size());
    std::uint32_t sum = 0;
    for (unsigned char c : text) sum += c;
    EXPECT_EQ(set.byteSum(), sum);
    EXPECT_EQ(set.crc(), static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size())));
    std::strcpy(line, "kept");
    EXPECT_FALSE(set.readLine(line, sizeof line));
    EXPECT_STREQ(line, "kept");
    set.close();

    // A file ending with LF gives one further empty line.
    put("Test.dat", "x\n");
    ASSERT_TRUE(set.openRead(0));
    ASSERT_TRUE(set.readLine(line, sizeof line));
    EXPECT_STREQ(line, "x\n");
    ASSERT_TRUE(set.readLine(line, sizeof line));
    EXPECT_STREQ(line, "");
    EXPECT_FALSE(set.ok());
    EXPECT_FALSE(set.readLine(line, sizeof line));
    set.close();
}

// Users check a file to its trailer and then read it again: the end of the file, met by the
// check when the last line has no LF, does not stop the second reading.
TEST_F(CheckedFileSetTest, RewindAfterTheEndReadsTheFileAgain)
{
    put("Test.dat", "x\nlast");
    CheckedFileSet set(&shared, 2, kNames, counters);
    set.sortByUpdate();
    ASSERT_TRUE(set.openRead(0));
    char line[128];
    while (set.readLine(line, sizeof line)) {
    }
    EXPECT_FALSE(set.ok());
    set.rewind();
    EXPECT_TRUE(set.ok());
    EXPECT_EQ(set.byteCount(), 0u);
    std::vector<std::string> got;
    while (set.readLine(line, sizeof line)) got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"x\n", "last"}));
    EXPECT_EQ(set.byteCount(), 6u);
    set.close();
}

TEST_F(CheckedFileSetTest, ABufferFullIsWrittenWhenItFillsAndLongTextPassesWhole)
{
    CheckedFileSet set(&shared, 2, kNames, counters);
    set.sortByUpdate();
    ASSERT_TRUE(set.beginWrite());
    const std::string piece(1024, 'p');
    for (int i = 0; i < 128; ++i) ASSERT_TRUE(set.printf("%s", piece.c_str()));
    // Written when the buffer filled, into the file beside the target.
    EXPECT_EQ(std::filesystem::file_size(flash("Test.bak.tmp")), 131072u);
    EXPECT_FALSE(std::filesystem::exists(flash("Test.bak")));
    ASSERT_TRUE(set.close());
    EXPECT_FALSE(std::filesystem::exists(flash("Test.bak.tmp")));
    EXPECT_EQ(std::filesystem::file_size(flash("Test.bak")), 131072u);

    // A piece that does not fit the room left, and one longer than the whole buffer.
    manual.advance(30000);
    ASSERT_TRUE(set.beginWrite());
    ASSERT_TRUE(set.printf("%s", std::string(100000, 'a').c_str()));
    const std::string big(300000, 'b');
    ASSERT_TRUE(set.printf("%s|%d\n", big.c_str(), 42));
    EXPECT_EQ(set.byteCount(), 400004u);
    ASSERT_TRUE(set.flush());
    set.rewind();  // read the write back before closing, as the logbook does
    char line[200];
    std::size_t total = 0;
    while (total < 400004u && set.readLine(line, sizeof line)) total += std::strlen(line);
    EXPECT_EQ(total, 400004u);
    EXPECT_TRUE(set.ok());
    ASSERT_TRUE(set.close());
    EXPECT_EQ(dat(), std::string(100000, 'a') + big + "|42\n");
    EXPECT_EQ(set.fileAtRank(0), 0);
}

TEST_F(CheckedFileSetTest, SetsOnOneBufferTakeTurns)
{
    std::uint32_t otherCounters[2] = {0, 0};
    const wchar_t* const otherNames[2] = {L"\\FlashFX Disk\\Other.dat", L"\\FlashFX Disk\\Other.bak"};
    CheckedFileSet a(&shared, 2, kNames, counters);
    CheckedFileSet b(&shared, 2, otherNames, otherCounters);
    a.sortByUpdate();
    b.sortByUpdate();
    ASSERT_TRUE(a.beginWrite());
    EXPECT_TRUE(a.isOpen());
    a.close();
    EXPECT_FALSE(a.isOpen());
    ASSERT_TRUE(b.beginWrite());
    EXPECT_TRUE(b.isOpen());
    b.close();
}

}  // namespace
