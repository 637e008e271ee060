// test-label: threads
// Start-up and shut-down order, frames with their guarded sections, the configuration change and
// the map render handshake, on a headless window over a temporary unit root.
#include "app/page_dispatch.h"
#include "app/paint_frame.h"
#include "app/program_entry.h"
#include "app/program_lifecycle.h"
#include "base/back_buffer.h"
#include "base/frame_flags.h"
#include "base/storage_volumes.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/main_watchdog.h"
#include "base/watchdog/watchdog.h"
#include "dulink/du_link.h"
#include "dulink/logbook.h"
#include "host/files.h"
#include "host/options.h"
#include "host/window.h"
#include "io/serial_ports.h"
#include "map/map_renderer.h"
#include "pfd/pfd_geometry.h"
#include "pfd/runway_advisory.h"
#include "pfd/servo_link.h"
#include "sensors/air_data_values.h"
#include "settings/pfd_settings.h"
#include "settings/setup_menu_state.h"
#include "setup_pages/upgrade_console.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/weather.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

std::mutex traceMutex;
std::vector<std::string> traced;
// A name whose call faults (a null write) or throws, once armed.
std::string faultAt;
std::string throwAt;

volatile std::uintptr_t zeroAddress = 0;

// A real processor fault: a write to address 0 (kept from the sanitizers' own null check).
__attribute__((noinline, no_sanitize("undefined", "address"))) void writeNowhere()
{
    *reinterpret_cast<volatile int*>(zeroAddress) = 1;
}

void collect(std::string_view name)
{
    {
        std::lock_guard lock(traceMutex);
        traced.emplace_back(name);
    }
    if (!faultAt.empty() && name == faultAt) {
        writeNowhere();
    }
    if (!throwAt.empty() && name == throwAt) throw std::runtime_error("injected");
}

std::vector<std::string> takeTrace()
{
    std::lock_guard lock(traceMutex);
    std::vector<std::string> out;
    out.swap(traced);
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The entries of trace that are in expected, in trace order.
std::vector<std::string> only(const std::vector<std::string>& trace, const std::vector<std::string>& expected)
{
    std::vector<std::string> out;
    for (const std::string& t : trace)
        if (contains(expected, t)) out.push_back(t);
    return out;
}

bool noSingletons()
{
    return !gDULink && !gWeather && !gAdsb && !gServoLink && !gLogbook;
}

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() /
               ("rz-frame-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "fs" / "FlashFX Disk");
        std::filesystem::create_directories(root / "fs" / "Storage Card");
        host::HostOptions o;
        o.unitRoot = root.string();
        o.display = "headless";
        o.fps = 0;
        o.storeFreeBytes = 0;
        for (auto& com : o.com) com = "none";
        host::setOptions(o);
        faultAt.clear();
        throwAt.clear();
        gFaultCount = 0;  // each test is a run of its own: its fault records start afresh
        takeTrace();
        setCallTraceHook(collect);
    }
    void TearDown() override
    {
        setCallTraceHook(nullptr);
        setSingletonAllocationFilter(nullptr);
        setCurrentPage(PageId::Boot);
        gSettingsModified = 0;
        std::filesystem::remove_all(root);
    }
    host::Window* start()
    {
        EXPECT_EQ(registerMainWindowClass(0), 0);
        host::Window* w = createMainWindow(0, L"", 1);
        EXPECT_NE(w, nullptr);
        return w;
    }
    void stop()
    {
        EXPECT_EQ(shutdownApplication(0, 7), 7);
        destroyMainWindow();
    }
    std::vector<std::string> frame(host::Window* w)
    {
        takeTrace();
        paintFrame(w);
        return takeTrace();
    }
    std::filesystem::path root;
};

