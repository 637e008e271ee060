#pragma once
// The action item waiting for the pilot's YES on the "ARE YOU SURE?" prompt (set by the item's
// select just before the prompt goes up; null while none).

#include <atomic>

class SetupItem;

extern std::atomic<SetupItem*> gPendingConfirmItem;
