// test-label: threads
// The upgrade thread on the manual clock: no drive, a package that ends in the restart (which the
// host only records), and a fault inside the thread.

#include "base/back_buffer.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "base/persist/shared_file_buffer.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "io/pic_controller.h"
#include "map/map_renderer.h"
#include "navdb/database_manager.h"
#include "setup_pages/maintenance_pages.h"
#include "setup_pages/upgrade_console.h"
#include "setup_pages/upgrade_engine.h"
#include "setup_pages/upgrade_installer.h"
#include "support/coprocessor_link_support.h"
#include "support/unit_root_fixture.h"
#include "tools/upgrade-pack/upgrade_package_writer.h"

#include "host/record.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex gThreadTestMutex;
std::vector<std::string> gThreadTestTrace;
std::atomic<bool> gThreadTestThrowAtDetected{false};

void upgradeThreadTestTrace(std::string_view name)
{
    if (gThreadTestThrowAtDetected.load() && name == "console: USB storage device detected.")
        throw std::runtime_error("injected");
    std::lock_guard<std::mutex> lock(gThreadTestMutex);
    gThreadTestTrace.emplace_back(name);
}

bool upgradeThreadTestSeen(const std::string& name)
{
    std::lock_guard<std::mutex> lock(gThreadTestMutex);
    return std::find(gThreadTestTrace.begin(), gThreadTestTrace.end(), name) != gThreadTestTrace.end();
}

class UpgradeThreadTest : public UnitRootFixture {
public:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        ASSERT_TRUE(createBackBuffer(nullptr, 400, 240));
        createGdiResources(*gBackBuffer.dc);
        gThreadTestTrace.clear();
        setCallTraceHook(&upgradeThreadTestTrace);
        gMapRenderer.renderMutex = std::make_unique<host::Mutex>();
        // The upgrade stops the database manager, which marks the database closed: every test
        // starts from a database that loaded.
        gNavDatabaseStatus.store(0);
        gFaultCount = 0;  // each test is a run of its own: its fault records start afresh
    }
    void TearDown() override
    {
        setCallTraceHook(nullptr);
        gThreadTestThrowAtDetected = false;
        gMapRenderer.renderMutex.reset();
        gNavDatabaseStatus.store(0);
        deleteGdiResources();
        destroyBackBuffer();
        gCurrentPage.store(PageId::Map);
        UnitRootFixture::TearDown();
    }
    // Advances the manual clock in steps until the name is traced (generous real-time limit).
    bool advanceUntil(const std::string& name)
    {
        for (int i = 0; i < 20000; ++i) {
            if (upgradeThreadTestSeen(name)) return true;
            clock.advance(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return upgradeThreadTestSeen(name);
    }
    // What the frame does when the pilot leaves the console page.
    void leavePage()
    {
        gCurrentPage.store(PageId::Map);
        if (UpgradeConsole* console = gUpgradeConsole.exchange(nullptr)) console->semaphore.release();
    }
    host::ManualClock clock{1000};
};

}  // namespace

TEST_F(UpgradeThreadTest, NoDriveUntilThePageIsLeftEndsQuietly)
{
    startUpgrade(*gBackBuffer.dc);
    EXPECT_EQ(gCurrentPage.load(), PageId::UpgradeConsole);
    ASSERT_NE(gUpgradeConsole.load(), nullptr);
    ASSERT_TRUE(advanceUntil("console: Waiting for USB storage device..."));
    clock.advance(1000);
    leavePage();
    ASSERT_TRUE(advanceUntil("destroyUpgradeConsole"));
    EXPECT_FALSE(upgradeThreadTestSeen("console: USB storage device detected."));
}

