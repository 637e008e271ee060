/*
 * Splits the co-processor's program image into lines and checks each line as an Intel HEX record.
 * nextPicHexLine finds the line at a given position and skips NUL bytes both before the line and
 * after its terminators. checkPicHexImage walks the lines from position 0. It hands each line's
 * text, without its terminators, to checkRecord and stops at the first failure, which it reports
 * with a 1-based line number. checkRecord also reports whether a record is the end-of-file record,
 * and that record must be the last line.
 */
#include "io/pic_hex_image.h"

namespace {

constexpr bool isTerminator(std::uint8_t b) { return b == '\r' || b == '\n'; }

// Gives 0..15 for a digit of either case and -1 for any other byte; checkRecord turns -1 into
// badDigits.
int hexValue(std::uint8_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Smallest record: ':', count, address (2 bytes), type, checksum = 1 + 2 * 5 characters.
constexpr std::size_t kMinRecordChars = 11;

// The checks run in a fixed order, so the first failing one wins: shape, then every digit pair,
// then length, type and checksum. For ":00000001FF", the 10 digits give 5 bytes: 00 00 00 01 FF.
// The count is 0, and 0 + 5 = 5 matches the byte count. The type is 1, and the sum is 0x100, whose
// low byte is 0, so the record passes.
PicHexCheck checkRecord(std::span<const std::uint8_t> text, bool& endOfFile)
{
    endOfFile = false;
    if (text.size() < kMinRecordChars || text[0] != ':') return PicHexCheck::notARecord;
    // After the ':' the digits must pair into bytes, so an odd count of them cannot be decoded.
    if ((text.size() - 1) % 2 != 0) return PicHexCheck::badDigits;
    const std::size_t bytes = (text.size() - 1) / 2;
    unsigned sum = 0;
    int count = 0;
    int type = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        const int high = hexValue(text[1 + 2 * i]);
        const int low = hexValue(text[2 + 2 * i]);
        if (high < 0 || low < 0) return PicHexCheck::badDigits;
        const int value = high * 16 + low;
        // Byte 0 is the count and byte 3 the type. The checksum byte is added into sum too, so a
        // good record totals 0 modulo 256.
        if (i == 0) count = value;
        if (i == 3) type = value;
        sum += static_cast<unsigned>(value);
    }
    if (bytes != static_cast<std::size_t>(count) + 5) return PicHexCheck::badLength;
    if (type > 5) return PicHexCheck::badType;
    if ((sum & 0xFF) != 0) return PicHexCheck::badChecksum;
    // Only a prefix is compared. Any record with this prefix has a count of 00 and has already
    // passed the length check, so it is exactly the end-of-file record.
    endOfFile = text.size() >= kPicHexEndOfFile.size() &&
                std::string_view(reinterpret_cast<const char*>(text.data()), kPicHexEndOfFile.size()) ==
                    kPicHexEndOfFile;
    return PicHexCheck::ok;
}

}  // namespace

bool nextPicHexLine(std::span<const std::uint8_t> image, std::size_t pos, PicHexLine& line)
{
    while (pos < image.size() && image[pos] == 0) ++pos;
    if (pos >= image.size()) return false;
    std::size_t end = pos;
    while (end < image.size() && image[end] != 0 && !isTerminator(image[end])) ++end;
    // The terminator run takes only CR and LF bytes; a NUL byte stops it.
    std::size_t after = end;
    while (after < image.size() && isTerminator(image[after])) ++after;
    line.start = pos;
    line.textLength = end - pos;
    line.length = after - pos;
    while (after < image.size() && image[after] == 0) ++after;
    line.next = after;
    return true;
}

bool beginsWithEndOfFile(std::span<const std::uint8_t> image, const PicHexLine& line)
{
    // Written as a subtraction so that start + length cannot overflow for a line that was not
    // taken from this image.
    if (line.start > image.size() || line.length > image.size() - line.start) return false;
    if (line.length < kPicHexEndOfFile.size()) return false;
    return std::string_view(reinterpret_cast<const char*>(image.data() + line.start), kPicHexEndOfFile.size()) ==
           kPicHexEndOfFile;
}

PicHexCheckResult checkPicHexImage(std::span<const std::uint8_t> image)
{
    PicHexCheckResult result;
    PicHexLine line;
    std::size_t pos = 0;
    std::size_t number = 0;
    bool endSeen = false;
    while (nextPicHexLine(image, pos, line)) {
        ++number;
        pos = line.next;
        // With ":00000001FF\r\n:00000001FF", the second line fails as noEndOfFile with failedLine
        // 2 and records 1.
        if (endSeen) {
            // Anything after the end-of-file record would be sent as records the loader has done with.
            result.status = PicHexCheck::noEndOfFile;
            result.failedLine = number;
            return result;
        }
        bool endOfFile = false;
        const PicHexCheck status = checkRecord(image.subspan(line.start, line.textLength), endOfFile);
        if (status != PicHexCheck::ok) {
            result.status = status;
            result.failedLine = number;
            return result;
        }
        ++result.records;
        endSeen = endOfFile;
    }
    if (number == 0) {
        result.status = PicHexCheck::empty;
        result.failedLine = 1;
        return result;
    }
    if (!endSeen) {
        result.status = PicHexCheck::noEndOfFile;
        result.failedLine = number;
        return result;
    }
    result.status = PicHexCheck::ok;
    return result;
}

const char* picHexCheckName(PicHexCheck status)
{
    switch (status) {
    case PicHexCheck::ok: return "ok";
    case PicHexCheck::empty: return "empty";
    case PicHexCheck::notARecord: return "notARecord";
    case PicHexCheck::badDigits: return "badDigits";
    case PicHexCheck::badLength: return "badLength";
    case PicHexCheck::badType: return "badType";
    case PicHexCheck::badChecksum: return "badChecksum";
    case PicHexCheck::noEndOfFile: return "noEndOfFile";
    }
    // Reached only for a value outside the enumerators, because the switch has no default.
    return "unknown";
}
