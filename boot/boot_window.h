#pragma once
// The boot program's entry, window class and window: a black 400 x 240 screen with the text of
// the current boot state in white, top left.

#include "host/geometry.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace host {
class Window;
class Picture;
}

namespace kelvo {

using BootInstance = std::uintptr_t;

// The program's entry: returns the quit code of the message loop, 0 when the window cannot be made.
int WinMain(BootInstance instance, BootInstance previousInstance, std::wstring_view commandLine, int showCommand);

// Raises a non-zero storage share of memory below 768 pages to 768 pages.
void adjustMemoryDivision();

// Registers the class "KELVO" (black background, bootWindowProc's handlers). 1 on success.
int registerBootWindowClass(BootInstance instance, std::wstring_view className);
// Creates the window "Kelvo" (the host's window: headless when the host options say so), shows
// it and starts the boot thread on it. 1 on success, 0 when the window cannot be created.
int createBootWindow(BootInstance instance, int showCommand);

// The paint of the window procedure: the text of gBootState, white on black, from the top left,
// lines broken at "\n" only. Nothing for states above 11.
void paintBootScreen(host::Picture& screen);

}  // namespace kelvo
