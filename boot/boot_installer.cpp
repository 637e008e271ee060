/*
 * Installs an upgrade package from an open file through runUpgradePackage, with a client that
 * repaints the boot window on each status change, shows no messages and waits before the end is
 * signalled. The results land in a status block; the marker variant accepts only the package its
 * marker names and reports kBootUpgradeOtherPackage when it was handed another.
 */
#include "boot/boot_installer.h"

#include "boot/boot_sequence.h"
#include "boot/boot_state.h"
#include "host/file.h"
#include "host/text.h"

namespace kelvo {

UpgradeStatus gUpgradeStatus;

namespace {

class BootPackageClient : public UpgradePackageClient {
public:
    void statusChanged(const UpgradeStatus&) override { repaintBootWindow(); }
    bool showsMessages() const override { return false; }
    bool outputBufferFailureSetsStatus() const override { return false; }
    // The pause before the end is signalled; a stop of the boot program cuts it short.
    void beforeSignalDone() override { bootWait(5000); }
    bool acceptsPackage(std::uint64_t length, std::uint32_t endCrc) override
    {
        // Without a marker, any package is accepted.
        if (!marker_ || marker_->names(host::narrow(kUpgradePackageName), length, endCrc)) return true;
        otherPackage_ = true;
        return false;
    }

    const UpgradeMarker* marker_ = nullptr;
    bool otherPackage_ = false;
};

}  // namespace

void installUpgradePackage(UpgradeStatus& status, host::File& file)
{
    BootPackageClient client;
    runUpgradePackage(status, file, client);
}

std::uint32_t installUpgradePackage(host::File& file)
{
    installUpgradePackage(gUpgradeStatus, file);
    return gUpgradeStatus.status.load();
}

std::uint32_t installCutUpgradePackage(host::File& file, const UpgradeMarker& marker)
{
    BootPackageClient client;
    client.marker_ = &marker;
    runUpgradePackage(gUpgradeStatus, file, client);
    return client.otherPackage_ ? kBootUpgradeOtherPackage : gUpgradeStatus.status.load();
}

}  // namespace kelvo
