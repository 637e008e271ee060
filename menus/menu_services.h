#pragma once
// What the menu engine and the soft-key bar need from the pages and devices that own the special
// menus and the autopilot, alarm and fuel-entry logic. Each owner fills its entries when it is
// built; a null entry means "not present": a null menu never matches the menu shown, a null
// predicate answers false, a null action does nothing.
#include "menus/menu_item.h"

namespace host { class DrawContext; }

struct MenuServices {
    // Menus the engine recognises.
    MenuItem* alarmMenu = nullptr;              // "SHOW", "HELP", "ACK", "EXIT", "INHIBIT"
    MenuItem* alarmInhibitMenu = nullptr;       // "FLIGHT", "15 MIN", "1 MIN", blank, "NO INHIBIT"
    MenuItem* verticalTargetMenu = nullptr;
    MenuItem* verticalRateKnobMenu = nullptr;   // VRATE (knob-2 default), ENTER (knob-2 function)
    MenuItem* altitudeKnobMenu = nullptr;       // ALT, VRATE (knob-2), HDG (knob-1 default)
    MenuItem* autopilotMenu = nullptr;          // "LAT A/P", "VERT A/P", "ARM (CAPT)", "SAP"
    MenuItem* statusMenu = nullptr;             // "CLOSE"
    MenuItem* statusScrollKnobMenu = nullptr;   // "SCROLL"
    MenuItem* objectDetailsMenu = nullptr;      // "FREQ", "TAF"
    MenuItem* mapObjectFrequencyMenu = nullptr;
    MenuItem* frequencyMenu = nullptr;          // "SEND LISTS", "SET COM", "SET NAV"
    MenuItem* frequencyMenuExitItem = nullptr;
    MenuItem* sendToRadiosMenu = nullptr;
    MenuItem* radioListMenus[3] = {};           // "SL30-1", "SL30-2", "SL40"
    MenuItem* mainMenus[4] = {};                // flight display, flight display with HSI, map, engine
    MenuItem* levelModeMenu = nullptr;          // "HDG ALT", "NAV ALT", "S&L", "180° ALT HLD"
    MenuItem* levelModeExitItem = nullptr;
    MenuItem* levelModeKnobMenuPfd = nullptr;   // "SEL HDG", "A/P Menu"
    MenuItem* levelModeKnobMenu = nullptr;      // "SEL HDG"
    MenuItem* ackMenu = nullptr;                // "ACK"
    MenuItem* baroKnobMenu = nullptr;           // "BARO"
    MenuItem* runwayKnobMenu = nullptr;         // RUNWAY / CANCEL
    MenuItem* aoaAdjustKnobMenu = nullptr;      // "ADJUST"
    MenuItem* aoaCalibrationMenus[3] = {};

    // Knob functions that change the menus instead of being engaged.
    MenuHandler verticalRateKnob = nullptr;     // onVerticalRateKnob
    MenuHandler altitudeKnob = nullptr;         // onAltitudeKnob
    MenuHandler autopilotMenuKnob = nullptr;    // "A/P Menu"
    // The three autopilot choice handlers ("LAT A/P", "ARM (CAPT)", "SAP").
    MenuHandler autopilotChoices[3] = {};

    // The approach key offer over key 3: nullptr, L"MISSED" or L"EXECUTE".
    const wchar_t* (*approachKeyOffer)() = nullptr;
    void (*onApproachKey)() = nullptr;
    void (*showAlarmTitle)() = nullptr;
    void (*showObjectDetailsMenu)() = nullptr;
    void (*clearMapSelectedFrequency)() = nullptr;
    bool (*pfdLockOn)() = nullptr;
    bool (*wx500Present)() = nullptr;

    // Autopilot and runway state for the soft-key bar.
    int (*engageAnnunciationState)() = nullptr;  // 1 engaged, 2 just disengaged
    bool (*sapActive)() = nullptr;
    int (*runwayAdvisoryState)() = nullptr;
    bool (*hasPendingAlert)() = nullptr;
    void (*beginAltitudeKnobEdit)() = nullptr;
    void (*clearValuePopup)() = nullptr;
    void (*showRunwayKnobMenu)() = nullptr;
    void (*drawRunwayChoices)(host::DrawContext& dc) = nullptr;  // under the runway-advisory mutex
    void (*drawFuelEntryOverlay)(host::DrawContext& dc, int overlay) = nullptr;
    void (*drawSoftKeyValue)(host::DrawContext& dc) = nullptr;
    // A value key's number ("SET DA" ...): true with the value (INT32_MIN when unset) when the
    // label is one.
    bool (*valueKeyNumber)(const MenuItem& item, int& value) = nullptr;
    int (*navigationSource)() = nullptr;
};

extern MenuServices gMenuServices;