TEST_F(LifecycleTest, StartUpAndShutDownRunInOrder)
{
    host::Window* w = start();
    ASSERT_NE(w, nullptr);
    const std::vector<std::string> startup = {
        "checkProgramIntegrity", "startMainWatchdog", "createBackBuffer", "createGdiResources", "createArinc",
        "createSerialPorts", "createPicController", "initSetup", "createAlarmManager", "initPfdGeometry",
        "createEnginePage", "initMapView", "initSoftKeyBar", "initStateSaver", "createPicProgrammer",
        "createKeyPanel", "createAltEncOutputs", "createFuelAirWriter", "createAhrsUnits",
        "createAutopilotGpsWriter", "initGps", "createEngineMonitorReader", "createAnalogInputBoard",
        "createRadioLinks", "setupRadioFlipLines", "DULink", "Weather", "Weather::initDrawing",
        "ZaonLink", "CoGuardianLink", "Gtx330Link", "VSpeedWriter", "VPower", "WX500", "ADSB", "ServoLink",
        "Logbook", "loadChecklists", "createDemoRecorder", "initSerialBindings", "startMapRenderThread",
        "sendCourseToNavRadio", "publishGpsNav", "publishGpsDestination", "setupMainMenu",
        "layoutPfdSideIndicators", "rebuildTasCorrectionTable"};
    EXPECT_EQ(only(takeTrace(), startup), startup);
    EXPECT_NE(gMainWatchdogClient, nullptr);
    EXPECT_NE(gBackBuffer.dc, nullptr);
    EXPECT_NE(gFlightSumsMutex.load(), nullptr);
    EXPECT_NE(gPositionValidEvent.load(), nullptr);
    EXPECT_NE(gRunwayAdvisoryMutex.load(), nullptr);
    EXPECT_EQ(currentPage(), PageId::Boot);
    EXPECT_EQ(gStorageCardPresent.load(), 0);  // WinMain sets it, not the start-up

    stop();
    const std::vector<std::string> shutdown = {
        "stopMapRenderThread", "destroyKeyPanel", "destroyAhrsUnits", "destroyAltEncOutputs", "shutdownGps",
        "destroyAutopilotGpsWriter", "destroyFuelAirWriter", "destroyEngineMonitorReader",
        "destroyAnalogInputBoard", "destroyRadioLinks", "detachAllActiveCodes", "delete DULink",
        "delete Weather", "delete ZaonLink", "delete CoGuardianLink", "delete Gtx330Link", "delete VSpeedWriter",
        "delete VPower", "delete WX500", "delete ADSB", "delete ServoLink", "freeChecklists", "delete Logbook",
        "destroyPicController", "destroyPicProgrammer", "sleep", "destroyBackBuffer", "freeMapView",
        "destroyEnginePage", "shutdownSoftKeyBar", "clearStatusMessages", "destroyAlarmManager",
        "destroyDemoRecorder", "freePfdTapeRegions", "freeAttitudeClipRegions", "deleteGdiResources",
        "shutdownStateSaver", "shutdownSetup", "destroySerialPorts", "destroyArinc", "stopMainWatchdog"};
    EXPECT_EQ(only(takeTrace(), shutdown), shutdown);
    EXPECT_TRUE(noSingletons());
    EXPECT_EQ(gMainWatchdogClient, nullptr);
    EXPECT_EQ(gBackBuffer.dc, nullptr);
    EXPECT_EQ(gFlightSumsMutex.load(), nullptr);
    EXPECT_EQ(gPositionValidEvent.load(), nullptr);
    EXPECT_EQ(gMapRenderer.renderMutex, nullptr);
}

// Every heap singleton failing leaves null pointers that the frames and the shut-down tolerate.
TEST_F(LifecycleTest, NullSingletonsAreTolerated)
{
    setSingletonAllocationFilter([](std::string_view) { return false; });
    host::Window* w = start();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(noSingletons());
    EXPECT_FALSE(contains(takeTrace(), "Weather::initDrawing"));
    for (PageId page : {PageId::Boot, PageId::Logbook, PageId::Engine, PageId::Pfd, PageId::Map}) {
        setCurrentPage(page);
        paintFrame(w);
        EXPECT_EQ(gFrameFaultCount.load(), 0) << static_cast<int>(page);
    }
    stop();
    EXPECT_TRUE(noSingletons());
}

