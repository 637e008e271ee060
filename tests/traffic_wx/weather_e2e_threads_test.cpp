// test-label: threads
// End to end through the router: the simulated satellite weather receiver (device code 23) on a
// pseudo-terminal, sending a product cycle every second. It logs a display status frame each
// second and, after its first inventory, a type 3 request for its radar frames, strike sets and
// AIRMETs; what it sends then reaches the stores and the radar pass of the render thread.
#include "app/raster/palette_table.h"
#include "io/internal_serial_port.h"
#include "io/serial_driver_table.h"
#include "sim/sat_weather_sim.h"
#include "traffic_wx/satellite_stores.h"
#include "traffic_wx/tfr_store.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/winds_aloft_store.h"

#include "host/draw_context.h"
#include "host/options.h"
#include "host/picture.h"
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

class WxE2ePtyLink final : public sim::SimLink {
public:
    explicit WxE2ePtyLink(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (fd_ < 0) return;
        termios t{};
        if (::tcgetattr(fd_, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~WxE2ePtyLink() override
    {
        if (fd_ >= 0) ::close(fd_);
    }
    bool opened() const { return fd_ >= 0; }
    std::size_t read(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) override
    {
        pollfd p{fd_, POLLIN, 0};
        if (fd_ < 0 || ::poll(&p, 1, static_cast<int>(timeoutMs)) <= 0 || (p.revents & POLLIN) == 0) return 0;
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    void write(std::span<const std::uint8_t> bytes) override
    {
        std::size_t done = 0;
        while (fd_ >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
            } else if (n < 0 && errno != EINTR) {
                return;
            }
        }
    }
    bool stopped() const override { return fd_ < 0; }

private:
    int fd_;
};

void wxE2eClearStores()
{
    gWeatherFrameStore.clear();
    gLightningStore.clear();
    gAirmetStore.clear();
    gWindsAloftStore.clear();
    gTfrStore.clear();
}

// Waits at most 10 s.
template <class Pred>
bool wxE2eWait(Pred pred)
{
    for (int i = 0; i < 500; ++i) {
        if (pred()) return true;
        host::sleep(20);
    }
    return false;
}

TEST(WeatherEndToEnd, RequestedProductsReachTheStoresAndTheRadarPass)
{
    const host::HostOptions saved = host::options();
    std::string root = (std::filesystem::temp_directory_path() / "weather_e2e2_XXXXXX").string();
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    std::filesystem::create_directories(root + "/host");
    host::HostOptions o = saved;
    o.unitRoot = root;
    o.com[2] = "pty";
    host::setOptions(o);
    wxE2eClearStores();
    loadSystemPalette();
    {
        InternalSerialPort port(L"COM3:");
        Weather weather;
        host::DrawContext screen{host::Picture::makeRgb32(400, 240)};
        weather.initDrawing(screen, 400, 240);
        gWeather = &weather;
        const SerialDriverRow* row = findSerialDriverRow(23);
        ASSERT_TRUE(row && row->attachInput && row->attachOutput);
        row->attachInput(23, &port);
        row->attachOutput(23, &port);
        port.setReadTimeout(10);
        std::ifstream in(root + "/host/COM3.pty");
        std::string path;
        std::getline(in, path);
        auto link = std::make_unique<WxE2ePtyLink>(path);
        ASSERT_TRUE(link->opened()) << path;
        sim::SatWeatherSimConfig config;
        config.periodMs = 1000;
        config.windLevels = {0, 9, 18};
        {
            sim::SatWeatherSim receiver(std::move(link), config);
            // The first request follows the first inventory; its frames install.
            ASSERT_TRUE(wxE2eWait([&] {
                const auto log = receiver.displayLog();
                return std::any_of(log.begin(), log.end(), [](const sim::SatDisplayFrame& f) { return f.type == 3; }) &&
                       gWeatherFrameStore.frameCount() > 0 && [] {
                           std::lock_guard lock(gLightningStore.mutex);
                           return gLightningStore.setCount() > 0;
                       }();
            }));
            // The render thread's radar pass drew them (the slot pictures are its own; the count is
            // what another thread may read).
            ASSERT_TRUE(wxE2eWait([&] { return weather.hasRadarPictures(); }));
            // Status frames keep coming, one a second.
            const auto statusCount = [&] {
                const auto log = receiver.displayLog();
                return std::count_if(log.begin(), log.end(), [](const sim::SatDisplayFrame& f) { return f.type == 4; });
            };
            const auto before = statusCount();
            ASSERT_TRUE(wxE2eWait([&] { return statusCount() >= before + 2; }));
            const std::vector<sim::SatDisplayFrame> log = receiver.displayLog();
            const auto request = std::find_if(log.begin(), log.end(), [](const sim::SatDisplayFrame& f) { return f.type == 3; });
            ASSERT_NE(request, log.end());
            EXPECT_FALSE(request->radarTimes.empty());
            EXPECT_EQ(request->radarTimes.size(), request->strikeTimes.size());
            EXPECT_TRUE(request->airmet);
            EXPECT_TRUE(std::is_sorted(request->radarTimes.begin(), request->radarTimes.end()));
            EXPECT_EQ(request->radarTimes.front(), config.productTime);  // the frame held at start
            EXPECT_LT(std::find_if(log.begin(), log.end(), [](const sim::SatDisplayFrame& f) { return f.type == 4; }) - log.begin(),
                      log.end() - log.begin());
            {
                std::lock_guard lock(gAirmetStore.mutex);
                EXPECT_EQ(gAirmetStore.currentVersion(), receiver.airmetVersion());
                EXPECT_EQ(gAirmetStore.current().size(), receiver.airmets().size());
            }
            EXPECT_EQ(receiver.receivedBadFrames(), 0u);
            EXPECT_EQ(gWeatherBadChecksums.load(), 0u);
            row->detachInput(23);
            row->detachOutput(23);
        }
        gWeather = nullptr;
    }
    wxE2eClearStores();
    host::setOptions(saved);
    std::filesystem::remove_all(root);
}

}  // namespace
