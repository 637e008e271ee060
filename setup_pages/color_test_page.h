#pragma once
// The "Color Test" page (Display Unit Maintenance): for each of the red, green, blue and gray
// ramps, one square per level 0 to 255 whose colour the system palette holds exactly, so an
// installer sees which shades the display shows as they are. No items; MAIN returns.

#include "settings/item_list.h"
#include "settings/setup_list_page.h"

class ColorTestPage : public SetupListPage {
public:
    ColorTestPage(int left, int top, int right, int bottom)
        : SetupListPage(new ItemList(true), left, top, right, bottom)
    {
    }

    void draw(host::DrawContext& dc) override;
    // Nothing to select.
    void cursorDown() override {}
};

// The squares of one ramp (0 red, 1 green, 2 blue, 3 gray): the levels whose colour is an exact
// palette entry, in order.
int colorTestSquares(int ramp);
