#pragma once
// The boot thread: check the installed display program, repair it from the backup volume or the
// USB drive, start it, and hand over to the heartbeat monitor.

#include <cstdint>
#include <string_view>

namespace host {
class Window;
}

namespace kelvo {

// True when the installed program's FileChecksum is valid and matches its ChecksumFile.
bool checkInstalledProgram();
// True when the backup volume's folder can be found.
bool isBackupVolumePresent();

// Copies program over the started copy in the root folder and starts that copy (no command line
// of its own), keeping it in gStartedProgram. False when the copy or the start fails.
bool startProgramFromFile(std::wstring_view program);

// The boot thread's body. Returns only after the heartbeat monitor returns, or once a stop was
// asked for (the boot program's own run ends).
void runBootSequence(host::Window* window);

// The boot program's run ends: every wait of the boot thread ends at once and its loops return.
void requestBootStop();
bool bootStopRequested();
// Clears a stop asked for before (tests that run the sequence again).
void resetBootStop();
// Waits ms on the layer clock; true when a stop was asked for (at once or during the wait).
bool bootWait(std::uint32_t ms);

}  // namespace kelvo
