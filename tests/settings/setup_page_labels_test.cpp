// The labels of the set-up pages' rows on the 400 x 240 screen: a label longer than its column
// (from the page's left edge to the divider, with the cursor mark before it) is drawn whole, in
// the first smaller font in which it fits, on the row's baseline; one that fits keeps font 0.
#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "settings/setup_item.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_page.h"
#include "support/setup_page_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class SetupPageLabelsTest : public SetupPageFixture {
protected:
    // Moves the open page's cursor to the row with that label.
    void cursorTo(const std::wstring& label)
    {
        SetupPage* page = gCurrentSetupPage.load();
        ASSERT_NE(page, nullptr);
        for (int step = 0; step < 60; ++step) {
            page->draw(*dc);  // the current item follows the cursor when the page is drawn
            SetupItem* current = page->currentItem();
            if (current && current->label() && label == current->label()) return;
            page->cursorDown();
        }
        FAIL() << "no row with that label";
    }
    std::vector<host::DrawCall> drawPage()
    {
        auto recorder = std::make_shared<host::DrawRecorder>();
        dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        dc->attachRecorder(recorder);
        gCurrentSetupPage.load()->draw(*dc);
        dc->attachRecorder(nullptr);
        return recorder->calls();
    }
};

TEST_F(SetupPageLabelsTest, ALabelLongerThanItsColumnIsDrawnWholeInASmallerFont)
{
    const struct {
        const wchar_t* page;
        const wchar_t* label;
        bool smaller;
    } rows[] = {
        {L"Primary Flight Display", L"Stall speed, landing config (Vso)", true},
        {L"Primary Flight Display", L"Max structural cruise spd (Vno)", true},
        {L"Primary Flight Display", L"Never exceed speed (Vne)", false},
        {L"Display Unit Maintenance", L"Collect recent AHRS data", false},
        {L"Display Unit Maintenance", L"Save recent AHRS data internally", true},
    };
    const int divider = (0 + 399) / 2 - 5;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.label);
        ASSERT_NO_FATAL_FAILURE(open(row.page));  // the rows are in the pages' order
        ASSERT_NO_FATAL_FAILURE(cursorTo(row.label));
        const auto calls = drawPage();
        const host::DrawCall* label = nullptr;
        const host::DrawCall* value = nullptr;
        int cursorLeft = 400;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const host::DrawCall& c = calls[i];
            if (c.name == "drawTextAt" && c.text == row.label) {
                label = &c;
                // The row's value and cursor mark follow its label, before the next row's label.
                for (std::size_t j = i + 1; j < calls.size(); ++j) {
                    if (calls[j].name == "drawTextAt" && calls[j].args[0] < divider) break;
                    if (calls[j].name == "polygon" && cursorLeft == 400)
                        cursorLeft = static_cast<int>(std::min(calls[j].args[0], calls[j].args[2]));
                    if (calls[j].name == "drawTextAt" && !value) value = &calls[j];
                }
            }
        }
        ASSERT_NE(label, nullptr);
        dc->selectFont(label->font);
        const host::Size size = dc->textExtent(row.label);
        const int ascent = dc->textMetrics().ascent;
        EXPECT_GE(label->args[0], 0) << "the label starts on the screen";
        EXPECT_LE(label->args[0] + size.cx, divider - 5) << "and ends before the divider";
        EXPECT_GE(cursorLeft, 0) << "its cursor mark stands on the screen";
        EXPECT_EQ(label->font != gGdi.fonts[0], row.smaller);
        if (value) {
            dc->selectFont(value->font);
            EXPECT_EQ(label->args[1] + ascent, value->args[1] + dc->textMetrics().ascent) << "one baseline";
        }
    }
}

}  // namespace
