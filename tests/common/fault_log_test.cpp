// test-label: threads
#include "common/fault_log.h"

#include "support/unit_root_fixture.h"
#include "host/file.h"
#include "host/thread.h"

#include <vector>

namespace {

using FaultLogTest = UnitRootFixture;

// The first record creates the file, which then holds exactly that record.
TEST_F(FaultLogTest, CreatedWhenMissing)
{
    ASSERT_TRUE(appendFaultLogRecord("<watchdog>Kelvo:timeout</watchdog>\r\n"));
    EXPECT_EQ(get("FAULT.LOG"), "<watchdog>Kelvo:timeout</watchdog>\r\n");
}

TEST_F(FaultLogTest, BelowTheSizeLimitRecordsAreAppended)
{
    // 131071 bytes is one byte under the size from which records wrap, so this record is simply
    // appended.
    const std::string old(131071, 'o');
    put("FAULT.LOG", old);
    ASSERT_TRUE(appendFaultLogRecord("NEW\r\n"));
    EXPECT_EQ(get("FAULT.LOG"), old + "NEW\r\n");
}

TEST_F(FaultLogTest, AtTheSizeLimitRecordsOverwriteTheStartAndKeepTheLength)
{
    // The file is tried exactly at the limit and well past it; in both cases the record overwrites
    // the start and the length stays, 200000 bytes before and after.
    for (const std::size_t size : {std::size_t{131072}, std::size_t{200000}}) {
        SCOPED_TRACE(size);
        const std::string old(size, 'o');
        put("FAULT.LOG", old);
        ASSERT_TRUE(appendFaultLogRecord("NEW\r\n"));
        // "NEW\r\n" is 5 bytes, hence substr(5).
        EXPECT_EQ(get("FAULT.LOG"), "NEW\r\n" + old.substr(5));
    }
}

TEST_F(FaultLogTest, AReaderThatSharesWritingNeverCostsARecord)
{
    // The feedback report reads the log while records may arrive; it shares read and write.
    put("FAULT.LOG", "OLD\r\n");
    // The reader stays open during the append, and the record must still be written whole.
    host::File reader = host::File::open(kFaultLogPath, host::Access::read, host::Share::readWrite,
                                         host::Disposition::openExisting);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(appendFaultLogRecord("NEW\r\n"));
    EXPECT_EQ(get("FAULT.LOG"), "OLD\r\nNEW\r\n");
}

TEST_F(FaultLogTest, MissingVolumeWritesNothing)
{
    // With the FlashFX Disk volume gone the writer never opens, and a write reports false.
    std::filesystem::remove_all(root / "fs" / "FlashFX Disk");
    FaultLogWriter writer;
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(writer.write("x"));
}

TEST_F(FaultLogTest, WritersOfOneProcessNeverMixOrLoseRecords)
{
    // Each record goes out in several writes; eight threads write at once.
    constexpr int kThreads = 8;
    constexpr int kRecords = 20;
    std::vector<host::Thread> threads(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_TRUE(threads[t].start("writer", [t] {
            for (int i = 0; i < kRecords; ++i) {
                // A fresh writer for each record; its three writes must land together, with no
                // other thread's lines between them.
                FaultLogWriter w;
                const std::string id = std::to_string(t) + "." + std::to_string(i);
                ASSERT_TRUE(w.write("<r " + id + ">\r\n"));
                ASSERT_TRUE(w.write("body " + id + "\r\n"));
                ASSERT_TRUE(w.write("</r " + id + ">\r\n"));
            }
        }));
    }
    for (auto& t : threads) t.wait();
    const std::string log = get("FAULT.LOG");
    std::size_t pos = 0;
    int records = 0;
    while (pos < log.size()) {
        const std::size_t open = log.find("\r\n", pos);
        ASSERT_NE(open, std::string::npos);
        const std::string head = log.substr(pos, open - pos);
        ASSERT_EQ(head.rfind("<r ", 0), 0u) << head;
        // Drops "<r " and the closing ">", so "<r 3.17>" gives "3.17".
        const std::string id = head.substr(3, head.size() - 4);
        const std::string rest = "body " + id + "\r\n</r " + id + ">\r\n";
        // The body and closing lines of that same id must follow the head directly.
        ASSERT_EQ(log.compare(open + 2, rest.size(), rest), 0) << "record " << id << " is not whole";
        pos = open + 2 + rest.size();
        ++records;
    }
    // 8 threads times 20 records is 160, so no record may be lost.
    EXPECT_EQ(records, kThreads * kRecords);
}

}  // namespace
