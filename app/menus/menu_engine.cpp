/*
 * Runs the soft-key and two-knob menu state machine on the single global engine E, with every
 * entry point holding E's mutex. handlePanelEvent decodes 18 panel events into knob turns, knob
 * pushes, releases and soft-key presses, and shows a hidden menu on the first event. The soft-key
 * menu has one saved level (pushMenu, popMenu). The knob menu tracks an engaged and a highlighted
 * item per knob. Deferred choices are read into cachedChoice when a menu is installed or shown,
 * and written back by applyMenuChoices when the menu is left. The alarm and status windows
 * snapshot and restore this state. The periodic steps detect 3 s long pushes and time a shown menu
 * out. resetMenuEngine leaves the engine inactive, so it ignores events until setMenuMode sets a
 * mode.
 */
#include "app/menus/menu_engine.h"

#include "app/menus/main_menu.h"
#include "app/menus/menu_services.h"
#include "app/page_id.h"
#include "app/menus/page_keys.h"
#include "app/menus/soft_key_bar.h"
#include "engine/alarm_manager.h"
#include "pfd/main_page.h"
#include "settings/page_settings.h"

#include <algorithm>
#include <cwchar>
#include <mutex>

// The one engine instance and the hooks other modules register. Every function below reads and
// writes these through E.
MenuEngine gMenuEngine;
MenuServices gMenuServices;

