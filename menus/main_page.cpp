#include "menus/main_page.h"

#include "base/page_id.h"
#include "menus/page_settings.h"

void restoreMainPage()
{
    const int value = gDefaultPage.load(std::memory_order_relaxed);
    const PageId page = static_cast<PageId>(value);
    setCurrentPage(page);
    // The page family remembers the page too, so that its page key comes back to it.
    switch (value) {
    case 1:
    case 4:
    case 5:
    case 38: gLastPfdPage.store(page, std::memory_order_relaxed); break;
    case 2:
    case 6: gLastEngPage.store(page, std::memory_order_relaxed); break;
    case 3:
    case 7:
    case 22:
    case 33:
    case 51: gLastMapPage.store(page, std::memory_order_relaxed); break;
    default: break;
    }
}
