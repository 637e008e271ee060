/*
 * Reads the AHRS upgrade file into a singly linked list of heap records, each with its zlib data
 * inflated into an owned buffer unless only the headers are wanted. Both file readers load the
 * whole file and hand the bytes to parseAhrsUpgradeFile, which checks the magic and version and
 * then walks the records in order. The caller owns the nodes, finds one by type letter with
 * findAhrsUpgradeRecord and releases them with freeAhrsUpgradeRecords. Two helpers serve the
 * upload page: the end of an Intel-HEX record and the text of a status code.
 */
#include "sensors/ahrs_upgrade_file.h"

#include "common/upgrade_file_bytes.h"

#include "host/file.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <vector>

namespace {
constexpr char kMagic[] = "ZUVAHRSUPGRADE";
constexpr std::size_t kMagicLength = 14;
constexpr std::size_t kRecordHeader = 11;  // type, major, minor, size, stored size

bool readFile(AhrsUpgradeRecord** head, host::File& file, bool headersOnly)
{
    std::vector<std::uint8_t> bytes;
    // A failed read returns false before any record is made.
    if (!readUpgradeFileBytes(file, kAhrsUpgradeMaxFileBytes, bytes)) return false;
    return parseAhrsUpgradeFile(bytes.data(), bytes.size(), head, headersOnly);
}
}  // namespace

bool parseAhrsUpgradeFile(const std::uint8_t* bytes, std::size_t size, AhrsUpgradeRecord** head, bool headersOnly)
{
    if (!head || (!bytes && size > 0)) return false;
    if (size < kMagicLength + 4 || std::memcmp(bytes, kMagic, kMagicLength) != 0) return false;
    if (loadLe32(bytes + kMagicLength) != 1) return false;

    AhrsUpgradeRecord* first = nullptr;
    AhrsUpgradeRecord** tail = &first;
    // Records are chained on a private list and linked onto *head only at the end, so each failure
    // frees just this call's nodes and leaves the caller's list as it was.
    auto failWith = [&] {
        freeAhrsUpgradeRecords(first);
        return false;
    };
    // Records start right after the 14-byte magic and the 4-byte version, at offset 18.
    std::size_t at = kMagicLength + 4;
    while (at < size) {
        // A record header takes 11 bytes: type at 0, major at 1, minor at 2, size at 3..6, stored
        // size at 7..10.
        if (size - at < kRecordHeader) return failWith();
        const std::uint8_t* h = bytes + at;
        const std::uint32_t dataSize = loadLe32(h + 3);
        const std::uint32_t stored = loadLe32(h + 7);
        at += kRecordHeader;
        // The stored size is compared with what is left after the header, written as size - at so
        // no sum can overflow; headers-only reads make the same checks and skip the data.
        if (stored == 0 || stored > kAhrsUpgradeMaxRecordBytes || dataSize > kAhrsUpgradeMaxRecordBytes ||
            stored > size - at)
            return failWith();
        auto* node = new (std::nothrow) AhrsUpgradeRecord;
        if (!node) return failWith();
        node->type = h[0];
        node->versionMajor = h[1];
        node->versionMinor = h[2];
        node->size = dataSize;
        if (!headersOnly) {
            // One byte at least, so that an empty image still has a buffer.
            node->data.reset(new (std::nothrow) std::uint8_t[dataSize == 0 ? 1 : dataSize]);
            if (!node->data) {
                // The node is not linked yet, so failWith would not free it.
                delete node;
                return failWith();
            }
            node->capacity = dataSize;
            // uncompress takes the buffer length in and gives back the inflated length, which must
            // equal the stated size exactly.
            uLongf inflated = dataSize;
            const int rc = uncompress(node->data.get(), &inflated, bytes + at, stored);
            if (rc != Z_OK || inflated != dataSize) {
                delete node;
                return failWith();
            }
        }
        at += stored;
        *tail = node;
        tail = &node->next;
    }
    if (!first) return false;
    // The new records go after the last node of any list already in *head.
    AhrsUpgradeRecord** end = head;
    while (*end) end = &(*end)->next;
    *end = first;
    return true;
}

bool readAhrsUpgradeFile(AhrsUpgradeRecord** head, host::File& file) { return readFile(head, file, false); }
bool readAhrsUpgradeFileHeaders(AhrsUpgradeRecord** head, host::File& file) { return readFile(head, file, true); }

AhrsUpgradeRecord* findAhrsUpgradeRecord(AhrsUpgradeRecord* list, std::uint8_t letter)
{
    for (; list; list = list->next) {
        if (list->type == letter) return list;
    }
    return nullptr;
}

void freeAhrsUpgradeRecords(AhrsUpgradeRecord* list)
{
    while (list) {
        AhrsUpgradeRecord* next = list->next;
        delete list;
        list = next;
    }
}

// Example: a ':10' at position 0 gives length 0x10 = 16, and the checksum starts at 0 + 32 + 9 =
// 41, past the colon, two length, four address and two type characters and two characters per data
// byte.
std::size_t findIntelHexRecordEnd(const std::uint8_t* image, std::size_t size, std::size_t from)
{
    if (!image || size == 0) return 0;
    std::size_t colon = from;
    while (colon < size && image[colon] != ':') ++colon;
    if (colon + 3 >= size) return size - 1;
    auto hex = [](std::uint8_t c) -> unsigned {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    const unsigned length = hex(image[colon + 1]) * 16 + hex(image[colon + 2]);
    return colon + 2 * length + 9;
}

const wchar_t* ahrsUploadStatusText(int code)
{
    static constexpr const wchar_t* kTexts[] = {
        L"",
        L"Preparing...",
        L"Initiating...",
        L"Failed to detect AHRS boot.",
        L"Requesting boot mode...",
        L"Serial I/O error.",
        L"Failed to activate AHRS boot mode.",
        L"Preparing AHRS memory...",
        L"Sending data... %.1f%%",
        L"Data transfer error.",
        L"Executing new software...",
        L"Failed to execute new software.",
        L"Load complete.",
        L"AHRS reports checksum failure.",
        L"New program data is invalid.",
        L"Incompatible upgrade file.",
    };
    // Slot 0 is empty text, so code 0 and any code outside 1..15 give empty text; code 8 is a
    // format string the caller fills with the progress.
    return code >= 1 && code <= 15 ? kTexts[code] : L"";
}
