#pragma once
// Files and volumes by unit path.
//
// A unit path is a wide string with backslashes ("\FlashFX Disk\Settings.dat"); "/" is taken as
// a separator too, and a path without a leading "\" starts at the root all the same. "\" is the
// folder <root>/fs; the volumes "\FlashFX Disk", "\Storage Card" and "\Hard Disk" are folders under
// it unless a host option moves one elsewhere. A volume is present when its folder exists.
//
// Letter case is ignored in every component (ASCII and Latin-1 letters): an existing name is found
// whatever case the caller writes, and a new name is stored in the caller's case. Names are
// Latin-1: each wide character is one byte on disk; a character above 255, a control character or
// one of < > : " | ? * in a name fails with err::invalidName. A unit path of kMaxPath (260)
// characters or more fails with err::nameTooLong. "." and ".." components are resolved by name and
// never lead above "\".
//
// Every call sets lastError() (host/last_error.h): 0 on success, else the code named below.

#include "host/file.h"
#include "host/last_error.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

inline constexpr std::size_t kMaxPath = 260;

enum class Volume {
    store,  // "\" itself (the object store)
    flash,  // "\FlashFX Disk"
    card,   // "\Storage Card"
    usb,    // "\Hard Disk"
};

// "\", "\FlashFX Disk", "\Storage Card", "\Hard Disk".
std::wstring_view volumePath(Volume v);
// The host folder standing for the volume (after the host options).
std::string volumeFolder(Volume v);
// True when the volume's folder exists.
bool volumePresent(Volume v);
// Free bytes on the volume (statvfs, capped by a write budget when one is set).
std::optional<std::uint64_t> volumeFreeBytes(Volume v);
// The volume a unit path lies on (by its first component).
Volume volumeOf(std::wstring_view unitPath);

// The host path for a unit path: existing components matched ignoring case, the missing tail kept
// in the caller's case. Empty on a bad path (err::invalidName, err::nameTooLong).
std::optional<std::string> hostPath(std::wstring_view unitPath);

// What a file or folder is.
struct FileInfo {
    std::wstring name;  // as stored on disk (a volume: its unit name, "Hard Disk")
    bool directory = false;
    bool readOnly = false;
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modified;
};

// The file or folder at a path; empty with err::fileNotFound / err::pathNotFound when missing.
std::optional<FileInfo> fileInfo(std::wstring_view unitPath);

// Copies a file. An existing target is replaced unless failIfExists (then err::fileExists); a
// read-only target is never replaced (err::accessDenied). The copy carries the source's read-only
// attribute and modification time. The data goes to a temporary file that replaces the target only
// when complete, so a failed copy (a full disk: err::diskFull) leaves the old target as it was.
bool copyFile(std::wstring_view from, std::wstring_view to, bool failIfExists);

// Moves or renames a file or folder; an existing target is never replaced (err::alreadyExists).
// A file that is open fails with err::sharingViolation. Files move across host file systems by
// copy and delete; folders do not (err::notSameDevice).
bool moveFile(std::wstring_view from, std::wstring_view to);

// Puts the file `from` in place of `to` in one step: an existing target file is replaced (never a
// folder or a read-only file: err::accessDenied; one that is open: err::sharingViolation), and
// at every moment `to` names either the old file or the new one whole. A missing target is
// simply created. Across host file systems the data is copied beside the target first, then the
// source deleted. The moveFile above keeps never replacing.
bool replaceFile(std::wstring_view from, std::wstring_view to);

// Puts a folder's entries on the medium (fsync of the folder), so that a file created, renamed or
// replaced in it stays so after a power cut. The root and the volume folders are folders too;
// a file fails with err::notAFolder, a missing folder with err::pathNotFound / err::fileNotFound.
bool syncFolder(std::wstring_view unitPath);

// Deletes a file: err::fileNotFound / err::pathNotFound, err::accessDenied for a read-only file or
// a folder, err::sharingViolation while it is open.
bool deleteFile(std::wstring_view unitPath);

// The read-only attribute of a file (kept as its write permission bits, and enforced by this layer
// even for root: it blocks opening for write, delete and overwrite). Folders take no attribute:
// setting one on a folder succeeds and changes nothing.
bool setReadOnly(std::wstring_view unitPath, bool readOnly);

// Creates one folder; its parent must exist (err::pathNotFound). An existing folder or file fails
// with err::alreadyExists and is left as it was.
bool createFolder(std::wstring_view unitPath);

// Removes an empty folder (err::folderNotEmpty otherwise; err::notAFolder for a file; the root and
// the volume folders: err::accessDenied).
bool removeFolder(std::wstring_view unitPath);

// Lists the entries matching the last component of pattern ("*" any run of characters, "?" one;
// "*.*" is "*"; case ignored), sorted by name folded to lower case. Never "." or "..". An exact name
// gives that entry. Empty with err::fileNotFound when nothing matches, err::pathNotFound when the
// folder is missing, err::invalidName for a wildcard before the last component.
std::vector<FileInfo> findFiles(std::wstring_view pattern);

// The same one entry at a time: next() gives entries until none is left (then err::noMoreFiles).
class FileFinder {
public:
    explicit FileFinder(std::wstring_view pattern);
    // False when the first search found nothing (lastError() as for findFiles).
    bool ok() const { return ok_; }
    std::optional<FileInfo> next();

private:
    std::vector<FileInfo> entries_;
    std::size_t pos_ = 0;
    bool ok_ = false;
};

// Test hook: allows only `bytes` more bytes to be written on the volume (empty: no limit). A write
// past it comes back short with err::diskFull, as on a full disk.
void setWriteBudget(Volume v, std::optional<std::uint64_t> bytes);

}  // namespace host
