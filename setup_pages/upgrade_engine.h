#pragma once
// The USB upgrade: the upgrade thread waits for the USB drive, then installs "VUpgrade.dat" from it
// or, when the drive holds no package, carries out the script "Upgrade.dat" line by line, copying
// checked files from the drive to "\FlashFX Disk". A finished upgrade restarts the unit.
//
// Script lines (8-bit text, read 511 characters at most at a time): leading spaces skipped; empty
// lines and lines beginning with "#" or ";" are comments. Tokens are separated by spaces (not
// tabs); a token beginning with a double quote runs to the next double quote or the end of the
// line. At most 10 tokens; the first is the command (letter case ignored):
//   install NAME [DEST]   delete NAME   delete_dir NAME   run NAME   rename OLD NEW
//   message TEXT          reboot_pic    stop [TEXT]
// Every name must be a safe name of its volume (common/upgrade_package.h): a bad one ends the
// script with "Error: NAME: Invalid file name".
//
// startUpgrade (on the frame's page Upgrade) is declared in setup_pages/maintenance_pages.h.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

struct UpgradeConsole;

inline constexpr int kUpgradeThreadRegionFirst = 263;
inline constexpr int kUpgradeThreadRegionLast = 507;
inline constexpr std::size_t kUpgradeScriptMaxTokens = 10;
inline constexpr std::size_t kUpgradeScriptLineBuffer = 512;

// The text of the last failed install step of a script ("File missing", "CHECKSUM file missing",
// "Integrity check failed", "Copy failed", "Checksum copy failed", "Invalid file name").
extern std::atomic<const wchar_t*> gInstallError;

// The tokens of one script line (its text as read, line end included). Returns the count (0 for a
// comment or a line without tokens).
std::size_t tokenizeUpgradeScriptLine(std::string_view line, std::array<std::string, kUpgradeScriptMaxTokens>& tokens);

// How a script ended.
enum class UpgradeScriptEnd {
    completed,  // the end of the file: restart the unit
    stopped,    // a "stop" line or a fatal failure: no restart
};

// Carries out the script text line by line, writing to console; sets *rebootCoprocessor on
// "reboot_pic". usbFolder is the drive's folder ("\Hard Disk").
UpgradeScriptEnd runUpgradeScript(std::FILE* script, std::wstring_view usbFolder, UpgradeConsole* console,
                                  int* rebootCoprocessor);

// The install operations. Names are 8-bit, relative to their volume.
bool installFromUsb(std::wstring_view usbFolder, std::string_view name);
bool installFromUsbAs(std::wstring_view usbFolder, std::string_view name, std::string_view dest);
bool deleteInstalledFile(std::wstring_view installFolder, std::string_view name);
bool deleteInstalledFolder(std::wstring_view installFolder, std::string_view name);
bool runFromUsb(std::wstring_view usbFolder, std::string_view name);
bool renameInstalledFile(std::wstring_view usbFolder, std::string_view oldName, std::string_view newName);
// Deletes a folder with everything in it; true when all of it is gone.
bool removeDirectoryTree(std::wstring_view folder);

// The thread body; returns 0.
int runUpgradeThread(UpgradeConsole* console);
