/*
 * Case-folds, case-insensitively compares and converts between 8-bit and wide strings. The case
 * functions all go through codeOf into lowerOf or upperOf, which hold one rule set for ASCII and
 * the Latin-1 letters, so a byte and the wide character with the same code point fold the same
 * way. widen and narrow map element by element through widenChar and narrowChar.
 */
#include "host/text.h"

#include <algorithm>

namespace host {
namespace {

// Folding on code points, so the 8-bit and the wide forms agree exactly.
constexpr char32_t lowerOf(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 0x20;
    // Latin-1 capitals move up by 0x20, so 0xC9 becomes 0xE9. 0xD7 is skipped because it is the
    // multiplication sign, not a letter.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    if (c == 0x178)  // capital Y with diaeresis, whose small letter is 0xFF
        return 0xFF;
    return c;
}

constexpr char32_t upperOf(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return c - 0x20;
    // 0xF7, the division sign, is excluded for the same reason.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    return c;
}

constexpr char32_t codeOf(wchar_t c) { return static_cast<char32_t>(c); }
// A char goes through unsigned char first, so bytes 0x80..0xFF become code points 128..255 and
// reach the Latin-1 ranges instead of turning into negative values.
constexpr char32_t codeOf(char c) { return static_cast<unsigned char>(c); }

template <class Char>
int compareFolded(std::basic_string_view<Char> a, std::basic_string_view<Char> b)
{
    // The folded characters are compared over the common prefix. If that prefix matches, the
    // shorter string sorts first, so "ab" against "ABC" gives -1.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t x = lowerOf(codeOf(a[i]));
        const char32_t y = lowerOf(codeOf(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

template <class Char, class Fn>
std::basic_string<Char> mapped(std::basic_string_view<Char> text, Fn fn)
{
    // Copies the input and rewrites each element in place, so the result always has the input's
    // length.
    std::basic_string<Char> out(text);
    for (Char& c : out)
        c = fn(c);
    return out;
}

}  // namespace

std::wstring widen(std::string_view bytes)
{
    // The output is sized to the input up front, so transform writes exactly one wide element per
    // byte.
    std::wstring out(bytes.size(), L'\0');
    std::transform(bytes.begin(), bytes.end(), out.begin(), [](char c) { return widenChar(c); });
    return out;
}

std::string narrow(std::wstring_view text)
{
    std::string out(text.size(), '\0');
    std::transform(text.begin(), text.end(), out.begin(), [](wchar_t c) { return narrowChar(c); });
    return out;
}

wchar_t toLowerChar(wchar_t c) { return static_cast<wchar_t>(lowerOf(codeOf(c))); }
wchar_t toUpperChar(wchar_t c) { return static_cast<wchar_t>(upperOf(codeOf(c))); }
// Folding a code in 0..0xFF stays within 0..0xFF, so the cast back through unsigned char keeps the
// byte exact: for example, 0xE9 upper-cases to 0xC9.
char toLowerChar(char c) { return static_cast<char>(static_cast<unsigned char>(lowerOf(codeOf(c)))); }
char toUpperChar(char c) { return static_cast<char>(static_cast<unsigned char>(upperOf(codeOf(c)))); }

std::wstring toLower(std::wstring_view text) { return mapped(text, [](wchar_t c) { return toLowerChar(c); }); }
std::wstring toUpper(std::wstring_view text) { return mapped(text, [](wchar_t c) { return toUpperChar(c); }); }
std::string toLower(std::string_view text) { return mapped(text, [](char c) { return toLowerChar(c); }); }
std::string toUpper(std::string_view text) { return mapped(text, [](char c) { return toUpperChar(c); }); }

int compareNoCase(std::wstring_view a, std::wstring_view b) { return compareFolded(a, b); }
int compareNoCase(std::string_view a, std::string_view b) { return compareFolded(a, b); }
// The length test runs first, so strings of different lengths are rejected without a scan.
bool equalNoCase(std::wstring_view a, std::wstring_view b) { return a.size() == b.size() && compareFolded(a, b) == 0; }
bool equalNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && compareFolded(a, b) == 0; }

}  // namespace host
