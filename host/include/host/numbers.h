#pragma once
// Numbers read from text without the locale: '.' is always the decimal point, and only the
// C "space" characters (space, \t, \n, \v, \f, \r) are skipped in front. The integer forms follow
// the unit's runtime, whose long is 32 bits: a signed result out of range is clamped to the
// 32-bit limits, and an unsigned one to 0xFFFFFFFF; a '-' in front of an unsigned number negates
// it modulo 2^32 (so "-1" reads as 0xFFFFFFFF), as the unit's unsigned conversion does.
//
// Every form reports how many characters it used (0 when no number was found, and then the value
// is 0) and whether the number was out of range. The text need not end after the number.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace host {

template <class T>
struct Parsed {
    T value{};
    std::size_t used = 0;     // characters consumed, including leading space and sign
    bool outOfRange = false;  // the value was clamped (integers) or overflowed / underflowed
    bool found() const { return used > 0; }
};

// base 0 means "as written": 0x… hexadecimal, 0… octal, else decimal; base 16 also takes a 0x
// prefix. Other bases are 2 to 36; an invalid base finds nothing.
Parsed<std::int32_t> parseInt32(std::string_view text, int base = 10);
Parsed<std::uint32_t> parseUInt32(std::string_view text, int base = 10);
Parsed<std::int64_t> parseInt64(std::string_view text, int base = 10);

// Decimal floating point: [sign] digits [. digits] [e|E [sign] digits], correctly rounded. An
// overflow gives ±infinity, an underflow ±0 (outOfRange set in both). "inf", "nan" and hexadecimal
// forms are not numbers here: settings and files never carry them, and letting them through would
// put non-finite values into the system.
Parsed<double> parseDouble(std::string_view text);

// The same on wide text (characters above 0xFF end the number).
Parsed<std::int32_t> parseInt32(std::wstring_view text, int base = 10);
Parsed<std::uint32_t> parseUInt32(std::wstring_view text, int base = 10);
Parsed<std::int64_t> parseInt64(std::wstring_view text, int base = 10);
Parsed<double> parseDouble(std::wstring_view text);

// Shorthands that keep only the value (0 when nothing was found).
inline std::int32_t toInt32(std::string_view text) { return parseInt32(text).value; }
inline double toDouble(std::string_view text) { return parseDouble(text).value; }
inline std::int32_t toInt32(std::wstring_view text) { return parseInt32(text).value; }
inline double toDouble(std::wstring_view text) { return parseDouble(text).value; }

}  // namespace host
