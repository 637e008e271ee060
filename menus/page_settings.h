#pragma once
// General set-up settings of pages and menus: page change, menu time-outs, the default page, the
// screen layouts the page keys step through and the page-flip slots.
#include <atomic>
#include <cstdint>

// "Page change": 0 single click, 1 double click.
extern std::atomic<int> gPageChange;
// Menu time-outs in tenths of a second.
extern std::atomic<int> gInitialMenuTimeoutSec;
extern std::atomic<int> gUsedMenuTimeoutSec;
// "Default page" (a PageId).
extern std::atomic<int> gDefaultPage;
// Layouts (0 off, 1 on).
extern std::atomic<int> gFullScreenPfd;
extern std::atomic<int> gFullScreenMapArcView;
extern std::atomic<int> gFullScreenMapCenterView;
extern std::atomic<int> gFullScreenMapNorthUp;
extern std::atomic<int> gFullScreenWx500;
extern std::atomic<int> gFullScreenHsi;
extern std::atomic<int> gFullScreenEng;
extern std::atomic<int> gSplitPfdLeftMapRight;
extern std::atomic<int> gSplitPfdLeftHsiRight;
extern std::atomic<int> gSplitPfdLeftEngRight;
extern std::atomic<int> gSplitEngLeftMapRight;
// "Page Flip: Page #1".."#19": a PageId, -1 none, -2/-3/-4 the last PFD/MAP/ENG page.
inline constexpr int kPageFlipSlots = 19;
extern std::atomic<int> gPageFlipPage[kPageFlipSlots];
