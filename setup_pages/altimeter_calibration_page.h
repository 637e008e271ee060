#pragma once
// The "Altimeter Calibration" page. Not built yet: a plain set-up page over the item list it is
// given, with no lines of its own and no behaviour beyond opening and closing.

#include "settings/setup_page.h"

class AltimeterCalibrationPage : public SetupPage {
public:
    AltimeterCalibrationPage(ItemList* items, int left, int top, int right, int bottom)
        : SetupPage(items, left, top, right, bottom)
    {
    }
};
