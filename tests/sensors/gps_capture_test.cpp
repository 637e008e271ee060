// The raw capture of a GPS receiver: chunk arithmetic, the file holding exactly the bytes
// received, bytes during a write dropped (the reader never waits), and a failed write keeping
// every chunk not yet written for a second attempt.

#include "sensors/gps_receiver.h"

#include "host/file.h"
#include "host/files.h"

#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gps_capture_test {

std::vector<std::uint8_t> captureStream(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + (i >> 8)) & 0xFF);
    return bytes;
}

void captureInBlocks(GpsReceiver& gps, const std::vector<std::uint8_t>& bytes, std::size_t block)
{
    for (std::size_t at = 0; at < bytes.size(); at += block)
        gps.captureBytes(bytes.data() + at, std::min(block, bytes.size() - at));
}

class GpsCapture : public UnitRootFixture {
protected:
    host::File create(const wchar_t* name)
    {
        return host::File::open(std::wstring(L"\\FlashFX Disk\\") + name, host::Access::write, host::Share::none,
                                host::Disposition::createAlways);
    }
    std::string contents(const char* name) { return get(name); }
};

TEST_F(GpsCapture, TenThousandBytesInBlocksOf256GiveThreeChunksAndTheSameFile)
{
    GpsReceiver gps(0);
    EXPECT_FALSE(gps.isCaptureEnabled());
    gps.setCaptureEnabled(true);
    EXPECT_TRUE(gps.isCaptureEnabled());
    const auto bytes = captureStream(10000);
    captureInBlocks(gps, bytes, 256);
    EXPECT_EQ(gps.getCaptureBlockCount(), 3u) << "4088, 4088 and 1824 bytes";
    gps.captureBytes(bytes.data(), 0);
    EXPECT_EQ(gps.getCaptureBlockCount(), 3u);

    host::File file = create(L"GPS1.LOG");
    ASSERT_TRUE(file.isOpen());
    ASSERT_TRUE(gps.writeCaptureToFile(file));
    file.close();
    EXPECT_EQ(gps.getCaptureBlockCount(), 0u);
    EXPECT_EQ(contents("GPS1.LOG"), std::string(bytes.begin(), bytes.end()));

    // An empty capture writes nothing and succeeds; later bytes start a new list.
    host::File empty = create(L"GPS2.LOG");
    EXPECT_TRUE(gps.writeCaptureToFile(empty));
    empty.close();
    EXPECT_TRUE(contents("GPS2.LOG").empty());
    gps.captureBytes(bytes.data(), 5000);
    EXPECT_EQ(gps.getCaptureBlockCount(), 2u);
}

TEST_F(GpsCapture, FailedWriteKeepsTheUnwrittenChunksForASecondAttempt)
{
    GpsReceiver gps(1);
    // 150 whole chunks: the first staged write holds 128 of them (523264 bytes).
    const auto bytes = captureStream(150 * GpsCaptureChunk::kDataBytes);
    captureInBlocks(gps, bytes, 256);
    ASSERT_EQ(gps.getCaptureBlockCount(), 150u);

    host::setWriteBudget(host::Volume::flash, 600000);  // the first write fits, the second does not
    host::File full = create(L"GPS2.LOG");
    ASSERT_TRUE(full.isOpen());
    EXPECT_FALSE(gps.writeCaptureToFile(full));
    full.close();
    EXPECT_EQ(gps.getCaptureBlockCount(), 22u) << "only the written chunks are freed";

    host::setWriteBudget(host::Volume::flash, std::nullopt);
    host::File again = create(L"GPS2B.LOG");
    ASSERT_TRUE(gps.writeCaptureToFile(again));
    again.close();
    EXPECT_EQ(gps.getCaptureBlockCount(), 0u);
    const std::string first = contents("GPS2.LOG");
    const std::string second = contents("GPS2B.LOG");
    // The full volume took part of the second stage; those bytes are written again.
    ASSERT_GE(first.size(), 128u * GpsCaptureChunk::kDataBytes);
    EXPECT_EQ(first.substr(0, 128u * GpsCaptureChunk::kDataBytes) + second, std::string(bytes.begin(), bytes.end()))
        << "nothing lost";
}

}  // namespace gps_capture_test
