#pragma once
// The boot program's installer of an upgrade package (the package on the USB drive, opened by the
// recovery loop). It reads the package with the reader both programs share and differs from the
// display application's installer only where the boot program must: no console, no co-processor
// reboot, message and reboot records skipped, nav.db left in place, and a 5 s pause before the end
// is signalled. A file that fails its checks fails the package, as in the application.

#include "common/upgrade_package.h"

#include <cstdint>

namespace host {
class File;
}

namespace kelvo {

// The status code that means the package was installed.
inline constexpr std::uint32_t kBootUpgradeInstalled = kUpgradeDone;
// The status code of a package that is not a sound package.
inline constexpr std::uint32_t kBootUpgradeBadPackage = kUpgradeInvalidPackage;

// What installCutUpgradePackage returns for a package that is not the cut install's.
inline constexpr std::uint32_t kBootUpgradeOtherPackage = 0x100;

// The boot program's install status (the window is repainted after every change).
extern UpgradeStatus gUpgradeStatus;

// Installs the package read from file onto the install volume; the caller reads status afterwards
// (kBootUpgradeInstalled: installed).
void installUpgradePackage(UpgradeStatus& status, host::File& file);

// The recovery loop's form: installs with gUpgradeStatus and returns its final status code.
std::uint32_t installUpgradePackage(host::File& file);

// The cut install's form: the package is carried out only when it is the one the marker names (its
// file name, length and the end CRC the integrity pass proves); any other returns
// kBootUpgradeOtherPackage with nothing written.
std::uint32_t installCutUpgradePackage(host::File& file, const UpgradeMarker& marker);

}  // namespace kelvo
