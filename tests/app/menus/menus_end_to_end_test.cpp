// test-label: threads
// The menus end to end: the program starts over a temporary unit root with the simulated
// co-processor on "COM2:", and every key and knob below travels as a bezel byte through the
// co-processor, the key panel's thread and the menu engine while the frames run. The Status page's
// ACCEPT leads to the flight display, the page keys walk the pages, STATUS opens and closes the
// window, and a setting changed on its set-up page and saved is there after a restart on the same
// unit root. Snapshots of each step go to <root>/host/snapshots.
#include "app/menus/main_menu.h"
#include "app/menus/menu_tables.h"
#include "app/paint_frame.h"
#include "app/program_entry.h"
#include "app/program_lifecycle.h"
#include "base/back_buffer.h"
#include "base/page_id.h"
#include "io/key_panel.h"
#include "menus/menu_engine.h"
#include "menus/soft_key_bar.h"
#include "menus/status_window.h"
#include "sensors/ahrs_units.h"
#include "settings/item_list.h"
#include "settings/settings_menu.h"
#include "settings/settings_store.h"
#include "settings/setup_item.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_page.h"
#include "sim/coprocessor_sim.h"
#include "sim/sim_link.h"
#include "sim/simulated_devices.h"

#include "host/bezel.h"
#include "host/options.h"
#include "host/png.h"
#include "host/serial.h"
#include "host/time.h"
#include "host/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using host::BezelControl;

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

std::vector<std::wstring> softKeyLabels()
{
    std::lock_guard lock(gMenuEngine.mutex);
    std::vector<std::wstring> out;
    const MenuItem* m = gMenuEngine.softKeyMenu;
    for (int i = 0, n = menuLength(m); i < n; ++i) out.emplace_back(m[i].label ? m[i].label : L"");
    return out;
}

const MenuItem* softKeyMenu()
{
    std::lock_guard lock(gMenuEngine.mutex);
    return gMenuEngine.softKeyMenu;
}

class MenusEndToEnd : public ::testing::Test {
protected:
    fs::path root;
    host::Window* window = nullptr;
    int snapshots = 0;

    void SetUp() override
    {
        root = fs::temp_directory_path() / (std::string("rz-menus-e2e-").append(std::to_string(::getpid())));
        fs::remove_all(root);
        fs::create_directories(root / "fs" / "FlashFX Disk");
        fs::create_directories(root / "fs" / "Storage Card");
        fs::create_directories(root / "host" / "snapshots");
        host::HostOptions o;
        o.unitRoot = root.string();
        o.display = "headless";
        o.fps = 0;
        o.storeFreeBytes = 0;
        o.com[0] = "none";
        o.com[1] = "sim:coprocessor-menus";
        o.com[2] = "none";
        host::setOptions(o);
        host::registerSimulatedDevice("coprocessor-menus", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
            return std::make_unique<ReachableCoprocessor>(std::move(farEnd));
        });
    }

    void TearDown() override
    {
        if (window) stop();
        host::registerSimulatedDevice("coprocessor-menus", nullptr);
        // Kept after a failure, or when RZ_KEEP_SNAPSHOTS is set, for a look at the snapshots.
        if (!HasFailure() && !std::getenv("RZ_KEEP_SNAPSHOTS")) fs::remove_all(root);
    }

    void start()
    {
        // As in a new process: the frame starts on the Boot page.
        setCurrentPage(PageId::Boot);
        ASSERT_EQ(registerMainWindowClass(0), 0);
        window = createMainWindow(0, L"", 1);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(framesUntil([] { return currentPage() == PageId::Status; })) << "no first binding";
        ASSERT_TRUE(framesUntil([] { return gKeyPanel.load() && gKeyPanel.load()->running() && coprocessor.load(); }));
    }

    void stop()
    {
        EXPECT_EQ(shutdownApplication(0, 0), 0);
        destroyMainWindow();
        window = nullptr;
    }

    template <class Pred>
    bool framesUntil(Pred pred, std::uint32_t limitMs = 20000)
    {
        const host::Tick start = host::tick();
        while (!pred()) {
            if (host::ageMs(host::tick(), start) > limitMs) return false;
            paintFrame(window);
            host::sleep(5);
        }
        return true;
    }

    void frames(std::uint32_t ms)
    {
        const host::Tick start = host::tick();
        framesUntil([&] { return host::ageMs(host::tick(), start) >= ms; });
    }

    // One bezel byte through the co-processor. No frame runs until the menu engine has handled
    // it (its event tick has moved on and no event is in progress), as a frame and a key would not
    // overlap on a person's time scale; then a few frames.
    static host::Tick lastEventTick()
    {
        std::lock_guard lock(gMenuEngine.mutex);
        return gMenuEngine.lastEventTick;
    }
    void send(std::uint8_t byte)
    {
        const host::Tick before = lastEventTick();
        host::sleep(2);
        coprocessor.load()->sendPanelByte(byte);
        const host::Tick start = host::tick();
        while ((lastEventTick() == before || isPanelEventInProgress()) && host::ageMs(host::tick(), start) < 10000)
            host::sleep(2);
        frames(100);
    }
    void tap(BezelControl c)
    {
        send(host::pressByte(c));
        send(host::releaseByte(c));
    }
    void turn(BezelControl knob, bool forward) { send(host::turnByte(knob, forward)); }

    // Presses the soft key that carries label in the menu shown, paging with the fifth key. The
    // first press of a hidden menu only shows the keys.
    void press(const wchar_t* label)
    {
        const std::vector<std::wstring> keys = softKeyLabels();
        int index = -1;
        for (int i = 0; i < static_cast<int>(keys.size()); ++i)
            if (keys[i] == label) index = i;
        ASSERT_GE(index, 0) << "no key " << std::string(label, label + std::wcslen(label));
        if (menuMode() == kMenuHidden) tap(BezelControl::Key1);  // shows the keys
        for (int page = 0; page < index / 4; ++page) tap(BezelControl::Key5);
        tap(static_cast<BezelControl>(index % 4));
    }

    std::string snapshot(const std::string& name)
    {
        const fs::path path = root / "host" / "snapshots" / (std::to_string(++snapshots) + "-" + name + ".png");
        std::string error;
        EXPECT_TRUE(host::writePng(gBackBuffer.bitmap->view(), path.string(), error)) << error;
        return path.string();
    }

    host::Pixel32 pixel(int x, int y) const { return gBackBuffer.bitmap->view().at(x, y); }

    // Something drawn in the soft-key row under a key (the key boxes and labels).
    bool keyDrawn(int key) const
    {
        const int x = softKeyCentre(key);
        for (int y = 200; y < 240; ++y)
            if (pixel(x, y) != pixel(x, 120)) return true;
        return false;
    }
};

