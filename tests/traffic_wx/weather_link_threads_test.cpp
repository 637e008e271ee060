// test-label: threads
// The satellite weather receiver link with its threads: the render thread lives while the weather
// reader or the ADS-B reader is bound and is woken by wakeRenderer; end to end, the router binds the
// simulated receiver (device code 23) on a pseudo-terminal, and afterwards the winds store holds its
// levels and the TFR store its set in ID order; each fault the simulator injects is survived (a bad
// CRC counts once and installs nothing, a flag inside a payload, a zero length, a point of kind 3,
// a read ending with an escape byte); a recording running all the while holds on channel 10
// exactly the bytes the simulator sent. The test thread reads the stores all the while.
#include "base/serial_port.h"
#include "dulink/demo_recorder.h"
#include "io/internal_serial_port.h"
#include "io/serial_driver_table.h"
#include "sim/sat_weather_sim.h"
#include "support/demo_records.h"
#include "support/pty_sim_link.h"
#include "support/recording_port.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/tfr_store.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/winds_aloft_store.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Waits (at most 10 s) for a condition, reading the stores meanwhile.
template <class Pred>
bool weatherWait(Pred pred)
{
    for (int i = 0; i < 500; ++i) {
        if (WindsAloftRecord* r = gWindsAloftStore.findLevel(0)) gWindsAloftStore.release(r);
        {
            std::lock_guard lock(gTfrStore.mutex);
            for (std::uint32_t k = 0; k < gTfrStore.count(); ++k) (void)gTfrStore.records()[k]->id;
        }
        if (pred()) return true;
        host::sleep(20);
    }
    return false;
}

// Restores the host options and the globals a test changed.
class WeatherThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = host::options();
        gWindsAloftStore.clear();
        gTfrStore.clear();
        gWeatherBadChecksums = 0;
    }
    void TearDown() override
    {
        gWeather = nullptr;
        gAdsb = nullptr;
        gDemoRecording = 0;
        gDemoRecorder = nullptr;
        host::setOptions(saved_);
        gWindsAloftStore.clear();
        gTfrStore.clear();
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }
    std::string makeRoot()
    {
        std::string t = (std::filesystem::temp_directory_path() / "weather_e2e_XXXXXX").string();
        if (!mkdtemp(t.data())) return {};
        root_ = t;
        std::filesystem::create_directories(root_ + "/host");
        return root_;
    }
    host::HostOptions saved_;
    std::string root_;
};

// A port with nothing on its line: reads return empty after a few milliseconds.
class WxQuietPort final : public RecordingPort {
public:
    WxQuietPort() : RecordingPort(2, 2) {}
    bool stopInput() override
    {
        dataTimeoutMs = 0;
        lastDataTick = 0;
        return RecordingPort::stopInput();
    }
};

TEST_F(WeatherThreads, RenderThreadLivesWhileEitherReaderIsBound)
{
    WxQuietPort adsbPort;
    WxQuietPort weatherPort;
    {
        Weather weather;
        ADSB adsb;
        gWeather = &weather;
        gAdsb = &adsb;
        EXPECT_FALSE(weather.rendererRunning());

        // Weather first, ADS-B second; the weather reader goes first.
        weather.attachReader(&weatherPort);
        ASSERT_TRUE(weather.hasReader());
        EXPECT_TRUE(weather.rendererRunning());
        EXPECT_EQ(weatherPort.dataTimeoutMs.load(), 65000u);
        adsb.attachReader(&adsbPort);
        weather.detachReader();
        EXPECT_FALSE(weather.hasReader());
        EXPECT_TRUE(weather.rendererRunning());
        // Woken, it renders once more (the count rises).
        const std::uint32_t renders = weather.renderCount();
        weather.wakeRenderer();
        EXPECT_TRUE(weatherWait([&] { return weather.renderCount() > renders; }));
        adsb.detachReader();
        EXPECT_FALSE(weather.rendererRunning());

        // ADS-B first; the ADS-B reader goes first.
        adsb.attachReader(&adsbPort);
        EXPECT_TRUE(weather.rendererRunning());
        weather.attachReader(&weatherPort);
        adsb.detachReader();
        EXPECT_TRUE(weather.rendererRunning());
        weather.detachReader();
        EXPECT_FALSE(weather.rendererRunning());

        // The destructor stops a render thread the ADS-B receiver still keeps.
        adsb.attachReader(&adsbPort);
        EXPECT_TRUE(weather.rendererRunning());
        gWeather = nullptr;
    }
    gAdsb = nullptr;
}

