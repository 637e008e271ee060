/*
 * Tests the settings page machinery: an item list that grows its storage in steps of ten and hands
 * out snapshot iterators, a scrolling page that draws a window of visible rows with two scroll
 * marks and a bottom help or status line, opening a sub-page and returning from it, and the
 * settings menu that leaves out the servo page. Row items read a hidden flag and a status string
 * owned by the test, so visibility and status can change after the page is built. Drawing records
 * every draw call, so the tests check the drawn texts and mark colours rather than pixels. Tests
 * that set gCurrentSetupPage clear it again afterwards.
 */
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/settings_menu.h"
#include "settings/setup_list_page.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"
#include "settings/submenu_item.h"

#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/picture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An integer line that can be hidden from the test.
class Row : public IntegerItem {
public:
    // The range is 0 to 100 and the value starts at 0, with no bound variable, so incrementCurrent
    // on a visible row reads back as 1.
    Row(const wchar_t* label, bool* hidden = nullptr) : IntegerItem(1, label, 0, 100, 0, nullptr), hidden_(hidden) {}
    // The flag is read on every call, so flipping the test's bool hides or shows the row at once,
    // with no notice to the list or page.
    bool isHidden() override { return hidden_ != nullptr && *hidden_; }
    // An empty optional, the default, means the row has no status to show.
    std::optional<std::wstring> statusText() override { return status; }
    std::optional<std::wstring> status;

private:
    bool* hidden_;
};

// Labels for 30 rows ("R0" ... "R29"), kept alive for the items.
const std::vector<std::wstring>& labels()
{
    // This is built once, on the first call. Items keep the c_str() pointers, so the vector must
    // never be changed after that.
    static const std::vector<std::wstring> l = [] {
        std::vector<std::wstring> v;
        for (int i = 0; i < 30; ++i)
            v.push_back(L"R" + std::to_wstring(i));
        return v;
    }();
    return l;
}

// The 400 by 240 picture matches the pages' 0,0,399,239 rectangle. The recorder is attached in the
// constructor, so every call made on dc is logged.
struct Drawing {
    std::shared_ptr<host::DrawRecorder> recorder = std::make_shared<host::DrawRecorder>();
    host::DrawContext dc{host::Picture::makeRgb32(400, 240)};
    Drawing() { dc.attachRecorder(recorder); }

    // The texts of both text calls are gathered in draw order, duplicates included.
    std::vector<std::wstring> texts()
    {
        std::vector<std::wstring> out;
        for (const auto& c : recorder->calls())
            if (c.name == "drawTextAt" || c.name == "drawTextInRect")
                out.push_back(c.text);
        return out;
    }
    // The fill colours of the two scroll marks (the first and the last black-or-white polygon
    // drawn with a pen of the fill's colour).
    std::vector<host::Colour> markColours()
    {
        std::vector<host::Colour> out;
        for (const auto& c : recorder->calls())
            if (c.name == "polygon" && c.pen && c.brush && c.pen->colour() == c.brush->colour() &&
                c.args.size() == 6 && c.args[0] == c.args[2] + 4)
                out.push_back(c.brush->colour());
        return out;
    }
};

// An exact, whole-string match, so "R1" does not match "R15".
bool contains(const std::vector<std::wstring>& texts, const std::wstring& t)
{
    for (const auto& s : texts)
        if (s == t)
            return true;
    return false;
}

// Capacity is 0 until the first add and then rises by ten whenever the count passes it: 10 items
// give 10, the 11th gives 20, and the 21st gives 30. add returns the new count.
TEST(ItemList, GrowsByTen)
{
    ItemList list(true);
    EXPECT_EQ(list.capacity(), 0);
    for (int i = 0; i < 10; ++i)
        list.add(new Row(L"r"));
    EXPECT_EQ(list.capacity(), 10);
    EXPECT_EQ(list.add(new Row(L"r")), 11);
    EXPECT_EQ(list.capacity(), 20);
    for (int i = 0; i < 9; ++i)
        list.add(new Row(L"r"));
    EXPECT_EQ(list.capacity(), 20);
    list.add(new Row(L"r"));
    EXPECT_EQ(list.capacity(), 30);
    // A null item is not stored, so the returned count stays at 21.
    EXPECT_EQ(list.add(nullptr), 21);
    list.clear();
    EXPECT_EQ(list.count(false), 0);
    EXPECT_EQ(list.capacity(), 0);
}

// The true argument counts and iterates only visible rows. The iterator keeps the rows that were
// visible when it was made, so hiding b afterwards does not change it, while a fresh iterator does
// see the change.
TEST(ItemList, IteratorIsASnapshot)
{
    bool hidden = false;
    ItemList list(true);
    Row* a = new Row(L"a");
    Row* b = new Row(L"b", &hidden);
    list.add(a);
    list.add(b);
    auto it = list.iterate(true);
    hidden = true;
    EXPECT_EQ(list.count(true), 1);
    EXPECT_EQ(it->startAt(0), a);
    EXPECT_EQ(it->next(), b) << "made before b was hidden";
    EXPECT_EQ(it->next(), nullptr);
    EXPECT_EQ(list.iterate(true)->count(), 1);
    EXPECT_EQ(ItemList(false).iterate(false)->startAt(0), nullptr);
}