namespace {

MenuEngine& E = gMenuEngine;

using Lock = std::lock_guard<host::Mutex>;

// The alarm and STATUS save areas.
struct AlarmSave {
    // saved marks that a snapshot is held. The remaining fields mirror the engine fields that
    // setAlarmMenu(false) puts back.
    bool saved = false;
    MenuItem* softKeyMenu = nullptr;
    MenuItem* savedMenu = nullptr;
    MenuItem* knobMenu = nullptr;
    MenuItem* knobSubMenu = nullptr;
    MenuItem* exitItem = nullptr;
    MenuItem* savedExitItem = nullptr;
    int mode = 0;
    int savedMode = 0;
    bool pinned = false;
    int engagedKnob1 = -1, engagedKnob2 = -1, engagedItem = -1;
    int highlightKnob1 = -1, highlightKnob2 = -1;
    bool selectionMode = false;
    bool keepHighlight = false;
} gAlarmSave;

struct StatusSave {
    // Holds only the menus and the exit item. The mode and the knob engagement are not restored
    // when the status window closes.
    bool saved = false;
    MenuItem* softKeyMenu = nullptr;
    MenuItem* knobMenu = nullptr;
    MenuItem* exitItem = nullptr;
} gStatusSave;

// An item without a handler yields 0, which callers read as choice 0 or as an engage that was
// declined.
int call(MenuItem& item, int argument)
{
    return item.handler ? item.handler(argument) : 0;
}

// Walks the items up to index so that an index past the terminator gives null instead of reading
// past the list. For example, in a three-item menu, index 3 meets kMenuEnd at i = 3 and returns
// null.
MenuItem* itemAt(MenuItem* menu, int index)
{
    if (!menu || index < 0) return nullptr;
    for (int i = 0; i <= index; ++i) {
        if (menu[i].kind == kMenuEnd) return nullptr;
    }
    return &menu[index];
}

// A builder takes precedence over the static list.
MenuItem* choiceList(MenuItem& item)
{
    return item.choicesBuilder ? item.choicesBuilder() : item.choices;
}

// Releases are 3 and 17 for the knobs, 5, 7, 9 and 11 for soft keys 1 to 4, and 13 for the fifth
// key, matching the switch in handlePanelEvent.
bool isRelease(int event)
{
    return event == 3 || event == 5 || event == 7 || event == 9 || event == 11 || event == 13 || event == 17;
}

// Knob turns (0, 1, 14, 15) and knob pushes (2, 16). In knob-hidden mode these do not bring the
// menu up.
bool isKnobEvent(int event)
{
    return event == 0 || event == 1 || event == 2 || event == 14 || event == 15 || event == 16;
}

// Returns a reference so callers assign through it. Knob 0 is the first knob, and any other value
// is the second.
int& engagedOf(int knob) { return knob == 0 ? E.engagedKnob1 : E.engagedKnob2; }
int& highlightOf(int knob) { return knob == 0 ? E.highlightKnob1 : E.highlightKnob2; }
std::uint32_t functionKind(int knob) { return knob == 0 ? kMenuKnob1Function : kMenuKnob2Function; }
std::uint32_t defaultKind(int knob) { return knob == 0 ? kMenuKnob1Default : kMenuKnob2Default; }

// A negative start is clamped to 0. Returns -1 for a null menu or when no item of that kind
// exists.
int firstOfKind(MenuItem* menu, std::uint32_t kind, int start = 0)
{
    if (!menu) return -1;
    const int n = menuLength(menu);
    for (int i = std::max(start, 0); i < n; ++i) {
        if (menu[i].kind == kind) return i;
    }
    return -1;
}

// Restores the single saved level. With nothing saved it does nothing, so repeated pops are
// harmless.
void popMenu()
{
    if (!E.savedMenu) return;
    E.softKeyMenu = E.savedMenu;
    E.exitItem = E.savedExitItem;
    E.mode = E.savedMode;
    E.savedMenu = nullptr;
    E.savedExitItem = nullptr;
    E.savedMode = 0;
}

// Sends code 4 to the engaged function with the exit guard set.
void exitEngaged(MenuItem* knobs, int index)
{
    MenuItem* item = itemAt(knobs, index);
    if (!item) return;
    // installMenus, called from inside the exit handler, checks this guard and does not send a
    // second exit.
    E.exitGuard = true;
    call(*item, kKnobExit);
    E.exitGuard = false;
}

// Commits the outgoing menu's pending choices while it was visible. If the knob menu changes, it
// sends the engaged item its exit (only when sendExit is set and not already inside an exit) and
// clears all engagement and highlight state. It then drops the saved level and reads the new
// menu's choices. Page mode becomes shown, and the pin and pending choice are cleared.
void installMenus(MenuItem* s, MenuItem* k, bool sendExit)
{
    Lock lock(E.mutex);
    E.changing = true;
    if (E.softKeyMenu && E.mode != kMenuHidden && E.mode != kMenuInactive) applyMenuChoices(E.softKeyMenu);
    if (k != E.knobMenu && E.knobMenu) {
        if (sendExit && E.engagedItem >= 0 && !E.exitGuard) exitEngaged(E.knobMenu, E.engagedItem);
        E.engagedKnob1 = E.engagedKnob2 = E.engagedItem = -1;
        E.highlightKnob1 = E.highlightKnob2 = -1;
        E.selectionMode = false;
        E.keepHighlight = false;
    }
    E.savedMenu = nullptr;
    E.knobSubMenu = nullptr;
    E.exitItem = nullptr;
    E.savedExitItem = nullptr;
    E.savedMode = 0;
    E.softKeyMenu = s;
    E.knobMenu = k;
    E.knobOverlay = 0;
    E.firstVisible = 0;
    if (s) evaluateMenuChoices(s);
    E.changing = false;
    if (E.mode == kMenuPage) E.mode = kMenuShown;
    E.pinned = false;
    E.choicePending = false;
}

// Returns 0 with no knob menu and 1 when the menu has no default item. Otherwise it returns the
// handler's result, which pushKnobCycle tests for 3.
int callKnobDefault(std::uint32_t kind, int code)
{
    if (!E.knobMenu) return 0;
    const int index = firstOfKind(E.knobMenu, kind);
    if (index < 0) return 1;
    E.keyUsed = true;
    return call(E.knobMenu[index], code);
}

bool pageKeyHandler(MenuHandler h)
{
    return h == &selectPfdPage || h == &selectMapPage || h == &selectEngPage;
}

// A button press in hidden, shown-by-event or knob-hidden mode does nothing unless it is a page
// key and gPageChange is 0. This keeps the press that brings the menu up from triggering an item.
// A momentary item gets 1 on press and 0 on release.
void pressMenuItem(MenuItem& item)
{
    switch (item.kind) {
    case kMenuButton:
    case kMenuHiddenButton:
    case kMenuMomentary: {
        if (E.mode == kMenuHidden || E.mode == kMenuShownByEvent || E.mode == kMenuKnobHidden) {
            if (!(gPageChange.load(std::memory_order_relaxed) == 0 && pageKeyHandler(item.handler))) return;
        }
        call(item, item.kind == kMenuMomentary ? 1 : 0);
        E.keyUsed = true;
        return;
    }
    case kMenuDeferredChoice:
    case kMenuImmediateChoice: {
        if (E.mode == kMenuHidden || E.mode == kMenuShownByEvent) return;
        MenuItem* list = choiceList(item);
        const int n = menuLength(list);
        // Moves to the next non-blank choice and wraps. For example, with four choices and
        // cachedChoice 1, index 2 is next, or 3 if 2 is blank. From 3, index 4 reaches n, so the
        // search restarts at 0. With cachedChoice -1 it starts at 0. When every choice is blank it
        // lands on 0.
        int index = item.cachedChoice < 0 ? 0 : std::min(item.cachedChoice + 1, n);
        while (index < n && list[index].kind == kMenuBlank) ++index;
        if (index >= n) {
            index = 0;
            while (index < n && list[index].kind == kMenuBlank) ++index;
            if (index >= n) index = 0;
        }
        item.cachedChoice = index;
        // An immediate choice runs now. A deferred one is only recorded, and applyMenuChoices runs
        // it when the menu is left.
        if (item.kind == kMenuImmediateChoice) {
            if (index < n) call(list[index], 0);
        } else {
            E.choicePending = true;
        }
        E.keyUsed = true;
        return;
    }
    case kMenuCharGroup: {
        if (E.mode == kMenuHidden || E.mode == kMenuShownByEvent || !item.label) return;
        const int length = static_cast<int>(std::wcslen(item.label));
        // Steps through the label's characters and wraps. For the label "ABC", -1 goes to 0, then
        // 1, 2, and back to 0. The other character groups are reset to -1, so only one group holds
        // a character.
        item.cachedChoice = item.cachedChoice + 1 < length && item.cachedChoice + 1 >= 0 ? item.cachedChoice + 1 : 0;
        for (int i = 0, n = menuLength(E.softKeyMenu); i < n; ++i) {
            if (&E.softKeyMenu[i] != &item && E.softKeyMenu[i].kind == kMenuCharGroup) E.softKeyMenu[i].cachedChoice = -1;
        }
        call(item, item.cachedChoice);
        E.keyUsed = true;
        return;
    }
    default:
        return;
    }
}

void releaseMenuItem(MenuItem& item)
{
    if (item.kind == kMenuMomentary) call(item, 0);
}

// Flight-display pages are numbered 1, 4, 5 and 38.
bool isPfdPage(int page) { return page == 1 || page == 5 || page == 4 || page == 38; }

bool isOneOf(const MenuItem* menu, const MenuItem* a, const MenuItem* b, const MenuItem* c)
{
    return menu && (menu == a || menu == b || menu == c);
}

void softKeyPress(int slot)
{
    const int page = static_cast<int>(currentPage());
    // While this event has just brought the menu up, slot 2 on a flight-display page with a MISSED
    // or EXECUTE offer runs the approach key instead of an item. It hides the menu and re-reads
    // the autopilot choices that the key may have changed.
    if (E.mode == kMenuShownByEvent && slot == 2 && isPfdPage(page) && gMenuServices.approachKeyOffer) {
        const wchar_t* offer = gMenuServices.approachKeyOffer();
        if (offer && (std::wcscmp(offer, L"MISSED") == 0 || std::wcscmp(offer, L"EXECUTE") == 0)) {
            E.mode = kMenuHidden;
            if (gMenuServices.onApproachKey) gMenuServices.onApproachKey();
            for (int i = 0, n = menuLength(E.softKeyMenu); i < n; ++i) {
                MenuItem& item = E.softKeyMenu[i];
                for (MenuHandler h : gMenuServices.autopilotChoices) {
                    if (h && item.handler == h) item.cachedChoice = call(item, 0);
                }
            }
            return;
        }
    }
    // Likewise, slot 3 shows the alarm title while an alarm is displayed, except on the upgrade
    // console.
    if (E.mode == kMenuShownByEvent && slot == 3 && gAlarmShown.load(std::memory_order_relaxed) &&
        page != static_cast<int>(PageId::UpgradeConsole)) {
        E.mode = kMenuHidden;
        if (gMenuServices.showAlarmTitle) gMenuServices.showAlarmTitle();
        return;
    }
    if (MenuItem* item = itemAt(E.softKeyMenu, E.firstVisible + slot)) pressMenuItem(*item);
}

// The fifth key pages through the menu four items at a time, or leaves it. With ten items,
// firstVisible goes 0, 4, 8; at 8 there is no item at 12, so the menu is left. A pending deferred
// choice leaves at once. The press that brings the menu up does nothing else.
void softKey5Press()
{
    if (E.mode == kMenuShownByEvent) return;
    MenuItem* menu = E.softKeyMenu;
    const int n = menuLength(menu);
    // A five-item menu whose fifth item is a character group uses that key as the item rather than
    // for paging.
    if (E.firstVisible == 0 && n == 5 && menu[4].kind == kMenuCharGroup) {
        pressMenuItem(menu[4]);
    } else if (isOneOf(menu, gMenuServices.alarmMenu, gMenuServices.alarmInhibitMenu, gMenuServices.verticalTargetMenu)) {
        if (MenuItem* item = itemAt(menu, E.firstVisible + 4)) pressMenuItem(*item);
    } else {
        bool leave = E.choicePending;
        if (!leave) {
            if (itemAt(menu, E.firstVisible + 4)) E.firstVisible += 4;
            else leave = true;
        }
        if (leave) {
            E.firstVisible = 0;
            E.mode = kMenuHidden;
            exitSoftKeyMenu();
            // The exit item may install another menu or set a mode, so the saved level is popped
            // only if the menu is still hidden.
            if (E.mode == kMenuHidden && E.savedMenu) {
                releaseKnob();
                popMenu();
            }
        }
    }
    if (E.mode != kMenuHidden && E.softKeyMenu) {
        // Re-reads the choices from the new first visible item on, so the keys now in view show
        // current values.
        for (int i = E.firstVisible, m = menuLength(E.softKeyMenu); i < m; ++i) {
            MenuItem& item = E.softKeyMenu[i];
            if (item.kind == kMenuDeferredChoice || item.kind == kMenuImmediateChoice) item.cachedChoice = call(item, 0);
        }
    }
}

void turnKnob(int knob, int code, bool forward)
{
    // Turning cancels the long-push timing of a push held on this knob.
    E.knobPushTick[knob] = 0;
    const std::uint32_t kind = functionKind(knob);
    int& highlight = highlightOf(knob);
    // In selection mode with nothing engaged, turning moves the highlight to the next or previous
    // item of this knob's function kind. If there is none in that direction, the highlight stays.
    // It is cleared if it does not rest on such an item.
    if (E.selectionMode && E.knobMenu && highlight >= 0 && E.engagedItem < 0) {
        const int n = menuLength(E.knobMenu);
        int target = highlight;
        if (forward) {
            for (int i = highlight + 1; i < n; ++i) {
                if (E.knobMenu[i].kind == kind) { target = i; break; }
            }
        } else {
            // min(highlight, n) keeps the backward search inside the list.
            for (int i = std::min(highlight, n) - 1; i >= 0; --i) {
                if (E.knobMenu[i].kind == kind) { target = i; break; }
            }
        }
        highlight = target;
        MenuItem* item = itemAt(E.knobMenu, highlight);
        if (!item || item->kind != kind) highlight = -1;
        return;
    }
    const int engaged = engagedOf(knob);
    MenuItem* engagedItem = itemAt(E.knobMenu, engaged);
    if (engagedItem && engagedItem->kind == kind) {
        call(*engagedItem, code);
        E.keyUsed = true;
        // Turning knob 0 after a push that brought up the knob menu makes it an ordinary shown
        // menu.
        if (knob == 0 && E.mode == kMenuKnobShown) E.mode = kMenuShown;
        return;
    }
    if (!E.knobMenu) return;
    // With nothing engaged on this knob, the turn goes to the knob's default item.
    const int def = firstOfKind(E.knobMenu, defaultKind(knob));
    if (def >= 0) {
        call(E.knobMenu[def], code);
        E.keyUsed = true;
    }
    // Outside page mode, a default turn commits the choices, hides the menu and pops a saved
    // level.
    if (E.mode != kMenuPage) {
        applySoftKeyChoices();
        E.mode = kMenuHidden;
        popMenu();
    }
}

// When an item is engaged, the push sends enter and releases it. Otherwise, a highlighted item is
// engaged if its handler returns nonzero, and the highlight is dropped unless keepHighlight is
// set. With no highlight, the first function item becomes highlighted, or the default gets enter
// if there is none.
void pushKnobSelection(int knob)
{
    if (!E.knobMenu) return;
    if (E.engagedItem >= 0) {
        if (MenuItem* item = itemAt(E.knobMenu, E.engagedItem)) call(*item, kKnobEnter);
        E.engagedItem = E.engagedKnob1 = E.engagedKnob2 = -1;
        return;
    }
    int& highlight = highlightOf(knob);
    if (highlight >= 0) {
        const int index = highlight;
        if (!E.keepHighlight) highlight = -1;
        MenuItem* item = itemAt(E.knobMenu, index);
        if (item && call(*item, kKnobEngage) != 0) {
            E.engagedItem = index;
            engagedOf(knob) = index;
        }
        return;
    }
    highlight = firstOfKind(E.knobMenu, functionKind(knob));
    if (highlight < 0) callKnobDefault(defaultKind(knob), kKnobEnter);
}

void pushKnobCycle(int knob)
{
    if (!E.knobMenu) return;
    // Handlers may install another knob menu. Each time startMenu no longer matches, the push
    // stops so it does not act on the new menu's indexes.
    MenuItem* const startMenu = E.knobMenu;
    const std::uint32_t kind = functionKind(knob);
    const bool shownByThisPush = E.mode == kMenuShownByEvent;
    int cur = engagedOf(knob);
    int next = -1;
    bool search = true;
    int start = 0;
    if (cur < 0) {
        // On the altitude knob menu, a knob 0 push with nothing engaged goes only to its default.
        if (knob == 0 && E.knobMenu == gMenuServices.altitudeKnobMenu) {
            callKnobDefault(kMenuKnob1Default, kKnobEnter);
            return;
        }
        // An item engaged by the other knob is exited before this knob takes over.
        const int other = engagedOf(1 - knob);
        if (other >= 0) {
            exitEngaged(E.knobMenu, other);
            if (E.knobMenu != startMenu) return;
            E.engagedItem = E.engagedKnob1 = E.engagedKnob2 = -1;
        }
        // A default that returns 3 ends the push without engaging anything.
        if (callKnobDefault(defaultKind(knob), kKnobEnter) == 3) return;
        if (E.knobMenu != startMenu) return;
    } else {
        MenuItem* item = itemAt(E.knobMenu, cur);
        if (!item || item->kind != kind) {
            search = false;
        } else {
            E.exitGuard = true;
            // The engaged item's reply to enter chooses the next step. 1 moves on to the next item
            // of this kind, 2 keeps it engaged and stops, and anything else releases it.
            const int r = call(*item, kKnobEnter);
            E.exitGuard = false;
            if (E.knobMenu != startMenu) return;
            if (r == 1) start = cur + 1;
            else if (r == 2) return;
            else search = false;
        }
    }
    if (search) {
        next = firstOfKind(E.knobMenu, kind, start);
        // With nothing engaged before and no function item, the default gets the enter instead.
        if (next < 0 && cur == -1) callKnobDefault(defaultKind(knob), kKnobEnter);
    }
    if (next >= 0) {
        MenuHandler h = E.knobMenu[next].handler;
        // The vertical-rate item replaces both menus: the vertical-target soft keys (pushed as a
        // saved level) and the vertical-rate knob menu. The engaged item is then informed through
        // its handler.
        if (h && h == gMenuServices.verticalRateKnob) {
            E.knobSubMenu = gMenuServices.verticalTargetMenu;
            E.knobMenu = gMenuServices.verticalRateKnobMenu;
            pushMenu(gMenuServices.verticalTargetMenu);
            h(kKnobEngage);
            // The vertical-rate menus now hold the knobs; nothing more is engaged by this push.
            E.engagedItem = engagedOf(knob) = -1;
            return;
        }
        // The autopilot and altitude items first reinstall the page menu and then the altitude
        // knob menu, with the autopilot menu as sub menu. The item engaged is the altitude knob
        // item found in that new knob menu, treated as a first engagement.
        if (h && (h == gMenuServices.autopilotMenuKnob || h == gMenuServices.altitudeKnob)) {
            E.engagedKnob2 = E.engagedItem = -1;
            E.mode = kMenuHidden;
            showPageMenu();
            setMenu(E.softKeyMenu, gMenuServices.altitudeKnobMenu);
            E.knobSubMenu = gMenuServices.autopilotMenu;
            cur = -1;
            next = -1;
            if (gMenuServices.altitudeKnob) {
                for (int i = 0, n = menuLength(E.knobMenu); i < n; ++i) {
                    if (E.knobMenu[i].handler == gMenuServices.altitudeKnob) { next = i; break; }
                }
            }
        }
    }
    engagedOf(knob) = next;
    E.engagedItem = next;
    if (next >= 0) {
        // Only a first engagement pushes the sub menu, so cycling on keeps a single saved level.
        if (cur == -1 && E.knobSubMenu) pushMenu(E.knobSubMenu);
        if (E.mode != kMenuPage && E.mode != kMenuKnobHidden) {
            // A knob 0 push that brought the menu up marks the knob-shown mode, which
            // releaseKnobUnlessPending respects.
            E.mode = knob == 0 && shownByThisPush ? kMenuKnobShown : kMenuShown;
        }
        if (MenuItem* item = itemAt(E.knobMenu, next)) call(*item, kKnobEngage);
        E.keyUsed = true;
    } else if (E.mode == kMenuKnobHidden) {
        E.mode = E.returnMode;
        if (E.savedMenu) {
            applySoftKeyChoices();
            popMenu();
        }
    } else if (E.mode != kMenuPage) {
        E.mode = kMenuHidden;
        if (E.savedMenu) {
            applySoftKeyChoices();
            popMenu();
        }
    }
}

// Runs every both-knobs item. The length is re-read on each pass because a handler may replace the
// knob menu, and the loop stops if the knob menu becomes null.
void pushBothKnobs()
{
    if (!E.knobMenu) return;
    if (E.engagedItem >= 0) exitEngaged(E.knobMenu, E.engagedItem);
    E.engagedItem = E.engagedKnob1 = E.engagedKnob2 = -1;
    for (int i = 0; i < menuLength(E.knobMenu); ++i) {
        if (E.knobMenu[i].kind != kMenuBothKnobs) continue;
        E.mode = kMenuHidden;
        call(E.knobMenu[i], kKnobBothPush);
        if (E.savedMenu) {
            applySoftKeyChoices();
            popMenu();
        }
        if (!E.knobMenu) break;
    }
}

// Fires after 3 s of holding (runMenuLongPushStep). The item engaged by this knob is exited first,
// and then the long-push item gets its code.
void longPushKnob(int knob)
{
    const std::uint32_t kind = knob == 0 ? kMenuKnob1LongPush : kMenuKnob2LongPush;
    const int index = firstOfKind(E.knobMenu, kind);
    if (index < 0) return;
    int& engaged = engagedOf(knob);
    if (E.engagedItem >= 0 && E.engagedItem == engaged) {
        exitEngaged(E.knobMenu, E.engagedItem);
        E.engagedItem = -1;
    }
    engaged = -1;
    E.knobOverlay = 0;
    if (MenuItem* item = itemAt(E.knobMenu, index)) call(*item, kKnobLongPush);
}

void pushKnobEvent(int knob, host::Tick now)
{
    // A tick of 0 means no push is timing, so a real tick of 0 is stored as 1.
    E.knobPushTick[knob] = now ? now : 1;
    const int other = 1 - knob;
    // A push while the other knob is still held counts as pushing both. The held flags are cleared
    // by the release events 3 and 17.
    if (E.knobHeld[other]) {
        E.knobHeld[other] = false;
        pushBothKnobs();
    } else {
        E.knobHeld[knob] = true;
        if (E.selectionMode) pushKnobSelection(knob);
        else pushKnobCycle(knob);
    }
}

}  // namespace

