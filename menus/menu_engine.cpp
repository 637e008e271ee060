/*
 * Runs the soft-key and two-knob menus from panel events: handlePanelEvent takes the engine mutex,
 * shows a hidden menu, and routes each knob turn, push and soft-key event to item handlers of the
 * current soft-key or knob menu. Menus are item arrays ended by kMenuEnd. gMenuEngine holds both
 * current menus, a one-deep saved menu for pushMenu and popMenu, the display mode, and the engaged
 * and highlighted knob functions. Handlers usually run with the mutex given back, so callers
 * re-check whether a menu changed before going on. Per-frame steps hide the menu after a timeout
 * and fire long pushes, but only between panel events.
 */
#include "menus/menu_engine.h"

#include "app/menus/main_menu.h"
#include "base/page_id.h"
#include "menus/main_page.h"
#include "menus/menu_services.h"
#include "menus/page_keys.h"
#include "menus/page_settings.h"
#include "menus/soft_key_bar.h"

#include "host/guard.h"

#include <algorithm>
#include <cwchar>
#include <mutex>

MenuEngine gMenuEngine;
// Outside hooks and menus the engine compares against or calls; runUnlocked skips a null hook.
MenuServices gMenuServices;

namespace {

MenuEngine& E = gMenuEngine;

using Lock = std::lock_guard<host::Mutex>;
using Held = std::unique_lock<host::Mutex>;

// The alarm and STATUS save areas.
struct AlarmSave {
    // saved marks that setAlarmMenu(true) captured the engine state; the other fields mirror the
    // engine fields of the same names and are copied back when the alarm menu goes.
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

// STATUS keeps only the menus and the exit item, because leaving it reinstalls them with setMenu,
// which clears engagement and highlights anyway.
struct StatusSave {
    bool saved = false;
    MenuItem* softKeyMenu = nullptr;
    MenuItem* knobMenu = nullptr;
    MenuItem* exitItem = nullptr;
} gStatusSave;

// Runs a handler with the take of the engine mutex that `held` stands for given back, so that the
// frame draws and other threads install menus while it runs (a handler may wait for the frame).
// When the caller holds the mutex more than once (an installer running inside another), it stays
// held. The engine state may have changed when it returns: callers re-read what they go on with.
int runUnlocked(Held& held, MenuHandler handler, int argument)
{
    // A null handler counts as returning 0, and the mutex is not given back for it.
    if (!handler) return 0;
    held.unlock();
    const int result = handler(argument);
    held.lock();
    return result;
}

void runUnlocked(Held& held, void (*action)())
{
    if (!action) return;
    held.unlock();
    action();
    held.lock();
}

// An item's handler (read under the mutex) run without it.
int call(Held& held, const MenuItem& item, int argument) { return runUnlocked(held, item.handler, argument); }

// An item's handler run where the caller stands: the installers keep the mutex through their run.
int callHeld(const MenuItem& item, int argument) { return item.handler ? item.handler(argument) : 0; }

// Marks a panel event in progress for its whole run: the per-frame step leaves its time-based
// transitions and automatic menus until the event is over, as they never ran in the middle of one.
// A fault that ends the panel thread inside a handler clears the mark through the guard's clean-up.
class EventInProgress {
public:
    EventInProgress()
    {
        // The caller in handlePanelEvent already holds the mutex, so this is a nested take, which
        // the mutex must allow.
        Lock lock(E.mutex);
        ++E.eventsInProgress;
        host::guardCleanupPush(&endAfterFault, this);
    }
    ~EventInProgress()
    {
        // The clean-up is popped first, so only this path ends the event on a normal return.
        host::guardCleanupPop(this);
        end();
    }
    EventInProgress(const EventInProgress&) = delete;
    EventInProgress& operator=(const EventInProgress&) = delete;

private:
    static void end()
    {
        Lock lock(E.mutex);
        // The floor at 0 keeps the count from going negative.
        if (E.eventsInProgress > 0) --E.eventsInProgress;
    }
    static void endAfterFault(void*) { end(); }
};

// Every slot up to index is checked for the end marker, so an index past the end gives null
// instead of reading beyond it. With two items, index 1 gives &menu[1] and index 2 gives null; a
// null menu or a negative index also gives null.
MenuItem* itemAt(MenuItem* menu, int index)
{
    if (!menu || index < 0) return nullptr;
    for (int i = 0; i <= index; ++i) {
        if (menu[i].kind == kMenuEnd) return nullptr;
    }
    return &menu[index];
}

// When a builder is set, the list is built on each call; otherwise the item's static choices array
// is used.
MenuItem* choiceList(MenuItem& item)
{
    return item.choicesBuilder ? item.choicesBuilder() : item.choices;
}

// These are the release events as handlePanelEvent maps them: knob 1 (3), the four soft keys (5,
// 7, 9, 11), the fifth key (13) and knob 2 (17).
bool isRelease(int event)
{
    return event == 3 || event == 5 || event == 7 || event == 9 || event == 11 || event == 13 || event == 17;
}

// These are the turns and pushes of both knobs: 0, 1 and 2 for knob 1, and 14, 15 and 16 for knob
// 2.
bool isKnobEvent(int event)
{
    return event == 0 || event == 1 || event == 2 || event == 14 || event == 15 || event == 16;
}

// Knob 0 is knob 1 and any other value is knob 2. These four helpers pick that knob's engaged
// slot, highlight slot, function kind and default kind.
int& engagedOf(int knob) { return knob == 0 ? E.engagedKnob1 : E.engagedKnob2; }
int& highlightOf(int knob) { return knob == 0 ? E.highlightKnob1 : E.highlightKnob2; }
std::uint32_t functionKind(int knob) { return knob == 0 ? kMenuKnob1Function : kMenuKnob2Function; }
std::uint32_t defaultKind(int knob) { return knob == 0 ? kMenuKnob1Default : kMenuKnob2Default; }

// Returns the index of the first item of the kind at or after start, or -1 when there is none or
// the menu is null; a negative start counts as 0.
int firstOfKind(MenuItem* menu, std::uint32_t kind, int start = 0)
{
    if (!menu) return -1;
    const int n = menuLength(menu);
    for (int i = std::max(start, 0); i < n; ++i) {
        if (menu[i].kind == kind) return i;
    }
    return -1;
}

// Restores the one menu that pushMenu saved, with its exit item and mode, and clears the save;
// with nothing saved it does nothing.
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

// Sends code 3 or 4 with the exit guard set. The guard is a count: two threads may each be sending
// one while the mutex is given back. Without `held` the handler runs under the caller's mutex (the
// installers).
int sendGuarded(Held* held, const MenuItem& item, int code)
{
    ++E.exitGuard;
    const int result = held ? call(*held, item, code) : callHeld(item, code);
    --E.exitGuard;
    return result;
}

// Sends code 4 to the engaged function.
void exitEngaged(Held* held, MenuItem* knobs, int index)
{
    // An index past the menu's end sends nothing.
    if (MenuItem* item = itemAt(knobs, index)) sendGuarded(held, *item, kKnobExit);
}

// Evaluation and application of choices; the handlers run without the mutex that `held` stands
// for. The menu arrays are static, so walking one on after a handler is safe; their items'
// cached choices are written under the mutex.
void evaluateChoices(Held& held, MenuItem* menu)
{
    // Each choice item's handler, called with 0, returns the choice now in force, which becomes
    // its cached choice. Character groups start with no character active (-1).
    for (int i = 0, n = menuLength(menu); i < n; ++i) {
        MenuItem& item = menu[i];
        if (item.kind == kMenuDeferredChoice || item.kind == kMenuImmediateChoice) {
            const int choice = call(held, item, 0);
            item.cachedChoice = choice;
        } else if (item.kind == kMenuCharGroup) {
            item.cachedChoice = -1;
        }
    }
}

void applyChoices(Held& held, MenuItem* menu)
{
    for (int i = 0, n = menuLength(menu); i < n; ++i) {
        MenuItem& item = menu[i];
        if (item.kind != kMenuDeferredChoice) continue;
        // Only a cached choice that differs from the one in force runs its list item, and one
        // outside the list is dropped. Example: with 1 in force and 2 cached in a list of 3,
        // list[2] runs with 0.
        const int inForce = call(held, item, 0);
        const int chosen = item.cachedChoice;
        if (chosen == inForce) continue;
        MenuItem* list = choiceList(item);
        if (chosen >= 0 && chosen < menuLength(list)) call(held, list[chosen], 0);
    }
}

void exitSoftKeys(Held& held)
{
    // Leaving the soft keys commits their deferred choices, then calls the menu's exit item, if
    // any, with 0.
    applyChoices(held, E.softKeyMenu);
    if (MenuItem* exit = E.exitItem) call(held, *exit, 0);
}

void releaseEngaged(Held& held)
{
    if (E.engagedItem >= 0) exitEngaged(&held, E.knobMenu, E.engagedItem);
    E.engagedItem = E.engagedKnob1 = E.engagedKnob2 = -1;
}

// Installs both menus with the mutex held through every handler. The old soft-key menu's choices
// are applied if it was visible. Moving to a different knob menu ends the engagement and clears
// highlights and selection mode; keeping the same knob menu keeps them. The saved menu, sub-menu
// and exit items are always cleared, so callers that restore them must set them afterwards.
void installMenus(MenuItem* s, MenuItem* k, bool sendExit)
{
    Lock lock(E.mutex);
    // changing stays true while the menus are swapped and their choices re-read.
    E.changing = true;
    if (E.softKeyMenu && E.mode != kMenuHidden && E.mode != kMenuInactive) applyMenuChoices(E.softKeyMenu);
    if (k != E.knobMenu && E.knobMenu) {
        // Code 4 goes out only when sendExit is set and no code 3 or 4 send is under way, as
        // counted by exitGuard.
        if (sendExit && E.engagedItem >= 0 && E.exitGuard == 0) exitEngaged(nullptr, E.knobMenu, E.engagedItem);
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
    // A page-mode menu becomes a plain shown menu on install; other modes stay as they are.
    if (E.mode == kMenuPage) E.mode = kMenuShown;
    E.pinned = false;
    E.choicePending = false;
}

// Returns 0 with no knob menu and 1 when it has no default item of the kind; otherwise it marks
// the key used and returns the default handler's result for the code.
int callKnobDefault(Held& held, std::uint32_t kind, int code)
{
    if (!E.knobMenu) return 0;
    const int index = firstOfKind(E.knobMenu, kind);
    if (index < 0) return 1;
    E.keyUsed = true;
    return call(held, E.knobMenu[index], code);
}

bool pageKeyHandler(MenuHandler h)
{
    return h == &selectPfdPage || h == &selectMapPage || h == &selectEngPage;
}

void pressMenuItem(Held& held, MenuItem& item)
{
    switch (item.kind) {
    case kMenuButton:
    case kMenuHiddenButton:
    case kMenuMomentary: {
        // While the menu is hidden, or was only just shown by this press, a button does nothing,
        // so the first press just shows the menu. A page key still acts when no page change is
        // pending.
        if (E.mode == kMenuHidden || E.mode == kMenuShownByEvent || E.mode == kMenuKnobHidden) {
            if (!(gPageChange.load(std::memory_order_relaxed) == 0 && pageKeyHandler(item.handler))) return;
        }
        // A momentary button gets 1 on press and 0 on release (releaseMenuItem); other buttons get
        // 0.
        call(held, item, item.kind == kMenuMomentary ? 1 : 0);
        E.keyUsed = true;
        return;
    }
    case kMenuDeferredChoice:
    case kMenuImmediateChoice: {
        if (E.mode == kMenuHidden || E.mode == kMenuShownByEvent) return;
        MenuItem* list = choiceList(item);
        const int n = menuLength(list);
        // Moves to the next non-blank choice and wraps, starting at 0 when no choice is cached.
        // Example: in a list of 3 with list[2] blank, cached 1 gives 2, which skips to 3, which
        // wraps to 0. An all-blank list leaves index 0.
        int index = item.cachedChoice < 0 ? 0 : std::min(item.cachedChoice + 1, n);
        while (index < n && list[index].kind == kMenuBlank) ++index;
        if (index >= n) {
            index = 0;
            while (index < n && list[index].kind == kMenuBlank) ++index;
            if (index >= n) index = 0;
        }
        item.cachedChoice = index;
        // An immediate choice runs its list item now; a deferred one only marks a choice pending,
        // for applyChoices to run later.
        if (item.kind == kMenuImmediateChoice) {
            if (index < n) call(held, list[index], 0);
        } else {
            E.choicePending = true;
        }
        E.keyUsed = true;
        return;
    }
    case kMenuCharGroup: {
        if (E.mode == kMenuHidden || E.mode == kMenuShownByEvent || !item.label) return;
        const int length = static_cast<int>(std::wcslen(item.label));
        // Steps through the label's characters and wraps: with a 3-character label, 2 becomes 0
        // and -1 becomes 0.
        item.cachedChoice = item.cachedChoice + 1 < length && item.cachedChoice + 1 >= 0 ? item.cachedChoice + 1 : 0;
        // Only one character group holds a character at a time; the others go back to -1.
        for (int i = 0, n = menuLength(E.softKeyMenu); i < n; ++i) {
            if (&E.softKeyMenu[i] != &item && E.softKeyMenu[i].kind == kMenuCharGroup) E.softKeyMenu[i].cachedChoice = -1;
        }
        call(held, item, item.cachedChoice);
        E.keyUsed = true;
        return;
    }
    default:
        return;
    }
}

void releaseMenuItem(Held& held, MenuItem& item)
{
    // Only momentary items react to a release.
    if (item.kind == kMenuMomentary) call(held, item, 0);
}

// These are the flight-display pages, the same set restoreMainPage files under gLastPfdPage.
bool isPfdPage(int page) { return page == 1 || page == 5 || page == 4 || page == 38; }

// A null menu is false, so null service menus never match a null soft-key menu.
bool isOneOf(const MenuItem* menu, const MenuItem* a, const MenuItem* b, const MenuItem* c)
{
    return menu && (menu == a || menu == b || menu == c);
}

// The cached choices (kinds 2 and 3) of a menu from an index on, re-read while it stays the
// soft-key menu.
void rereadChoices(Held& held, MenuItem* menu, int from)
{
    // The loop stops once a handler installs another soft-key menu.
    for (int i = from, n = menuLength(menu); i < n && E.softKeyMenu == menu; ++i) {
        MenuItem& item = menu[i];
        if (item.kind == kMenuDeferredChoice || item.kind == kMenuImmediateChoice) {
            const int choice = call(held, item, 0);
            item.cachedChoice = choice;
        }
    }
}

void softKeyPress(Held& held, int slot)
{
    const int page = static_cast<int>(currentPage());
    // When this press showed the menu, the third key on a flight-display page takes an offered
    // MISSED or EXECUTE approach key. The menu is hidden, the approach hook runs, and the current
    // menu's autopilot choice items re-read their choices.
    if (E.mode == kMenuShownByEvent && slot == 2 && isPfdPage(page) && gMenuServices.approachKeyOffer) {
        const wchar_t* offer = gMenuServices.approachKeyOffer();
        if (offer && (std::wcscmp(offer, L"MISSED") == 0 || std::wcscmp(offer, L"EXECUTE") == 0)) {
            E.mode = kMenuHidden;
            runUnlocked(held, gMenuServices.onApproachKey);
            MenuItem* menu = E.softKeyMenu;
            for (int i = 0, n = menuLength(menu); i < n && E.softKeyMenu == menu; ++i) {
                MenuItem& item = menu[i];
                for (MenuHandler h : gMenuServices.autopilotChoices) {
                    if (h && item.handler == h) {
                        const int choice = call(held, item, 0);
                        item.cachedChoice = choice;
                        break;
                    }
                }
            }
            return;
        }
    }
    // When this press showed the menu, the fourth key with a new alarm flagged shows the alarm
    // title instead, except on the upgrade console page.
    if (E.mode == kMenuShownByEvent && slot == 3 && gNewAlarm.load(std::memory_order_relaxed) &&
        page != static_cast<int>(PageId::UpgradeConsole)) {
        E.mode = kMenuHidden;
        runUnlocked(held, gMenuServices.showAlarmTitle);
        return;
    }
    // Otherwise the key presses the item on the visible page, so with firstVisible 4 the first key
    // presses item 4.
    if (MenuItem* item = itemAt(E.softKeyMenu, E.firstVisible + slot)) pressMenuItem(held, *item);
}

void softKey5Press(Held& held)
{
    // The fifth key does nothing on the press that shows the menu.
    if (E.mode == kMenuShownByEvent) return;
    MenuItem* menu = E.softKeyMenu;
    const int n = menuLength(menu);
    // A five-item menu whose fifth item is a character group presses that item directly. The
    // alarm, alarm-inhibit and vertical-target menus press their fifth visible item instead.
    if (E.firstVisible == 0 && n == 5 && menu[4].kind == kMenuCharGroup) {
        pressMenuItem(held, menu[4]);
    } else if (isOneOf(menu, gMenuServices.alarmMenu, gMenuServices.alarmInhibitMenu, gMenuServices.verticalTargetMenu)) {
        if (MenuItem* item = itemAt(menu, E.firstVisible + 4)) pressMenuItem(held, *item);
    } else {
        // Otherwise the fifth key pages by four, and leaves after the last page or when a choice
        // is pending. Example: with 7 items, firstVisible 0 moves to 4 because item 4 exists; on
        // the next press item 8 is missing, so the menu leaves.
        bool leave = E.choicePending;
        if (!leave) {
            if (itemAt(menu, E.firstVisible + 4)) E.firstVisible += 4;
            else leave = true;
        }
        if (leave) {
            E.firstVisible = 0;
            E.mode = kMenuHidden;
            exitSoftKeys(held);
            // A handler run by exitSoftKeys may have shown a menu again; only a menu still hidden
            // releases its knob and returns to the saved menu.
            if (E.mode == kMenuHidden && E.savedMenu) {
                releaseEngaged(held);
                popMenu();
            }
        }
    }
    // A menu still shown re-reads the choices on the page now visible.
    if (E.mode != kMenuHidden && E.softKeyMenu) rereadChoices(held, E.softKeyMenu, E.firstVisible);
}

void turnKnob(Held& held, int knob, int code, bool forward)
{
    // Turning cancels a pending long push of this knob.
    E.knobPushTick[knob] = 0;
    const std::uint32_t kind = functionKind(knob);
    int& highlight = highlightOf(knob);
    // In selection mode, with a highlight and nothing engaged, the turn moves the highlight to
    // this knob's next function in the turn's direction, stays put at either end, and drops the
    // highlight once that item is no longer this knob's function.
    if (E.selectionMode && E.knobMenu && highlight >= 0 && E.engagedItem < 0) {
        const int n = menuLength(E.knobMenu);
        int target = highlight;
        if (forward) {
            for (int i = highlight + 1; i < n; ++i) {
                if (E.knobMenu[i].kind == kind) { target = i; break; }
            }
        } else {
            for (int i = std::min(highlight, n) - 1; i >= 0; --i) {
                if (E.knobMenu[i].kind == kind) { target = i; break; }
            }
        }
        highlight = target;
        MenuItem* item = itemAt(E.knobMenu, highlight);
        if (!item || item->kind != kind) highlight = -1;
        return;
    }
    // Otherwise the engaged function takes the step. Turning knob 1 changes a knob-shown menu into
    // an ordinary shown one.
    const int engaged = engagedOf(knob);
    MenuItem* engagedItem = itemAt(E.knobMenu, engaged);
    if (engagedItem && engagedItem->kind == kind) {
        call(held, *engagedItem, code);
        E.keyUsed = true;
        if (knob == 0 && E.mode == kMenuKnobShown) E.mode = kMenuShown;
        return;
    }
    // With nothing engaged, the knob's default item, if any, takes the step. Any menu not in page
    // mode then has its choices applied, is hidden, and returns to its saved menu.
    if (!E.knobMenu) return;
    const int def = firstOfKind(E.knobMenu, defaultKind(knob));
    if (def >= 0) {
        call(held, E.knobMenu[def], code);
        E.keyUsed = true;
    }
    if (E.mode != kMenuPage) {
        applyChoices(held, E.softKeyMenu);
        E.mode = kMenuHidden;
        popMenu();
    }
}

void pushKnobSelection(Held& held, int knob)
{
    if (!E.knobMenu) return;
    // A push while a function is engaged sends it kKnobEnter and ends the engagement.
    if (E.engagedItem >= 0) {
        if (MenuItem* item = itemAt(E.knobMenu, E.engagedItem)) call(held, *item, kKnobEnter);
        E.engagedItem = E.engagedKnob1 = E.engagedKnob2 = -1;
        return;
    }
    int& highlight = highlightOf(knob);
    // A function hidden since it was highlighted (its owner switched its kind to blank) draws no
    // frame and is not run: the push highlights afresh, as when nothing was highlighted.
    if (highlight >= 0) {
        const MenuItem* item = itemAt(E.knobMenu, highlight);
        if (!item || item->kind != functionKind(knob)) highlight = -1;
    }
    if (highlight >= 0) {
        MenuItem* const knobs = E.knobMenu;
        const int index = highlight;
        // Unless assignKnobs set keepHighlight, engaging clears the highlight before the handler
        // runs.
        if (!E.keepHighlight) highlight = -1;
        MenuItem* item = itemAt(knobs, index);
        // An engagement counts only in the knob menu it was offered in.
        if (item && call(held, *item, kKnobEngage) != 0 && E.knobMenu == knobs) {
            E.engagedItem = index;
            engagedOf(knob) = index;
        }
        return;
    }
    // With nothing highlighted, the push highlights this knob's first function; if there is none,
    // the default item gets kKnobEnter instead.
    highlight = firstOfKind(E.knobMenu, functionKind(knob));
    if (highlight < 0) callKnobDefault(held, defaultKind(knob), kKnobEnter);
}

void pushKnobCycle(Held& held, int knob)
{
    if (!E.knobMenu) return;
    // startMenu detects a handler replacing the knob menu; each return on a change leaves the new
    // menu's state alone.
    MenuItem* const startMenu = E.knobMenu;
    const std::uint32_t kind = functionKind(knob);
    // This is captured first, because the handlers below may change the mode.
    const bool shownByThisPush = E.mode == kMenuShownByEvent;
    int cur = engagedOf(knob);
    int next = -1;
    bool search = true;
    int start = 0;
    // With nothing engaged on this knob, knob 1 on the altitude knob menu only sends kKnobEnter to
    // its default. Otherwise the other knob's engagement is exited, then the default gets
    // kKnobEnter, and a reply of 3 ends the push.
    if (cur < 0) {
        if (knob == 0 && E.knobMenu == gMenuServices.altitudeKnobMenu) {
            callKnobDefault(held, kMenuKnob1Default, kKnobEnter);
            return;
        }
        const int other = engagedOf(1 - knob);
        if (other >= 0) {
            exitEngaged(&held, E.knobMenu, other);
            if (E.knobMenu != startMenu) return;
            E.engagedItem = E.engagedKnob1 = E.engagedKnob2 = -1;
        }
        if (callKnobDefault(held, defaultKind(knob), kKnobEnter) == 3) return;
        if (E.knobMenu != startMenu) return;
    } else {
        // With this knob's function engaged, an item no longer of its kind disengages. Otherwise
        // it gets kKnobEnter under the exit guard: reply 1 cycles to the next function after it, 2
        // keeps it engaged, and anything else disengages.
        MenuItem* item = itemAt(E.knobMenu, cur);
        if (!item || item->kind != kind) {
            search = false;
        } else {
            const int r = sendGuarded(&held, *item, kKnobEnter);
            if (E.knobMenu != startMenu) return;
            if (r == 1) start = cur + 1;
            else if (r == 2) return;
            else search = false;
        }
    }
    // Example: with functions at 1 and 3 and 1 engaged, reply 1 gives next 3. With 3 engaged,
    // reply 1 finds nothing after it, so next stays -1 and the menu leaves without calling the
    // default.
    if (search) {
        next = firstOfKind(E.knobMenu, kind, start);
        if (next < 0 && cur == -1) callKnobDefault(held, defaultKind(knob), kKnobEnter);
    }
    if (next >= 0) {
        MenuHandler h = E.knobMenu[next].handler;
        // Engaging the vertical-rate function moves the knobs to the vertical-rate knob menu and
        // pushes the vertical-target soft keys.
        if (h && h == gMenuServices.verticalRateKnob) {
            E.knobSubMenu = gMenuServices.verticalTargetMenu;
            E.knobMenu = gMenuServices.verticalRateKnobMenu;
            pushMenu(gMenuServices.verticalTargetMenu);
            runUnlocked(held, h, kKnobEngage);
            // The vertical-rate menus now hold the knobs; nothing more is engaged by this push.
            E.engagedItem = engagedOf(knob) = -1;
            return;
        }
        // The autopilot and altitude knob functions show the page menu under the altitude knob
        // menu. They then engage that menu's altitude knob item as a first engagement (cur -1), so
        // its sub-menu is pushed.
        if (h && (h == gMenuServices.autopilotMenuKnob || h == gMenuServices.altitudeKnob)) {
            E.engagedKnob2 = E.engagedItem = -1;
            E.mode = kMenuHidden;
            showPageMenu();
            setMenu(E.softKeyMenu, gMenuServices.altitudeKnobMenu);
            // This is set after setMenu, because installMenus clears knobSubMenu.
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
        // Only a first engagement pushes the sub-menu; cycling within the knob menu keeps the
        // current one.
        if (cur == -1 && E.knobSubMenu) pushMenu(E.knobSubMenu);
        // Page and knob-hidden modes stay. Otherwise a knob 1 push that just showed the menu marks
        // it knob-shown, which releaseKnobUnlessPending respects.
        if (E.mode != kMenuPage && E.mode != kMenuKnobHidden) {
            E.mode = knob == 0 && shownByThisPush ? kMenuKnobShown : kMenuShown;
        }
        if (MenuItem* item = itemAt(E.knobMenu, next)) call(held, *item, kKnobEngage);
        E.keyUsed = true;
    } else if (E.mode == kMenuKnobHidden) {
        E.mode = E.returnMode;
        if (E.savedMenu) {
            applyChoices(held, E.softKeyMenu);
            popMenu();
        }
    } else if (E.mode != kMenuPage) {
        E.mode = kMenuHidden;
        if (E.savedMenu) {
            applyChoices(held, E.softKeyMenu);
            popMenu();
        }
    }
}

void pushBothKnobs(Held& held)
{
    if (!E.knobMenu) return;
    if (E.engagedItem >= 0) exitEngaged(&held, E.knobMenu, E.engagedItem);
    E.engagedItem = E.engagedKnob1 = E.engagedKnob2 = -1;
    // Every both-knobs item gets the both-push code, and the menu is hidden and any saved menu
    // restored after each one. The loop stops if a handler replaces the knob menu.
    MenuItem* const knobs = E.knobMenu;
    for (int i = 0; i < menuLength(knobs) && E.knobMenu == knobs; ++i) {
        if (knobs[i].kind != kMenuBothKnobs) continue;
        E.mode = kMenuHidden;
        call(held, knobs[i], kKnobBothPush);
        if (E.savedMenu) {
            applyChoices(held, E.softKeyMenu);
            popMenu();
        }
    }
}

void longPushKnob(Held& held, int knob)
{
    const std::uint32_t kind = knob == 0 ? kMenuKnob1LongPush : kMenuKnob2LongPush;
    MenuItem* const knobs = E.knobMenu;
    const int index = firstOfKind(knobs, kind);
    if (index < 0) return;
    int& engaged = engagedOf(knob);
    // An engagement on this knob is exited first; if that exit replaces the knob menu, the long
    // push is dropped.
    if (E.engagedItem >= 0 && E.engagedItem == engaged) {
        exitEngaged(&held, knobs, E.engagedItem);
        if (E.knobMenu != knobs) return;
        E.engagedItem = -1;
    }
    engaged = -1;
    E.knobOverlay = 0;
    // The long-push item comes from the menu captured before the exit.
    if (MenuItem* item = itemAt(knobs, index)) call(held, *item, kKnobLongPush);
}

void pushKnobEvent(Held& held, int knob, host::Tick now)
{
    // In knobPushTick, 0 means no push is pending, so a tick of 0 is stored as 1 to keep the
    // long-push timer running.
    E.knobPushTick[knob] = now ? now : 1;
    const int other = 1 - knob;
    // Pushing while the other knob is still held counts as a both-knob push instead of a single
    // one.
    if (E.knobHeld[other]) {
        E.knobHeld[other] = false;
        pushBothKnobs(held);
    } else {
        E.knobHeld[knob] = true;
        if (E.selectionMode) pushKnobSelection(held, knob);
        else pushKnobCycle(held, knob);
    }
}

}  // namespace

// Every menu must end with a kMenuEnd item; a null menu has length 0.
int menuLength(const MenuItem* menu)
{
    if (!menu) return 0;
    int n = 0;
    while (menu[n].kind != kMenuEnd) ++n;
    return n;
}

// Inactive mode makes handlePanelEvent ignore every event until another mode is set; the alarm and
// STATUS saves are dropped too.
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
    E.exitGuard = 0;
    E.changing = false;
    E.knobOverlay = 0;
    E.rebuildRequested = false;
    gAlarmSave = AlarmSave{};
    gStatusSave = StatusSave{};
}

// setMenu sends code 4 to a function engaged in a knob menu it replaces; setMenuNoKnobExit only
// drops the engagement.
void setMenu(MenuItem* softKeys, MenuItem* knobs) { installMenus(softKeys, knobs, true); }
void setMenuNoKnobExit(MenuItem* softKeys, MenuItem* knobs) { installMenus(softKeys, knobs, false); }

void pushMenu(MenuItem* menu)
{
    Lock lock(E.mutex);
    if (E.softKeyMenu && E.mode != kMenuHidden && E.mode != kMenuInactive) applyMenuChoices(E.softKeyMenu);
    // Only a push with nothing saved keeps the menu beneath, so after two pushes a pop returns
    // below the first. The saved mode keeps only shown or page, and otherwise 0.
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

// The soft-key menu is swapped in place. The saved menu stays, so a later pop still returns
// beneath it, while the knob sub-menu and exit item are dropped.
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
    // After showPageMenu, a shown mode turns to hidden; other modes stay.
    if (E.mode == kMenuShown) E.mode = kMenuHidden;
}

void setMenuMode(int mode)
{
    Lock lock(E.mutex);
    // Entering knob-hidden from page mode records page as the mode pushKnobCycle returns to when
    // its knob disengages.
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
        // A save is taken only when no alarm menu is current, so a repeated call keeps the state
        // from before the first one.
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
            setMenuNoKnobExit(s.alarmMenu, nullptr);
        }
        // The alarm menu always enters page mode, even when it was already current.
        E.mode = kMenuPage;
        return;
    }
    AlarmSave& a = gAlarmSave;
    // Turning off with no save, or with a save holding neither menu, only clears the save.
    if (!a.saved || (!a.softKeyMenu && !a.knobMenu)) {
        a = AlarmSave{};
        return;
    }
    // The saved fields are copied back after setMenuNoKnobExit, because it clears them. The mode
    // and pin go through their setters, which take the held mutex again.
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
    setMenuMode(a.mode);
    setMenuPinned(a.pinned);
    a = AlarmSave{};
}

