// The raw AHRS packet log: chunks, the 5 MB cap, the file stream, and a failing volume.

#include "ahrs_test_support.h"

#include "sensors/ahrs_raw_log.h"
#include "support/unit_root_fixture.h"

#include "host/file.h"
#include "host/last_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class AhrsRawLogTest : public UnitRootFixture {
protected:
    host::File create(const wchar_t* path = L"\\FlashFX Disk\\AHRS.LOG")
    {
        return host::File::open(path, host::Access::write, host::Share::none, host::Disposition::createAlways);
    }
    // n records of `size` bytes each (byte values counting on), appended to the log and to `stream`.
    void appendRecords(AhrsRawLog& log, int n, std::size_t size, bool sent = false)
    {
        for (int r = 0; r < n; ++r) {
            Bytes b(size);
            for (auto& x : b) x = static_cast<std::uint8_t>(counter++);
            log.append(b.data(), b.size(), sent);
            stream.push_back(sent ? '\1' : '\0');
            stream.append(b.begin(), b.end());
        }
    }
    std::uint8_t counter = 0;
    std::string stream;
};

TEST_F(AhrsRawLogTest, ChunkArithmetic)
{
    AhrsRawLog log;
    appendRecords(log, 1, 0);  // nothing for count 0
    EXPECT_EQ(log.chunkCount(), 0u);
    stream.clear();
    appendRecords(log, 1, 4087);  // direction byte + 4087: one full chunk
    EXPECT_EQ(log.chunkCount(), 1u);
    appendRecords(log, 1, 10);  // runs into a second chunk
    EXPECT_EQ(log.chunkCount(), 2u);
    appendRecords(log, 1, 2 * 4088);  // continues across two more
    EXPECT_EQ(log.chunkCount(), 4u);
    host::File f = create();
    ASSERT_TRUE(log.writeTo(f));
    f.close();
    EXPECT_EQ(log.chunkCount(), 0u);
    EXPECT_EQ(get("AHRS.LOG"), stream);
}

TEST_F(AhrsRawLogTest, CapDropsWholeOldestChunks)
{
    AhrsRawLog log;
    appendRecords(log, 60000, 99);  // 6,000,000 bytes
    // At most 1282 chunks before an append, one more after it.
    EXPECT_LE(log.chunkCount(), 1283u);
    EXPECT_GE(log.chunkCount(), 1282u);
    host::File f = create();
    ASSERT_TRUE(log.writeTo(f));
    f.close();
    const std::string file = get("AHRS.LOG");
    // The newest bytes, whole chunks of the oldest gone: the file may start inside a record.
    ASSERT_LT(file.size(), stream.size());
    EXPECT_EQ((stream.size() - file.size()) % AhrsRecordChunk::kDataBytes, 0u);
    EXPECT_EQ(file, stream.substr(stream.size() - file.size()));
}

TEST_F(AhrsRawLogTest, EmptyLogWritesNothingAndSucceeds)
{
    AhrsRawLog log;
    host::File f = create();
    ASSERT_TRUE(log.writeTo(f));
    f.close();
    EXPECT_TRUE(get("AHRS.LOG").empty());
}

TEST_F(AhrsRawLogTest, FailedWriteKeepsTheUnwrittenChunks)
{
    AhrsRawLog log;
    appendRecords(log, 300, 3000);  // 900300 bytes: 221 chunks, two staging blocks
    const std::uint32_t chunks = log.chunkCount();
    ASSERT_EQ(chunks, 221u);

    // Room for the first block of 128 chunks only.
    host::setWriteBudget(host::Volume::flash, AhrsRawLog::kStagingWriteAt);
    host::File f = create();
    EXPECT_FALSE(log.writeTo(f));
    EXPECT_EQ(host::lastError(), host::err::diskFull);
    f.close();
    EXPECT_EQ(log.chunkCount(), chunks - 128);
    // What is appended meanwhile goes after the kept chunks.
    appendRecords(log, 1, 20, true);

    host::setWriteBudget(host::Volume::flash, std::nullopt);
    host::File g = create(L"\\FlashFX Disk\\AHRS2.LOG");
    ASSERT_TRUE(log.writeTo(g));
    g.close();
    EXPECT_EQ(get("AHRS.LOG") + get("AHRS2.LOG"), stream);
}

TEST_F(AhrsRawLogTest, UnitLogsWhatItSendsAndReceives)
{
    createAhrsUnits();
    AhrsUnit* unit = gAhrsUnits[0];
    TestSerialPort port;
    ASSERT_TRUE(unit->attachWriter(&port));
    unit->setRawRecording(true);
    std::string expected;
    auto received = [&](const Bytes& b) {
        unit->processReceived(b.data(), b.size());
        expected.push_back('\0');
        expected.append(b.begin(), b.end());
        const Bytes sent = port.takeWritten();  // the state packet or request it answered with
        if (!sent.empty()) {
            expected.push_back('\1');
            expected.append(sent.begin(), sent.end());
        }
    };
    received(statusPacket(StatusBytes{.minor = 40}));
    received(attitudePacket(AttitudeWords{.flags = 0x04}));  // out of step: a state packet
    received(parameterReply(1993, 2, {0x2A, 0x17}));
    // Boot-loader traffic is not logged.
    const Bytes boot = ahrsTestPacket(0, {5, 3, 0, 0});
    unit->processReceived(boot.data(), boot.size());
    EXPECT_GE(unit->getRecordedBlockCount(), 1u);
    host::File f = create();
    ASSERT_TRUE(unit->writeRecordingToFile(f));
    f.close();
    EXPECT_EQ(get("AHRS.LOG"), expected);
    destroyAhrsUnits();
}

}  // namespace