// Every list must end with kMenuEnd, because this count is the only bound the loops use. A null
// menu has length 0.
int menuLength(const MenuItem* menu)
{
    if (!menu) return 0;
    int n = 0;
    while (menu[n].kind != kMenuEnd) ++n;
    return n;
}

// The engine is left pinned and inactive, so handlePanelEvent ignores events until setMenuMode
// gives it a mode. The alarm and status snapshots are discarded.
void resetMenuEngine()
{
    Lock lock(E.mutex);
    E.softKeyMenu = E.knobMenu = nullptr;
    E.savedMenu = nullptr;
    E.exitItem = E.savedExitItem = nullptr;
    E.knobSubMenu = nullptr;
    E.savedMode = 0;
    E.pinned = true;
    E.mode = kMenuInactive;
    E.firstVisible = 0;
    E.keyUsed = E.choicePending = false;
    E.knobPushTick[0] = E.knobPushTick[1] = 0;
    E.knobHeld[0] = E.knobHeld[1] = false;
    E.engagedKnob1 = E.engagedKnob2 = E.engagedItem = -1;
    E.highlightKnob1 = E.highlightKnob2 = -1;
    E.selectionMode = E.keepHighlight = false;
    E.returnMode = 0;
    E.exitGuard = E.changing = false;
    E.knobOverlay = 0;
    E.rebuildRequested = false;
    gAlarmSave = AlarmSave{};
    gStatusSave = StatusSave{};
}

