// The weather receiver's software upload: the writer's steps against a receiver that keeps the
// blocks it is sent, on a temporary unit root.
#include "traffic_wx/weather_upload.h"
#include "traffic_wx/weather_writer.h"
#include "tests/support/unit_root_fixture.h"
#include "tests/traffic_wx/weather_frames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Collects the display's frames and rebuilds the image from the block frames.
class WxUploadReceiver : public WeatherFrameSink {
public:
    void sendFrame(const std::uint8_t* bytes, std::size_t count) override
    {
        bool ok = false;
        for (WxTestFrame& f : wxTestSplitFrames(Bytes(bytes, bytes + count), &ok)) frames.push_back(std::move(f));
        EXPECT_TRUE(ok);
    }
    // The subtypes sent since the last call, block frames as 2.
    std::vector<int> take()
    {
        std::vector<int> out;
        for (const WxTestFrame& f : frames) {
            EXPECT_EQ(f.type, 1);
            out.push_back(f.payload.at(0));
            if (f.payload[0] == 1) announced = (f.payload.at(1) << 24) | (f.payload[2] << 16) | (f.payload[3] << 8) | f.payload[4];
            if (f.payload[0] == 2) {
                const std::uint32_t n = (f.payload.at(1) << 24) | (f.payload[2] << 16) | (f.payload[3] << 8) | f.payload[4];
                blocksSent.push_back(n);
                image[n] = Bytes(f.payload.begin() + 5, f.payload.end());
            }
        }
        frames.clear();
        return out;
    }
    Bytes joined() const
    {
        Bytes all;
        for (auto& [n, b] : image) all.insert(all.end(), b.begin(), b.end());
        return all;
    }
    std::vector<WxTestFrame> frames;
    std::map<std::uint32_t, Bytes> image;
    std::vector<std::uint32_t> blocksSent;
    std::uint32_t announced = 0;
};

Bytes wxUploadAnswer(std::uint8_t subtype, std::uint8_t count = 0, const std::vector<std::uint32_t>& blocks = {})
{
    Bytes p = {subtype, count};
    for (std::uint32_t b : blocks) wxTestPutU32(p, b);
    return p;
}

class WeatherUploadTest : public UnitRootFixture {
protected:
    WeatherUpload up;
    WxUploadReceiver rx;
    std::unique_ptr<WeatherFrameBuilder> builder = std::make_unique<WeatherFrameBuilder>();
    std::mutex requestMutex;

    void step() { up.step(*builder, rx, requestMutex); }
    void answer(const Bytes& p, std::size_t chunk = 128)
    {
        up.begin();
        for (std::size_t i = 0; i < p.size(); i += chunk) up.feed(p.data() + i, std::min(chunk, p.size() - i));
        up.end(requestMutex);
    }
    Bytes writeFile(std::size_t size)
    {
        std::filesystem::create_directories(root / "fs" / "Hard Disk");
        Bytes data(size);
        for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
        std::ofstream(root / "fs" / "Hard Disk" / "WUpgrade.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(size));
        return data;
    }
    // Start, ready, send: returns the subtypes of the sending turn.
    std::vector<int> runToWaiting()
    {
        EXPECT_TRUE(up.start());
        step();
        EXPECT_EQ(rx.take(), std::vector<int>{1});
        EXPECT_EQ(up.state(), WeatherUpload::kWaitingForMode);
        step();  // the start frame again each second
        EXPECT_EQ(rx.take(), std::vector<int>{1});
        answer(wxUploadAnswer(1));
        EXPECT_EQ(up.state(), WeatherUpload::kSending);
        step();
        return rx.take();
    }
};

}  // namespace

TEST_F(WeatherUploadTest, WholeFilesArriveAsSent)
{
    for (std::size_t size : {std::size_t{0}, std::size_t{3 * 4096}, std::size_t{3 * 4096 + 1}}) {
        SCOPED_TRACE(size);
        up.cancel();
        answer(wxUploadAnswer(0));
        rx = {};
        const Bytes data = writeFile(size);
        const std::vector<int> turn = runToWaiting();
        const std::size_t blocks = (size + 4095) / 4096;
        std::vector<int> want(blocks, 2);
        want.push_back(3);
        EXPECT_EQ(turn, want);
        EXPECT_EQ(rx.announced, size);
        EXPECT_EQ(rx.joined(), data);
        EXPECT_EQ(up.state(), WeatherUpload::kWaitingForStatus);
        EXPECT_EQ(up.blockCount(), blocks);
        EXPECT_EQ(up.nextBlock(), blocks);
        step();  // no resend list: only the end-of-data frame
        EXPECT_EQ(rx.take(), std::vector<int>{3});
        answer(wxUploadAnswer(4, 7));
        EXPECT_EQ(up.statusCode(), 7);
        answer(wxUploadAnswer(3));
        EXPECT_EQ(up.state(), WeatherUpload::kIdle);
        step();
        EXPECT_TRUE(rx.take().empty());
    }
}

