// test-label: threads
// The whole start-up over a temporary unit root with the simulated co-processor on "COM2:": the
// co-processor programmer listens on the boot channel for 1000 ms, only then the frame binds the
// other drivers, the Boot page gives way to the Status page, the key panel's bytes reach the menu
// engine and the backlight level reaches the co-processor.
#include "app/paint_frame.h"
#include "app/program_entry.h"
#include "app/program_lifecycle.h"
#include "base/page_id.h"
#include "base/test_hooks.h"
#include "io/key_panel.h"
#include "io/pic_controller.h"
#include "io/pic_programmer.h"
#include "io/serial_ports.h"
#include "menus/menu_engine.h"
#include "sim/coprocessor_sim.h"
#include "sim/sim_link.h"

#include "host/bezel.h"
#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"
#include "host/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The co-processor the test can reach.
std::atomic<sim::CoprocessorSim*> coprocessor{nullptr};

class ReachableCoprocessor final : public host::SimulatedDevice {
public:
    explicit ReachableCoprocessor(std::shared_ptr<host::SerialEndpoint> farEnd)
        : sim_(sim::endpointLink(std::move(farEnd)))
    {
        coprocessor = &sim_;
    }
    ~ReachableCoprocessor() override { coprocessor = nullptr; }

private:
    sim::CoprocessorSim sim_;
};

std::mutex eventsMutex;
std::vector<std::string> events;
void collectEvent(std::string_view name)
{
    if (name != "bindSerialDrivers" && name != "showPageMenu") return;
    PicProgrammer* programmer = gPicProgrammer;
    const int runs = programmer ? programmer->completedRuns() : -1;
    std::lock_guard lock(eventsMutex);
    events.push_back(std::string(name) + " after " + std::to_string(runs) + " listening windows");
}

std::atomic<int> hits{0};
int hit(int)
{
    ++hits;
    return 0;
}

template <class Pred>
bool frameUntil(host::Window* window, Pred pred, int limitMs = 20000)
{
    const host::Tick start = host::tick();
    while (!pred()) {
        if (host::ageMs(host::tick(), start) > static_cast<std::uint32_t>(limitMs)) return false;
        paintFrame(window);
        host::sleep(5);
    }
    return true;
}

TEST(FirstBinding, BootEndsOnTheStatusPageWithTheCoprocessorBound)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / (std::string("rz-router-e2e-").append(std::to_string(::getpid())));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "fs" / "FlashFX Disk");
    std::filesystem::create_directories(root / "fs" / "Storage Card");
    host::HostOptions o;
    o.unitRoot = root.string();
    o.display = "headless";
    o.fps = 0;
    o.storeFreeBytes = 0;
    o.com[0] = "none";
    o.com[1] = "sim:coprocessor-test";
    o.com[2] = "none";
    host::setOptions(o);
    host::registerSimulatedDevice("coprocessor-test", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<ReachableCoprocessor>(std::move(farEnd));
    });
    setCallTraceHook(collectEvent);

    ASSERT_EQ(registerMainWindowClass(0), 0);
    host::Window* window = createMainWindow(0, L"", 1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(currentPage(), PageId::Boot);
    ASSERT_TRUE(gPicProgrammer->running() || gPicProgrammer->completedRuns() == 1);

    ASSERT_TRUE(frameUntil(window, [] { return currentPage() == PageId::Status; }));
    {
        std::lock_guard lock(eventsMutex);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), "bindSerialDrivers after 1 listening windows");
    }
    // The programmer was not started a second time by the first binding.
    EXPECT_EQ(gPicProgrammer->completedRuns(), 1);
    EXPECT_EQ(gPicFirmwareState.load(), 0);
    EXPECT_EQ(gActiveInputCode[10].load(), 10u);
    EXPECT_EQ(gActiveInputCode[9].load(), 9u);
    EXPECT_EQ(gActiveInputCode[3].load(), 4u);
    ASSERT_NE(gKeyPanel.load(), nullptr);
    EXPECT_TRUE(gKeyPanel.load()->running());
    ASSERT_NE(coprocessor.load(), nullptr);

    // The backlight level reaches the co-processor ("PIC" thread).
    EXPECT_TRUE(coprocessor.load()->waitUntil([](const sim::CoprocessorRecord& r) { return !r.backlight.empty(); },
                                              10000));

    // A key press on the panel reaches the menu engine.
    static MenuItem soft[] = {MenuItem{kMenuButton, L"HIT", hit}, MenuItem{}};
    static MenuItem knobs[] = {MenuItem{}};
    setMenu(soft, knobs);
    setMenuMode(kMenuShown);
    hits = 0;
    const std::uint8_t press = host::pressByte(host::BezelControl::Key1);
    const std::uint8_t release = host::releaseByte(host::BezelControl::Key1);
    for (int i = 0; i < 200 && hits == 0; ++i) {
        coprocessor.load()->sendPanelByte(press);
        coprocessor.load()->sendPanelByte(release);
        host::sleep(50);
    }
    EXPECT_GT(hits.load(), 0);

    setCallTraceHook(nullptr);
    EXPECT_EQ(shutdownApplication(0, 0), 0);
    destroyMainWindow();
    std::filesystem::remove_all(root);
}

}  // namespace
