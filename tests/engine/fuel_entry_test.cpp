/*
 * These tests drive the fuel-quantity entry, which is a state machine fed knob codes through
 * fuelKnob(). In the steps used here, 1 and 2 move the cursor or step a value up and down, 3
 * pushes, and 4 acts like 3. A manual clock sets the gap before each step, so quick detents can be
 * told apart from single ones. The checks cover the mode, cursor, fuel remaining, previous
 * quantity and amount added, plus what reached the logbook and the link. The drawing fixture then
 * renders the overlay through the menu services and checks the recorded calls and pixels.
 */
#include "engine/fuel_entry.h"

#include "base/demo_mode.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "dulink/du_link.h"
#include "dulink/logbook.h"
#include "engine/engine_page.h"
#include "engine/fuel_power.h"
#include "engine/gauge_items.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "menus/soft_key_bar.h"

#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps every amount passed to addFuel, in tenths and in call order.
class FuelEntryLogbook : public Logbook {
public:
    void addFuel(unsigned tenths) override { added.push_back(tenths); }
    std::vector<unsigned> added;
};

// Keeps the bits of every markDirty call in order, so a test can check both whether and how often
// the link was marked.
class FuelEntryLink : public DULink {
public:
    void markDirty(unsigned bits) override { marks.push_back(bits); }
    std::vector<unsigned> marks;
};

// One knob event of a script: the code and the milliseconds before it.
struct FuelKnobStep {
    int code;
    std::uint32_t delayMs;
};

// The previous quantity is 20.0 and the full quantity 50.0 (in tenths). These fill the list rows
// OK, previous, full and ADJ. Remaining fuel starts at 10.0 and the total gauge's capacity at
// 60.0.
class FuelEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetFuelEntry();
        gFuelPreviousTenths.store(200);
        gMaxFuelTenths.store(500);
        gPromptForFuelAdded.store(0);
        gFuelRemaining.store(10.0f);
        gDemoMode.store(0);
        total_.setCapacity(60.0f);
        gEnginePage = &page_;
        gLogbook = &logbook_;
        gDULink.store(&link_);
    }
    void TearDown() override
    {
        resetFuelEntry();
        gEnginePage = nullptr;
        gLogbook = nullptr;
        gDULink.store(nullptr);
        gFuelPreviousTenths.store(200);
        gMaxFuelTenths.store(200);
        gPromptForFuelAdded.store(0);
        gFuelRemaining.store(0.0f);
    }
    // Runs the steps; returns the last result.
    int run(std::initializer_list<FuelKnobStep> steps)
    {
        int result = 0;
        for (const FuelKnobStep& s : steps) {
            clock_.advance(s.delayMs);
            result = fuelKnob(s.code);
        }
        return result;
    }

    host::ManualClock clock_{100000};
    EnginePage page_;
    // Members are built in declaration order, so page_ exists before total_ binds to the item that
    // page_.fuelTotal points at.
    FuelTotalItem& total_ = *page_.fuelTotal;
    FuelEntryLogbook logbook_;
    FuelEntryLink link_;
};

}  // namespace

TEST_F(FuelEntryTest, FirstStepOpensTheList)
{
    // Stepping up from closed opens the list with the cursor on row 1 (previous). Stepping down
    // opens it on row 0 (OK).
    EXPECT_EQ(run({{1, 500}}), 1);
    EXPECT_EQ(gFuelEntryMode.load(), kFuelEntryList);
    EXPECT_EQ(gFuelEntryCursor.load(), 1);
    resetFuelEntry();
    run({{2, 500}});
    EXPECT_EQ(gFuelEntryMode.load(), kFuelEntryList);
    EXPECT_EQ(gFuelEntryCursor.load(), 0);
    resetFuelEntry();
    run({{3, 500}});  // a push on a closed entry does nothing
    EXPECT_EQ(gFuelEntryMode.load(), kFuelEntryClosed);
    // The cursor stays within the four rows.
    run({{1, 500}, {1, 500}, {1, 500}, {1, 500}, {1, 500}});
    EXPECT_EQ(gFuelEntryCursor.load(), 3);
}

