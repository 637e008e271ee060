#pragma once
// The page keys ("PFD", "MAP", "ENG" of the main menus), the external page button and the
// screen layouts they step through.
//
// Families, in order: PFD 1, 5, 38, 4; MAP 3, 22, 7, 51, 33; ENG 2, 6. Each page of a family is
// enabled by its layout setting (51 also needs a WX-500 that reports itself present); every other
// page counts as enabled.
#include "base/page_id.h"

#include <atomic>

// The page keys: menu handlers (the argument is not used).
int selectPfdPage(int = 0);
int selectMapPage(int = 0);
int selectEngPage(int = 0);
// The external page button: steps through the page-flip slots.
int cycleScreenLayout(int = 0);

bool isLayoutEnabled(PageId page);
// The next page a family key shows from `current`, or -1 when no page of the family is enabled.
int nextEnabledPage(int current, const int* family, int count, int lastShown);

// The page-flip slot shown last (0..18).
extern std::atomic<int> gPageFlipSlot;

// The page history of the object-details, frequency and nearest pages (up to 8 entries).
void pushPageHistory();
void popPageHistory(PageId fallback);
void clearPageHistory();
int pageHistoryDepth();
