/*
 * Asks for confirmation before an action runs by marking the item as pending and raising the
 * prompt.
 */
#include "setup_pages/action_item.h"

#include "app/menus/menu_tables.h"
#include "settings/setup_confirm.h"

int ActionItem::select()
{
    if (busy() && ignoresSelectWhileBusy()) return 1;
    gPendingConfirmItem.store(this, std::memory_order_release);
    showConfirmPrompt();
    return 1;
}