TEST_F(FuelEntryTest, OkClosesWithoutChange)
{
    // Code 2 opens the list on OK, and the push closes it without touching the fuel or marking the
    // link.
    run({{2, 500}, {3, 500}});
    EXPECT_EQ(gFuelEntryMode.load(), kFuelEntryClosed);
    EXPECT_EQ(gFuelRemaining.load(), 10.0f);
    EXPECT_TRUE(link_.marks.empty());
}

TEST_F(FuelEntryTest, PreviousQuantityKeepsItsTenth)
{
    gFuelPreviousTenths.store(255);
    run({{1, 500}, {3, 500}});
    // 255 tenths becomes 25.5 exactly, with the tenth kept rather than rounded away.
    EXPECT_FLOAT_EQ(gFuelRemaining.load(), 25.5f);
    EXPECT_EQ(gFuelEntryMode.load(), kFuelEntryClosed);
    EXPECT_EQ(link_.marks, std::vector<unsigned>{0x400});
}

TEST_F(FuelEntryTest, FullQuantitySetsRemainingAndPrevious)
{
    gMaxFuelTenths.store(755);
    total_.setCapacity(32.0f);
    // Opening lands on row 1 and one step moves to row 2 (full). The push sets remaining and
    // previous to 755 tenths and raises the gauge's capacity from 32.0 to 75.5.
    run({{1, 500}, {1, 500}, {3, 500}});
    EXPECT_FLOAT_EQ(gFuelRemaining.load(), 75.5f);
    EXPECT_EQ(gFuelPreviousTenths.load(), 755);
    EXPECT_FLOAT_EQ(total_.capacity(), 75.5f);
    EXPECT_EQ(gFuelEntryMode.load(), kFuelEntryClosed);
}

TEST_F(FuelEntryTest, PromptAsksForTheAmountAdded)
{
    gPromptForFuelAdded.store(1);
    // With the prompt on, pushing the full row returns 2 and opens the amount-added box at 0
    // instead of closing.
    EXPECT_EQ(run({{1, 500}, {1, 500}, {3, 500}}), 2);
    EXPECT_EQ(gFuelEntryMode.load(), kFuelEntryAdded);
    EXPECT_EQ(gFuelAddedTenths.load(), 0);
    // 0 added is not logged.
    EXPECT_EQ(run({{3, 500}}), 1);
    EXPECT_EQ(gFuelEntryMode.load(), kFuelEntryClosed);
    EXPECT_TRUE(logbook_.added.empty());

    // Full, then push into the added box: +1, +1, −1 gives 1 tenth, and exit (4) confirms it like
    // a push.
    run({{1, 500}, {1, 500}, {3, 500}, {1, 500}, {1, 500}, {2, 500}, {4, 500}});
    EXPECT_EQ(logbook_.added, std::vector<unsigned>{1});
    // In demo playback nothing is logged.
    gDemoMode.store(1);
    // In demo mode the added tenth is confirmed but not logged, so the logbook still holds one
    // entry.
    run({{1, 500}, {1, 500}, {3, 500}, {1, 500}, {3, 500}});
    EXPECT_EQ(logbook_.added.size(), 1u);
}

