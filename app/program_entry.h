#pragma once
// The program's entry: deactivates the built-in serial drivers of ports 4 to 7, waits for the
// object store and the memory card, registers the window class "EFIS", creates the window (the
// start-up runs inside), runs the message loop and shuts down. Exit codes: the quit message's
// code after a normal run, 1 when the window class cannot be registered, 16 when the window
// cannot be created.

#include "base/page_id.h"
#include "app/program_lifecycle.h"

#include <atomic>
#include <string>
#include <string_view>

namespace host { class Window; }

// 1 when "\Storage Card" existed at start, else 0. Set once by WinMain.
extern std::atomic<int> gStorageCardPresent;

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
// Waits until the object store's free space is below 5 MB, at most 3000 ms.
void waitForObjectStore();
// 1 when "\Storage Card" is found.
int waitForStorageCard();
// Looks again every 600 ms for up to 3000 ms when the card is not there at once.
int waitForStorageCardAtStart();

// Waits for the USB drive "\Hard Disk": when found, path = "\" + its name and 1; otherwise polls
// every 100 ms while gCurrentPage still equals page, and returns 0 once the page has changed.
int waitForUsbDrive(std::wstring& path, PageId page);
