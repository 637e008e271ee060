// test-label: threads
// Key and knob handlers run without the menu engine's mutex: while a handler waits on the panel's
// thread, the frame still draws the soft-key bar and may install menus, the per-frame step leaves
// the time-out until the event is over, and the engine goes on from what it finds afterwards.
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "menus/menu_engine.h"
#include "menus/page_settings.h"
#include "menus/soft_key_bar.h"

#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Only a failing run waits this long (a handler never entered, or a frame that blocks).
constexpr auto kFailAfter = std::chrono::seconds(60);

// A handler that reports it was entered and waits until the test opens the gate.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;

    void pass()
    {
        std::unique_lock lock(mutex);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
    bool waitEntered()
    {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, kFailAfter, [this] { return entered; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
    void reset()
    {
        std::lock_guard lock(mutex);
        entered = open = false;
    }
} gGate;

std::mutex gLogMutex;
std::vector<std::string> gLog;

void log(const std::string& entry)
{
    std::lock_guard lock(gLogMutex);
    gLog.push_back(entry);
}

std::vector<std::string> logged()
{
    std::lock_guard lock(gLogMutex);
    return gLog;
}

int waitingButton(int) { log("wait"); gGate.pass(); return 0; }
int plainButton(int) { log("plain"); return 0; }
int exitAction(int) { log("exit"); return 0; }
// Knob functions: F waits in its push (code 3) and then asks for the next function; G logs.
int knobF(int code)
{
    log(std::string("F").append(std::to_string(code)));
    if (code == kKnobEnter) gGate.pass();
    return 1;
}
int knobG(int code) { log(std::string("G").append(std::to_string(code))); return 1; }

MenuItem button(const wchar_t* label, MenuHandler h) { return MenuItem{kMenuButton, label, h}; }

class MenuEngineThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
        setCurrentPage(PageId::Pfd);
        gInitialMenuTimeoutSec = 50;
        gUsedMenuTimeoutSec = 25;
        initSoftKeyBar(400, 239);
        gGate.reset();
        std::lock_guard lock(gLogMutex);
        gLog.clear();
    }
    void TearDown() override
    {
        gGate.release();
        if (panel_.joinable()) panel_.join();
        resetMenuEngine();
        deleteGdiResources();
        setCurrentPage(PageId::Boot);
    }

    // The panel's thread: one event.
    void panelEvent(int event)
    {
        panel_ = std::thread([event] { handlePanelEvent(event, 18); });
    }
    void endPanelEvent()
    {
        gGate.release();
        panel_.join();
    }

    // Draws one frame on a thread of its own, as the frame routine does; the texts drawn, or
    // nothing when the frame could not draw (the engine still held by the panel's thread).
    std::optional<std::vector<std::wstring>> frameBesideThePanel()
    {
        auto drawn = std::async(std::launch::async, [this] {
            recorder_->clear();
            drawSoftKeyBar(*dc_);
            std::vector<std::wstring> texts;
            for (const auto& c : recorder_->calls()) {
                if (!c.text.empty()) texts.push_back(c.text);
            }
            return texts;
        });
        if (drawn.wait_for(kFailAfter) != std::future_status::ready) {
            gGate.release();  // lets the panel's thread, then the frame, finish
            return std::nullopt;
        }
        return drawn.get();
    }
    static bool has(const std::vector<std::wstring>& texts, const wchar_t* t)
    {
        return std::find(texts.begin(), texts.end(), std::wstring(t)) != texts.end();
    }

    host::ManualClock clock_{10000};
    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
    std::thread panel_;
};

}  // namespace

