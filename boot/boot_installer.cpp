#include "boot/boot_installer.h"

#include "boot/boot_state.h"
#include "host/file.h"

namespace kelvo {

std::uint32_t installUpgradePackage(host::File& /*file*/)
{
    // The status changes once, to a bad package; the window is asked to repaint as after every
    // status change.
    repaintBootWindow();
    return kBootUpgradeBadPackage;
}

}  // namespace kelvo
