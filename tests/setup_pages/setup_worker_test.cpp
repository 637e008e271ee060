// test-label: threads
#include "setup_pages/action_item.h"
#include "setup_pages/setup_worker.h"

#include "app/menus/menu_tables.h"
#include "base/test_hooks.h"
#include "settings/setup_confirm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

bool waitUntilWorkerIdle(const SetupWorker& w)
{
    // Polls running() every millisecond up to 2000 times, so it gives up after about two seconds
    // of real time; a false result means the worker was still busy at that bound.
    for (int i = 0; i < 2000 && w.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !w.running();
}

// The action counts starts instead of doing work, and the public flags steer busy() and
// ignoresSelectWhileBusy(), so the test can lead select() down each of its paths.
class CountingActionItem : public ActionItem {
public:
    CountingActionItem() : ActionItem(L"Backup All Settings") {}
    void drawValue(host::DrawContext&, const host::Rect&) override {}
    void start() override { ++starts; }
    bool busy() const override { return isBusy; }
    bool ignoresSelectWhileBusy() const override { return ignoreWhileBusy; }
    int starts = 0;
    bool isBusy = false;
    bool ignoreWhileBusy = false;
};

}  // namespace

TEST(SetupWorker, RunsOneOperationAndStartsAgainOnlyOnceItEnded)
{
    SetupWorker worker;
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    // The body spins until release is set, which keeps the worker running long enough for the
    // refused start below.
    ASSERT_TRUE(worker.start("SetupWorkerTest", [&](SetupWorker&) {
        ++runs;
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }, 1, 2));
    EXPECT_TRUE(worker.running());
    // The worker still holds the first body, so start() must refuse this one without running it;
    // that is why runs ends at 2 and not 3.
    EXPECT_FALSE(worker.start("SetupWorkerTest", [&](SetupWorker&) { ++runs; }, 1, 2));
    release = true;
    ASSERT_TRUE(waitUntilWorkerIdle(worker));
    // A start succeeds again only once running() has dropped, and join() makes sure the second
    // body's increment has landed before runs is read.
    ASSERT_TRUE(worker.start("SetupWorkerTest", [&](SetupWorker&) { ++runs; }, 1, 2));
    worker.join();
    EXPECT_EQ(runs.load(), 2);
    EXPECT_FALSE(worker.faulted());
}

TEST(SetupWorker, DestructorEndsAWaitingBodyEarlyAndJoinsIt)
{
    std::atomic<bool> pauseEndedEarly{false};
    std::atomic<bool> bodyEnded{false};
    {
        SetupWorker worker;
        // Up to 1000 pauses of 60000 each would block far longer than any test run, so the test
        // only finishes if the destructor at the closing brace makes pause() return false and then
        // joins the thread.
        ASSERT_TRUE(worker.start("SetupWorkerTest", [&](SetupWorker& self) {
            // A drive that never comes: waits "for ever" in steps, as a drive poll does.
            for (int i = 0; i < 1000; ++i) {
                if (!self.pause(60000)) {
                    pauseEndedEarly = true;
                    break;
                }
            }
            bodyEnded = true;
        }, 1, 2));
    }
    EXPECT_TRUE(pauseEndedEarly.load());
    EXPECT_TRUE(bodyEnded.load());
}

TEST(SetupWorker, RefusedThreadStartReportsFailure)
{
    // Only threads named "RefusedSetupWorker" are refused; the filter is cleared at the end so
    // later tests can start threads again.
    setThreadStartFilter([](std::string_view name) { return name != "RefusedSetupWorker"; });
    SetupWorker worker;
    EXPECT_FALSE(worker.start("RefusedSetupWorker", [](SetupWorker&) {}, 1, 2));
    EXPECT_FALSE(worker.running());
    setThreadStartFilter(nullptr);
}

TEST(ActionItemConfirm, SelectAsksFirstAndYesOrTheKnobStartsTheAction)
{
    CountingActionItem item;
    gPendingConfirmItem.store(nullptr);
    // An idle item is not started by select(): it returns 1 and parks itself in
    // gPendingConfirmItem; execute() and increment() each start it once and decrement() does not.
    EXPECT_EQ(item.select(), 1);
    EXPECT_EQ(gPendingConfirmItem.load(), &item);
    EXPECT_EQ(item.starts, 0);
    item.execute();
    EXPECT_EQ(item.starts, 1);
    item.increment();
    EXPECT_EQ(item.starts, 2);
    item.decrement();
    EXPECT_EQ(item.starts, 2);

    // Busy: asks again unless the item ignores the push while its action runs.
    gPendingConfirmItem.store(nullptr);
    item.isBusy = true;
    // A busy item still parks a prompt, unless ignoresSelectWhileBusy() is true, in which case
    // select() leaves gPendingConfirmItem null.
    EXPECT_EQ(item.select(), 1);
    EXPECT_EQ(gPendingConfirmItem.load(), &item);
    gPendingConfirmItem.store(nullptr);
    item.ignoreWhileBusy = true;
    EXPECT_EQ(item.select(), 1);
    EXPECT_EQ(gPendingConfirmItem.load(), nullptr);
    gPendingConfirmItem.store(nullptr);
}
