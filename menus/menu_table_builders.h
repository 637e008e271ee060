#pragma once
// The building blocks the menu tables are written with: one item of each kind, and the installer
// of a menu with its exit item, mode and pin.

#include "menus/menu_engine.h"
#include "menus/menu_item.h"

namespace menu_tables {

constexpr MenuItem end() { return MenuItem{}; }
constexpr MenuItem button(const wchar_t* label, MenuHandler h) { return {kMenuButton, label, h}; }
constexpr MenuItem blank() { return {kMenuBlank, nullptr, nullptr}; }
constexpr MenuItem knob(std::uint32_t kind, const wchar_t* label, MenuHandler h) { return {kind, label, h}; }
constexpr MenuItem chars(const wchar_t* label, MenuHandler h) { return {kMenuCharGroup, label, h}; }

// Installs keys and knobs with their exit item; a mode below 0 keeps the engine's mode.
inline void installMenu(MenuItem* keys, MenuItem* knobs, MenuItem* exit, int mode, bool pinned)
{
    setMenu(keys, knobs);
    gMenuEngine.exitItem = exit;
    if (mode >= 0) setMenuMode(mode);
    if (pinned) setMenuPinned(true);
}

// No knob function and no item engaged.
inline void clearEngaged()
{
    gMenuEngine.engagedKnob1 = gMenuEngine.engagedKnob2 = gMenuEngine.engagedItem = -1;
}

// A page menu (the mode that stays up).
inline void install(MenuItem* keys, MenuItem* knobs, MenuItem* exit, bool pinned)
{
    installMenu(keys, knobs, exit, kMenuPage, pinned);
}

}  // namespace menu_tables
