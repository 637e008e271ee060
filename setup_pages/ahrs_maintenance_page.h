#pragma once
// The "AHRS Maintenance" page (its lines: setup_pages/ahrs_maintenance_items.h). Opening it asks
// both AHRS units for their extended output, which the status lines need; the request stays in
// force until the program restarts (closing the page changes nothing for the units).

#include "settings/setup_page.h"

class AhrsMaintenancePage : public SetupPage {
public:
    AhrsMaintenancePage(ItemList* items, int left, int top, int right, int bottom)
        : SetupPage(items, left, top, right, bottom)
    {
    }
    void activate() override;
    void deactivate() override;
};
