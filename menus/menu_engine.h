#pragma once
// The menu engine: what the five soft keys and the two push-and-turn knobs mean at any moment.
//
// A page installs a soft-key menu and a knob menu. handlePanelEvent (called by the key panel's
// "Panel" thread for every key and knob event) shows the keys, pages through long menus four keys
// at a time, steps choice keys, runs item handlers, cycles the knob functions with each knob push
// and returns from sub-menus. The soft-key bar draws the state kept here once per frame and runs
// the time-based step (long knob pushes, the key time-out) before it draws.
//
// Panel events: 0/1 knob 1 turned (code 1/2), 2/3 knob 1 pushed/released, 4..13 soft keys 1..5
// pressed (even) and released (odd), 14/15 knob 2 turned (code 1/2), 16/17 knob 2 pushed/released,
// 18 ignored.
//
// Locking: the engine state is guarded by gMenuEngine.mutex (recursive). The installers take it
// for their whole run (a code 4 they send and the deferred choices they apply run under it), and
// so does the soft-key bar while it draws. Key and knob handlers run without it: handlePanelEvent,
// the per-frame step and the choice upkeep below take it only to read or change the engine's own
// state, give it back around each handler and read the state again afterwards, so that a handler
// may take its own locks, wait for other threads or for the frame, and install menus. A handler
// that changes the knob menu while it receives code 3 or 4 ends the engine's work on that push.
// While a panel event is being handled, the per-frame step leaves the key time-out, the long push
// and the automatic menus until it is over.
#include "menus/menu_item.h"

#include "host/mutex.h"
#include "host/time.h"

#include <atomic>
#include <cstdint>
#include <mutex>

enum MenuMode : int {
    kMenuHidden = 0,        // keys hidden (only the hints are drawn)
    kMenuShownByEvent = 1,  // shown by the event being handled; 2 when it is done
    kMenuShown = 2,         // shown, times out
    kMenuKnobShown = 3,     // shown by a knob-1 push that engaged a function; 2 on the next knob-1 step
    kMenuPage = 4,          // a page menu that stays up
    kMenuKnobHidden = 5,    // hidden; knob events act without showing the keys
    kMenuInactive = 6,      // input ignored, nothing drawn (until a page sets a mode)
};

struct MenuEngine {
    MenuItem* softKeyMenu = nullptr;
    MenuItem* knobMenu = nullptr;
    int mode = kMenuInactive;
    MenuItem* exitItem = nullptr;
    MenuItem* savedMenu = nullptr;
    MenuItem* savedExitItem = nullptr;
    int savedMode = 0;
    MenuItem* knobSubMenu = nullptr;
    int firstVisible = 0;
    bool pinned = false;
    bool keyUsed = false;
    bool choicePending = false;
    host::Tick lastEventTick = 0;
    host::Tick knobPushTick[2] = {0, 0};
    bool knobHeld[2] = {false, false};
    int engagedKnob1 = -1;
    int engagedKnob2 = -1;
    int engagedItem = -1;
    int highlightKnob1 = -1;
    int highlightKnob2 = -1;
    bool selectionMode = false;
    bool keepHighlight = false;
    int returnMode = 0;
    int exitGuard = 0;           // set (non-zero) while an engaged function receives code 3 or 4
    bool changing = false;
    // The value-entry overlay drawn with the knob labels (the fuel entry's mode, gFuelEntryMode):
    // the fuel knob writes it on the panel thread without the mutex, installers clear it.
    std::atomic<int> knobOverlay{0};
    bool rebuildRequested = false;
    int eventsInProgress = 0;    // panel events being handled (their handlers run without the mutex)
    host::Mutex mutex;
};

extern MenuEngine gMenuEngine;

// Start-up state: menus, saved menu, exit items and the knob sub-menu cleared, pinned, mode 6.
void resetMenuEngine();

// Installation.
void setMenu(MenuItem* softKeys, MenuItem* knobs);
void setMenuNoKnobExit(MenuItem* softKeys, MenuItem* knobs);
void pushMenu(MenuItem* menu);
void replaceMenu(MenuItem* menu);
void showPageMenuAndHide();
void setMenuMode(int mode);
void setMenuPinned(bool pinned);
void setAlarmMenu(bool on);
void setStatusWindowMenu(bool on);
// restoreMainPage, then showPageMenu (the "CANCEL" of the upgrade page, "ACCEPT" of the limits page).
int restoreMainPageMenu(int = 0);

// Knobs.
void releaseKnob();
bool releaseKnobUnlessPending();
void assignKnobs();
void selectKnobItem(MenuHandler handler);
bool isKnobItemSelected(MenuHandler handler);

// Queries and choice upkeep.
bool isCurrentMenu(const MenuItem* menu);
bool isMenuActive();
int menuMode();
void evaluateMenuChoices(MenuItem* menu);
void applyMenuChoices(MenuItem* menu);
void applySoftKeyChoices();
void exitSoftKeyMenu();
void refreshMenuChoice(MenuHandler handler);
void resetCharGroupKeys();
// The soft key (0 to 4) of the character group pressed last in the menu shown now, or -1 when no
// group key has a letter chosen.
int activeCharGroupKey();

// One panel event (value is not used).
void handlePanelEvent(int event, int value);

// True while a panel event is being handled.
bool isPanelEventInProgress();

// The per-frame step: long knob pushes (3000 ms), then in modes 1 and 2 the key time-out. Each
// does nothing while a panel event is being handled. The time-out step returns true when it fired.
// The handlers they call run with the engine mutex given back: the forms with `held` are for a
// caller that holds it once through that lock (the soft-key bar while it draws).
bool runMenuLongPushStep(host::Tick now);
bool runMenuTimeoutStep(host::Tick now);
bool runMenuLongPushStep(host::Tick now, std::unique_lock<host::Mutex>& held);
bool runMenuTimeoutStep(host::Tick now, std::unique_lock<host::Mutex>& held);