TEST_F(MenuEngineThreadsTest, AWaitingKeyHandlerLeavesTheSoftKeyBarDrawing)
{
    MenuItem exitItem = button(nullptr, exitAction);
    MenuItem menu[] = {button(L"WAIT", waitingButton), button(L"MORE", plainButton), MenuItem{}};
    setMenu(menu, nullptr);
    setMenuMode(kMenuShown);
    gMenuEngine.exitItem = &exitItem;
    panelEvent(4);
    ASSERT_TRUE(gGate.waitEntered());
    EXPECT_TRUE(isPanelEventInProgress());

    const auto texts = frameBesideThePanel();
    ASSERT_TRUE(texts.has_value()) << "the frame waited for the handler";
    EXPECT_TRUE(has(*texts, L"WAIT"));
    EXPECT_TRUE(has(*texts, L"MORE"));

    // Long past the time-out while the handler still runs: the keys stay, the exit item waits.
    clock_.advance(60000);
    const auto later = frameBesideThePanel();
    ASSERT_TRUE(later.has_value());
    EXPECT_TRUE(has(*later, L"WAIT"));
    EXPECT_EQ(menuMode(), kMenuShown);
    EXPECT_EQ(logged(), (std::vector<std::string>{"wait"}));

    endPanelEvent();
    EXPECT_FALSE(isPanelEventInProgress());
    EXPECT_TRUE(gMenuEngine.keyUsed);
    // The event is over: the time-out counts from it, as it always has.
    const auto after = frameBesideThePanel();
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(has(*after, L"WAIT"));
    EXPECT_EQ(menuMode(), kMenuHidden);
    EXPECT_EQ(logged(), (std::vector<std::string>{"wait", "exit"}));
}

TEST_F(MenuEngineThreadsTest, AMenuTheFrameInstallsWhileAHandlerWaitsStaysInstalled)
{
    MenuItem menu[] = {button(L"WAIT", waitingButton), MenuItem{}};
    MenuItem page[] = {button(L"PAGE", plainButton), MenuItem{}};
    setMenu(menu, nullptr);
    setMenuMode(kMenuShown);
    panelEvent(4);
    ASSERT_TRUE(gGate.waitEntered());

    // A page on the frame's thread installs its menu meanwhile.
    auto installed = std::async(std::launch::async, [&] {
        setMenu(page, nullptr);
        setMenuMode(kMenuPage);
    });
    ASSERT_EQ(installed.wait_for(kFailAfter), std::future_status::ready) << "the installer waited for the handler";
    endPanelEvent();

    std::lock_guard lock(gMenuEngine.mutex);
    EXPECT_EQ(gMenuEngine.softKeyMenu, page);
    EXPECT_EQ(gMenuEngine.mode, kMenuPage);
    EXPECT_EQ(gMenuEngine.savedMenu, nullptr);
    EXPECT_EQ(gMenuEngine.eventsInProgress, 0);
}

TEST_F(MenuEngineThreadsTest, AKnobMenuReplacedWhileAFunctionTakesItsPushEndsThePush)
{
    MenuItem soft[] = {button(L"A", plainButton), MenuItem{}};
    MenuItem knobs[] = {MenuItem{kMenuKnob1Function, L"F", knobF}, MenuItem{kMenuKnob1Function, L"G", knobG}, MenuItem{}};
    MenuItem other[] = {MenuItem{kMenuKnob1Function, L"G", knobG}, MenuItem{}};
    setMenu(soft, knobs);
    setMenuMode(kMenuHidden);
    handlePanelEvent(2, 18);  // F engaged
    handlePanelEvent(3, 18);
    ASSERT_EQ(gMenuEngine.engagedKnob1, 0);

    panelEvent(2);  // F takes the push (code 3) and waits
    ASSERT_TRUE(gGate.waitEntered());
    auto installed = std::async(std::launch::async, [&] { setMenu(soft, other); });
    ASSERT_EQ(installed.wait_for(kFailAfter), std::future_status::ready);
    endPanelEvent();

    // F was not sent a second "exit" while it took its push, and G of neither menu was engaged.
    EXPECT_EQ(logged(), (std::vector<std::string>{"F0", "F3"}));
    std::lock_guard lock(gMenuEngine.mutex);
    EXPECT_EQ(gMenuEngine.knobMenu, other);
    EXPECT_EQ(gMenuEngine.engagedKnob1, -1);
    EXPECT_EQ(gMenuEngine.engagedItem, -1);
    EXPECT_EQ(gMenuEngine.exitGuard, 0);
}
