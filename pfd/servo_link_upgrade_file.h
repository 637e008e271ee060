#pragma once
// The servo software file (chosen by the pilot on the autopilot maintenance page): the magic
// "ZUVSERVOUPGRADE", a u32 file version (1), then records up to the end of the file, each a
// hardware kind, two version bytes, u32 start offset, u32 end offset, u32 compressed length and
// that many bytes of zlib data holding the image bytes from the start offset to the end offset.
// All little-endian. Kinds 0 and 1 have a 4096-byte image starting at 2048, kinds 2 and up an
// 8192-byte image starting at 4096.
//
// Every size is checked before anything is allocated: an image is at most 8192 bytes, a compressed
// length is at most zlib's bound for its image and never beyond the end of the file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host {
class File;
}

// One record of the file, inflated into its whole image (0xFF where the record has no bytes).
struct ServoFirmwareImage {
    ServoFirmwareImage* next = nullptr;
    std::uint8_t kind = 0;
    std::uint32_t imageSize = 0;  // 4096 or 8192
    std::uint8_t firstVersion = 0;  // kept, not interpreted
    std::uint8_t version = 0;       // the software version number ("Version %u")
    std::unique_ptr<std::uint8_t[]> image;  // null when only the header was read
    std::uint32_t capacity = 0;
    std::uint32_t startOffset = 0;
    std::uint32_t endOffset = 0;
    std::uint32_t compressedLength = 0;
};

// The largest image of any kind, and the largest file read.
inline constexpr std::uint32_t kServoImageMaxBytes = 8192;
inline constexpr std::uint64_t kServoUpgradeMaxFileBytes = 4u * 1024u * 1024u;

// Parses the file's bytes into a list (appended to *head, which must be null or a list the caller
// frees). False, with nothing added, for a wrong magic or version, any damaged record or no record.
// headerOnly: the first record's header only, without inflating (the file browser's version).
bool parseServoUpgradeFile(const std::uint8_t* bytes, std::size_t size, ServoFirmwareImage** head, bool headerOnly);
// Reads an open file from its start.
bool readServoUpgradeFile(ServoFirmwareImage** head, host::File& file);
bool readServoUpgradeFileHeader(ServoFirmwareImage** head, host::File& file);
// One record at bytes[at] (size - at bytes left): 1 read (at moves past it), 0 the end of the
// file, -1 rejected. inflate false reads the header only (no image).
int readServoFirmwareRecord(const std::uint8_t* bytes, std::size_t size, std::size_t& at, bool inflate,
                            ServoFirmwareImage** out);
void freeServoFirmwareImages(ServoFirmwareImage* list);

// Where a servo's software update stands, as the "Pitch Software Update" / "Roll Software Update"
// items show it.
enum ServoUploadState : int {
    kServoUploadIdle = 0,
    kServoUploadReading = 1,
    kServoUploadPreparing = 2,
    kServoUploadRequestingBoot = 3,
    kServoUploadSending = 4,
    kServoUploadDone = 5,
    kServoUploadNoMemory = 7,
    kServoUploadBadFile = 8,
    kServoUploadNoBootLoader = 9,
    kServoUploadFailed = 10,
    kServoUploadNotCompatible = 11,
};

// The item's text for a state; progress in thousandths (state 4 only).
std::wstring servoUploadStateText(int state, int progress);
