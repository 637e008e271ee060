#include "boot/boot_sequence.h"

#include "boot/boot_config.h"
#include "boot/boot_installer.h"
#include "boot/boot_state.h"
#include "boot/heartbeat_monitor.h"
#include "boot/started_program.h"
#include "common/file_checksum.h"
#include "common/upgrade_package.h"
#include "host/event.h"
#include "host/file.h"
#include "host/files.h"
#include "host/process.h"
#include "host/record.h"
#include "host/text.h"
#include "host/time.h"

#include <optional>
#include <string>

namespace kelvo {
namespace {

host::Event& bootStopEvent()
{
    static host::Event event(host::EventReset::Manual, false);
    return event;
}

// True when the program at path is whole and matches its ChecksumFile.
bool programPairIsSound(std::wstring_view program, std::wstring_view checksum)
{
    const FileChecksum sum(program);
    return sum.isValid() && sum.matchesChecksumFile(checksum);
}

// Copies a program and its ChecksumFile over the installed pair, but only a pair that passes its
// own check: a damaged copy never replaces the installed program. The copies' results are left
// to the check that follows.
void copySoundPairOverInstalled(std::wstring_view program, std::wstring_view checksum)
{
    if (!programPairIsSound(program, checksum)) return;
    host::copyFile(program, BootConfig::kInstalledProgram, false);
    host::copyFile(checksum, BootConfig::kInstalledChecksum, false);
}

// Starts the program and, when it runs, watches it. True when it was started (the monitor has
// returned since).
bool startAndMonitor(std::wstring_view program)
{
    if (!startProgramFromFile(program)) return false;
    monitorWatchdog();
    return true;
}

void clearStartedCopyAttributes() { host::setReadOnly(BootConfig::kStartedCopy, false); }

// Restoring from the backup volume. True when a program was started from it (or a stop came).
bool restoreFromBackup(host::Window* window)
{
    if (!isBackupVolumePresent()) {
        const host::Tick first = host::tick();
        do {
            if (bootWait(600)) return true;
        } while (!isBackupVolumePresent() && host::ageMs(host::tick(), first) < 3000);
    }
    setBootState(window, BootState::LoadingBackup);
    if (bootWait(2000)) return true;
    host::setReadOnly(BootConfig::kInstalledProgram, false);
    host::setReadOnly(BootConfig::kInstalledChecksum, false);
    host::createFolder(BootConfig::kInstalledChecksumFolder);
    copySoundPairOverInstalled(BootConfig::kBackupProgram, BootConfig::kBackupChecksum);

    setBootState(window, BootState::CheckingIntegrity);
    if (checkInstalledProgram()) {
        setBootState(window, BootState::LoadingBackup);
        clearStartedCopyAttributes();
        if (startAndMonitor(BootConfig::kInstalledProgram)) return true;
    } else if (programPairIsSound(BootConfig::kBackupProgram, BootConfig::kBackupChecksum)) {
        // The install volume keeps its bad copy; the program runs from the card's.
        setBootState(window, BootState::LoadingBackup);
        clearStartedCopyAttributes();
        if (startAndMonitor(BootConfig::kBackupProgram)) return true;
    }
    return bootStopRequested();
}

// The recovery loop: a USB drive with a package or a program. Returns only after a started
// program's monitor has returned, or on a stop.
void recoverFromUsb(host::Window* window)
{
    setBootState(window, BootState::NeedUsbSoftware);
    if (bootWait(2000)) return;
    for (;;) {
        if (!host::volumePresent(host::Volume::usb)) {
            setBootState(window, BootState::NeedUsbSoftware);
            if (bootWait(2000)) return;
            continue;
        }
        host::File package = host::File::open(BootConfig::kUpgradePackage, host::Access::read, host::Share::read,
                                               host::Disposition::openExisting);
        if (!package) {
            if (!host::fileInfo(BootConfig::kUsbProgram)) {
                setBootState(window, BootState::UpgradeFileMissing);
                if (bootWait(2000)) return;
                continue;
            }
            setBootState(window, BootState::ProcessingUpgrade);
            copySoundPairOverInstalled(BootConfig::kUsbProgram, BootConfig::kUsbChecksum);
            setBootState(window, BootState::CheckingIntegrity);
            if (bootWait(2000)) return;
            if (checkInstalledProgram()) {
                setBootState(window, BootState::LoadingFromUsb);
                if (startAndMonitor(BootConfig::kInstalledProgram)) return;
            }
            setBootState(window, BootState::NeedUsbSoftware);
            if (bootWait(2000)) return;
            continue;
        }
        setBootState(window, BootState::ProcessingUpgrade);
        const std::uint32_t status = installUpgradePackage(package);
        package.close();
        if (bootStopRequested()) return;
        if (status == kBootUpgradeInstalled) {
            setBootState(window, BootState::CheckingIntegrity);
            if (checkInstalledProgram()) {
                setBootState(window, BootState::LoadingFromUsb);
                clearStartedCopyAttributes();
                if (startAndMonitor(BootConfig::kInstalledProgram)) return;
            }
            setBootState(window, BootState::NeedUsbSoftware);
            if (bootWait(2000)) return;
        } else {
            setBootState(window, BootState::UpgradeFileInvalid);
            if (bootWait(15000)) return;
        }
    }
}

// An install that was cut (its marker is still there) is carried out again from the USB drive
// before anything else: the unit never starts on half a package. Only the package the marker names
// (file name, length and end CRC) is carried out: without the drive, without a package on it, or
// with another package there, the window says the upgrade was cut and the drive is looked at
// again every 2 s; the marker package that fails is tried again every 15 s. A marker that cannot
// be read or fails its own check names no package: the drive's package is carried out. True once the package has been
// carried out; false on a stop.
bool finishCutUpgrade(host::Window* window)
{
    const std::optional<UpgradeMarker> marker = readUpgradeMarker();
    if (!marker) host::record("boot", "the cut upgrade's marker does not read or fails its check: any package is taken");
    bool otherSeen = false;
    for (;;) {
        host::File package;
        if (host::volumePresent(host::Volume::usb))
            package = host::File::open(BootConfig::kUpgradePackage, host::Access::read, host::Share::read,
                                       host::Disposition::openExisting);
        if (!package) {
            setBootState(window, BootState::UpgradeInterrupted);
            if (bootWait(2000)) return false;
            continue;
        }
        // Another length is another package: it is not read.
        std::uint32_t status = kBootUpgradeOtherPackage;
        if (!marker || package.size().value_or(0) == marker->length) {
            setBootState(window, BootState::ProcessingUpgrade);
            host::record("boot", "running the cut upgrade again");
            status = marker ? installCutUpgradePackage(package, *marker) : installUpgradePackage(package);
        }
        package.close();
        if (bootStopRequested()) return false;
        if (status == kBootUpgradeInstalled) return true;
        if (status == kBootUpgradeOtherPackage) {
            if (!otherSeen) host::record("boot", "the drive's package is not the cut upgrade's");
            otherSeen = true;
            setBootState(window, BootState::UpgradeInterrupted);
            if (bootWait(2000)) return false;
            continue;
        }
        setBootState(window, BootState::UpgradeFileInvalid);
        if (bootWait(15000)) return false;
    }
}

}  // namespace

bool checkInstalledProgram() { return programPairIsSound(BootConfig::kInstalledProgram, BootConfig::kInstalledChecksum); }

bool isBackupVolumePresent() { return host::fileInfo(BootConfig::kBackupVolume).has_value(); }

bool startProgramFromFile(std::wstring_view program)
{
    if (!host::copyFile(program, BootConfig::kStartedCopy, false)) {
        host::record("boot", "start failed: cannot copy " + host::narrow(program));
        return false;
    }
    std::unique_ptr<host::Process> process = host::Process::start(BootConfig::kStartedCopy);
    if (!process) {
        host::record("boot", "start failed: " + std::to_string(host::lastError()));
        return false;
    }
    const pid_t pid = process->id();
    gStartedProgram.keep(std::move(process));
    host::record("boot", "started " + host::narrow(BootConfig::kStartedCopy) + " from " + host::narrow(program) +
                             " pid " + std::to_string(pid));
    return true;
}

void runBootSequence(host::Window* window)
{
    // What a cut install left: the marker's temporary file goes, and its package runs again (which
    // deletes its files' temporaries before it writes anything). No other file is deleted here.
    deleteCutInstallLeftovers();
    if (upgradeMarkerPresent() && !finishCutUpgrade(window)) return;
    setBootState(window, BootState::CheckingIntegrity);
    if (checkInstalledProgram()) {
        setBootState(window, BootState::LoadingSoftware);
        if (startAndMonitor(BootConfig::kInstalledProgram)) return;
    }
    if (bootStopRequested() || restoreFromBackup(window)) return;
    recoverFromUsb(window);
}

void requestBootStop() { bootStopEvent().set(); }
bool bootStopRequested() { return bootStopEvent().isSet(); }
void resetBootStop() { bootStopEvent().reset(); }

bool bootWait(std::uint32_t ms) { return bootStopEvent().wait(ms) == host::WaitResult::Signalled; }

}  // namespace kelvo