TEST_F(UpgradeThreadTest, PackageEndsInRestartThenRebootFailed)
{
    std::filesystem::create_directories(root / "fs" / "Hard Disk");
    upgrade_pack::UpgradePackageWriter w;
    w.addMessage("Hi");
    w.addEnd();
    ASSERT_TRUE(upgrade_pack::writeBytesToFile((root / "fs" / "Hard Disk" / "VUpgrade.dat").string(), w.bytes()));
    startUpgrade(*gBackBuffer.dc);
    ASSERT_TRUE(advanceUntil("console: Reboot now."));
    // The map is not drawn while the upgrade runs.
    EXPECT_FALSE(gMapRenderer.renderMutex->tryLock());
    ASSERT_TRUE(advanceUntil("console: Reboot failed."));
    bool released = false;
    for (int i = 0; i < 20000 && !released; ++i) {
        released = gMapRenderer.renderMutex->tryLock();
        if (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(released);
    gMapRenderer.renderMutex->unlock();
    {
        std::lock_guard<std::mutex> lock(gThreadTestMutex);
        std::vector<std::string> lines;
        for (const std::string& t : gThreadTestTrace)
            if (t.rfind("console: ", 0) == 0) lines.push_back(t.substr(9));
        EXPECT_EQ(lines, (std::vector<std::string>{"Starting upgrade thread...", "Waiting for USB storage device...",
                                                   "USB storage device detected.", "Waiting for MAP data to finish loading...",
                                                   "Processing upgrade package...", "Hi",
                                                   "Upgrade complete.", "Rebooting in 5 seconds.", "Reboot now.",
                                                   "Reboot failed."}));
    }
    // The shared file buffer's lock is free again.
    std::atomic<bool> locked{false};
    std::thread taker([&] {
        gSharedFileBuffer.lock();
        locked = true;
        gSharedFileBuffer.unlock();
    });
    taker.join();
    EXPECT_TRUE(locked);
    leavePage();
    ASSERT_TRUE(advanceUntil("destroyUpgradeConsole"));
}

TEST_F(UpgradeThreadTest, FaultIsWrittenWithTheThreadsRegions)
{
    std::filesystem::create_directories(root / "fs" / "Hard Disk");
    gThreadTestThrowAtDetected = true;
    startUpgrade(*gBackBuffer.dc);
    std::string log;
    for (int i = 0; i < 20000 && log.find("</fault>") == std::string::npos; ++i) {
        clock.advance(50);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        log = get("FAULT.LOG");
    }
    EXPECT_NE(log.find("range 263-507"), std::string::npos) << log;
    leavePage();
}

// A package with the co-processor restart record: "load" reaches the co-processor before the
// unit's restart, which is asked for once, with the shared file buffer locked around it.
TEST_F(UpgradeThreadTest, RebootRecordSendsLoadBeforeTheOneRestartUnderTheFileLock)
{
    // The co-processor line with the controller's writer on its command channel. Its threads wait
    // on the manual clock, so the clock keeps moving while they are taken down.
    struct BoundLink {
        explicit BoundLink(host::ManualClock& c) : clock(c), link(std::make_unique<CoprocessorLink>())
        {
            createPicController();
            gPicController.load()->attachWriter(&link->channel(6));
        }
        ~BoundLink()
        {
            std::atomic<bool> done{false};
            std::thread ticker([&] {
                while (!done.load()) {
                    clock.advance(50);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            destroyPicController();
            link.reset();
            done = true;
            ticker.join();
        }
        host::ManualClock& clock;
        std::unique_ptr<CoprocessorLink> link;
    } bound(clock);
    CoprocessorLink& link = *bound.link;
    std::mutex recordsMutex;
    int restarts = 0;
    int loadsAtRestart = -1;
    struct HookGuard {
        host::RecordHook previous;
        ~HookGuard() { host::setRecordHook(previous); }
    } hookGuard;
    hookGuard.previous = host::setRecordHook([&](const std::string& line) {
        if (line.rfind("restart: ", 0) != 0) return;
        const int loads = link.coprocessor->record().loads;
        std::lock_guard<std::mutex> lock(recordsMutex);
        if (restarts++ == 0) loadsAtRestart = loads;
    });

    std::filesystem::create_directories(root / "fs" / "Hard Disk");
    upgrade_pack::UpgradePackageWriter w;
    w.addRebootCoprocessor();
    w.addEnd();
    ASSERT_TRUE(upgrade_pack::writeBytesToFile((root / "fs" / "Hard Disk" / "VUpgrade.dat").string(), w.bytes()));
    startUpgrade(*gBackBuffer.dc);
    ASSERT_TRUE(advanceUntil("console: Reboot now."));
    // The shared file buffer stays locked from "Rebooting in 5 seconds." until "Reboot failed.":
    // the clock stands still here, so the taker cannot get it before the test moves the clock.
    auto taken = std::make_shared<std::atomic<bool>>(false);
    std::thread taker([taken] {
        gSharedFileBuffer.lock();
        taken->store(true);
        gSharedFileBuffer.unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken->load());
    const bool failed = advanceUntil("console: Reboot failed.");
    if (!failed) taker.detach();  // the lock was never given back: do not wait for it
    ASSERT_TRUE(failed);
    taker.join();
    EXPECT_TRUE(taken->load());
    int loads = 0;
    for (int i = 0; i < 5000 && loads < 3; ++i) {
        loads = link.coprocessor->record().loads;
        if (loads < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(loads, 3);  // "load" three times, a second apart
    {
        std::lock_guard<std::mutex> lock(recordsMutex);
        EXPECT_EQ(restarts, 1);
        EXPECT_GE(loadsAtRestart, 1);
    }
    leavePage();
    ASSERT_TRUE(advanceUntil("destroyUpgradeConsole"));
}
