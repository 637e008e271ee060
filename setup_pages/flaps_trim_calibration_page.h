#pragma once
// The "Flaps and Trim Calibration" page. Not built yet: a plain set-up sub-page with an item list
// of its own, with no lines of its own and no behaviour beyond opening and closing.

#include "settings/item_list.h"
#include "settings/setup_list_page.h"

class FlapsTrimCalibrationPage : public SetupListPage {
public:
    FlapsTrimCalibrationPage(int left, int top, int right, int bottom)
        : SetupListPage(new ItemList(true), left, top, right, bottom)
    {
    }
};
