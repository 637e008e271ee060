/*
 * Maps each boot state to its screen text and publishes state changes: setBootState records the
 * text in host.log, stores it in gBootState and asks for a repaint, and the window's paint reads
 * gBootState on its own thread. repaintBootWindow reaches the window through gBootWindow for
 * callers that hold no window pointer.
 */
#include "boot/boot_state.h"

#include "host/record.h"
#include "host/text.h"
#include "host/window.h"

#include <string>

namespace kelvo {

std::atomic<BootState> gBootState{BootState::Start};
std::atomic<host::Window*> gBootWindow{nullptr};

std::wstring_view bootStateText(BootState state)
{
    switch (state) {
    case BootState::Start: return L"Boot Stage 2: Software integrity check";
    case BootState::ProcessingUpgrade: return L"Processing USB upgrade...";
    case BootState::CheckingIntegrity: return L"Checking software integrity...";
    case BootState::NeedUsbSoftware: return L"An unrecoverable error was found.\nConnect USB drive containing software.";
    case BootState::LoadingBackup: return L"Integrity failure.  Loading backup copy of software...";
    case BootState::LoadingFromUsb: return L"Loading software from USB drive...";
    case BootState::LoadingSoftware: return L"Loading software...";
    case BootState::UpgradeFileMissing:
        return L"Upgrade file not found on USB drive.\nConnect USB drive containing software.";
    case BootState::UpgradeFileInvalid:
        return L"Invalid upgrade file on USB drive.\nConnect USB drive containing software.";
    case BootState::UpgradeInterrupted:
        return L"Software upgrade was interrupted.\nConnect USB drive containing the upgrade file.";
    case BootState::WatchdogActive: return L"Watchdog Active";
    case BootState::Ended: break;
    }
    // Ended, and any value outside the enum, gives empty text, so nothing is drawn.
    return {};
}

void setBootState(host::Window* window, BootState state)
{
    // host.log stands in for the screen of a headless run: one line a state, its breaks as " / ".
    std::string text = host::narrow(bootStateText(state));
    // Each break becomes " / " so that the record stays on one line: "A.\nB" is recorded as "A. /
    // B".
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) text.replace(at, 1, " / ");
    host::record("boot", "state " + std::to_string(static_cast<std::uint32_t>(state)) + ": " + text);
    // The state is stored before the repaint is asked for, so the paint it triggers reads the new
    // state.
    gBootState.store(state);
    if (window != nullptr) window->invalidate(true);
}

void repaintBootWindow()
{
    // The pointer is loaded once; it is null before the window exists and after WinMain clears it,
    // and then nothing is repainted.
    if (host::Window* window = gBootWindow.load()) window->invalidate(true);
}

}  // namespace kelvo
