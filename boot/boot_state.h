#pragma once
// The boot program's state, the text its window shows for it, and the window itself.
//
// Two threads share the state: the boot thread writes it (setBootState) and the window's thread
// reads it when it paints. On this host the window is the host layer's window (headless in tests
// and unattended runs); every state change is also recorded in host.log, category "boot", so a
// headless run shows what the screen would.

#include <atomic>
#include <cstdint>
#include <string_view>

namespace host {
class Window;
}

namespace kelvo {

enum class BootState : std::uint32_t {
    Start = 0,
    ProcessingUpgrade = 1,
    CheckingIntegrity = 2,
    NeedUsbSoftware = 3,
    LoadingBackup = 4,
    LoadingFromUsb = 5,
    LoadingSoftware = 6,
    UpgradeFileMissing = 7,
    UpgradeFileInvalid = 8,
    UpgradeInterrupted = 9,  // an install was cut and its package is not on the USB drive
    WatchdogActive = 11,
    Ended = 12,  // after the message loop: nothing is drawn
};

// The text drawn for a state ("\n" breaks the line); empty for states that draw nothing.
std::wstring_view bootStateText(BootState state);

extern std::atomic<BootState> gBootState;
// The boot window; null before it is made, in tests without a window, and after it is gone.
extern std::atomic<host::Window*> gBootWindow;

// Sets gBootState, records it, and asks the window (when there is one) for an erased repaint.
void setBootState(host::Window* window, BootState state);
// Asks gBootWindow for an erased repaint.
void repaintBootWindow();

}  // namespace kelvo
