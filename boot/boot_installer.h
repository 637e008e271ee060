#pragma once
// The boot program's installer of an upgrade package (the package on the USB drive, opened by the
// recovery loop).

#include <cstdint>

namespace host {
class File;
}

namespace kelvo {

// The status code that means the package was installed.
inline constexpr std::uint32_t kBootUpgradeInstalled = 7;
// The status code of a package that is not a sound package.
inline constexpr std::uint32_t kBootUpgradeBadPackage = 4;

// Installs the package read from file onto the install volume and returns the final status code
// (kBootUpgradeInstalled when installed).
//
// Not built yet: the boot program's installer sits on the package reader both programs share;
// until that reader is here every package counts as bad (the recovery loop shows state 8 and
// tries again).
std::uint32_t installUpgradePackage(host::File& file);

}  // namespace kelvo
