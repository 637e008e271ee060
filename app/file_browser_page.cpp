/*
 * Defines the active-browser pointer, which starts as null.
 */
#include "app/file_browser_page.h"

std::atomic<FileBrowser*> gActiveFileBrowser{nullptr};
