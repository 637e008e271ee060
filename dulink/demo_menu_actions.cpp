#include "dulink/demo_menu_actions.h"

#include "dulink/du_link.h"

int playDemo(int) { return 0; }
int recordDemo(int) { return 0; }
int stopDemo(int) { return 0; }
int sendLimitsToOthers(int)
{
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->sendLimitsToOthers();
    return 1;
}