// A simulator's side of a pseudo-terminal: the terminal's other side opened raw.
std::vector<std::uint32_t> weatherInstalledIds()
{
    std::lock_guard lock(gTfrStore.mutex);
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < gTfrStore.count(); ++i) ids.push_back(gTfrStore.records()[i]->id);
    return ids;
}

std::vector<int> weatherInstalledLevels()
{
    std::uint8_t levels[64];
    const std::size_t n = gWindsAloftStore.levels(levels, 64);
    return {levels, levels + n};
}

TEST_F(WeatherThreads, SimulatedReceiverOnAPseudoTerminalFillsTheStores)
{
    const std::string root = makeRoot();
    ASSERT_FALSE(root.empty());
    host::HostOptions o = saved_;
    o.unitRoot = root;
    o.com[2] = "pty";
    host::setOptions(o);
    // The recorder is published before the reader thread starts (it records from the first byte)
    // and outlives the port and the link.
    DemoRecorder recorder;
    gDemoRecorder = &recorder;
    InternalSerialPort port(L"COM3:");
    Weather weather;
    gWeather = &weather;
    recorder.startRecording();
    ASSERT_EQ(gDemoRecording.load(), 1);
    const SerialDriverRow* row = findSerialDriverRow(23);
    ASSERT_TRUE(row && row->attachInput && row->attachOutput && row->detachInput && row->detachOutput);
    row->attachInput(23, &port);
    row->attachOutput(23, &port);
    ASSERT_TRUE(weather.hasReader());
    ASSERT_TRUE(weather.hasWriter());
    port.setReadTimeout(10);  // the first read ends with the simulator's first bytes
    std::ifstream in(root + "/host/COM3.pty");
    std::string path;
    std::getline(in, path);
    auto link = std::make_unique<testsupport::PtySimLink>(path);
    ASSERT_TRUE(link->opened()) << path;
    sim::SatWeatherSimConfig config;
    config.periodMs = 0;  // on demand
    {
        sim::SatWeatherSim receiver(std::move(link), config);

        // Winds for every level, then the TFR set in shuffled order, one read ending with an escape.
        receiver.injectFault(sim::SatWeatherSimFault::SplitAfterEscape);
        receiver.sendWinds();
        const std::vector<std::uint16_t> order = receiver.sendTfrSet();
        const std::vector<sim::SatTfr> set = receiver.tfrSet();
        std::vector<std::uint32_t> ids;
        for (const sim::SatTfr& t : set) ids.push_back(t.id);
        ASSERT_TRUE(weatherWait([&] { return weatherInstalledIds().size() == set.size(); }));
        EXPECT_EQ(weatherInstalledIds(), ids);
        std::vector<int> levels(config.windLevels.begin(), config.windLevels.end());
        EXPECT_EQ(weatherInstalledLevels(), levels);
        EXPECT_EQ(gTfrStore.setTime(), receiver.tfrSetTime());
        EXPECT_FALSE(std::is_sorted(order.begin(), order.end()));  // shuffled (the simulator's seed)
        {
            const std::vector<sim::SatWindsRecord> sent = receiver.windRecords();
            WindsAloftRecord* r = gWindsAloftStore.findLevel(sent[3].level);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->level, sent[3].level);
            EXPECT_EQ(r->firstLatitude, sent[3].firstLatitude);
            EXPECT_EQ(r->columns, sent[3].columns);
            EXPECT_EQ(r->east[7], sent[3].east[7]);
            EXPECT_EQ(r->north[7], sent[3].north[7]);
            gWindsAloftStore.release(r);
        }
        EXPECT_EQ(gWeatherBadChecksums.load(), 0u);
        EXPECT_NE(port.lastDataTick.load(), 0u);

        // A bad CRC counts once and installs nothing; a flag inside a payload and a zero length are
        // dropped; the good frames after each are taken.
        const auto windsAt = [&](std::uint8_t level, std::uint32_t time) {
            sim::SatWindsRecord r = receiver.windRecords().front();
            r.level = level;
            r.time = time;
            return sim::SatWeatherSim::windsPayload(r);
        };
        receiver.injectFault(sim::SatWeatherSimFault::BadCrc);
        receiver.sendFrame(9, windsAt(45, config.productTime + 10));
        receiver.injectFault(sim::SatWeatherSimFault::FlagInPayload);
        receiver.sendFrame(9, windsAt(46, config.productTime + 10));
        receiver.injectFault(sim::SatWeatherSimFault::ZeroLength);
        receiver.sendFrame(9, windsAt(47, config.productTime + 10));
        receiver.sendFrame(9, windsAt(48, config.productTime + 10));
        ASSERT_TRUE(weatherWait([&] {
            WindsAloftRecord* r = gWindsAloftStore.findLevel(48);
            gWindsAloftStore.release(r);
            return r != nullptr;
        }));
        EXPECT_EQ(gWeatherBadChecksums.load(), 1u);
        levels.insert(levels.end(), {47, 48});
        EXPECT_EQ(weatherInstalledLevels(), levels);

        // A TFR set whose record has a point of kind 3 is not installed; the set resent intact is.
        const std::uint32_t generation = gTfrStore.generation();
        sim::SatTfr one = set.front();
        one.times[1] += 1;
        receiver.sendFrame(10, sim::SatWeatherSim::tfrPayload(receiver.tfrSetTime() + 100, 1, 0, [&] {
            sim::SatTfr bad = one;
            bad.points.front().kindByte = 0x0C;
            return bad;
        }()));
        receiver.sendFrame(9, windsAt(49, config.productTime + 10));
        ASSERT_TRUE(weatherWait([&] {
            WindsAloftRecord* r = gWindsAloftStore.findLevel(49);
            gWindsAloftStore.release(r);
            return r != nullptr;
        }));
        EXPECT_EQ(gTfrStore.generation(), generation);
        receiver.sendFrame(10, sim::SatWeatherSim::tfrPayload(receiver.tfrSetTime() + 100, 1, 0, one));
        ASSERT_TRUE(weatherWait([&] { return gTfrStore.generation() == generation + 1; }));
        EXPECT_EQ(weatherInstalledIds(), std::vector<std::uint32_t>{one.id});

        row->detachInput(23);
        row->detachOutput(23);
        EXPECT_FALSE(weather.hasReader());
        EXPECT_FALSE(weather.rendererRunning());

        // Channel 10 of the recording holds what the receiver sent, byte for byte, in order.
        recorder.stopRecording();
        std::string recorded;
        std::uint32_t lastTick = 0;
        for (const DemoRecordView& r : parseDemoRecords(recorder.copyRecordedBytes())) {
            if (r.channel != kDemoWeather) continue;
            EXPECT_GE(r.tick, lastTick);
            lastTick = r.tick;
            EXPECT_LE(r.data.size(), 128u);
            recorded += r.data;
        }
        const std::vector<std::uint8_t> sent = receiver.sentBytes();
        EXPECT_EQ(recorded, std::string(sent.begin(), sent.end()));
    }
    gDemoRecorder = nullptr;
    recorder.freeChunks();
    gWeather = nullptr;
}

