#pragma once
// The "PIC Calibration Data" page (the co-processor's calibration record). Not built yet: a plain
// set-up sub-page over the item list it is given, with no lines of its own and no behaviour beyond
// opening and closing.

#include "settings/setup_list_page.h"

class PicCalibrationPage : public SetupListPage {
public:
    PicCalibrationPage(ItemList* items, int left, int top, int right, int bottom)
        : SetupListPage(items, left, top, right, bottom)
    {
    }
};
