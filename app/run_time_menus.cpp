/*
 * Installs the feedback report page's menu and its CLEAR prompt into the shared menu engine. Each
 * routine sets the item table, the exit item and the menu mode together under the engine's mutex.
 * The prompt's NO and YES keys both end in showFeedbackPage. isFeedbackClearPrompt tells whether
 * the prompt's table is the current menu.
 */
#include "app/run_time_menus.h"

#include "app/menu_engine.h"
#include "app/menu_tables.h"
#include "app/page_id.h"

#include <mutex>

namespace {

// The feedback report's save and delete are not built yet: the keys are there and do nothing.
int saveFeedbackReportKey(int) { return 0; }
int deleteFeedbackReportKey(int) { return showFeedbackPage(); }

// Each table ends with a kMenuEnd entry, and the blank entry keeps SAVE and CLEAR apart.
MenuItem gFeedbackMenu[] = {
    {kMenuButton, L"SAVE", &saveFeedbackReportKey},
    {kMenuBlank},
    {kMenuButton, L"CLEAR", &showFeedbackClearPrompt},
    {kMenuEnd},
};
MenuItem gFeedbackExit = {kMenuButton, L"ACCEPT", &acceptPowerUpStatus};
MenuItem gFeedbackClearPrompt[] = {
    {kMenuButton, L"NO", &showFeedbackPage},
    {kMenuButton, L"YES", &deleteFeedbackReportKey},
    {kMenuEnd},
};
MenuItem gFeedbackClearExit = {kMenuButton, L"NO", &showFeedbackPage};

}  // namespace

bool isServoTestPrompt() { return false; }
bool isServoDirectionMenu() { return false; }
bool isAhrsLoadSourceMenu() { return false; }

int showFeedbackPage(int)
{
    std::lock_guard lock(gMenuEngine.mutex);
    setCurrentPage(PageId::FeedbackReport);
    setMenu(gFeedbackMenu, nullptr);
    gMenuEngine.exitItem = &gFeedbackExit;
    setMenuMode(kMenuPage);
    return 0;
}

int showFeedbackClearPrompt(int)
{
    // The current page is not changed, so the prompt is installed over the feedback page.
    std::lock_guard lock(gMenuEngine.mutex);
    setMenu(gFeedbackClearPrompt, nullptr);
    gMenuEngine.exitItem = &gFeedbackClearExit;
    setMenuMode(kMenuPage);
    setMenuPinned(true);
    return 0;
}

bool isFeedbackClearPrompt() { return isCurrentMenu(gFeedbackClearPrompt); }
