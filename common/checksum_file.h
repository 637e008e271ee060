#pragma once
// The checksum file: a small text file that protects a program, firmware or database file
// against damage. It has the covered file's name and lives in the folder "CHECKSUM" of the same
// volume ("\FlashFX Disk\Riduzeru.exe" is covered by "\FlashFX Disk\CHECKSUM\Riduzeru.exe").
//
// 8-bit text, lines ended by CR LF (readers accept LF):
//   1. the covered file's length, decimal;
//   2. the sum of its bytes modulo 2^32, decimal;
//   3. (written by the installer, ignored by readers) its CRC-32, decimal.
// A file with only the first two lines is equally valid. This detects damage only; it carries no
// key or secret.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ChecksumFileValues {
    std::uint32_t length = 0;
    std::uint32_t sum = 0;
};

// The path of the checksum file that covers a file: its volume, "CHECKSUM", its name.
std::wstring checksumFilePath(std::wstring_view coveredPath);

// Reads the first two lines. Each is read as a line of at most 511 characters and converted as an
// unsigned decimal number (leading blanks skipped, ending at the first character that is not a
// digit, so the line end is ignored and a line without a number reads as 0). Empty when the file
// cannot be opened or has fewer than two lines.
std::optional<ChecksumFileValues> readChecksumFile(std::wstring_view path);

// The text the installer writes: "%u\r\n%u\r\n%u\r\n" with length, sum and CRC-32.
std::string formatChecksumFile(std::uint32_t length, std::uint32_t sum, std::uint32_t crc32);

// Writes that text to path (created or replaced). False when it could not be written whole.
bool writeChecksumFile(std::wstring_view path, std::uint32_t length, std::uint32_t sum, std::uint32_t crc32);
