#pragma once
// The "CANCEL CHANGES" page. Least form: a plain set-up sub-page with an item list of its own, no
// lines and no drawing of its own; it opens and closes, and carries the busy flag that its YES key
// (restoreSettingsKey) holds set while the saved settings are reloaded.

#include "settings/item_list.h"
#include "settings/setup_list_page.h"

#include <atomic>

class CancelChangesPage : public SetupListPage {
public:
    CancelChangesPage(int left, int top, int right, int bottom)
        : SetupListPage(new ItemList(true), left, top, right, bottom)
    {
    }

    // 1 while YES reloads the saved settings, else 0. Set on the key's thread, read by the frame.
    int restoring() const { return restoring_.load(std::memory_order_relaxed); }
    void setRestoring(int restoring) { restoring_.store(restoring, std::memory_order_relaxed); }

private:
    std::atomic<int> restoring_{0};
};
