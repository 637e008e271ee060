#include "dulink/demo_menu_actions.h"

#include "dulink/du_link.h"

int openLogbook(int) { return 0; }
int sendLimitsToOthers(int)
{
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->sendLimitsToOthers();
    return 1;
}
int onLogbookKnob(int) { return 0; }
int onLogbookValueKnob(int) { return 0; }
int downloadNewLogbookEntries(int) { return 0; }
int downloadAllLogbookEntries(int) { return 0; }
int selectLogbookField(int) { return 0; }
int setLogbookFlightTypeVfr(int) { return 0; }
int setLogbookFlightTypeIfr(int) { return 0; }
int saveLogbookValue(int) { return 0; }
int cancelLogbookValue(int) { return 0; }
