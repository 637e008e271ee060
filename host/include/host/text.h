#pragma once
// Text of the unit. Screen texts and paths are std::wstring; files, logs and protocols are 8-bit
// std::string. The two are converted one byte to one character (Latin-1), never through a
// multi-byte encoding, so byte counts, sizes and checksums stay what they were.
//
// Case-insensitive comparison folds both sides to LOWER case, character by character, as the
// unit's runtime does; this decides orders such as the file browser's: '_' (0x5F) and the other
// marks between 'Z' and 'a' ([ \ ] ^ _ `) sort BEFORE every letter, because the letters compare as
// 0x61..0x7A ("JOHN_HENRY" before "JOHNSTON"; folding to upper case would give the opposite).
// Folding covers ASCII and the Latin-1 letters (0xC0..0xDE except 0xD7, and U+0178 to 0xFF);
// nothing else changes. No locale is consulted.

#include <string>
#include <string_view>

namespace host {

// Latin-1 widening and narrowing. A character above 0xFF narrows to '?'.
std::wstring widen(std::string_view bytes);
std::string narrow(std::wstring_view text);
constexpr wchar_t widenChar(char c) { return static_cast<wchar_t>(static_cast<unsigned char>(c)); }
constexpr char narrowChar(wchar_t c)
{
    return static_cast<unsigned long>(c) <= 0xFF ? static_cast<char>(static_cast<unsigned char>(c)) : '?';
}

// Case folding of one character (Latin-1 letters and ASCII).
wchar_t toLowerChar(wchar_t c);
wchar_t toUpperChar(wchar_t c);  // letters without a Latin-1 capital (0xDF, 0xFF) stay
char toLowerChar(char c);
char toUpperChar(char c);

std::wstring toLower(std::wstring_view text);
std::wstring toUpper(std::wstring_view text);
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);

// Compares after folding to lower case: negative, 0 or positive as a sorts before, equal to or
// after b (a proper prefix sorts first). 8-bit text compares as Latin-1.
int compareNoCase(std::wstring_view a, std::wstring_view b);
int compareNoCase(std::string_view a, std::string_view b);
bool equalNoCase(std::wstring_view a, std::wstring_view b);
bool equalNoCase(std::string_view a, std::string_view b);

}  // namespace host