void setMenu(MenuItem* softKeys, MenuItem* knobs) { installMenus(softKeys, knobs, true); }
void setMenuNoKnobExit(MenuItem* softKeys, MenuItem* knobs) { installMenus(softKeys, knobs, false); }

// Saves the current menu only when no level is saved yet. A second push replaces the menu on top
// but keeps the first saved one. Only the shown and page modes are remembered; any other mode is
// saved as 0.
void pushMenu(MenuItem* menu)
{
    Lock lock(E.mutex);
    if (E.softKeyMenu && E.mode != kMenuHidden && E.mode != kMenuInactive) applyMenuChoices(E.softKeyMenu);
    if (menu != E.softKeyMenu && !E.savedMenu) {
        E.savedMenu = E.softKeyMenu;
        E.savedExitItem = E.exitItem;
        E.savedMode = (E.mode == kMenuShown || E.mode == kMenuPage) ? E.mode : 0;
    }
    E.knobOverlay = 0;
    E.softKeyMenu = menu;
    E.exitItem = nullptr;
    E.firstVisible = 0;
    if (menu) evaluateMenuChoices(menu);
    E.pinned = false;
    E.choicePending = false;
}

// Swaps the soft keys without saving a level, and drops the knob sub menu.
void replaceMenu(MenuItem* menu)
{
    Lock lock(E.mutex);
    if (E.softKeyMenu && E.mode != kMenuHidden && E.mode != kMenuInactive) applyMenuChoices(E.softKeyMenu);
    E.softKeyMenu = menu;
    E.knobSubMenu = nullptr;
    E.firstVisible = 0;
    E.exitItem = nullptr;
    if (menu) evaluateMenuChoices(menu);
    E.pinned = false;
}

