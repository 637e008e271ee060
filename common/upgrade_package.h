#pragma once
// The upgrade package ("VUpgrade.dat") and its reader, shared by the display application and the
// boot program. Each program's installUpgradePackage sits on runUpgradePackage and says through an
// UpgradePackageClient where it behaves differently (console lines, message and co-processor
// records, the wait at the end). In both a file not installed whole fails the package.
//
// File: the identification string "EFISVANTRELIUPGRADE" (19 bytes), then records up to the end
// record. Record: u8 type, u32 big-endian payload length L, L payload bytes. Numbers are u32
// big-endian; names and texts are 8-bit, at most 255 bytes (their length is one byte).
//   0 install file  u8 flags (bit 0: zlib stream), u8 n, name, u32 output length, u32 stored
//                   length S, u32 byte sum, u32 CRC-32, S data bytes          L = 18 + n + S
//   1 delete        u8 n, name                                                L = 1 + n
//   2 rename        u8 a, old name, u8 b, new name                            L = 2 + a + b
//   3 message       u8 n, text                                                L = 1 + n
//   4 run           u8 n, file name on the USB drive                          L = 1 + n
//   5 stop          (nothing read)
//   6 restart the I/O co-processor after the upgrade
//   7..254 reserved, skipped by their length
//   255 end         u32 CRC-32 of every byte before this record's type byte
//
// The reader makes two passes through two 256 KiB buffers. The integrity pass checks the CRC, that
// the end record is there, that every record of types 0 to 4 has the length its fields give, every
// name, and that every file record's data gives a file of its stated length, byte sum and CRC-32
// (a compressed one inflated to the end of its stream); nothing is installed from a package that
// fails it. The install pass moves to each record's end by its length and stops at the end
// record. A file is written to a temporary file beside its target ("~" appended), in folders made
// for it inside the volume, and replaces the target only when its length, byte sum and CRC-32 are
// proven again; its checksum file is then replaced the same way. A failed file leaves the old pair
// alone and fails the package. No name of a package may end in "~" (isSafeVolumeName), so a
// temporary file never meets a file of the package; the install pass first deletes what a cut run
// of the same package left: the temporary files of its file records.
//
// Before the install pass changes anything it writes the marker "\FlashFX Disk\VUpgrade.run",
// naming the package (its file name, length and end CRC, one per line, then a check line of its
// own: readUpgradeMarker); the marker goes only when the package has been carried out to its end
// (or to a stop record). A marker found at start-up means an install was cut: the boot program
// runs the package again from the USB drive.

#include "host/event.h"
#include "host/file.h"
#include "host/files.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr char kUpgradePackageIdent[] = "EFISVANTRELIUPGRADE";
inline constexpr std::size_t kUpgradePackageIdentLength = 19;
inline constexpr std::size_t kUpgradeBufferSize = 0x40000;
// The file name of a package on the USB drive.
inline constexpr wchar_t kUpgradePackageName[] = L"VUpgrade.dat";
// Written before an install changes the volume, deleted once the package has been carried out.
inline constexpr wchar_t kUpgradeMarkerPath[] = L"\\FlashFX Disk\\VUpgrade.run";

enum class UpgradeRecordType : std::uint8_t {
    installFile = 0,
    deleteFile = 1,
    renameFile = 2,
    message = 3,
    run = 4,
    stop = 5,
    rebootCoprocessor = 6,
    end = 255,
};

enum UpgradeStatusCode : std::uint8_t {
    kUpgradeIdle = 0,
    kUpgradeInvalidPackage = 4,
    kUpgradeProcessing = 5,
    kUpgradeNoResources = 6,
    kUpgradeDone = 7,
    kUpgradeNotAPackage = 8,
};

struct UpgradeStatus {
    UpgradeStatus() : event(host::EventReset::Auto, false) {}
    UpgradeStatus(const UpgradeStatus&) = delete;
    UpgradeStatus& operator=(const UpgradeStatus&) = delete;

    host::Event event;  // signalled when the installer has read the package to its end
    std::atomic<std::uint8_t> status{kUpgradeIdle};
};

