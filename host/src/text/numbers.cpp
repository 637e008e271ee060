/*
 * Parses integers and doubles from text in the manner of strtol and strtod: leading white space,
 * an optional sign, then as many digits as form a number. Each result carries the value, the
 * characters used counted from the start of the text (0 when nothing parsed) and an out-of-range
 * mark. scanInteger does the shared scan with base detection and saturation, and signedFrom and
 * parseUInt32 clamp its magnitude into the target type. parseDouble checks the start itself, hands
 * the rest to from_chars, and on a range error asks tooLarge whether to give infinity or zero. The
 * wide forms parse a narrowed copy.
 */
#include "host/numbers.h"

#include "host/text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace host {
namespace {

constexpr bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    // 99 is above any base up to 36, so a character that is neither a letter nor a digit ends the
    // digits.
    return 99;
}

// The sign, the magnitude (saturated at 2^64 - 1) and the characters used of an integer.
struct Scanned {
    bool negative = false;
    std::uint64_t magnitude = 0;
    bool saturated = false;
    std::size_t used = 0;
};

Scanned scanInteger(std::string_view s, int base)
{
    Scanned r;
    // A base outside 2 to 36, other than 0, reads nothing: used stays 0.
    if (base != 0 && (base < 2 || base > 36))
        return r;
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        r.negative = s[i] == '-';
        ++i;
    }
    // "0x" counts as a prefix only when a hexadecimal digit follows; "0x" alone reads as 0.
    const bool hexPrefix = i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
                           digitValue(s[i + 2]) < 16;
    // Examples with base 0: "0x1F" reads as 31 in base 16, "017" as 15 in base 8, and "08" reads
    // only the "0" in base 8, giving 0 with used 1.
    if ((base == 0 || base == 16) && hexPrefix) {
        base = 16;
        i += 2;
    } else if (base == 0) {
        base = i < s.size() && s[i] == '0' ? 8 : 10;
    }
    const std::size_t first = i;
    const auto b = static_cast<std::uint64_t>(base);
    for (; i < s.size(); ++i) {
        const int d = digitValue(s[i]);
        if (d >= base)
            break;
        if (!r.saturated) {
            // m * b + d fits in 64 bits exactly when m <= (max - d) / b. After saturation the loop
            // keeps going, so used covers every digit of a number that is too long.
            if (r.magnitude > (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(d)) / b) {
                r.saturated = true;
                r.magnitude = std::numeric_limits<std::uint64_t>::max();
            } else {
                r.magnitude = r.magnitude * b + static_cast<std::uint64_t>(d);
            }
        }
    }
    // With no digits everything is reset, so a lone sign or white space gives used 0.
    if (i == first) {
        r = Scanned{};
        return r;
    }
    r.used = i;
    return r;
}

template <class T>
Parsed<T> signedFrom(const Scanned& s)
{
    using U = std::make_unsigned_t<T>;
    Parsed<T> p;
    p.used = s.used;
    const auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    // The negative limit is one beyond the positive one: "-2147483648" as int32 gives magnitude
    // max + 1, which is in range. The negation is done in the unsigned type to avoid signed
    // overflow.
    if (s.negative) {
        if (s.saturated || s.magnitude > maxPositive + 1) {
            p.value = std::numeric_limits<T>::min();
            p.outOfRange = true;
        } else {
            p.value = static_cast<T>(static_cast<U>(0) - static_cast<U>(s.magnitude));
        }
    } else if (s.saturated || s.magnitude > maxPositive) {
        p.value = std::numeric_limits<T>::max();
        p.outOfRange = true;
    } else {
        p.value = static_cast<T>(s.magnitude);
    }
    return p;
}

// Whether a decimal number out of double's range is too large (true) or too small (false), from
// the position of its first significant digit and its exponent.
bool tooLarge(std::string_view digits)
{
    std::size_t i = 0;
    bool seenSignificant = false;
    long long intDigits = 0;
    long long leadingFractionZeros = 0;
    for (; i < digits.size() && isDigit(digits[i]); ++i) {
        if (digits[i] != '0')
            seenSignificant = true;
        if (seenSignificant)
            ++intDigits;
    }
    if (i < digits.size() && digits[i] == '.') {
        ++i;
        for (; i < digits.size() && isDigit(digits[i]); ++i) {
            if (!seenSignificant && digits[i] == '0')
                ++leadingFractionZeros;
            else
                seenSignificant = true;
        }
    }
    // The decimal exponent of the first significant digit.
    const long long magnitude = intDigits > 0 ? intDigits - 1 : -(leadingFractionZeros + 1);
    long long exponent = 0;
    if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-'))
            negative = digits[i++] == '-';
        // The exponent is capped at a billion so that accumulating it cannot overflow.
        for (; i < digits.size() && isDigit(digits[i]); ++i)
            exponent = std::min<long long>(exponent * 10 + (digits[i] - '0'), 1'000'000'000);
        if (negative)
            exponent = -exponent;
    }
    // Example: "1e400" has its first significant digit at exponent 0, plus 400, so it is too large
    // and reads as infinity; "0.001e-320" gives -3 - 320 and reads as zero.
    return magnitude + exponent > 0;
}

}  // namespace

Parsed<std::int32_t> parseInt32(std::string_view text, int base)
{
    return signedFrom<std::int32_t>(scanInteger(text, base));
}

Parsed<std::int64_t> parseInt64(std::string_view text, int base)
{
    return signedFrom<std::int64_t>(scanInteger(text, base));
}

Parsed<std::uint32_t> parseUInt32(std::string_view text, int base)
{
    const Scanned s = scanInteger(text, base);
    Parsed<std::uint32_t> p;
    p.used = s.used;
    if (s.saturated || s.magnitude > 0xFFFFFFFFu) {
        p.value = 0xFFFFFFFFu;
        p.outOfRange = true;
    } else {
        const auto m = static_cast<std::uint32_t>(s.magnitude);
        // A negative number wraps as in strtoul: "-1" gives 4294967295 and is not marked out of
        // range.
        p.value = s.negative ? static_cast<std::uint32_t>(0u - m) : m;
    }
    return p;
}

Parsed<double> parseDouble(std::string_view text)
{
    Parsed<double> p;
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // A number starts with a digit, or a point followed by a digit.
    const bool starts = i < text.size() &&
                        (isDigit(text[i]) || (text[i] == '.' && i + 1 < text.size() && isDigit(text[i + 1])));
    // Requiring a digit keeps from_chars from reading "inf" or "nan". The sign is taken here
    // because from_chars does not accept a leading '+'.
    if (!starts)
        return p;
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec == std::errc::invalid_argument)
        return p;
    // On a range error from_chars leaves value unchanged, so it is set here from the digits it
    // covered: infinity or 0.
    if (ec == std::errc::result_out_of_range) {
        p.outOfRange = true;
        value = tooLarge(std::string_view(begin, static_cast<std::size_t>(ptr - begin)))
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    }
    // The sign is applied last, so "-0" and a too-small negative number both give -0.0.
    p.value = negative ? -value : value;
    // used counts from the start of text, white space and sign included.
    p.used = static_cast<std::size_t>(ptr - text.data());
    return p;
}

Parsed<std::int32_t> parseInt32(std::wstring_view text, int base) { return parseInt32(narrow(text), base); }
Parsed<std::uint32_t> parseUInt32(std::wstring_view text, int base) { return parseUInt32(narrow(text), base); }
Parsed<std::int64_t> parseInt64(std::wstring_view text, int base) { return parseInt64(narrow(text), base); }
Parsed<double> parseDouble(std::wstring_view text) { return parseDouble(narrow(text)); }

}  // namespace host
