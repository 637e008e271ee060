// Reviewed pictures of set-up pages as a fresh unit (no Settings.dat) shows them when the pilot
// opens them from the settings menu: the page over the black screen, drawn with the drawing table.
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "settings/settings_menu.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"
#include "support/golden.h"
#include "support/setup_page_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class SetupPageGoldenTest : public SetupPageFixture {
protected:
    // The frame's drawing of a set-up page.
    void draw()
    {
        dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        drawCurrentSetupPage(*dc);
    }
};

// The first screen: the column heads, the first ten rows from "Up reference" with the cursor on
// it, the lit lower mark (more rows below) and the first row's help line.
TEST_F(SetupPageGoldenTest, PrimaryFlightDisplayFirstScreen)
{
    ASSERT_NO_FATAL_FAILURE(open(L"Primary Flight Display"));
    ASSERT_EQ(gCurrentSetupPage.load(), gPfdSetupPage);
    draw();
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "settings/pfd-setup-page"));
}

}  // namespace