void showPageMenuAndHide()
{
    Lock lock(E.mutex);
    showPageMenu();
    // A menu that was visible is hidden again at once.
    if (E.mode == kMenuShown) E.mode = kMenuHidden;
}

void setMenuMode(int mode)
{
    Lock lock(E.mutex);
    // Entering knob-hidden from page mode records page mode, so pushKnobCycle can return to it.
    if (mode == kMenuKnobHidden && E.mode == kMenuPage) E.returnMode = kMenuPage;
    E.mode = mode;
    E.choicePending = false;
}

void setMenuPinned(bool pinned)
{
    Lock lock(E.mutex);
    E.pinned = pinned;
}

void setAlarmMenu(bool on)
{
    Lock lock(E.mutex);
    MenuServices& s = gMenuServices;
    if (on) {
        // While an alarm menu is already installed, the state is not saved again, so the snapshot
        // keeps the pre-alarm menus.
        const bool already = E.softKeyMenu && (E.softKeyMenu == s.alarmMenu || E.softKeyMenu == s.alarmInhibitMenu);
        if (!already) {
            AlarmSave& a = gAlarmSave;
            a.saved = true;
            a.softKeyMenu = E.softKeyMenu;
            a.savedMenu = E.savedMenu;
            a.knobMenu = E.knobMenu;
            a.knobSubMenu = E.knobSubMenu;
            a.exitItem = E.exitItem;
            a.savedExitItem = E.savedExitItem;
            a.mode = E.mode;
            a.savedMode = E.savedMode;
            a.pinned = E.pinned;
            a.engagedKnob1 = E.engagedKnob1;
            a.engagedKnob2 = E.engagedKnob2;
            a.engagedItem = E.engagedItem;
            a.highlightKnob1 = E.highlightKnob1;
            a.highlightKnob2 = E.highlightKnob2;
            a.selectionMode = E.selectionMode;
            a.keepHighlight = E.keepHighlight;
            // A null knob menu clears the engagement without sending an exit. The restore below
            // puts the saved indexes back and re-establishes it.
            setMenuNoKnobExit(s.alarmMenu, nullptr);
        }
        E.mode = kMenuPage;
        return;
    }
    AlarmSave& a = gAlarmSave;
    // With nothing saved, or a snapshot holding no menus, the snapshot is only cleared.
    if (!a.saved || (!a.softKeyMenu && !a.knobMenu)) {
        a = AlarmSave{};
        return;
    }
    setMenuNoKnobExit(a.softKeyMenu, a.knobMenu);
    E.savedMenu = a.savedMenu;
    E.knobSubMenu = a.knobSubMenu;
    E.exitItem = a.exitItem;
    E.savedExitItem = a.savedExitItem;
    E.savedMode = a.savedMode;
    E.engagedKnob1 = a.engagedKnob1;
    E.engagedKnob2 = a.engagedKnob2;
    E.engagedItem = a.engagedItem;
    E.highlightKnob1 = a.highlightKnob1;
    E.highlightKnob2 = a.highlightKnob2;
    E.selectionMode = a.selectionMode;
    E.keepHighlight = a.keepHighlight;
    // Mode and pin are set last because setMenuNoKnobExit resets them.
    setMenuMode(a.mode);
    setMenuPinned(a.pinned);
    a = AlarmSave{};
}

