// test-label: threads
// The checklists' transfer threads against the page's drawing and the shut-down: an import and
// an export run while the UI thread draws the page; the shut-down ends a waiting transfer thread
// and joins it before it frees the lists.
#include "engine/checklists.h"

#include "app/menus/menu_tables.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "engine/engine_menu_actions.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "host/time.h"
#include "menus/menu_engine.h"
#include "support/unit_root_fixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string kText = "list Start\r\nitem Fuel %22%\r\nitem Oil %24%\r\n\r\n";

class ChecklistThreads : public UnitRootFixture {
protected:
    host::ManualClock clock{100000};

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        freeChecklists();
        resetMenuEngine();
        registerMenuTables();
        put("CHECKLIST.TXT", kText);
        loadChecklists();
        openChecklistPage();
        showChecklistSelection();
    }
    void TearDown() override
    {
        freeChecklists();
        resetMenuEngine();
        setCurrentPage(PageId::Boot);
        UnitRootFixture::TearDown();
    }
    static bool eventually(const std::function<bool()>& done)
    {
        // A generous bound: on a busy machine the transfer thread may wait seconds for its turn.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
};

// The UI thread's frames while the test runs.
class Drawer {
public:
    Drawer()
        : thread_([this] {
              host::DrawContext dc(host::Picture::makeRgb32(400, 240));
              createGdiResources(dc);
              while (!stop_.load()) {
                  drawChecklistPage(dc, 0, 0, 400, 240);
                  frames_.fetch_add(1);
              }
          })
    {
    }
    ~Drawer()
    {
        stop_.store(true);
        thread_.join();
    }
    int frames() const { return frames_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> frames_{0};
    std::thread thread_;
};

TEST_F(ChecklistThreads, ImportAndExportWhileThePageIsDrawn)
{
    Drawer drawer;
    fs::create_directories(root / "fs" / "Hard Disk");
    std::ofstream(root / "fs" / "Hard Disk" / "CHECKLIST.TXT", std::ios::binary) << kText << kText;
    importChecklists();
    ASSERT_TRUE(eventually([] { return gChecklists.mode.load() == 2; }));
    ASSERT_TRUE(eventually([] { return !checklistTransferRunning(); }));
    confirmChecklistImport();
    EXPECT_EQ(get("CHECKLIST.TXT"), kText + kText);  // two lists of one name: both are kept
    showChecklistExportPrompt();
    exportChecklists();
    ASSERT_TRUE(eventually([] { return !checklistTransferRunning(); }));
    EXPECT_EQ(gChecklists.usbStatus.load(), 0);
    const int before = drawer.frames();
    EXPECT_TRUE(eventually([&] { return drawer.frames() > before; }));
}

TEST_F(ChecklistThreads, ShutDownJoinsAWaitingTransfer)
{
    Drawer drawer;
    showChecklistExportPrompt();
    exportChecklists();  // no drive: the thread waits
    clock.advance(1000);
    EXPECT_TRUE(checklistTransferRunning());
    freeChecklists();
    EXPECT_FALSE(checklistTransferRunning());
    EXPECT_EQ(gChecklists.head, nullptr);
    // A drive that comes later finds no thread to write it.
    fs::create_directories(root / "fs" / "Hard Disk");
    clock.advance(2000);
    EXPECT_FALSE(fs::exists(root / "fs" / "Hard Disk" / "CHECKLIST.TXT"));
}

}  // namespace