TEST_F(LifecycleTest, BootFramesShowConfiguringAndCopyToTheWindow)
{
    host::Window* w = start();
    ASSERT_NE(w, nullptr);
    const std::vector<std::string> trace = frame(w);
    EXPECT_TRUE(contains(trace, "Configuring..."));
    EXPECT_TRUE(contains(trace, "drawSoftKeyBar"));
    EXPECT_EQ(gFrameFaultCount.load(), 0);
    const host::Image screen = w->screen();
    EXPECT_EQ(screen.at(399, 239), 0u);
    bool text = false;
    for (int y = 0; y < 16 && !text; ++y)
        for (int x = 0; x < 100 && !text; ++x) text = screen.at(x, y) == 0xFFFFFF;
    EXPECT_TRUE(text);
    // The UI thread is watched only while a frame runs.
    EXPECT_EQ(gMainWatchdogClient->timeout.load(), 0u);
    stop();
}

// A fault in one section is captured and counted; the other sections run and the frame completes.
TEST_F(LifecycleTest, FaultInOneSectionCostsOnlyThatSection)
{
    host::Window* w = start();
    ASSERT_NE(w, nullptr);
    setCurrentPage(PageId::Engine);

    faultAt = "updateActiveRoute";  // section 8
    std::vector<std::string> trace = frame(w);
    EXPECT_EQ(gFrameFaultCount.load(), 1);
    EXPECT_TRUE(contains(trace, "drawEnginePage(0)"));
    EXPECT_TRUE(contains(trace, "updateAlarmDisplay"));
    EXPECT_TRUE(contains(trace, "drawSoftKeyBar"));
    // A faulting frame leaves the Main client as the frame start set it (not un-watched), and
    // the next frame does not kick it.
    EXPECT_EQ(gMainWatchdogClient->timeout.load(), 30000u);

    faultAt.clear();
    throwAt = "drawEnginePage(0)";  // section 10: the back buffer ends black
    trace = frame(w);
    EXPECT_EQ(gFrameFaultCount.load(), 1);
    EXPECT_TRUE(contains(trace, "drawSoftKeyBar"));
    EXPECT_FALSE(contains(trace, "checkObstacleProximity"));
    EXPECT_EQ(w->screen().at(200, 120), 0u);

    throwAt.clear();
    frame(w);  // resets the count
    frame(w);
    EXPECT_EQ(gFrameFaultCount.load(), 0);
    EXPECT_EQ(gMainWatchdogClient->timeout.load(), 0u);
    stop();

    std::ifstream log(root / "fs" / "FlashFX Disk" / "FAULT.LOG", std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("range 3685-3688"), std::string::npos);
    EXPECT_NE(text.str().find("range 4042-5383"), std::string::npos);
}

// One "Configuring..." frame, then the ordered calls on the next frame, and the page comes back.
TEST_F(LifecycleTest, ConfigurationChange)
{
    host::Window* w = start();
    ASSERT_NE(w, nullptr);
    setCurrentPage(PageId::Engine);
    frame(w);
    // The tapes were last laid out for the split pages with the newer AHRS software; the change
    // also makes the bank scale "Large".
    layoutPfdTapes(*gBackBuffer.dc, kPfdLayoutSplit, 1);
    gTrackHeadingDisplaySize = 1;
    gSettingsModified = 1;

    std::vector<std::string> trace = frame(w);
    EXPECT_EQ(currentPage(), PageId::Configuring);
    EXPECT_TRUE(contains(trace, "Configuring..."));
    EXPECT_FALSE(contains(trace, "gSerialRebindRequest"));

    trace = frame(w);
    const std::vector<std::string> sequence = {
        "gSerialRebindRequest", "DULink::refreshUnitNumber", "updateAnalogFunctions", "setupMainMenu",
        "rebuildTasCorrectionTable", "freePfdTapeRegions", "layoutPfdTapes", "sendArincConfig",
        "setupRadioFlipLines", "updateBuiltInAirspaceEnables", "bindSerialDrivers", "selectSteeringProfile"};
    std::vector<std::string> seen = only(trace, sequence);
    // setupMainMenu runs again after the rebinding.
    const std::vector<std::string> expected = {
        "gSerialRebindRequest", "DULink::refreshUnitNumber", "updateAnalogFunctions", "setupMainMenu",
        "rebuildTasCorrectionTable", "freePfdTapeRegions", "layoutPfdTapes", "sendArincConfig",
        "setupRadioFlipLines", "updateBuiltInAirspaceEnables", "bindSerialDrivers", "setupMainMenu",
        "selectSteeringProfile"};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(contains(trace, "Configuring..."));
    EXPECT_TRUE(contains(trace, "drawEnginePage(0)"));
    EXPECT_EQ(currentPage(), PageId::Engine);
    EXPECT_EQ(gSerialRebindRequest.load(), 0);
    // Re-laid with the stored mode and flag; the bank scales follow the new size.
    EXPECT_EQ(gPfdLayoutMode.load(), kPfdLayoutSplit);
    EXPECT_EQ(gPfdLayoutAhrsFlag.load(), 1);
    EXPECT_EQ(gAirspeedTapeGeometry.bottom, 200);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "computeAttitudeGeometry"), 1);
    EXPECT_EQ(gBankScaleSizeUsed.load(), 1);
    EXPECT_EQ(gAttitudeGeometry.bankRadius, 60);
    EXPECT_EQ(gAttitudeGeometrySplit.bankRadius, 60);

    gSettingsModified = 0;  // the store has saved
    trace = frame(w);
    EXPECT_FALSE(contains(trace, "Configuring"));
    EXPECT_FALSE(contains(trace, "gSerialRebindRequest"));

    // A change that leaves the size as it is computes no bank scale.
    setCurrentPage(PageId::Engine);
    gSettingsModified = 1;
    frame(w);
    trace = frame(w);
    EXPECT_TRUE(contains(trace, "layoutPfdTapes"));
    EXPECT_FALSE(contains(trace, "computeAttitudeGeometry"));
    gSettingsModified = 0;
    gTrackHeadingDisplaySize = 0;
    stop();
}

