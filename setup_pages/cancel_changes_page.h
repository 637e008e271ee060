#pragma once
// The "CANCEL CHANGES" page: CANCEL on the set-up menus opens it when settings changed since the
// last save or load. YES (restoreSavedSettings) reloads the saved settings and leaves the set-up;
// NO (deactivate) goes back to the set-up page the pilot came from, or to the settings menu.

#include "settings/item_list.h"
#include "settings/setup_list_page.h"

#include <atomic>

class CancelChangesPage : public SetupListPage {
public:
    CancelChangesPage(int left, int top, int right, int bottom)
        : SetupListPage(new ItemList(true), left, top, right, bottom)
    {
    }

    // Remembers the set-up page shown (none when the settings menu is up) and puts up YES / NO.
    void activate() override;
    // NO: the remembered page again, or the settings menu.
    void deactivate() override;
    void draw(host::DrawContext& dc) override;

    // 1 while YES reloads the saved settings, else 0. Set on the key's thread, read by the frame.
    int restoring() const { return restoring_.load(std::memory_order_relaxed); }
    void setRestoring(int restoring) { restoring_.store(restoring, std::memory_order_relaxed); }
    SetupPage* rememberedPage() const { return remembered_.load(std::memory_order_acquire); }

private:
    std::atomic<int> restoring_{0};
    std::atomic<SetupPage*> remembered_{nullptr};
};

// YES on the page: keys hidden and input ignored, "Restoring settings..." for 500 ms, the pending
// resets ("Reset Oil Hours on next SAVE", "Reset/Clear Settings") back to No, the saved settings
// loaded (not in demo playback), then out of the set-up to the main page.
int restoreSavedSettings(int = 0);
// "CANCEL CHANGES": page 9 with "YES" (reload the settings) and "NO" (leave the page).
int showRestoreSettingsPrompt(int = 0);
