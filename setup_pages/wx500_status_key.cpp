/*
 * Activates the maintenance page and then the status page over it, and always returns 0.
 */
#include "setup_pages/wx500_status_key.h"

#include "settings/setup_page.h"
#include "settings/setup_tree.h"

int openWx500StatusKey(int)
{
    if (gUnitMaintenancePage == nullptr || gWx500StatusPage == nullptr) return 0;
    gUnitMaintenancePage->activate();
    gWx500StatusPage->activate();
    return 0;
}
