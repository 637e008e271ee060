/*
 * Carries out the page keys, the external page button and a short history of the detail and
 * nearest pages. A family key clears the history, picks the family's next enabled layout through
 * nextEnabledPage and stores it as that family's last page. The page button walks the page-flip
 * slots and either runs a family key or jumps to the page a slot stores. pushPageHistory records a
 * code for the page being left, and popPageHistory turns the newest code back into a page and
 * menu. Each function that changes pages or the history holds gMenuEngine.mutex, which also guards
 * gHistory.
 */
#include "menus/page_keys.h"

#include "app/menus/main_menu.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "menus/page_settings.h"
#include "menus/soft_key_bar.h"

#include <mutex>

// Starts at 0, so with the default table the first button press searches from slot 1 on.
std::atomic<int> gPageFlipSlot{0};

namespace {

constexpr int kPfdFamily[] = {1, 5, 38, 4};
constexpr int kMapFamily[] = {3, 22, 7, 51, 33};
constexpr int kEngFamily[] = {2, 6};

// Oldest entry first; when it is full, pushPageHistory drops entry 0 and shifts the rest down.
constexpr int kHistoryMax = 8;
int gHistory[kHistoryMax];
int gHistoryCount = 0;

bool on(const std::atomic<int>& setting) { return setting.load(std::memory_order_relaxed) != 0; }

template <std::size_t N>
bool inFamily(const int (&family)[N], int page)
{
    for (int p : family) {
        if (p == page) return true;
    }
    return false;
}

// Clearing the history first means a family key always leaves the detail and nearest pages. On
// page 1, with the PFD lock on and that layout enabled, the key only starts the lock pop-up.
// lastShown is stored before the switch so that the family resumes there next time.
template <std::size_t N>
int selectFamilyPage(const int (&family)[N], std::atomic<PageId>& lastShown)
{
    std::lock_guard lock(gMenuEngine.mutex);
    clearPageHistory();
    const int current = static_cast<int>(currentPage());
    if (current == 1 && gMenuServices.pfdLockOn && gMenuServices.pfdLockOn() && isLayoutEnabled(PageId::Pfd)) {
        startPfdLockPopup();
        return 0;
    }
    const int next = nextEnabledPage(current, family, static_cast<int>(N), static_cast<int>(lastShown.load()));
    if (next < 0) return 0;
    lastShown.store(static_cast<PageId>(next));
    setCurrentPage(static_cast<PageId>(next));
    showPageMenu();
    return 0;
}

void replaceWithFrequencyMenu()
{
    replaceMenu(gMenuServices.frequencyMenu);
    gMenuEngine.exitItem = gMenuServices.frequencyMenuExitItem;
    setMenuMode(kMenuPage);
}

bool radioListShown()
{
    for (MenuItem* m : gMenuServices.radioListMenus) {
        if (m && gMenuEngine.softKeyMenu == m) return true;
    }
    return false;
}

}  // namespace

bool isLayoutEnabled(PageId page)
{
    switch (static_cast<int>(page)) {
    case 1: return on(gFullScreenPfd);
    case 3: return on(gFullScreenMapArcView);
    case 22: return on(gFullScreenMapCenterView);
    case 33: return on(gFullScreenMapNorthUp);
    case 7: return on(gFullScreenHsi);
    case 2: return on(gFullScreenEng);
    case 5: return on(gSplitPfdLeftMapRight);
    case 38: return on(gSplitPfdLeftHsiRight);
    case 4: return on(gSplitPfdLeftEngRight);
    case 6: return on(gSplitEngLeftMapRight);
    case 51: return on(gFullScreenWx500) && gMenuServices.wx500Present && gMenuServices.wx500Present();
    default: return true;
    }
}

// With PFD {1,5,38,4}: from 5, with 38 off and 4 on, the forward scan gives 4. From 4 nothing
// follows, so the last scan wraps to 1 if it is enabled. From a map page, an enabled lastShown of
// 38 is returned; a lastShown outside the family is ignored.
int nextEnabledPage(int current, const int* family, int count, int lastShown)
{
    int position = -1;
    for (int i = 0; i < count; ++i) {
        if (family[i] == current) position = i;
    }
    if (position >= 0) {
        for (int i = position + 1; i < count; ++i) {
            if (isLayoutEnabled(static_cast<PageId>(family[i]))) return family[i];
        }
    } else if (isLayoutEnabled(static_cast<PageId>(lastShown))) {
        bool member = false;
        for (int i = 0; i < count; ++i) member = member || family[i] == lastShown;
        if (member) return lastShown;
    }
    for (int i = 0; i < count; ++i) {
        if (isLayoutEnabled(static_cast<PageId>(family[i]))) return family[i];
    }
    return -1;
}

int selectPfdPage(int) { return selectFamilyPage(kPfdFamily, gLastPfdPage); }
int selectMapPage(int) { return selectFamilyPage(kMapFamily, gLastMapPage); }
int selectEngPage(int) { return selectFamilyPage(kEngFamily, gLastEngPage); }

