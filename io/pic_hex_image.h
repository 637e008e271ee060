#pragma once
// The co-processor's program file, PICPROG.HEX: Intel HEX text, one record a line, lines ended by
// CR, LF or both. The download sends it line by line; these are the line reader it uses and the
// record check a file must pass before the co-processor is asked to take it.
//
// A line runs from its first byte up to the first CR, LF or NUL byte, together with the run of CR
// and LF bytes behind it; it is sent whole, terminators included, and a last line without a
// terminator is sent without one. A NUL byte ends its line and is skipped (never sent): the file
// is text, and a NUL in it would otherwise end no line at all.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct PicHexLine {
    std::size_t start = 0;        // first byte of the line
    std::size_t textLength = 0;   // bytes before its terminators
    std::size_t length = 0;       // bytes sent: the text and its CR / LF run
    std::size_t next = 0;         // where the next line starts (after skipped NUL bytes)
};

// The line at pos (NUL bytes at pos are skipped first). Returns false when no line is left
// (pos at or past the end, or only NUL bytes remain).
bool nextPicHexLine(std::span<const std::uint8_t> image, std::size_t pos, PicHexLine& line);

// The end-of-file record, and whether a line begins with it.
inline constexpr std::string_view kPicHexEndOfFile = ":00000001FF";
bool beginsWithEndOfFile(std::span<const std::uint8_t> image, const PicHexLine& line);

enum class PicHexCheck {
    ok,
    empty,          // no line at all
    notARecord,     // a line that does not start with ':' or is too short
    badDigits,      // a character that is not a hexadecimal digit, or an odd count of them
    badLength,      // the byte count does not match the record's length
    badType,        // a record type other than 0 to 5
    badChecksum,    // the record's bytes do not sum to 0 modulo 256
    noEndOfFile,    // the last record is not ":00000001FF" (or a record follows it)
};

struct PicHexCheckResult {
    PicHexCheck status = PicHexCheck::empty;
    std::size_t records = 0;     // records that passed
    std::size_t failedLine = 0;  // 1-based line of the failure (0 when ok)
};

// Checks every line of the image as an Intel HEX record: ':', then pairs of hexadecimal digits
// (either case) for the byte count, address, type, data and checksum; the length must match the
// byte count, the type must be 0 to 5 and all bytes must sum to 0 modulo 256. The last record must
// be the end-of-file record and nothing may follow it. Reads only inside the image.
PicHexCheckResult checkPicHexImage(std::span<const std::uint8_t> image);

// A short name of a check result (logs and test names).
const char* picHexCheckName(PicHexCheck status);