TEST_F(LifecycleTest, NoConfigurationChangeOnTheSetupPages)
{
    host::Window* w = start();
    ASSERT_NE(w, nullptr);
    gSettingsModified = 1;
    for (PageId page : {PageId::SettingsMenu, PageId::SetupPage, PageId::LimitsDiffer, PageId::MagCal}) {
        setCurrentPage(page);
        for (int i = 0; i < 3; ++i) {
            const std::vector<std::string> trace = frame(w);
            EXPECT_FALSE(contains(trace, "Configuring")) << static_cast<int>(page);
            EXPECT_FALSE(contains(trace, "gSerialRebindRequest"));
            EXPECT_EQ(currentPage(), page);
        }
    }
    gSettingsModified = 0;
    stop();
}

// The first binding ends the Boot page: Status, its menu and the database manager.
TEST_F(LifecycleTest, FirstBindingEndsBoot)
{
    host::Window* w = start();
    ASSERT_NE(w, nullptr);
    gSerialRebindRequest = 1;
    const std::vector<std::string> trace = frame(w);
    EXPECT_EQ(only(trace, {"bindSerialDrivers", "showPageMenu", "startDatabaseManager", "drawPowerUpStatusPage"}),
              (std::vector<std::string>{"bindSerialDrivers", "showPageMenu", "startDatabaseManager",
                                        "drawPowerUpStatusPage"}));
    EXPECT_EQ(currentPage(), PageId::Status);
    setCurrentPage(PageId::Engine);
    stop();
}

// A stalled render thread: the frame ends after its bounded wait and shows the previous picture,
// with the loading banner once that picture is 10 s old.
TEST_F(LifecycleTest, StalledRenderThread)
{
    host::Window* w = start();
    ASSERT_NE(w, nullptr);
    setCurrentPage(PageId::Map);
    std::vector<std::string> trace = frame(w);  // layout 0 is in force from the start
    EXPECT_FALSE(contains(trace, "setMapLayout"));
    EXPECT_TRUE(contains(trace, "drawMapPage"));
    EXPECT_EQ(gAppliedMapLayout.load(), 0);

    MapRenderer& r = gMapRenderer;
    ASSERT_NE(r.renderMutex, nullptr);
    ASSERT_TRUE(host::acquired(r.renderMutex->wait()));  // the thread cannot render now
    r.blitMutex->wait();
    r.frontDc->fillSolid({0, 0, 400, 240}, host::rgb(255, 0, 0));
    gMapRenderTick = host::tick();
    r.blitMutex->release();

    trace = frame(w);
    EXPECT_EQ(w->screen().at(200, 120), 0xFF0000u);
    EXPECT_FALSE(contains(trace, "drawMapLoadingBanner"));

    gMapRenderTick = host::tick() - 10000;
    trace = frame(w);
    EXPECT_EQ(w->screen().at(200, 160), 0xFF0000u);  // below the banner across the middle
    EXPECT_TRUE(contains(trace, "drawMapLoadingBanner"));
    EXPECT_TRUE(contains(trace, "drawMapPage"));

    r.renderMutex->release();
    stop();
}

