// The weather link's status side through its receive machine and its writer's turn: status
// messages, inventory and upload answers as real frames in, the display's frames out.
#include "traffic_wx/weather.h"

#include "base/clock/utc_clock.h"
#include "host/time.h"
#include "tests/traffic_wx/weather_frames.h"
#include "traffic_wx/satellite_stores.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The sink collects every byte the writer sends. take() splits them, expects each frame to pass
// its length and CRC checks, then clears the bytes so the next take sees only new frames.
class WxRecordingSink : public WeatherFrameSink {
public:
    void sendFrame(const std::uint8_t* bytes, std::size_t count) override { sent.insert(sent.end(), bytes, bytes + count); }
    std::vector<WxTestFrame> take()
    {
        bool ok = false;
        auto frames = wxTestSplitFrames(sent, &ok);
        EXPECT_TRUE(ok);
        sent.clear();
        return frames;
    }
    Bytes sent;
};

class WeatherLinkStatusTest : public ::testing::Test {
protected:
    // The clock is held at 100000, which is why the recorded ticks below equal 100000.
    host::ManualClock clock{100000};
    Weather weather;
    WxRecordingSink sink;
    void SetUp() override
    {
        weather.frameSink = &sink;
        clearWeatherProducts();
    }
    void TearDown() override { clearWeatherProducts(); }
    // The bytes are fed in chunks so that frames and escape pairs are split across receive calls.
    // For example, a 10-byte frame with chunk 3 arrives as 3, 3, 3 and 1 bytes.
    void feed(const Bytes& bytes, std::size_t chunk = 128)
    {
        for (std::size_t i = 0; i < bytes.size(); i += chunk)
            weather.receive(bytes.data() + i, std::min(chunk, bytes.size() - i));
    }
};

}  // namespace

TEST_F(WeatherLinkStatusTest, StatusFramesReachTheRecords)
{
    // The version is the big-endian pair at payload offsets 2 and 3, so 0x7E,0x20 gives 0x7E20.
    // The 0x7E is escaped on the wire, and chunks of 3 can split its escape pair.
    feed(wxTestReceiverFrame(0, {0, 0, 0x7E, 0x20, 0x07, 0xE9, 6, 1}), 3);
    EXPECT_EQ(weather.status.version().version, 0x7E20u);
    EXPECT_EQ(weather.status.version().tick, 100000u);
    Bytes radio = {1, 0, 0x01};
    // Every counter is 0x7D7E, so each of its bytes needs escaping; with one-byte feeds, every
    // escape pair is split.
    for (int i = 0; i < 5; ++i) wxTestPutU16(radio, 0x7D7E);
    radio.insert(radio.end(), {2, 'A', 'B', 0, 9, 3, 'V', '1', '0'});
    feed(wxTestReceiverFrame(4, radio), 1);
    EXPECT_EQ(weather.statusTick(), 100000u);
    EXPECT_EQ(weather.notReadyTick(), 100000u);  // state 1: powering up
    EXPECT_EQ(weather.status.radio().counters[3], 0x7D7E);
    EXPECT_STREQ(weather.status.identity().radioId, "AB");
    EXPECT_STREQ(weather.status.firmware().text, "V10");
    // A bad CRC changes nothing.
    Bytes bad = wxTestReceiverFrame(0, {0, 0, 0, 9, 0, 0, 0, 0});
    // Flipping the low bit of the last CRC byte makes the frame fail its check, so the version
    // stays 0x7E20.
    bad.back() ^= 1;
    feed(bad);
    EXPECT_EQ(weather.status.version().version, 0x7E20u);
}