TEST_F(MenusEndToEnd, StatusPageMainMenuPagesAndStatusWindow)
{
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(softKeyLabels(), (std::vector<std::wstring>{L"ACCEPT", L"DELAY LOAD", L"", L"FEED BACK"}));
    frames(300);
    snapshot("status-page");
    EXPECT_TRUE(keyDrawn(0));

    tap(BezelControl::Key1);  // ACCEPT
    ASSERT_TRUE(framesUntil([] { return currentPage() == PageId::Pfd; }, 3000));
    EXPECT_EQ(softKeyMenu(), mainMenu(0));

    press(L"MAP");
    ASSERT_TRUE(framesUntil([] { return currentPage() == PageId::Map; }, 3000));
    EXPECT_EQ(softKeyMenu(), mainMenu(2));
    snapshot("map-page");
    press(L"MAP");  // the next MAP layout
    ASSERT_TRUE(framesUntil([] { return currentPage() == PageId::MapCircle; }, 3000));
    press(L"ENG");
    ASSERT_TRUE(framesUntil([] { return currentPage() == PageId::Engine; }, 3000));
    EXPECT_EQ(softKeyMenu(), mainMenu(3));
    EXPECT_TRUE(keyDrawn(2));
    snapshot("engine-page");

    press(L"STATUS");
    ASSERT_TRUE(framesUntil([] { return gStatusWindowShown.load(); }, 3000));
    frames(200);
    snapshot("status-window");
    EXPECT_EQ(softKeyLabels(), (std::vector<std::wstring>{L"CLOSE"}));
    // The title bar (brush 1, dark blue) across the top.
    EXPECT_EQ(pixel(390, 2), 0x000080u);
    tap(BezelControl::Key1);  // CLOSE
    ASSERT_TRUE(framesUntil([] { return !gStatusWindowShown.load(); }, 3000));
    EXPECT_EQ(softKeyMenu(), mainMenu(3));

    press(L"PFD");
    ASSERT_TRUE(framesUntil([] { return currentPage() == PageId::Pfd; }, 3000));
    EXPECT_EQ(softKeyMenu(), mainMenu(0));
    snapshot("pfd-page");
}