class PageTest : public ::testing::Test {
protected:
    // The page is freed with page_, so the global must not keep pointing at it into the next test.
    void TearDown() override { gCurrentSetupPage = nullptr; }

    // A page over n rows.
    SetupPage* makePage(int n, std::vector<Row*>* rows = nullptr, bool* hiddenFlags = nullptr)
    {
        auto* list = new ItemList(true);
        for (int i = 0; i < n; ++i) {
            // Row i gets the label "Ri" and, when flags are given, watches hiddenFlags[i]. The
            // array needs n entries and must outlive the page.
            Row* r = new Row(labels()[static_cast<std::size_t>(i)].c_str(), hiddenFlags ? &hiddenFlags[i] : nullptr);
            list->add(r);
            if (rows)
                rows->push_back(r);
        }
        page_ = std::make_unique<SetupPage>(list, 0, 0, 399, 239);
        return page_.get();
    }

    std::unique_ptr<SetupPage> page_;
};

TEST_F(PageTest, ScrollingFollowsCursor)
{
    // The 30 down steps stop at the last row, 24. After draw, a first row of 15 means ten rows (15
    // to 24) fit, with the cursor on the bottom one.
    SetupPage* page = makePage(25);
    for (int i = 0; i < 30; ++i)
        page->cursorDown();
    EXPECT_EQ(page->cursor(), 24);
    Drawing d;
    page->draw(d.dc);
    EXPECT_EQ(page->firstRow(), 15);
    const auto texts = d.texts();
    EXPECT_FALSE(contains(texts, L"R14"));
    EXPECT_TRUE(contains(texts, L"R15"));
    EXPECT_TRUE(contains(texts, L"R24"));
    ASSERT_EQ(d.markColours().size(), 2u);
    EXPECT_EQ(d.markColours()[0], host::rgb(255, 255, 255)) << "rows above";
    EXPECT_EQ(d.markColours()[1], host::rgb(0, 0, 0)) << "nothing below";
    EXPECT_EQ(page->currentItem()->label(), labels()[24]);

    // 21 up steps from 24 reach 3. The window moves up so the cursor is its top row, showing rows
    // 3 to 12 with rows left both above and below, so both marks are white.
    for (int i = 0; i < 21; ++i)
        page->cursorUp();
    Drawing again;
    page->draw(again.dc);
    EXPECT_EQ(page->firstRow(), 3);
    EXPECT_EQ(again.markColours()[0], host::rgb(255, 255, 255));
    EXPECT_EQ(again.markColours()[1], host::rgb(255, 255, 255));
    EXPECT_EQ(page->currentItem()->label(), labels()[3]);
}

TEST_F(PageTest, HiddenItemsLeaveTheDrawingAndBoundTheCursor)
{
    bool hidden[5] = {false, false, false, false, false};
    std::vector<Row*> rows;
    SetupPage* page = makePage(5, &rows, hidden);
    // The cursor is moved to index 4 while all rows are visible. Hiding rows 1 and 4 then leaves
    // only rows 0, 2 and 3, which have visible indices 0 to 2.
    for (int i = 0; i < 4; ++i)
        page->cursorDown();
    hidden[1] = true;
    hidden[4] = true;
    EXPECT_EQ(page->cursor(), 4) << "the cursor stays at its index";
    Drawing d;
    page->draw(d.dc);
    EXPECT_FALSE(contains(d.texts(), L"R1"));
    EXPECT_EQ(page->currentItem(), nullptr) << "no visible row at the cursor";
    page->incrementCurrent();  // nothing to step
    // Down does not move past index 4, even though 4 is beyond the visible rows.
    page->cursorDown();
    EXPECT_EQ(page->cursor(), 4);
    page->cursorUp();
    page->cursorUp();
    page->draw(d.dc);
    // The cursor counts visible rows, so after two up steps, index 2 is rows[3]. Its value goes
    // from 0 to 1.
    EXPECT_EQ(page->currentItem(), rows[3]) << "visible index 2";
    page->incrementCurrent();
    EXPECT_EQ(rows[3]->value(), 1);
}

// With no rows, the cursor stays at 0 and both scroll marks are black.
TEST_F(PageTest, EmptyPageDrawsNothingAndKnobsDoNothing)
{
    SetupPage* page = makePage(0);
    page->incrementCurrent();
    page->cursorDown();
    EXPECT_EQ(page->cursor(), 0);
    Drawing d;
    page->draw(d.dc);
    EXPECT_EQ(page->currentItem(), nullptr);
    ASSERT_EQ(d.markColours().size(), 2u);
    EXPECT_EQ(d.markColours()[0], host::rgb(0, 0, 0));
    EXPECT_EQ(d.markColours()[1], host::rgb(0, 0, 0));
    page->select(true);
    EXPECT_TRUE(page->editing()) << "without a current item edit mode starts";
    page->select(false);
    EXPECT_FALSE(page->editing());
}

