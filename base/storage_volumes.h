#pragma once
// The unit's volumes at start and on demand: the object store settling, the memory card
// "\Storage Card" and the USB drive "\Hard Disk".

#include "base/page_id.h"

#include <atomic>
#include <string>

// 1 when "\Storage Card" existed at start, else 0. Set once by WinMain.
extern std::atomic<int> gStorageCardPresent;
// Waits until the object store's free space is below 5 MB, at most 3000 ms.
void waitForObjectStore();
// 1 when "\Storage Card" is found.
int waitForStorageCard();
// Looks again every 600 ms for up to 3000 ms when the card is not there at once.
int waitForStorageCardAtStart();

// Waits for the USB drive "\Hard Disk": when found, path = "\" + its name and 1; otherwise polls
// every 100 ms while gCurrentPage still equals page, and returns 0 once the page has changed.
int waitForUsbDrive(std::wstring& path, PageId page);