void setStatusWindowMenu(bool on)
{
    Lock lock(E.mutex);
    StatusSave& save = gStatusSave;
    if (on) {
        // A second open while the status menu is up keeps the first snapshot.
        if (E.softKeyMenu && E.softKeyMenu == gMenuServices.statusMenu) return;
        save.saved = true;
        save.softKeyMenu = E.softKeyMenu;
        save.knobMenu = E.knobMenu;
        save.exitItem = E.exitItem;
        setMenu(gMenuServices.statusMenu, gMenuServices.statusScrollKnobMenu);
        E.pinned = true;
        return;
    }
    if (!save.saved) return;
    // Restoring uses setMenu, so an item engaged on the status scroll menu gets its exit.
    setMenu(save.softKeyMenu, save.knobMenu);
    E.exitItem = save.exitItem;
    save = StatusSave{};
}

int restoreMainPageMenu(int)
{
    restoreMainPage();
    showPageMenu();
    return 0;
}

void releaseKnob()
{
    Lock lock(E.mutex);
    if (E.engagedItem >= 0) exitEngaged(E.knobMenu, E.engagedItem);
    E.engagedItem = E.engagedKnob1 = E.engagedKnob2 = -1;
}

bool releaseKnobUnlessPending()
{
    Lock lock(E.mutex);
    // In knob-shown mode the engaged item stays, and false tells the caller nothing was released.
    if (E.mode == kMenuKnobShown) return false;
    releaseKnob();
    return true;
}