void setStatusWindowMenu(bool on)
{
    Lock lock(E.mutex);
    StatusSave& save = gStatusSave;
    if (on) {
        // When STATUS is already current, its first save is kept.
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
    setMenu(save.softKeyMenu, save.knobMenu);
    // setMenu cleared the exit item, so it is put back afterwards.
    E.exitItem = save.exitItem;
    save = StatusSave{};
}

int restoreMainPageMenu(int)
{
    // restoreMainPage sets the default page, and its family's last page, before the page menu is
    // shown.
    restoreMainPage();
    showPageMenu();
    return 0;
}

void releaseKnob()
{
    Held held(E.mutex);
    releaseEngaged(held);
}

bool releaseKnobUnlessPending()
{
    Held held(E.mutex);
    // This refuses while a knob 1 push has the menu knob-shown; otherwise it ends the engagement
    // with code 4, like releaseKnob.
    if (E.mode == kMenuKnobShown) return false;
    releaseEngaged(held);
    return true;
}

void assignKnobs()
{
    Lock lock(E.mutex);
    // keepHighlight stops a selection push from clearing these highlights; a knob with no function
    // gets -1.
    E.keepHighlight = true;
    E.highlightKnob1 = firstOfKind(E.knobMenu, kMenuKnob1Function);
    E.highlightKnob2 = firstOfKind(E.knobMenu, kMenuKnob2Function);
}

void selectKnobItem(MenuHandler handler)
{
    Lock lock(E.mutex);
    // Every matching item sets its own knob's highlight, so with several matches the last one
    // wins; no match leaves the highlights unchanged.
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
    // A highlight counts only while its item is still that knob's function, as pushKnobSelection
    // also checks.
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

void evaluateMenuChoices(MenuItem* menu)
{
    // These public choice functions take the mutex, and their handlers run with that take given
    // back.
    Held held(E.mutex);
    evaluateChoices(held, menu);
}

void applyMenuChoices(MenuItem* menu)
{
    Held held(E.mutex);
    applyChoices(held, menu);
}

void applySoftKeyChoices()
{
    Held held(E.mutex);
    applyChoices(held, E.softKeyMenu);
}

void exitSoftKeyMenu()
{
    Held held(E.mutex);
    exitSoftKeys(held);
}

void refreshMenuChoice(MenuHandler handler)
{
    Held held(E.mutex);
    // Only the first item with the handler is re-read.
    for (int i = 0, n = menuLength(E.softKeyMenu); i < n; ++i) {
        MenuItem& item = E.softKeyMenu[i];
        if (item.handler == handler) {
            const int choice = call(held, item, 0);
            item.cachedChoice = choice;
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

int activeCharGroupKey()
{
    Lock lock(E.mutex);
    // Only indexes 0 to 4 are checked.
    for (int i = 0, n = menuLength(E.softKeyMenu); i < n && i < 5; ++i) {
        if (E.softKeyMenu[i].kind == kMenuCharGroup && E.softKeyMenu[i].cachedChoice >= 0) return i;
    }
    return -1;
}

void handlePanelEvent(int event, int /*value*/)
{
    Held held(E.mutex);
    // Events outside 0 to 17, and any event while inactive, are dropped.
    if (event < 0 || event >= 18 || E.mode == kMenuInactive) return;
    const host::Tick now = host::tick();
    // The mark lasts for the whole dispatch, so the per-frame steps wait until this event is over.
    const EventInProgress inProgress;
    // A hidden menu shows on any non-release event. A knob-hidden menu shows only for soft-key
    // presses, so its knob turns and pushes go to the knob menu without showing it.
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
        evaluateChoices(held, E.softKeyMenu);
        // Shown-by-event tells the dispatch that this event is the one that showed the menu, so
        // keys either ignore it or take offers; the mode becomes shown after the dispatch.
        E.mode = kMenuShownByEvent;
    }
    switch (event) {
    // Knob 1 turns are events 0 and 1, knob 2 turns are 14 and 15. The direction flags are swapped
    // for knob 2, so event 14 sends the same step code as event 0 but moves a highlight backward.
    case 0: turnKnob(held, 0, kKnobStepOneWay, true); break;
    case 1: turnKnob(held, 0, kKnobStepOtherWay, false); break;
    case 14: turnKnob(held, 1, kKnobStepOneWay, false); break;
    case 15: turnKnob(held, 1, kKnobStepOtherWay, true); break;
    case 2: pushKnobEvent(held, 0, now); break;
    case 16: pushKnobEvent(held, 1, now); break;
    case 3:
    case 17: {
        const int knob = event == 3 ? 0 : 1;
        // A knob release cancels its long push and clears its held mark.
        E.knobPushTick[knob] = 0;
        E.knobHeld[knob] = false;
        break;
    }
    // Soft keys 1 to 4 press on even events 4 to 10: event 8 is slot (8 - 4) / 2 = 2, the third
    // key.
    case 4: case 6: case 8: case 10: softKeyPress(held, (event - 4) / 2); break;
    case 5: case 7: case 9: case 11:
        if (MenuItem* item = itemAt(E.softKeyMenu, E.firstVisible + (event - 5) / 2)) releaseMenuItem(held, *item);
        break;
    case 12: softKey5Press(held); break;
    default: break;  // 13: the fifth key's release does nothing
    }
    if (E.mode == kMenuShownByEvent) E.mode = kMenuShown;
    // The timeout step counts from this tick.
    E.lastEventTick = now;
}

bool isPanelEventInProgress()
{
    Lock lock(E.mutex);
    return E.eventsInProgress > 0;
}

bool runMenuLongPushStep(host::Tick now, std::unique_lock<host::Mutex>& held)
{
    // Nothing fires while a panel event is in progress. A push at least 3000 ms old fires once,
    // because its tick is cleared before the handler runs.
    if (E.eventsInProgress > 0) return false;
    bool fired = false;
    for (int knob = 0; knob < 2; ++knob) {
        if (E.knobPushTick[knob] != 0 && host::ageMs(now, E.knobPushTick[knob]) >= 3000 &&
            !host::isAhead(now, E.knobPushTick[knob])) {
            E.knobPushTick[knob] = 0;
            longPushKnob(held, knob);
            fired = true;
        }
    }
    return fired;
}

bool runMenuLongPushStep(host::Tick now)
{
    // This overload takes the mutex itself; the other one runs under a hold the caller already
    // has.
    Held held(E.mutex);
    return runMenuLongPushStep(now, held);
}

bool runMenuTimeoutStep(host::Tick now, std::unique_lock<host::Mutex>& held)
{
    if (E.eventsInProgress > 0) return false;
    // Only shown menus time out.
    if (E.mode != kMenuShownByEvent && E.mode != kMenuShown) return false;
    const int initial = gInitialMenuTimeoutSec.load(std::memory_order_relaxed);
    const int used = gUsedMenuTimeoutSec.load(std::memory_order_relaxed);
    // Once a key has been used, the shorter of the two settings applies. Each unit counts as 100
    // ms, so 50 gives 5000 ms and a negative setting gives 0.
    const int tenths = E.keyUsed ? std::min(initial, used) : initial;
    const std::uint32_t limit = static_cast<std::uint32_t>(std::max(tenths, 0)) * 100u;
    if (host::isAhead(now, E.lastEventTick) || host::ageMs(now, E.lastEventTick) < limit) return false;
    E.mode = kMenuHidden;
    exitSoftKeys(held);
    // A handler run by exitSoftKeys may show the menu again; only if it stayed hidden does the
    // saved menu come back.
    if (E.mode == kMenuHidden) popMenu();
    return true;
}

bool runMenuTimeoutStep(host::Tick now)
{
    Held held(E.mutex);
    return runMenuTimeoutStep(now, held);
}
