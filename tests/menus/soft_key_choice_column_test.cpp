// The column of a choice key (its title and entries) stands above the row of the key labels, so
// that its last entry is not read as the label of a key.
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "menus/menu_engine.h"
#include "menus/soft_key_bar.h"

#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

int noAction(int) { return 0; }

struct ColumnText {
    int x = 0;
    int y = 0;
    host::Colour colour = 0;
};

class SoftKeyChoiceColumnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
        setCurrentPage(PageId::Pfd);
        initSoftKeyBar(400, 239);
    }
    void TearDown() override
    {
        resetMenuEngine();
        deleteGdiResources();
        setCurrentPage(PageId::Boot);
    }
    // The texts of one frame by text and colour (the title "NAV" is black, the entry "NAV" white).
    std::map<std::pair<std::wstring, host::Colour>, ColumnText> frame()
    {
        recorder_->clear();
        drawSoftKeyBar(*dc_);
        std::map<std::pair<std::wstring, host::Colour>, ColumnText> texts;
        for (const auto& c : recorder_->calls()) {
            if (c.name != "drawTextAt" || c.args.size() < 2) continue;
            texts[{c.text, c.textColour}] = ColumnText{static_cast<int>(c.args[0]), static_cast<int>(c.args[1]), c.textColour};
        }
        return texts;
    }

    host::ManualClock clock_{10000};
    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
};

constexpr host::Colour kColumnWhite = host::rgb(255, 255, 255);
constexpr host::Colour kColumnBlack = host::rgb(0, 0, 0);
constexpr host::Colour kColumnGrey = host::rgb(102, 102, 102);

}  // namespace

// The flight display's keys with the NAV MODE list of a unit with two GPS receivers and one NAV
// radio (the NAV entry greyed or not): every entry lies whole above the key labels' row, in the
// list's order under its title, inside the screen.
TEST_F(SoftKeyChoiceColumnTest, EveryEntryStandsAboveTheKeyLabelsRow)
{
    for (const std::uint32_t navKind : {kMenuButton, kMenuGreyedChoice}) {
        MenuItem sources[] = {MenuItem{kMenuButton, L"GPS1", noAction}, MenuItem{kMenuButton, L"GPS2", noAction},
                              MenuItem{navKind, L"NAV", noAction}, MenuItem{}};
        MenuItem menu[] = {MenuItem{kMenuButton, L"PFD", noAction}, MenuItem{kMenuButton, L"MAP", noAction},
                           MenuItem{kMenuButton, L"ENG", noAction},
                           MenuItem{kMenuDeferredChoice, L"NAV MODE", noAction, sources},
                           MenuItem{kMenuButton, L"SET DA", noAction}, MenuItem{}};
        setMenu(menu, nullptr);
        setMenuMode(kMenuPage);
        resetSoftKeyWidth();
        const auto texts = frame();
        const host::Colour navColour = navKind == kMenuGreyedChoice ? kColumnGrey : kColumnWhite;
        for (const auto& key : {std::pair{L"PFD", kColumnWhite}, {L"ENG", kColumnWhite}, {L"Next", kColumnWhite}, {L"NAV", kColumnBlack},
                                {L"MODE", kColumnBlack}, {L"GPS1", kColumnWhite}, {L"GPS2", kColumnWhite}, {L"NAV", navColour}}) {
            ASSERT_TRUE(texts.count({key.first, key.second})) << key.first;
        }
        // The key labels' row: a one-line label box ends at the screen's lower edge, its text 2
        // pixels below the box top.
        const int labelRowTop = texts.at({L"ENG", kColumnWhite}).y - 2;
        EXPECT_EQ(texts.at({L"PFD", kColumnWhite}).y - 2, labelRowTop);
        EXPECT_EQ(texts.at({L"Next", kColumnWhite}).y - 2, labelRowTop);

        const int height = dc_->textExtent(L"GPS1").cy;
        int above = -1;
        for (const auto& row : {std::pair{L"NAV", kColumnBlack}, {L"MODE", kColumnBlack}, {L"GPS1", kColumnWhite}, {L"GPS2", kColumnWhite},
                                {L"NAV", navColour}}) {
            const ColumnText d = texts.at({row.first, row.second});
            EXPECT_GT(d.y, above) << row.first;  // the title first, then the entries in order
            EXPECT_GE(d.y, 0) << row.first;
            EXPECT_LE(d.y + height, labelRowTop) << row.first;  // whole, above the key labels
            EXPECT_NEAR(d.x + dc_->textExtent(row.first).cx / 2, softKeyCentre(3), 1) << row.first;  // over its key
            above = d.y + height - 1;
        }
        // Nothing is drawn in the NAV MODE key's place in the labels' row.
        for (const auto& c : recorder_->calls()) {
            if (c.name != "drawTextAt" || c.args.size() < 2) continue;
            const int x = static_cast<int>(c.args[0]);
            const bool inColumn = x > softKeyCentre(2) + softKeyWidth() / 2 && x < softKeyCentre(4) - softKeyWidth() / 2;
            if (inColumn) EXPECT_LT(c.args[1], labelRowTop);
        }
        // What the bar publishes for other pages' pop-ups is above the column's title.
        EXPECT_LT(softKeyTop.load(), texts.at({L"NAV", kColumnBlack}).y);
        resetMenuEngine();
    }
}