// The status comes from rows[2] while the cursor is on row 0, so any row's status can fill the
// bottom line. Once the cursor row has help text, the help is drawn in its place.
TEST_F(PageTest, BottomLineHelpBeforeStatus)
{
    std::vector<Row*> rows;
    SetupPage* page = makePage(3, &rows);
    rows[2]->status = L"Serial Port Conflict";
    Drawing d;
    page->draw(d.dc);
    EXPECT_TRUE(contains(d.texts(), L"Serial Port Conflict")) << "found among rows not at the cursor";
    EXPECT_EQ(page->statusText(), std::optional<std::wstring>(L"Serial Port Conflict"));
    rows[0]->setHelpText("Help for row zero");
    Drawing e;
    page->draw(e.dc);
    EXPECT_TRUE(contains(e.texts(), L"Help for row zero"));
    EXPECT_FALSE(contains(e.texts(), L"Serial Port Conflict"));
}

TEST_F(PageTest, SubPageReturnsToItsOpener)
{
    auto* parentList = new ItemList(true);
    // The child lives on the stack, so it outlives both calls to deactivate.
    SetupPage parent(parentList, 0, 0, 399, 239);
    SetupListPage child(new ItemList(true), 0, 0, 399, 239);
    auto* link = new SubmenuItem(L"Open", &child);
    parentList->add(new Row(L"a"));
    parentList->add(link);

    parent.activate();
    EXPECT_EQ(gCurrentSetupPage.load(), &parent);
    EXPECT_EQ(currentPage(), PageId::SetupPage);
    parent.cursorDown();
    Drawing d;
    parent.draw(d.dc);
    // The page is drawn before currentItem is read, as in the other tests.
    ASSERT_EQ(parent.currentItem(), link);
    // Selecting a SubmenuItem opens its page instead of starting edit mode.
    parent.select(true);
    EXPECT_FALSE(parent.editing()) << "the sub-page item handled the push";
    EXPECT_EQ(gCurrentSetupPage.load(), &child);
    // Closing the child brings back the parent with its cursor still on the link. Closing the
    // parent goes to the menu page but leaves gCurrentSetupPage set.
    child.deactivate();
    EXPECT_EQ(gCurrentSetupPage.load(), &parent);
    EXPECT_EQ(currentPage(), PageId::SetupPage);
    EXPECT_EQ(parent.cursor(), 1);
    parent.deactivate();
    EXPECT_EQ(currentPage(), PageId::SettingsMenu);
    EXPECT_EQ(gCurrentSetupPage.load(), &parent) << "kept";
}

// Entries with a null page or a null title are skipped, which leaves three pages.
TEST(SettingsMenu, ServoPageListedOnlyWithServoLink)
{
    SettingsMenu menu(0, 0, 399, 239);
    auto* a = new SetupPage(new ItemList(true), 0, 0, 399, 239);
    auto* servo = new SetupPage(new ItemList(true), 0, 0, 399, 239);
    auto* b = new SetupPage(new ItemList(true), 0, 0, 399, 239);
    menu.addPage(a, L"General Setup");
    menu.addPage(servo, L"A/P Maintenance");
    menu.addPage(b, L"Engine Limits");
    menu.addPage(nullptr, L"ignored");
    SetupPage untitled(nullptr, 0, 0, 1, 1);
    menu.addPage(&untitled, nullptr);  // ignored, and so not owned
    EXPECT_EQ(menu.pageCount(), 3);
    gServoSetupPage = servo;
    // Once gServoSetupPage points at servo, index 1 is left out, and the cursor moves over listed
    // entries only. Two steps from 0 stop at 1, the last one, without wrapping, so openSelected
    // opens b.
    EXPECT_EQ(menu.listedPages(), (std::vector<int>{0, 2}));
    menu.selectNext();
    menu.selectNext();
    EXPECT_EQ(menu.cursor(), 1);
    menu.openSelected();
    EXPECT_EQ(gCurrentSetupPage.load(), b);
    menu.selectPrevious();
    menu.selectPrevious();
    EXPECT_EQ(menu.cursor(), 0);

    Drawing d;
    gSettingsModified = 1;
    menu.draw(d.dc);
    const auto texts = d.texts();
    EXPECT_TRUE(contains(texts, L"General Setup"));
    EXPECT_FALSE(contains(texts, L"A/P Maintenance"));
    EXPECT_TRUE(contains(texts, L"*** SETTINGS MODIFIED: Push SAVE when finished ***"));
    // There is no fixture here, so the globals are reset by hand.
    gServoSetupPage = nullptr;
    gCurrentSetupPage = nullptr;
}

}  // namespace