// A unit whose AHRS (software 0.16) sees magnetic interference on "COM1:" and whose servos, on
// "COM3:" ("Serial Port 2", code 43 both ways), have no directions set: the STATUS window lists
// the AHRS and servo lines, and the program shuts down cleanly without a fault log.
TEST_F(MenusEndToEnd, StatusWindowListsTheAhrsAndServoLines)
{
    sim::registerSimulatedDevices();
    {
        std::string body = "UPDATE=1\n2=1\n161=6\n4=43\n162=43\nCHECKTYPE=SETTINGS\n";
        body += std::string("CHECKSIZE=").append(std::to_string(body.size())) + "\n";
        unsigned sum = 0;
        for (unsigned char c : body) sum += c;
        body += std::string("CHECKSUM=").append(std::to_string(sum)) + "\n";
        std::ofstream(root / "fs" / "FlashFX Disk" / "Settings.dat", std::ios::binary) << body;
    }
    host::HostOptions o = host::options();
    o.com[0] = "sim:ahrs-old-interference";
    o.com[2] = "sim:servos-idle";
    host::setOptions(o);

    ASSERT_NO_FATAL_FAILURE(start());
    tap(BezelControl::Key1);  // ACCEPT
    ASSERT_TRUE(framesUntil([] { return currentPage() == PageId::Pfd; }, 3000));
    ASSERT_TRUE(framesUntil([] {
        const AhrsUnit* unit = gAhrsUnits[0];
        return unit && unit->interferenceCounter() != 0;
    })) << "the field strength is checked on every 15th magnetometer packet";

    press(L"STATUS");
    ASSERT_TRUE(framesUntil([] { return gStatusWindowShown.load(); }, 3000));
    frames(200);
    snapshot("status-window-maintenance");
    const std::vector<std::wstring> lines = statusMessages();
    const auto has = [&lines](const wchar_t* line) {
        return std::find(lines.begin(), lines.end(), std::wstring(line)) != lines.end();
    };
    EXPECT_TRUE(has(L"AHRS-1: AHRS SOFTWARE IS OLD.  UPGRADE TO 0.17"));
    EXPECT_TRUE(has(L"AHRS-1: Magnetic interference detected at magnetometer"));
    EXPECT_TRUE(has(L"AHRS-1: Bad magnetometer location"));
    EXPECT_TRUE(has(L"AHRS-1: Wind display inhibited"));
    EXPECT_TRUE(has(L"Roll Servo Direction Not Set"));
    EXPECT_TRUE(has(L"Pitch Servo Direction Not Set"));
    EXPECT_FALSE(has(L"No Roll Servo Communication")) << "the servos answer";
    // The AHRS lines come before the servo lines.
    const auto ahrs = std::find(lines.begin(), lines.end(), std::wstring(L"AHRS-1: Bad magnetometer location"));
    const auto servo = std::find(lines.begin(), lines.end(), std::wstring(L"Roll Servo Direction Not Set"));
    EXPECT_LT(ahrs - lines.begin(), servo - lines.begin());

    tap(BezelControl::Key1);  // CLOSE
    ASSERT_TRUE(framesUntil([] { return !gStatusWindowShown.load(); }, 3000));
    stop();
    EXPECT_FALSE(fs::exists(root / "fs" / "FlashFX Disk" / "FAULT.LOG"));
}

// The value of a set-up item as Settings.dat holds it.
std::string valueOf(SetupItem* item)
{
    char buffer[128] = {};
    item->formatValue(buffer, sizeof buffer);
    return buffer;
}

TEST_F(MenusEndToEnd, SettingChangedOnItsPageSurvivesARestart)
{
    ASSERT_NO_FATAL_FAILURE(start());
    tap(BezelControl::Key1);  // ACCEPT
    ASSERT_TRUE(framesUntil([] { return currentPage() == PageId::Pfd; }, 3000));
    press(L"SET MENU");
    ASSERT_TRUE(framesUntil([] { return currentPage() == PageId::SettingsMenu; }, 3000));
    EXPECT_EQ(softKeyLabels(), (std::vector<std::wstring>{L"SAVE", L"CANCEL"}));
    snapshot("settings-menu");

    // Knob 1 pushed: the page at the cursor (the first) opens.
    tap(BezelControl::Knob1);
    ASSERT_TRUE(framesUntil([] { return currentPage() == PageId::SetupPage; }, 3000));
    EXPECT_EQ(softKeyLabels(), (std::vector<std::wstring>{L"SAVE", L"CANCEL", L"MAIN"}));
    SetupPage* page = gCurrentSetupPage.load();
    ASSERT_NE(page, nullptr);
    frames(200);
    snapshot("setup-page");

    // Knob 1 turned twice: the cursor on the third row ("ARINC Module Connected", a choice).
    // Knob 1 pushed engages CHANGE, one detent steps the value, the next push ends the edit.
    turn(BezelControl::Knob1, true);
    turn(BezelControl::Knob1, true);
    frames(100);
    ASSERT_EQ(page->cursor(), 2);
    SetupItem* item = page->currentItem();
    ASSERT_NE(item, nullptr);
    const std::string before = valueOf(item);
    tap(BezelControl::Knob1);
    turn(BezelControl::Knob1, true);
    tap(BezelControl::Knob1);
    ASSERT_NE(valueOf(item), before);
    ASSERT_EQ(gCurrentSetupPage.load(), page);
    const std::string after = valueOf(item);
    const std::vector<SetupItem*>& list = page->items()->items();
    const auto index = std::find(list.begin(), list.end(), item) - list.begin();
    snapshot("setup-page-changed");

    press(L"SAVE");
    ASSERT_TRUE(framesUntil([] { return currentPage() != PageId::SetupPage && currentPage() != PageId::SettingsMenu; }, 3000));
    // The frame applies the configuration and saves.
    ASSERT_TRUE(framesUntil([] { return gSettingsModified.load() == 0 && currentPage() == PageId::Pfd; }, 10000));
    stop();

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NE(gSettingsMenu, nullptr);
    SetupPage* again = gSettingsMenu->page(gSettingsMenu->listedPages().front());
    ASSERT_GT(static_cast<long>(again->items()->items().size()), static_cast<long>(index));
    EXPECT_EQ(valueOf(again->items()->items()[static_cast<std::size_t>(index)]), after) << "before " << before;
}

}  // namespace