void assignKnobs()
{
    Lock lock(E.mutex);
    // keepHighlight makes pushKnobSelection keep each knob's highlight after engaging, so both
    // knobs stay assigned.
    E.keepHighlight = true;
    E.highlightKnob1 = firstOfKind(E.knobMenu, kMenuKnob1Function);
    E.highlightKnob2 = firstOfKind(E.knobMenu, kMenuKnob2Function);
}

// Every matching item is checked, so the last match of each knob kind becomes that knob's
// highlight.
void selectKnobItem(MenuHandler handler)
{
    Lock lock(E.mutex);
    for (int i = 0, n = menuLength(E.knobMenu); i < n; ++i) {
        if (E.knobMenu[i].handler != handler) continue;
        if (E.knobMenu[i].kind == kMenuKnob1Function) E.highlightKnob1 = i;
        else if (E.knobMenu[i].kind == kMenuKnob2Function) E.highlightKnob2 = i;
    }
}

bool isKnobItemSelected(MenuHandler handler)
{
    Lock lock(E.mutex);
    const MenuItem* h1 = itemAt(E.knobMenu, E.highlightKnob1);
    const MenuItem* h2 = itemAt(E.knobMenu, E.highlightKnob2);
    return (h1 && h1->kind == kMenuKnob1Function && h1->handler == handler) ||
           (h2 && h2->kind == kMenuKnob2Function && h2->handler == handler);
}

bool isCurrentMenu(const MenuItem* menu)
{
    Lock lock(E.mutex);
    return E.softKeyMenu == menu;
}

bool isMenuActive()
{
    Lock lock(E.mutex);
    return E.mode != kMenuHidden && E.mode != kMenuInactive;
}

int menuMode()
{
    Lock lock(E.mutex);
    return E.mode;
}

// Choice items cache the getter's current index, and character groups start with no character
// chosen.
void evaluateMenuChoices(MenuItem* menu)
{
    Lock lock(E.mutex);
    for (int i = 0, n = menuLength(menu); i < n; ++i) {
        MenuItem& item = menu[i];
        if (item.kind == kMenuDeferredChoice || item.kind == kMenuImmediateChoice) item.cachedChoice = call(item, 0);
        else if (item.kind == kMenuCharGroup) item.cachedChoice = -1;
    }
}

// Runs the picked choice only for deferred items whose cached index differs from the getter's. For
// example, if the getter returns 1 and the cache holds 3, list[3]'s handler runs. An index outside
// the list is ignored.
void applyMenuChoices(MenuItem* menu)
{
    Lock lock(E.mutex);
    for (int i = 0, n = menuLength(menu); i < n; ++i) {
        MenuItem& item = menu[i];
        if (item.kind != kMenuDeferredChoice || item.cachedChoice == call(item, 0)) continue;
        MenuItem* list = choiceList(item);
        if (item.cachedChoice >= 0 && item.cachedChoice < menuLength(list)) call(list[item.cachedChoice], 0);
    }
}