// Leaving the map for a page without one: the thread computes terrain only, the front picture
// keeps the last map.
TEST_F(LifecycleTest, RenderThreadKeepsTheLastMapOnOtherPages)
{
    host::Window* w = start();
    ASSERT_NE(w, nullptr);
    setCurrentPage(PageId::MapHsi);
    EXPECT_TRUE(contains(frame(w), "setMapLayout"));
    EXPECT_EQ(gAppliedMapLayout.load(), 4);
    EXPECT_TRUE(requestMapRender(1000));
    EXPECT_NE(gMapRenderTick.load(), 0u);

    setCurrentPage(PageId::Engine);
    // On a slow machine the frame's own request (it waits at most 100 ms) can still be rendering
    // on the map page, with an earlier answer not yet taken: take both, then one render that
    // began on this page.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(requestMapRender(1000));
    const host::Tick rendered = gMapRenderTick.load();
    EXPECT_TRUE(requestMapRender(1000));
    EXPECT_EQ(gMapRenderTick.load(), rendered);
    stop();
}

// Leaving the upgrade console releases its semaphore once and forgets it (the upgrade thread
// then deletes it); the console is shown while its page is current.
TEST_F(LifecycleTest, UpgradeConsoleIsReleasedWhenAnotherPageShows)
{
    host::Window* w = start();
    ASSERT_NE(w, nullptr);
    UpgradeConsole* console = createUpgradeConsole();
    ASSERT_NE(console, nullptr);
    console->dc->fillSolid({0, 0, 400, 240}, host::rgb(0, 255, 0));
    gUpgradeConsole = console;

    setCurrentPage(PageId::UpgradeConsole);
    EXPECT_TRUE(contains(frame(w), "copyUpgradeConsole"));
    EXPECT_EQ(w->screen().at(10, 100), 0x00FF00u);
    EXPECT_EQ(console->semaphore.count(), 0);

    setCurrentPage(PageId::Engine);
    frame(w);
    EXPECT_EQ(gUpgradeConsole.load(), nullptr);
    EXPECT_EQ(console->semaphore.count(), 1);
    destroyUpgradeConsole(console);
    stop();
}

// Drives the manual clock from another thread while a wait sleeps on it. Up to `expected` ms the
// clock runs fast (10 ms per real millisecond); beyond it, slowly (10 ms per 50 real ms), so that
// a waiter that wakes late on a loaded machine overshoots by little: to overshoot by 800 ms it
// would have to lie unscheduled for 4 s.
template <class Wait>
host::Tick elapsedOnManualClock(std::uint32_t expected, Wait wait)
{
    host::ManualClock clock(1000);
    std::atomic<bool> done{false};
    std::thread driver([&] {
        while (!done.load()) {
            const bool beyond = clock.now() - 1000 >= expected;
            clock.advance(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(beyond ? 50 : 1));
        }
    });
    wait();
    const host::Tick end = clock.now();
    done = true;
    driver.join();
    return end - 1000;
}

TEST_F(LifecycleTest, WithoutACardTheStartWaitsAbout3Seconds)
{
    std::filesystem::remove_all(root / "fs" / "Storage Card");
    int found = -1;
    const host::Tick waited = elapsedOnManualClock(3000, [&] { found = waitForStorageCardAtStart(); });
    EXPECT_EQ(found, 0);
    EXPECT_GE(waited, 3000u);
    EXPECT_LT(waited, 3600u + 800u);
}

TEST_F(LifecycleTest, StoreWithMoreThan5MbFreeWaits3Seconds)
{
    host::HostOptions o = host::options();
    o.storeFreeBytes = 5242880;
    host::setOptions(o);
    const host::Tick waited = elapsedOnManualClock(3000, [] { waitForObjectStore(); });
    EXPECT_GE(waited, 3000u);
    EXPECT_LT(waited, 3100u + 800u);
}

}  // namespace
