/*
 * Parses the servo upgrade file into a linked list of ServoFirmwareImage records. Each record
 * holds either its header alone or its image, inflated with zlib into a buffer of the full image
 * size. The two read wrappers load the whole file, up to kServoUpgradeMaxFileBytes, and hand the
 * bytes to parseServoUpgradeFile. That function checks the magic and the version, then calls
 * readServoFirmwareRecord again and again, each call moving the shared offset forward. On success
 * the new records are appended to the caller's list; on failure the partial list is freed.
 * servoUploadStateText turns an upload state into the item's text.
 */
#include "pfd/servo_link_upgrade_file.h"

#include "common/upgrade_file_bytes.h"

#include "host/file.h"
#include "host/format.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <vector>

namespace {
constexpr char kServoMagic[] = "ZUVSERVOUPGRADE";
// This is the character count of kServoMagic without its terminating zero, so memcmp compares the
// visible characters only.
constexpr std::size_t kServoMagicLength = 15;
// One kind byte, two version bytes and three u32 values: 1 + 2 + 12 = 15.
constexpr std::size_t kServoRecordHeader = 15;  // kind, two versions, start, end, compressed length

bool readServoFile(ServoFirmwareImage** head, host::File& file, bool headerOnly)
{
    std::vector<std::uint8_t> bytes;
    if (!readUpgradeFileBytes(file, kServoUpgradeMaxFileBytes, bytes)) return false;
    return parseServoUpgradeFile(bytes.data(), bytes.size(), head, headerOnly);
}
}  // namespace

int readServoFirmwareRecord(const std::uint8_t* bytes, std::size_t size, std::size_t& at, bool inflate,
                            ServoFirmwareImage** out)
{
    *out = nullptr;
    // Reaching exactly the end is the normal end of the list. A partial header of 1 to 14 bytes is
    // rejected by the next line.
    if (at >= size) return 0;  // the end of the file where the kind byte would be
    if (size - at < kServoRecordHeader) return -1;
    const std::uint8_t* h = bytes + at;
    const std::uint8_t kind = h[0];
    const std::uint32_t imageSize = kind < 2 ? 4096 : 8192;
    const std::uint32_t start = loadLe32(h + 3);
    const std::uint32_t end = loadLe32(h + 7);
    const std::uint32_t compressed = loadLe32(h + 11);
    // The start offset must equal the kind's fixed start exactly, while the end may fall anywhere
    // from start to imageSize. For example, kind 1 with end 3000 carries 952 bytes.
    if (start != (kind < 2 ? 2048u : 4096u) || end > imageSize || end < start) return -1;
    // The compressed length is capped by zlib's bound before anything is allocated, and a zero
    // length is rejected.
    if (compressed == 0 || compressed > compressBound(imageSize)) return -1;
    const std::size_t dataAt = at + kServoRecordHeader;
    // With inflate false the data bytes are not checked against the file size, but `at` still
    // moves past them.
    if (inflate && compressed > size - dataAt) return -1;

    auto* node = new (std::nothrow) ServoFirmwareImage;
    if (!node) return -1;
    node->kind = kind;
    node->imageSize = imageSize;
    node->firstVersion = h[1];
    node->version = h[2];
    node->startOffset = start;
    node->endOffset = end;
    node->compressedLength = compressed;
    if (inflate) {
        node->image.reset(new (std::nothrow) std::uint8_t[imageSize]);
        if (!node->image) {
            delete node;
            return -1;
        }
        node->capacity = imageSize;
        // Pre-filling with 0xFF leaves every byte outside start..end at 0xFF once the data is
        // inflated over the middle.
        std::memset(node->image.get(), 0xFF, imageSize);
        // The room for output is everything from start to the image end, yet the inflated size
        // must equal end - start exactly. For example, kind 2 with start 4096 and end 6000 must
        // inflate to exactly 1904 bytes.
        uLongf inflated = imageSize - start;
        const int rc = uncompress(node->image.get() + start, &inflated, bytes + dataAt, compressed);
        if (rc != Z_OK || inflated != end - start) {
            delete node;
            return -1;
        }
    }
    at = dataAt + compressed;
    *out = node;
    return 1;
}

bool parseServoUpgradeFile(const std::uint8_t* bytes, std::size_t size, ServoFirmwareImage** head, bool headerOnly)
{
    // Null bytes with size 0 pass this check and are then rejected by the size check below.
    if (!head || (!bytes && size > 0)) return false;
    if (size < kServoMagicLength + 4 || std::memcmp(bytes, kServoMagic, kServoMagicLength) != 0) return false;
    if (loadLe32(bytes + kServoMagicLength) != 1) return false;

    ServoFirmwareImage* first = nullptr;
    // tail always points at the next link to fill, so each record is appended without walking the
    // list.
    ServoFirmwareImage** tail = &first;
    std::size_t at = kServoMagicLength + 4;
    for (;;) {
        ServoFirmwareImage* node = nullptr;
        const int r = readServoFirmwareRecord(bytes, size, at, !headerOnly, &node);
        if (r < 0) {
            freeServoFirmwareImages(first);
            return false;
        }
        if (r == 0) break;
        *tail = node;
        tail = &node->next;
        // In header-only mode the file browser needs just the first record's versions, so the loop
        // stops after one record.
        if (headerOnly) break;
    }
    // A file with a valid magic and version but no records is still a failure.
    if (!first) return false;
    // Walks to the end of the caller's list so that records it already holds are kept, with the
    // new ones placed after them.
    ServoFirmwareImage** end = head;
    while (*end) end = &(*end)->next;
    *end = first;
    return true;
}

bool readServoUpgradeFile(ServoFirmwareImage** head, host::File& file) { return readServoFile(head, file, false); }
bool readServoUpgradeFileHeader(ServoFirmwareImage** head, host::File& file) { return readServoFile(head, file, true); }

void freeServoFirmwareImages(ServoFirmwareImage* list)
{
    while (list) {
        ServoFirmwareImage* next = list->next;
        delete list;
        list = next;
    }
}

std::wstring servoUploadStateText(int state, int progress)
{
    switch (state) {
    case kServoUploadIdle: return L"(Change to start)";
    case kServoUploadReading: return L"Reading file...";
    case kServoUploadPreparing: return L"Preparing for update...";
    case kServoUploadRequestingBoot: return L"Requesting boot loader...";
    case kServoUploadSending:
        // Progress is in thousandths, so 537 shows as "Sending... 53.7%".
        return host::format(L"Sending... %u.%u%%", static_cast<unsigned>(progress / 10),
                            static_cast<unsigned>(progress % 10));
    case kServoUploadDone: return L"Done";
    case kServoUploadNoMemory: return L"Not enough memory in DU";
    case kServoUploadBadFile: return L"Bad upgrade file";
    case kServoUploadNoBootLoader: return L"Boot loader not detected";
    case kServoUploadFailed: return L"Update failed";
    case kServoUploadNotCompatible: return L"Update not compatible";
    // Unlisted values, including 6, show no text.
    default: return L"";
    }
}
