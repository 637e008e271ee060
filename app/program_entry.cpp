/*
 * Prepares the unit and runs the main window until it quits. Before any window exists, it
 * deactivates the built-in serial drivers for ports 4 to 7, then waits for the object store and
 * the storage card. It then registers one window class whose create, paint and destroy hooks all
 * go through mainWindowProc, so painting reaches paintFrame. WinMain does all this in one guarded
 * region and returns 1 or 16 if registration or window creation fails; otherwise
 * shutdownApplication gets the quit code before the window is destroyed.
 */
#include "app/program_entry.h"
#include "base/storage_volumes.h"

#include "app/paint_frame.h"
#include "base/watchdog/fault_capture.h"
#include "host/files.h"
#include "host/system.h"
#include "host/time.h"
#include "host/window.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

std::optional<host::WindowClass> mainWindowClass;
std::unique_ptr<host::Window> mainWindow;

// A "Key" value longer than kValueBytes bytes is skipped, and at most kMaxDeactivated handles are
// kept.
constexpr std::size_t kSubkeyNameChars = 256;
constexpr std::size_t kValueBytes = 512;
constexpr std::size_t kMaxDeactivated = 4;

}  // namespace

// Walks the subkeys of Drivers\Active by index until a name lookup fails, gathering handles, and
// deactivates them only after the walk ends.
void deactivateBuiltInSerialDrivers()
{
    std::vector<std::uint32_t> handles;
    const std::optional<host::RegistryKey> active = host::RegistryKey::openMachine(L"Drivers\\Active");
    if (active) {
        for (std::uint32_t index = 0;; ++index) {
            const std::optional<std::wstring> name = active->subkeyName(index);
            // The name buffer holds 255 characters and the NUL; a longer name ends the walk.
            if (!name || name->size() >= kSubkeyNameChars) break;
            const std::optional<host::RegistryKey> driver = active->open(*name);
            // A subkey that cannot be opened is skipped; it does not end the walk.
            if (!driver) continue;
            const std::optional<host::RegistryValue> key = driver->value(L"Key");
            if (!key || key->type != host::RegistryType::String || key->bytes.size() > kValueBytes) continue;
            const std::wstring text = key->text().value_or(L"");
            bool match = false;
            // The text must equal one full path exactly: "Drivers\BuiltIn\Serial5" matches,
            // "Drivers\BuiltIn\Serial8" does not.
            for (int port = 4; port <= 7 && !match; ++port) {
                match = text == L"Drivers\\BuiltIn\\Serial" + std::to_wstring(port);
            }
            if (!match) continue;
            const std::optional<host::RegistryValue> hnd = driver->value(L"Hnd");
            if (!hnd || hnd->type != host::RegistryType::Number32) continue;
            const std::optional<std::uint32_t> handle = hnd->number();
            // A fifth matching handle onward is dropped.
            if (handle && handles.size() < kMaxDeactivated) handles.push_back(*handle);
        }
    }
    for (std::uint32_t handle : handles) host::deactivateDevice(handle);
}

int mainWindowProc(host::Window& window, WindowMessage message)
{
    switch (message) {
    case WindowMessage::Create:
        return startupApplication(window);
    case WindowMessage::Destroy:
        window.quit(0);
        return 0;
    case WindowMessage::Paint:
        return paintFrame(&window);
    }
    return 0;
}

int registerMainWindowClass(ProgramInstance)
{
    host::WindowClass cls;
    cls.title = "EFIS";
    // Creation succeeds only when startupApplication returns 0.
    cls.onCreate = [](host::Window& w) { return mainWindowProc(w, WindowMessage::Create) == 0; };
    cls.onPaint = [](host::Window& w, bool) { mainWindowProc(w, WindowMessage::Paint); };
    cls.onDestroy = [](host::Window& w) { mainWindowProc(w, WindowMessage::Destroy); };
    mainWindowClass = std::move(cls);
    return 0;
}

host::Window* createMainWindow(ProgramInstance, std::wstring_view, int)
{
    // Null without a registered class, or when a main window already exists.
    if (!mainWindowClass || mainWindow) return nullptr;
    std::string error;
    mainWindow = host::Window::create(*mainWindowClass, error);
    if (!mainWindow) {
        std::fprintf(stderr, "riduzeru: the run does not start: %s\n", error.c_str());
        return nullptr;
    }
    return mainWindow.get();
}

void destroyMainWindow() { mainWindow.reset(); }

int WinMain(ProgramInstance instance, ProgramInstance, std::wstring_view commandLine, int showMode)
{
    int early = 0;
    int quitCode = 0;
    // If the body faults, the empty recovery leaves early and quitCode as they stood; a fault
    // after window creation still leads to shutdown below.
    runGuardedRegion(
        1337, 1398,
        [&] {
            deactivateBuiltInSerialDrivers();
            waitForObjectStore();
            gStorageCardPresent.store(waitForStorageCardAtStart(), std::memory_order_relaxed);
            if (registerMainWindowClass(instance) != 0) {
                early = 1;
                return;
            }
            host::Window* window = createMainWindow(instance, commandLine, showMode);
            if (!window) {
                early = 16;
                return;
            }
            // Blocks until the Destroy message's quit(0), or another quit, ends the loop.
            quitCode = window->run();
        },
        [] {});
    // An early failure skips both shutdownApplication and destroyMainWindow.
    if (early != 0) return early;
    const int code = shutdownApplication(instance, quitCode);
    destroyMainWindow();
    return code;
}