TEST_F(WeatherLinkStatusTest, InventoryAsksAndTheWriterSendsOnce)
{
    Bytes inv;
    wxTestPutU32(inv, 0);  // no receiver time
    inv.push_back(1);
    wxTestPutU32(inv, 1700000000);
    wxTestPutU32(inv, 1);
    wxTestPutU32(inv, 2);
    wxTestPutU16(inv, 3);
    inv.push_back(0);         // no strike sets
    wxTestPutU32(inv, 1000);  // METAR newer than the empty store
    wxTestPutU32(inv, 0);     // AIRMET equal: not asked
    feed(wxTestReceiverFrame(2, inv));

    // The first turn sends a status frame with a 19-byte payload, followed by the single request
    // for the one radar time.
    weather.writerTurn();
    auto frames = sink.take();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, 4);
    EXPECT_EQ(frames[0].payload.size(), 19u);
    EXPECT_EQ(frames[1].type, 3);
    Bytes want = {0x05, 1};
    wxTestPutU32(want, 1700000000);
    EXPECT_EQ(frames[1].payload, want);

    weather.writerTurn();  // the request went once; the status frame every turn
    frames = sink.take();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, 4);
}

TEST_F(WeatherLinkStatusTest, UploadAnswersThroughTheReceiveMachine)
{
    // The answer {4, 5} arrives while the upload is in kStartRequested, so it leaves statusCode at
    // 0.
    weather.startUpload();
    EXPECT_EQ(weather.upload.state(), WeatherUpload::kStartRequested);
    feed(wxTestReceiverFrame(1, {4, 5}));
    EXPECT_EQ(weather.upload.statusCode(), 0);  // ignored while looking for the drive
    weather.cancelUpload();
    EXPECT_EQ(weather.upload.state(), WeatherUpload::kCancelling);
    // After the cancel, the turn's first frame is a type 1 with payload {0}.
    weather.writerTurn();
    const auto frames = sink.take();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, 1);
    EXPECT_EQ(frames[0].payload, Bytes{0});
    // A type 1 answer of {0} while cancelling returns the upload to kIdle.
    feed(wxTestReceiverFrame(1, {0}));
    EXPECT_EQ(weather.upload.state(), WeatherUpload::kIdle);
}

TEST_F(WeatherLinkStatusTest, TruncatedOversizedAndGarbagePayloads)
{
    // Every status type, cut at every length and with bytes past its layout, then random bytes:
    // the machine keeps going and a good frame afterwards is still taken.
    Bytes radio = {6, 0, 0};
    for (int i = 0; i < 5; ++i) wxTestPutU16(radio, 7);
    radio.insert(radio.end(), {1, 'Z', 0, 1, 0});
    Bytes inv(4 + 1 + 1 + 8, 0);
    inv.insert(inv.end(), {0, 0, 0, 0, 0, 0, 0, 0});
    const std::pair<std::uint8_t, Bytes> payloads[] = {
        {0, {0, 0, 0, 1, 0, 1, 1, 1}}, {1, {2, 1, 0, 0, 1, 44}}, {2, inv}, {4, radio}};
    std::uint32_t seed = 12345;
    for (const auto& [type, payload] : payloads) {
        // Each payload is sent cut at every length from 0 up to its full size, then padded with
        // 300 bytes of 0xAA.
        for (std::size_t cut = 0; cut <= payload.size(); ++cut)
            feed(wxTestReceiverFrame(type, Bytes(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(cut))));
        Bytes longer = payload;
        longer.resize(payload.size() + 300, 0xAA);
        feed(wxTestReceiverFrame(type, longer));
        Bytes garbage(400);
        // A fixed-seed linear congruential generator, taking its upper bits, makes the garbage the
        // same on every run. Bytes 0 and 1 are set to 0x7E and the type, so the machine starts a
        // frame and then reads noise.
        for (std::uint8_t& b : garbage) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
        garbage[0] = 0x7E;
        garbage[1] = type;
        feed(garbage, 7);
    }
    // These hold the complete radio payload's state and id, so the garbage that followed changed
    // neither.
    EXPECT_EQ(weather.status.radio().state, 6);
    EXPECT_STREQ(weather.status.identity().radioId, "Z");
    // Payload offsets 2 and 3 are 0 and 42, so a good frame after all the noise still sets the
    // version to 42.
    feed(wxTestReceiverFrame(0, {0, 0, 0, 42, 0, 0, 0, 0}));
    EXPECT_EQ(weather.status.version().version, 42u);
}
