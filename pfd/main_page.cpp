/*
 * Makes the page named by the default-page setting the current page.
 */
#include "pfd/main_page.h"

#include "app/page_id.h"
#include "settings/page_settings.h"

void restoreMainPage()
{
    setCurrentPage(static_cast<PageId>(gDefaultPage.load(std::memory_order_relaxed)));
}