TEST_F(WeatherUploadTest, ResendListsKeepWholeBlockNumbers)
{
    writeFile(301 * 4096 + 10);
    runToWaiting();
    rx.blocksSent.clear();
    // Block 300 is block 300 (not 44); 301 is the last, short block; 302 and above do not exist.
    answer(wxUploadAnswer(2, 4, {300, 44, 302, 301}), 3);
    step();
    EXPECT_EQ(rx.take(), (std::vector<int>{2, 2, 2, 3}));
    EXPECT_EQ(rx.blocksSent, (std::vector<std::uint32_t>{300, 44, 301}));
    EXPECT_EQ(rx.image[301].size(), 10u);

    // 33 entries keep the first 32.
    std::vector<std::uint32_t> many;
    for (std::uint32_t i = 0; i < 33; ++i) many.push_back(i);
    answer(wxUploadAnswer(2, 33, many));
    rx.blocksSent.clear();
    step();
    rx.take();
    ASSERT_EQ(rx.blocksSent.size(), 32u);
    EXPECT_EQ(rx.blocksSent.back(), 31u);

    // A list cut short is not taken.
    answer(Bytes{2, 2, 0, 0, 0, 5});
    rx.blocksSent.clear();
    step();
    rx.take();
    EXPECT_EQ(rx.blocksSent.size(), 32u);
}

TEST_F(WeatherUploadTest, NoDriveSearchesEverySecondNoFileGivesUp)
{
    ASSERT_TRUE(up.start());
    EXPECT_FALSE(up.start());  // only from idle
    step();
    EXPECT_EQ(up.statusCode(), 1);
    EXPECT_EQ(up.state(), WeatherUpload::kStartRequested);
    answer(wxUploadAnswer(4, 6));  // a status code while looking for the drive is ignored
    EXPECT_EQ(up.statusCode(), 1);
    step();
    EXPECT_EQ(up.state(), WeatherUpload::kStartRequested);
    EXPECT_TRUE(rx.take().empty());
    std::filesystem::create_directories(root / "fs" / "Hard Disk");
    step();
    EXPECT_EQ(up.statusCode(), 3);
    EXPECT_EQ(up.state(), WeatherUpload::kIdle);
    EXPECT_TRUE(rx.take().empty());
}

TEST_F(WeatherUploadTest, StatusCodesAboveSevenStoredAsReceived)
{
    writeFile(10);
    runToWaiting();
    answer(wxUploadAnswer(4, 200));
    EXPECT_EQ(up.statusCode(), 200);
    EXPECT_STREQ(weatherUploadStatusText(200), "Unknown");
    EXPECT_STREQ(weatherUploadStatusText(4), "Invalid upgrade data.");
}

TEST_F(WeatherUploadTest, CancelFromEachState)
{
    writeFile(5000);
    struct Case {
        int stepsBefore;  // writer turns after the start before the cancel
        bool ready;       // the receiver said ready first
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{1, true}, Case{2, true}}) {
        SCOPED_TRACE(c.stepsBefore * 10 + c.ready);
        ASSERT_TRUE(up.start());
        for (int i = 0; i < c.stepsBefore; ++i) {
            step();
            if (i == 0 && c.ready) answer(wxUploadAnswer(1));
        }
        rx.take();
        EXPECT_TRUE(up.cancel());
        EXPECT_FALSE(up.cancel());
        EXPECT_EQ(up.state(), WeatherUpload::kCancelling);
        answer(wxUploadAnswer(1));  // a late ready does not restart it
        answer(wxUploadAnswer(3));
        EXPECT_EQ(up.state(), WeatherUpload::kCancelling);
        step();
        step();  // the cancel frame every second until acknowledged
        EXPECT_EQ(rx.take(), (std::vector<int>{0, 0}));
        answer(wxUploadAnswer(0));
        EXPECT_EQ(up.state(), WeatherUpload::kIdle);
    }
    EXPECT_FALSE(up.cancel());  // nothing to cancel when idle
}

TEST_F(WeatherUploadTest, CancelRacingTheWritersStepsStands)
{
    writeFile(3 * 4096);
    // While the file is being opened (state 1 -> 2): no start frame, the cancel stays.
    up.midStepHook = [&](std::uint32_t s) {
        if (s == WeatherUpload::kStartRequested) up.cancel();
    };
    ASSERT_TRUE(up.start());
    step();
    EXPECT_TRUE(rx.take().empty());
    EXPECT_EQ(up.state(), WeatherUpload::kCancelling);
    step();
    EXPECT_EQ(rx.take(), std::vector<int>{0});
    answer(wxUploadAnswer(0));

    // While the blocks are sent (state 3 -> 4): the blocks went, the end-of-data frame does not.
    up.midStepHook = [&](std::uint32_t s) {
        if (s == WeatherUpload::kSending) up.cancel();
    };
    EXPECT_EQ(runToWaiting(), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(up.state(), WeatherUpload::kCancelling);
    step();
    EXPECT_EQ(rx.take(), std::vector<int>{0});
}

TEST_F(WeatherUploadTest, TruncatedAndGarbageAnswersChangeNothing)
{
    writeFile(10);
    runToWaiting();
    for (const Bytes& p : {Bytes{}, Bytes{4}, Bytes{9, 9, 9}, Bytes{2}, Bytes{2, 200, 1, 2, 3}}) {
        answer(p);
        EXPECT_EQ(up.state(), WeatherUpload::kWaitingForStatus);
        EXPECT_EQ(up.statusCode(), 0);
    }
    std::lock_guard lock(requestMutex);
    EXPECT_EQ(up.resendCount(), 0u);
}