// The software upload end to end: WUpgrade.dat on the USB drive goes, block by block, to the
// simulated receiver on a pseudo-terminal, which rebuilds the image and answers finished.
TEST_F(WeatherThreads, SoftwareUploadSendsTheDrivesFileToTheSimulatedReceiver)
{
    const std::string root = makeRoot();
    ASSERT_FALSE(root.empty());
    std::filesystem::create_directories(root + "/fs/Hard Disk");
    std::vector<std::uint8_t> image(2 * 4096 + 1000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 31 + (i >> 9));
    {
        std::ofstream out(root + "/fs/Hard Disk/WUpgrade.dat", std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    host::HostOptions o = saved_;
    o.unitRoot = root;
    o.com[2] = "pty";
    host::setOptions(o);
    InternalSerialPort port(L"COM3:");
    Weather weather;
    gWeather = &weather;
    const SerialDriverRow* row = findSerialDriverRow(23);
    ASSERT_TRUE(row && row->attachInput && row->attachOutput && row->detachInput && row->detachOutput);
    row->attachInput(23, &port);
    row->attachOutput(23, &port);
    port.setReadTimeout(10);
    std::ifstream in(root + "/host/COM3.pty");
    std::string path;
    std::getline(in, path);
    auto link = std::make_unique<testsupport::PtySimLink>(path);
    ASSERT_TRUE(link->opened()) << path;
    sim::SatWeatherSimConfig config;
    config.periodMs = 0;
    {
        sim::SatWeatherSim receiver(std::move(link), config);
        ASSERT_TRUE(weather.upload.start());
        // One writer step a second: start, the receiver's ready, the blocks, end of data, finished.
        const auto finished = [&] {
            return receiver.uploadBlocksReceived() >= 3 && weather.upload.state() == WeatherUpload::kIdle;
        };
        bool done = false;
        for (int i = 0; i < 3 && !done; ++i) done = weatherWait(finished);  // 30 s at most
        ASSERT_TRUE(done) << "state " << weather.upload.state() << ", blocks " << receiver.uploadBlocksReceived();
        EXPECT_EQ(receiver.uploadImage(), image);
        EXPECT_EQ(weather.upload.blockCount(), 3u);
        EXPECT_EQ(weather.upload.fileSize(), image.size());
        row->detachInput(23);
        row->detachOutput(23);
    }
    gWeather = nullptr;
}

}  // namespace