// Where a program's installer differs. The defaults are the display application's.
class UpgradePackageClient {
public:
    virtual ~UpgradePackageClient() = default;
    // One console line (8-bit text).
    virtual void print(std::string_view line) { (void)line; }
    // After every change of the status.
    virtual void statusChanged(const UpgradeStatus& status) { (void)status; }
    // A file record's file and its checksum file are in place (the application then deletes
    // nav.db for the map files of the other database format).
    virtual void fileInstalled(std::string_view name) { (void)name; }
    // Type 3: false skips the record by its length.
    virtual bool showsMessages() const { return true; }
    // Type 6.
    virtual void rebootCoprocessorRequested() {}
    // An output buffer that cannot be had sets status 6 (the application) or changes nothing.
    virtual bool outputBufferFailureSetsStatus() const { return true; }
    // At the end record, after status 7 and before the event is signalled.
    virtual void beforeSignalDone() {}
    // After the integrity pass, before anything is written: the package's file length and the
    // end CRC its end record proved. False installs nothing: the run returns 0 with status 4.
    virtual bool acceptsPackage(std::uint64_t length, std::uint32_t endCrc)
    {
        (void)length, (void)endCrc;
        return true;
    }
};

// Reads and installs the package in file onto "\FlashFX Disk". Returns 1 when the package was read
// to its end record (status 7, event signalled), 0 otherwise (a stop record included).
int runUpgradePackage(UpgradeStatus& status, host::File& file, UpgradePackageClient& client);

// A name of a package record or a script line, accepted when it is not empty, does not begin with
// "\" or "/", has no empty, "." or ".." part, is a name the host layer takes for itself, for its
// checksum file and for their temporary files (refused, never cut, at the path limit), and resolves
// inside the volume's folder with symbolic links followed. On the install volume no part of it may
// end in "~" (the form of the installers' temporary files, so that no file or folder a package or
// script names is ever another file's temporary), and it is not the install marker's name.
bool isSafeVolumeName(host::Volume volume, std::string_view name);

// "<folder>\<name>" and "<folder>\CHECKSUM\<name>" with the 8-bit name widened.
std::wstring volumeFilePath(std::wstring_view folder, std::string_view name);
std::wstring volumeChecksumPath(std::wstring_view folder, std::string_view name);

// True when the file name in folder can be read whole and its length and byte sum match the
// checksum file of that name in the folder's "CHECKSUM" folder.
bool verifyFileOnVolume(std::wstring_view folder, std::string_view name);

// Puts a proven temporary file in place of target in one step (its read-only attribute cleared):
// the temporary file's data goes on the medium first, and the folder's entries after the
// replace, so that a power cut never leaves the name over missing data nor loses the replace
// once the call has returned. False when any of the three fails (the target may then be new).
bool replaceWithProvenFile(const std::wstring& temporary, const std::wstring& target);

// The folder part of a unit path ("\FlashFX Disk\sub\a.txt" gives "\FlashFX Disk\sub"); the
// root for a name in the root.
std::wstring parentFolder(std::wstring_view path);

// Creates every folder of a unit path after its first component and before its last; results are
// not checked.
void createParentFolders(std::wstring_view path);

// True when an install marker is on the install volume (an install was cut).
bool upgradeMarkerPresent();

// The package an install marker names.
struct UpgradeMarker {
    std::string name;
    std::uint64_t length = 0;
    std::uint32_t endCrc = 0;

    // Whether a package of this file name, length and end CRC is the one the marker names.
    bool names(std::string_view packageName, std::uint64_t packageLength, std::uint32_t packageEndCrc) const;
};
// The marker's lines, each ended by CR LF: the package's name, its decimal length and decimal end
// CRC, then the marker's own check, the decimal CRC-32 of the three lines before it with their line
// ends (upgradeMarkerCheck). Nothing when there is no marker, it does not read as those lines or
// its check fails: a damaged marker names no package. A marker of the first three lines alone (the
// form the programs wrote before the check line) is read without a check when its name is the
// package's ("VUpgrade.dat", the only one those programs wrote).
std::optional<UpgradeMarker> readUpgradeMarker();
// The check line's value for the marker's first three lines.
std::uint32_t upgradeMarkerCheck(std::string_view namedLines);
// Deletes the install marker's temporary file ("VUpgrade.run~"), which a run cut while writing
// its marker leaves. Nothing else: the temporaries of a cut package's files ("~" appended to the
// names of its file records and of their checksum files) are deleted by the next run of that
// package before it writes anything, and a file of another kind whose name ends in "~" stays.
void deleteCutInstallLeftovers();

// Test hook: when set and it answers false, the installer's output buffer cannot be had.
using UpgradeOutputBufferFilter = bool (*)();
void setUpgradeOutputBufferFilterForTest(UpgradeOutputBufferFilter filter);

// Test hook: called at each step of the install pass ("marker", "writing", "written", "replaced",
// "checksum-written", "installed", "deleted", "renamed", "end"). When it answers false the run
// stops right there as a killed program would: nothing more is written, deleted or tidied, the
// status stays "processing", and the call returns 0.
using UpgradeStepHook = bool (*)(std::string_view step);
void setUpgradeStepHookForTest(UpgradeStepHook hook);
