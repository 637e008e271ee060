/*
 * Start-up values of the page and menu settings: every layout is on, and the page-flip table holds
 * the last PFD, MAP and ENG page in slots 0 to 2, with the other sixteen slots empty.
 */
#include "menus/page_settings.h"

std::atomic<int> gPageChange{1};
std::atomic<int> gInitialMenuTimeoutSec{50};
std::atomic<int> gUsedMenuTimeoutSec{25};
std::atomic<int> gDefaultPage{1};
std::atomic<int> gFullScreenPfd{1};
std::atomic<int> gFullScreenMapArcView{1};
std::atomic<int> gFullScreenMapCenterView{1};
std::atomic<int> gFullScreenMapNorthUp{1};
std::atomic<int> gFullScreenWx500{1};
std::atomic<int> gFullScreenHsi{1};
std::atomic<int> gFullScreenEng{1};
std::atomic<int> gSplitPfdLeftMapRight{1};
std::atomic<int> gSplitPfdLeftHsiRight{1};
std::atomic<int> gSplitPfdLeftEngRight{1};
std::atomic<int> gSplitEngLeftMapRight{1};
std::atomic<int> gPageFlipPage[kPageFlipSlots] = {-2, -3, -4, -1, -1, -1, -1, -1, -1, -1,
                                                 -1, -1, -1, -1, -1, -1, -1, -1, -1};
