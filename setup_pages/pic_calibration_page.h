#pragma once
// The "PIC Calibration Data" page: the co-processor's calibration record, ten read-only lines
// (setup_pages/identification_items.h) that the maintenance builder places in it, from
// "5-Volt Reference" to "PIC boot loader version". A plain set-up sub-page otherwise.

#include "settings/setup_list_page.h"

class PicCalibrationPage : public SetupListPage {
public:
    PicCalibrationPage(ItemList* items, int left, int top, int right, int bottom)
        : SetupListPage(items, left, top, right, bottom)
    {
    }
};
