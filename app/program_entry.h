#pragma once
// The program's entry: deactivates the built-in serial drivers of ports 4 to 7, waits for the
// object store and the memory card, registers the window class "EFIS", creates the window (the
// start-up runs inside), runs the message loop and shuts down. Exit codes: the quit message's
// code after a normal run, 1 when the window class cannot be registered, 16 when the window
// cannot be created.

#include "app/program_lifecycle.h"
#include "base/storage_volumes.h"

#include <atomic>
#include <string>
#include <string_view>

namespace host { class Window; }


int WinMain(ProgramInstance instance, ProgramInstance previousInstance, std::wstring_view commandLine, int showMode);

// The messages of the main window.
enum class WindowMessage { Create, Destroy, Paint };

// Registers "EFIS": no background (the window never erases, every paint draws the whole back
// buffer) and mainWindowProc for its messages. 0 on success, 1 on failure.
int registerMainWindowClass(ProgramInstance instance);
// Creates the window "EFIS" (running the start-up) and returns it, or null. The window stays
// owned here until destroyMainWindow.
host::Window* createMainWindow(ProgramInstance instance, std::wstring_view commandLine, int showMode);
// Create: the start-up (0); Destroy: posts the quit message with code 0 (0); Paint: one frame.
int mainWindowProc(host::Window& window, WindowMessage message);
// Frees the window object (after the shut-down).
void destroyMainWindow();

// Deactivates the platform's built-in serial drivers of ports 4 to 7 (at most 4).
void deactivateBuiltInSerialDrivers();