void applySoftKeyChoices()
{
    Lock lock(E.mutex);
    applyMenuChoices(E.softKeyMenu);
}

void exitSoftKeyMenu()
{
    Lock lock(E.mutex);
    applySoftKeyChoices();
    if (E.exitItem) call(*E.exitItem, 0);
}

// Only the first item with that handler is refreshed.
void refreshMenuChoice(MenuHandler handler)
{
    Lock lock(E.mutex);
    for (int i = 0, n = menuLength(E.softKeyMenu); i < n; ++i) {
        if (E.softKeyMenu[i].handler == handler) {
            E.softKeyMenu[i].cachedChoice = call(E.softKeyMenu[i], 0);
            return;
        }
    }
}

void resetCharGroupKeys()
{
    Lock lock(E.mutex);
    for (int i = 0, n = menuLength(E.softKeyMenu); i < n; ++i) {
        if (E.softKeyMenu[i].kind == kMenuCharGroup) E.softKeyMenu[i].cachedChoice = -1;
    }
}

// Events outside 0 to 17 are ignored, and so is every event while the engine is inactive. A hidden
// menu is brought up by any non-release event. A knob-hidden one is brought up only by soft-key
// presses. Bringing it up first runs a requested rebuild, resets paging and re-reads the choices.
void handlePanelEvent(int event, int /*value*/)
{
    Lock lock(E.mutex);
    if (event < 0 || event >= 18 || E.mode == kMenuInactive) return;
    const host::Tick now = host::tick();
    const bool shows = (E.mode == kMenuHidden && !isRelease(event)) ||
                       (E.mode == kMenuKnobHidden && !isKnobEvent(event) && !isRelease(event));
    if (shows) {
        E.lastEventTick = now;
        if (E.rebuildRequested) {
            E.rebuildRequested = false;
            setupMainMenu();
        }
        E.keyUsed = false;
        E.firstVisible = 0;
        E.choicePending = false;
        resetSoftKeyWidth();
        evaluateMenuChoices(E.softKeyMenu);
        E.mode = kMenuShownByEvent;
    }
    switch (event) {
    case 0: turnKnob(0, kKnobStepOneWay, true); break;
    case 1: turnKnob(0, kKnobStepOtherWay, false); break;
    // The second knob's events run the other way round from the first's: 14 steps one way but
    // searches backward.
    case 14: turnKnob(1, kKnobStepOneWay, false); break;
    case 15: turnKnob(1, kKnobStepOtherWay, true); break;
    case 2: pushKnobEvent(0, now); break;
    case 16: pushKnobEvent(1, now); break;
    case 3:
    case 17: {
        const int knob = event == 3 ? 0 : 1;
        E.knobPushTick[knob] = 0;
        E.knobHeld[knob] = false;
        break;
    }
    // Events 4, 6, 8 and 10 press soft keys 0 to 3, and 5 to 11 release them, relative to the
    // visible page.
    case 4: case 6: case 8: case 10: softKeyPress((event - 4) / 2); break;
    case 5: case 7: case 9: case 11:
        if (MenuItem* item = itemAt(E.softKeyMenu, E.firstVisible + (event - 5) / 2)) releaseMenuItem(*item);
        break;
    case 12: softKey5Press(); break;
    default: break;  // 13: the fifth key's release does nothing
    }
    // Shown-by-event lasts only for this one event, so the handlers can tell the press that
    // brought the menu up.
    if (E.mode == kMenuShownByEvent) E.mode = kMenuShown;
    E.lastEventTick = now;
}

bool runMenuLongPushStep(host::Tick now)
{
    Lock lock(E.mutex);
    for (int knob = 0; knob < 2; ++knob) {
        // The isAhead check ignores a stored tick that lies ahead of now, so only a real 3000 ms
        // hold fires. Always returns false.
        if (E.knobPushTick[knob] != 0 && host::ageMs(now, E.knobPushTick[knob]) >= 3000 &&
            !host::isAhead(now, E.knobPushTick[knob])) {
            E.knobPushTick[knob] = 0;
            longPushKnob(knob);
        }
    }
    return false;
}

bool runMenuTimeoutStep(host::Tick now)
{
    Lock lock(E.mutex);
    if (E.mode != kMenuShownByEvent && E.mode != kMenuShown) return false;
    const int initial = gInitialMenuTimeoutSec.load(std::memory_order_relaxed);
    const int used = gUsedMenuTimeoutSec.load(std::memory_order_relaxed);
    // The settings are counted in tenths of a second here: 50 gives 5000 ms. After any key has
    // been used, the shorter of the two limits applies.
    const int tenths = E.keyUsed ? std::min(initial, used) : initial;
    const std::uint32_t limit = static_cast<std::uint32_t>(std::max(tenths, 0)) * 100u;
    // A last-event tick ahead of now is not treated as expired.
    if (host::isAhead(now, E.lastEventTick) || host::ageMs(now, E.lastEventTick) < limit) return false;
    E.mode = kMenuHidden;
    exitSoftKeyMenu();
    // The exit item may show another menu, so the saved level is popped only while the menu is
    // still hidden.
    if (E.mode == kMenuHidden) popMenu();
    return true;
}