TEST_F(FuelEntryTest, QuickDetentsStepFastFromTheFourth)
{
    // Open, choose ADJ, then four quick steps up.
    EXPECT_EQ(run({{1, 500}, {1, 500}, {1, 500}, {3, 500}}), 2);
    EXPECT_EQ(gFuelEntryMode.load(), kFuelEntryAdjusting);
    run({{1, 500}});
    EXPECT_NEAR(gFuelRemaining.load(), 10.1f, 1e-4f);
    // Steps 20 ms apart count as quick. The second and third quick steps still move by 0.1, and
    // the fourth moves by 1.0 (10.3 → 11.3).
    run({{1, 20}, {1, 20}});
    EXPECT_NEAR(gFuelRemaining.load(), 10.3f, 1e-4f);
    run({{1, 20}});
    EXPECT_NEAR(gFuelRemaining.load(), 11.3f, 1e-4f);
    // A pause, or a change of direction, starts over.
    run({{1, 75}});
    EXPECT_NEAR(gFuelRemaining.load(), 11.4f, 1e-4f);
    // Reversing direction restarts the count even 10 ms apart: three steps down by 0.1, then the
    // fourth by 1.0.
    run({{2, 10}, {2, 10}, {2, 10}});
    EXPECT_NEAR(gFuelRemaining.load(), 11.1f, 1e-4f);
    run({{2, 10}});
    EXPECT_NEAR(gFuelRemaining.load(), 10.1f, 1e-4f);
    // Pushing keeps the dialled quantity as the previous one.
    EXPECT_EQ(run({{3, 500}}), 1);
    // The adjusted 10.1 is stored as the previous quantity, 101 tenths.
    EXPECT_EQ(gFuelPreviousTenths.load(), 101);
    EXPECT_EQ(gFuelEntryMode.load(), kFuelEntryClosed);

    // The amount added steps by 1 and then by 10 tenths.
    gPromptForFuelAdded.store(1);
    // In the added box the same rule applies in tenths: 1, 2, 3, then the fourth quick step adds
    // 10, giving 13.
    run({{1, 500}, {1, 500}, {3, 500}, {1, 500}, {1, 20}, {1, 20}, {1, 20}});
    EXPECT_EQ(gFuelAddedTenths.load(), 13);
    // 13−1−1−1 = 10, then a fourth quick step of −10 gives 0.
    run({{2, 500}, {2, 20}, {2, 20}, {2, 20}, {2, 20}});
    EXPECT_EQ(gFuelAddedTenths.load(), 0);
}

TEST_F(FuelEntryTest, SteppingDownNeverGoesBelowZero)
{
    gFuelRemaining.store(0.05f);
    run({{1, 500}, {1, 500}, {1, 500}, {3, 500}, {2, 500}});
    // 0.05 minus a 0.1 step is clamped to 0 rather than going negative. A further step down also
    // stays at 0.
    EXPECT_EQ(gFuelRemaining.load(), 0.0f);
    run({{2, 500}});
    EXPECT_EQ(gFuelRemaining.load(), 0.0f);
}

TEST_F(FuelEntryTest, ExitActsAsPush)
{
    gFuelPreviousTenths.store(123);
    run({{1, 500}, {4, 500}});
    // Exit on the previous row takes 123 tenths just as a push would.
    EXPECT_FLOAT_EQ(gFuelRemaining.load(), 12.3f);
    EXPECT_EQ(gFuelEntryMode.load(), kFuelEntryClosed);
    // Exit on ADJ opens the adjusting box instead of closing the entry.
    run({{1, 500}, {1, 500}, {1, 500}, {4, 500}});
    EXPECT_EQ(gFuelEntryMode.load(), kFuelEntryAdjusting);
}

TEST_F(FuelEntryTest, AMenuInstallationClosesTheEntry)
{
    run({{1, 500}});
    ASSERT_EQ(gFuelEntryMode.load(), kFuelEntryList);
    // Installing any menu, even an empty one, closes an open entry. The menu engine is reset
    // afterwards for the following tests.
    setMenu(nullptr, nullptr);
    EXPECT_EQ(gFuelEntryMode.load(), kFuelEntryClosed);
    resetMenuEngine();
}

