/*
 * The pending confirmation item, atomic because it is read while drawing.
 */
#include "settings/setup_confirm.h"

std::atomic<SetupItem*> gPendingConfirmItem{nullptr};
