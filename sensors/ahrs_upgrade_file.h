#pragma once
// The AHRS software file AHRSUp.dat: the magic "ZUVAHRSUPGRADE", a u32 version (1), then records
// up to the end of the file, each a type letter, version major and minor, u32 size, u32 stored size
// (not 0) and that many bytes of zlib data that inflate to exactly size bytes. All little-endian.
// 'B' and 'C' hold Intel-HEX text for the letter-prompting boot loaders, 'M' a binary image for
// the "TOVIAHRSBOOT" boot loader.
//
// A record whose size or stored size exceeds kAhrsUpgradeMaxRecordBytes, or whose stored size
// exceeds the rest of the file, is refused before anything is allocated.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {
class File;
}

// The largest size and stored size a record may state (4 MiB; the units' images are far smaller).
inline constexpr std::uint32_t kAhrsUpgradeMaxRecordBytes = 4u * 1024u * 1024u;
// The largest file read (the magic, the version and a few records at the bound).
inline constexpr std::uint64_t kAhrsUpgradeMaxFileBytes = 64u * 1024u * 1024u;

struct AhrsUpgradeRecord {
    AhrsUpgradeRecord* next = nullptr;
    std::uint8_t type = 0;
    std::uint8_t versionMajor = 0;
    std::uint8_t versionMinor = 0;
    std::unique_ptr<std::uint8_t[]> data;  // null when only the headers were read
    std::uint32_t capacity = 0;
    std::uint32_t size = 0;
};

// Parses the file's bytes into a list (appended to *head, which must be null or a list the caller
// frees). False, with nothing added, for any error; a file without records is an error.
bool parseAhrsUpgradeFile(const std::uint8_t* bytes, std::size_t size, AhrsUpgradeRecord** head, bool headersOnly);
// Reads an open file from its start.
bool readAhrsUpgradeFile(AhrsUpgradeRecord** head, host::File& file);
// The same without the data (for showing the versions).
bool readAhrsUpgradeFileHeaders(AhrsUpgradeRecord** head, host::File& file);
// The first record of that type letter, or null.
AhrsUpgradeRecord* findAhrsUpgradeRecord(AhrsUpgradeRecord* list, std::uint8_t letter);
void freeAhrsUpgradeRecords(AhrsUpgradeRecord* list);

// In an Intel-HEX image: the position of the first checksum character of the record that starts at
// the first ':' at or after from, or size - 1 when there is no whole record header (':' and two
// length characters) from there on. 0 for an empty image.
std::size_t findIntelHexRecordEnd(const std::uint8_t* image, std::size_t size, std::size_t from);

// The AHRS software page's text for an upload status code 1..15 (an empty text for another code);
// code 8 carries the progress ("Sending data... %.1f%%").
const wchar_t* ahrsUploadStatusText(int code);