namespace {

// Adds a 400×240 recorded context with GDI resources on the engine page, the soft key bar and the
// fuel-entry services, so the overlay can be drawn. TearDown undoes these before the base fixture
// restores the globals.
class FuelEntryDrawing : public FuelEntryTest {
protected:
    void SetUp() override
    {
        FuelEntryTest::SetUp();
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
        setCurrentPage(PageId::Engine);
        initSoftKeyBar(400, 239);
        registerFuelEntryServices();
    }
    void TearDown() override
    {
        resetMenuEngine();
        deleteGdiResources();
        setCurrentPage(PageId::Boot);
        FuelEntryTest::TearDown();
    }
    // The white fill happens before the recorder is cleared. The returned calls are then only the
    // overlay's, while pixel checks see the overlay on white. The overlay is drawn while holding
    // the menu engine's mutex.
    std::vector<host::DrawCall> frame()
    {
        dc_->fillSolid({0, 0, 400, 240}, host::rgb(255, 255, 255));
        recorder_->clear();
        {
            std::lock_guard lock(gMenuEngine.mutex);
            gMenuServices.drawFuelEntryOverlay(*dc_, gFuelEntryMode.load());
        }
        return recorder_->calls();
    }
    static std::vector<std::wstring> texts(const std::vector<host::DrawCall>& calls)
    {
        std::vector<std::wstring> out;
        for (const auto& c : calls) {
            if (c.name == "drawTextAt") out.push_back(c.text);
        }
        return out;
    }
    static std::vector<host::DrawCall> named(const std::vector<host::DrawCall>& calls, const char* name)
    {
        std::vector<host::DrawCall> out;
        for (const auto& c : calls) {
            if (c.name == name) out.push_back(c);
        }
        return out;
    }

    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
};

}  // namespace

TEST_F(FuelEntryDrawing, ListWithTheCursorRowFramed)
{
    run({{1, 500}});
    const auto calls = frame();
    // The list shows OK, the previous 20.0, the full 50.0 and ADJ in row order.
    EXPECT_EQ(texts(calls), (std::vector<std::wstring>{L"OK", L"20.0", L"50.0", L"ADJ"}));
    const auto frames = named(calls, "rectangle");
    ASSERT_EQ(frames.size(), 1u);
    const auto rows = named(calls, "drawTextAt");
    // The one frame rectangle is level with row 1, the row the cursor is on after the first step
    // up.
    EXPECT_EQ(frames[0].args[1], rows[1].args[1]);  // the frame is on row 1
    const int w = softKeyWidth();
    const auto fills = named(calls, "fillWithBrush");
    ASSERT_EQ(fills.size(), 2u);
    // The first fill covers the second soft key, from x = w to 2(w+1), down to the bottom at 240.
    EXPECT_EQ(fills[0].args[0], w);
    EXPECT_EQ(fills[0].args[2], 2 * (w + 1));
    EXPECT_EQ(fills[0].args[3], 240);
    EXPECT_LT(fills[0].args[1], 239);
    const int top = static_cast<int>(fills[0].args[1]);
    EXPECT_EQ(dc_->pixelAt(w + 1, top + 1), 0u);  // the black border
    EXPECT_EQ(dc_->pixelAt(2 * (w + 1) - 3, top + 3), host::rgb(0, 0, 128));
    // Inside the navy box there is a one-pixel black border on the left and on the right side
    // toward the middle.
    EXPECT_EQ(dc_->pixelAt(2 * (w + 1) - 1, top + 3), 0u);  // the border toward the middle
}

TEST_F(FuelEntryDrawing, AdjustAndAddedBoxes)
{
    run({{1, 500}, {1, 500}, {1, 500}, {3, 500}});
    auto calls = frame();
    EXPECT_EQ(texts(calls), (std::vector<std::wstring>{L"OK", L"20.0", L"50.0", L"ADJ", L"10.0"}));
    const int w = softKeyWidth();
    auto fills = named(calls, "fillWithBrush");
    ASSERT_EQ(fills.size(), 4u);
    // With ADJ open there are four fills. The third places the adjust box beside the list, from 2w
    // to 3w+2, showing the current 10.0.
    EXPECT_EQ(fills[2].args[0], 2 * w);
    EXPECT_EQ(fills[2].args[2], 3 * w + 2);

    gPromptForFuelAdded.store(1);
    // With the prompt on, pushing the adjusted quantity opens the added box, and two single steps
    // give 2 tenths, shown as "0.2" with the list gone.
    run({{3, 500}, {1, 500}, {1, 500}});
    ASSERT_EQ(gFuelEntryMode.load(), kFuelEntryAdded);
    calls = frame();
    EXPECT_EQ(texts(calls), (std::vector<std::wstring>{L"ADDED", L"0.2"}));
}