// Does nothing unless the soft-key menu shown has a PFD, MAP or ENG page key.
int cycleScreenLayout(int)
{
    std::lock_guard lock(gMenuEngine.mutex);
    bool pageKey = false;
    MenuItem* menu = gMenuEngine.softKeyMenu;
    for (int i = 0, n = menuLength(menu); i < n; ++i) {
        MenuHandler h = menu[i].handler;
        if (menu[i].kind == kMenuButton && (h == &selectPfdPage || h == &selectMapPage || h == &selectEngPage)) pageKey = true;
    }
    if (!pageKey) return 0;
    int slot = gPageFlipSlot.load(std::memory_order_relaxed);
    int value = -1;
    // Moves on at most 19 slots, wrapping from 18 to 0, to the next non-empty slot. With the
    // default table, slot 0 moves to slot 1 (-3, the MAP key). Slot 2 runs through the empty slots
    // 3 to 18 and wraps to slot 0 (-2). With every slot at -1, the search ends on the slot it
    // started from.
    for (int step = 0; step < kPageFlipSlots; ++step) {
        slot = slot + 1 >= kPageFlipSlots ? 0 : slot + 1;
        value = gPageFlipPage[slot].load(std::memory_order_relaxed);
        if (value != -1) break;
    }
    gPageFlipSlot.store(slot, std::memory_order_relaxed);
    switch (value) {
    case -1: return 0;
    case -2: selectPfdPage(); showPageMenu(); return 0;
    case -3: selectMapPage(); showPageMenu(); return 0;
    case -4: selectEngPage(); showPageMenu(); return 0;
    default: break;
    }
    // A stored page becomes its family's last page, so the family key later resumes there.
    if (inFamily(kPfdFamily, value)) gLastPfdPage.store(static_cast<PageId>(value));
    else if (inFamily(kMapFamily, value)) gLastMapPage.store(static_cast<PageId>(value));
    else if (inFamily(kEngFamily, value)) gLastEngPage.store(static_cast<PageId>(value));
    setCurrentPage(static_cast<PageId>(value));
    showPageMenu();
    return 0;
}

// A full history drops its oldest entry first. Page 16 pushes 2 when the object-details menu is
// shown or the newest entry is 2, and 1 otherwise. Pages 28, 30, 29 and 35 push 3, 4, 5 and 6;
// other pages push nothing.
void pushPageHistory()
{
    std::lock_guard lock(gMenuEngine.mutex);
    if (gHistoryCount == kHistoryMax) {
        for (int i = 1; i < kHistoryMax; ++i) gHistory[i - 1] = gHistory[i];
        --gHistoryCount;
    }
    int code = 0;
    switch (static_cast<int>(currentPage())) {
    case 16: {
        const bool details = gMenuServices.objectDetailsMenu && gMenuEngine.softKeyMenu == gMenuServices.objectDetailsMenu;
        code = details || (gHistoryCount > 0 && gHistory[gHistoryCount - 1] == 2) ? 2 : 1;
        break;
    }
    case 28: code = 3; break;
    case 30: code = 4; break;
    case 29: code = 5; break;
    case 35: code = 6; break;
    default: return;
    }
    gHistory[gHistoryCount++] = code;
}

// With no history, the fallback page is shown. Code 1 returns to the frequency menu when a radio
// list or the send-to-radios menu is shown; for a radio list it shows the object-details page
// first. Otherwise code 1 returns to the object-details page, and it clears the map's selected
// frequency when leaving the map-object frequency menu.
void popPageHistory(PageId fallback)
{
    std::lock_guard lock(gMenuEngine.mutex);
    if (gHistoryCount == 0) {
        setCurrentPage(fallback);
        showPageMenu();
        return;
    }
    const int code = gHistory[--gHistoryCount];
    const bool radioList = radioListShown();
    switch (code) {
    case 1:
        if (radioList) {
            setCurrentPage(PageId::ObjectDetails);
            showPageMenu();
            replaceWithFrequencyMenu();
        } else if (gMenuServices.sendToRadiosMenu && gMenuEngine.softKeyMenu == gMenuServices.sendToRadiosMenu) {
            replaceWithFrequencyMenu();
        } else {
            if (gMenuServices.mapObjectFrequencyMenu && gMenuEngine.softKeyMenu == gMenuServices.mapObjectFrequencyMenu &&
                gMenuServices.clearMapSelectedFrequency) {
                gMenuServices.clearMapSelectedFrequency();
            }
            setCurrentPage(PageId::ObjectDetails);
            showPageMenu();
        }
        break;
    case 2:
        if (gMenuServices.showObjectDetailsMenu) gMenuServices.showObjectDetailsMenu();
        if (radioList) replaceWithFrequencyMenu();
        break;
    case 3: setCurrentPage(PageId::NearestAirports); showPageMenu(); break;
    case 4: setCurrentPage(PageId::NearestNavaids); showPageMenu(); break;
    case 5: setCurrentPage(PageId::NearestWeatherFreq); showPageMenu(); break;
    case 6: setCurrentPage(PageId::NearestMetar); showPageMenu(); break;
    default: break;
    }
}

void clearPageHistory()
{
    std::lock_guard lock(gMenuEngine.mutex);
    gHistoryCount = 0;
}

int pageHistoryDepth()
{
    std::lock_guard lock(gMenuEngine.mutex);
    return gHistoryCount;
}
