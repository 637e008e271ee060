#pragma once
// The boot program's fixed configuration: where the display program is installed, backed up,
// delivered and started.

#include <cstdint>
#include <string_view>

namespace kelvo {

struct BootConfig {
    static constexpr std::wstring_view kInstallVolume = L"\\FlashFX Disk";
    static constexpr std::wstring_view kBackupVolume = L"\\Storage Card";
    static constexpr std::wstring_view kProgramFile = L"Riduzeru.exe";
    static constexpr std::wstring_view kUpgradePackage = L"\\Hard Disk\\VUpgrade.dat";
    static constexpr std::string_view kIdentification = "EFISVANTRELIUPGRADE";
    static constexpr std::size_t kIdentificationLength = 19;
    static constexpr std::wstring_view kInstalledProgram = L"\\FlashFX Disk\\Riduzeru.exe";
    static constexpr std::wstring_view kInstalledChecksum = L"\\FlashFX Disk\\CHECKSUM\\Riduzeru.exe";
    static constexpr std::wstring_view kInstalledChecksumFolder = L"\\FlashFX Disk\\CHECKSUM";
    static constexpr std::wstring_view kStartedCopy = L"\\Riduzeru.exe";
    static constexpr std::wstring_view kUsbDrive = L"\\Hard Disk";
    // The copies on the backup volume and on the USB drive, each with its checksum file.
    static constexpr std::wstring_view kBackupProgram = L"\\Storage Card\\Riduzeru.exe";
    static constexpr std::wstring_view kBackupChecksum = L"\\Storage Card\\CHECKSUM\\Riduzeru.exe";
    static constexpr std::wstring_view kUsbProgram = L"\\Hard Disk\\Riduzeru.exe";
    static constexpr std::wstring_view kUsbChecksum = L"\\Hard Disk\\CHECKSUM\\Riduzeru.exe";
    static constexpr std::wstring_view kRestartProgram = L"\\WINDOWS\\RESTART.EXE";
    // The least storage share of memory, in pages, when the share is not zero.
    static constexpr std::uint32_t kLeastStoragePages = 768;
};
static_assert(BootConfig::kIdentification.size() == BootConfig::kIdentificationLength);

}  // namespace kelvo
