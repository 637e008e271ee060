#pragma once
// The "AHRS Maintenance" page, which selects the AHRS unit its status lines show. Not built yet: a
// plain set-up page over the item list it is given, with no lines of its own and no behaviour
// beyond opening and closing.

#include "settings/setup_page.h"

class AhrsMaintenancePage : public SetupPage {
public:
    AhrsMaintenancePage(ItemList* items, int left, int top, int right, int bottom)
        : SetupPage(items, left, top, right, bottom)
    {
    }
};
