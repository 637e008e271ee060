#pragma once
// One entry of a soft-key menu, a knob menu or a choice list. A menu is an array of MenuItems
// ended by an item of kind kMenuEnd; items are addressed by their index.
//
// Every handler has one signature, int handler(int); what goes in and what comes out depends on
// the kind:
//   button, hidden button, exit item, choice-list entry  handler(0), result ignored
//   momentary button                                       handler(1) on press, handler(0) on release
//   character-group key                                    handler(index of the chosen character)
//   choice item (deferred, immediate)                      handler(0) returns the index, in the
//                                                          item's choice list, of the choice in force
//   knob functions (kinds 5 to 11)                         handler(code), code 0 engage, 1 step one
//       way, 2 the other way, 3 push while engaged, 4 disengaged by the engine, 5 long push,
//       6 both-knobs push. For 0 in selection mode, 0 refuses; for 3, 1 moves on to the next
//       function, 2 keeps this one engaged, anything else ends the cycle; a default function
//       that returns 3 for code 3 consumes the push.
#include <cstdint>

enum MenuItemKind : std::uint32_t {
    kMenuButton = 0,
    kMenuMomentary = 1,
    kMenuDeferredChoice = 2,
    kMenuImmediateChoice = 3,
    kMenuCharGroup = 4,
    kMenuKnob1Function = 5,
    kMenuKnob2Function = 6,
    kMenuKnob1Default = 7,
    kMenuKnob2Default = 8,
    kMenuKnob1LongPush = 9,
    kMenuKnob2LongPush = 10,
    kMenuBothKnobs = 11,
    kMenuGreyedChoice = 12,
    kMenuBlank = 13,
    kMenuHiddenButton = 14,
    kMenuEnd = 15,
};

// Knob function codes.
enum KnobCode : int {
    kKnobEngage = 0,
    kKnobStepOneWay = 1,
    kKnobStepOtherWay = 2,
    kKnobEnter = 3,
    kKnobExit = 4,
    kKnobLongPush = 5,
    kKnobBothPush = 6,
};

struct MenuItem;
using MenuHandler = int (*)(int);
using ChoicesBuilder = MenuItem* (*)();

struct MenuItem {
    std::uint32_t kind = kMenuEnd;
    const wchar_t* label = nullptr;
    MenuHandler handler = nullptr;
    MenuItem* choices = nullptr;
    std::int32_t cachedChoice = -1;
    ChoicesBuilder choicesBuilder = nullptr;
};

// Number of items before the end marker (0 for null).
int menuLength(const MenuItem* menu);
