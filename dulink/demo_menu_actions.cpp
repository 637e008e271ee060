/*
 * Forwards the SEND LIMITS key to the link when one exists.
 */
#include "dulink/demo_menu_actions.h"

#include "dulink/du_link.h"

int sendLimitsToOthers(int)
{
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->sendLimitsToOthers();
    // Returns 1 either way.
    return 1;
}
