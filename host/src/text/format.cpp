/*
 * Implements printf-style formatting for narrow and wide formats, into a growing string or into a
 * fixed buffer. run walks the format, copies plain characters, parses each directive into a Spec,
 * and pulls its argument off the va_list at the width its size prefix names. It then hands the
 * argument to emitInteger, emitFloat, emitString or emitChar, which build a prefix and body and
 * let emitPadded apply width, alignment and zero padding through the sink. A BufferSink drops what
 * does not fit but keeps counting, and formatListTo turns that count into an snprintf-like result.
 * Floating-point text comes from std::to_chars, built in a stack arena.
 */
#include "host/format.h"

#include "host/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <memory_resource>
#include <string_view>

namespace host {
namespace {

// ---------------------------------------------------------------------------------------------
// Where the output goes: a growing string, or a caller's buffer that keeps the first `size`
// characters and counts all of them.
// ---------------------------------------------------------------------------------------------

template <class Out>
class StringSink {
public:
    explicit StringSink(std::basic_string<Out>& s) : s_(s) {}
    void put(Out c) { s_.push_back(c); }
    void fill(Out c, std::size_t n) { s_.append(n, c); }

private:
    // Referenced, not owned: the string must outlive the sink.
    std::basic_string<Out>& s_;
};

template <class Out>
class BufferSink {
public:
    BufferSink(Out* buffer, std::size_t size) : buffer_(buffer), size_(size) {}
    // Characters past size are dropped but still counted, so count() is the length the whole
    // output needs; with size 0 the buffer is never touched.
    void put(Out c)
    {
        if (count_ < size_)
            buffer_[count_] = c;
        ++count_;
    }
    void fill(Out c, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            put(c);
    }
    std::size_t count() const { return count_; }

private:
    Out* buffer_;
    std::size_t size_;
    std::size_t count_ = 0;
};

// One character of either width into the output's width, Latin-1.
template <class Out>
Out convert(char c)
{
    if constexpr (std::is_same_v<Out, char>)
        return c;
    else
        return widenChar(c);
}

template <class Out>
Out convert(wchar_t c)
{
    if constexpr (std::is_same_v<Out, wchar_t>)
        return c;
    else
        return narrowChar(c);
}

// ---------------------------------------------------------------------------------------------
// One conversion directive.
// ---------------------------------------------------------------------------------------------

enum class Size { none, hh, h, l, ll, j, z, t, L, pointerSized, bits32, bits64, wide };

// Filled by run from one directive and read by the emit functions; conversion is 0 when the letter
// is not ASCII, which lands in run's default branch.
struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    std::size_t width = 0;
    int precision = -1;  // -1: none given
    Size size = Size::none;
    char conversion = 0;
};

// Widths and precisions beyond this are taken as this (a format never needs more).
constexpr long kMaxField = 1L << 24;

// va_list is an array type on some hosts; a struct around it passes safely by reference.
struct Arguments {
    va_list list;
};

// Writes prefix (sign, "0x"), body and the padding the flags ask for. zeroPad puts the padding
// zeros between prefix and body; bodyZeros more zeros lead the body (an integer's precision).
template <class Out, class Sink>
void emitPadded(Sink& sink, const Spec& spec, std::string_view prefix, std::string_view body, bool zeroPad,
                std::size_t bodyZeros = 0)
{
    // Example: width 8, prefix "-", body "42" and bodyZeros 3 give length 6 and pad 2, so the
    // output is "  -00042" right-aligned, "-0000042" with zeroPad and "-00042  " with '-'. Left
    // alignment wins over zeroPad, since both leading-padding branches test spec.left.
    const std::size_t length = prefix.size() + bodyZeros + body.size();
    const std::size_t pad = spec.width > length ? spec.width - length : 0;
    if (!spec.left && !zeroPad)
        sink.fill(convert<Out>(' '), pad);
    for (char c : prefix)
        sink.put(convert<Out>(c));
    if (!spec.left && zeroPad)
        sink.fill(convert<Out>('0'), pad);
    sink.fill(convert<Out>('0'), bodyZeros);
    for (char c : body)
        sink.put(convert<Out>(c));
    if (spec.left)
        sink.fill(convert<Out>(' '), pad);
}

template <class Out, class Sink>
void emitInteger(Sink& sink, const Spec& spec, std::uint64_t magnitude, bool negative, bool isSigned)
{
    const char conv = spec.conversion;
    // Pointers print in upper-case hexadecimal.
    const unsigned base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : 10;
    const char* digitSet = (conv == 'X' || conv == 'p') ? "0123456789ABCDEF" : "0123456789abcdef";

    // Digits from the end of the buffer backwards.
    std::array<char, 32> digits;
    std::size_t n = 0;
    // A zero magnitude writes no digits and the zero comes from bodyZeros instead, so %d of 0
    // gives "0" while %.0d of 0 gives only padding. The 32 places hold the 22 octal digits of the
    // largest 64-bit value.
    for (std::uint64_t v = magnitude; v != 0; v /= base)
        digits[digits.size() - ++n] = digitSet[v % base];

    std::size_t minDigits = spec.precision < 0 ? 1 : static_cast<std::size_t>(spec.precision);
    // A pointer always shows at least 8 digits, whatever precision was given, and gets no "0x"
    // because the prefix step below only checks x and X.
    if (conv == 'p')
        minDigits = 8;
    // Example: %#o of 8 has digits "10", so minDigits becomes 3 and one zero leads: "010". With
    // %#.5o the precision zeros already lead, so nothing is added; 0 itself prints "0" from the
    // default minimum.
    if (conv == 'o' && spec.alt && minDigits <= n)
        minDigits = n + 1;  // the octal form starts with a 0

    const std::string_view body(digits.data() + digits.size() - n, n);
    const std::size_t bodyZeros = minDigits > n ? minDigits - n : 0;

    std::string_view prefix;
    // Only d and i show a sign; '+' and ' ' have no effect on unsigned conversions.
    if (isSigned) {
        if (negative)
            prefix = "-";
        else if (spec.plus)
            prefix = "+";
        else if (spec.space)
            prefix = " ";
    }
    // Zero gets no "0x", so %#x of 0 prints "0".
    if (spec.alt && magnitude != 0 && (conv == 'x' || conv == 'X'))
        prefix = conv == 'x' ? "0x" : "0X";
    // '0' is ignored with '-', with an explicit precision and for %p; in those cases leading zeros
    // come only from bodyZeros.
    const bool zeroPad = spec.zero && !spec.left && spec.precision < 0 && conv != 'p';
    emitPadded<Out>(sink, spec, prefix, body, zeroPad, bodyZeros);
}

// The texts of one floating-point conversion are built in a stack arena: a double in any form with
// a precision up to about 300 fits, so formatting into a caller's buffer does not touch the heap.
// Longer texts (a long double in %f, larger precisions) spill over to the heap and come out the same.
using NumberText = std::pmr::string;

// Strings from text() keep a pointer to resource_ and must not outlive the arena, so emitFloat
// keeps the arena and all its strings in one scope. A monotonic resource frees nothing until it is
// destroyed, so every string built, even one later replaced, counts against the 1024 bytes.
class NumberArena {
public:
    NumberArena() = default;
    NumberArena(const NumberArena&) = delete;
    NumberArena& operator=(const NumberArena&) = delete;
    NumberText text() { return NumberText(&resource_); }
    NumberText text(std::string_view s) { return NumberText(s, &resource_); }

private:
    // Declared before resource_, since members are built in declaration order and resource_ is
    // built over this buffer.
    std::array<std::byte, 1024> bytes_;
    std::pmr::monotonic_buffer_resource resource_{bytes_.data(), bytes_.size()};
};

// Correctly rounded digits, as printf gives them. Precision beyond what a value of this type can
// carry only adds zeros, so the converter is asked for at most that many and the zeros are added.
template <class T>
constexpr int kMaxExactDigits = std::is_same_v<T, double> ? 1100 : 16500;

template <class T>
constexpr std::size_t kMaxIntegerDigits = std::is_same_v<T, double> ? 320 : 4940;

template <class T>
NumberText fixedDigits(NumberArena& arena, T v, int precision)
{
    // Example: precision 1500 on a double asks to_chars for 1100 digits and appends 400 zeros. The
    // buffer holds the largest integer part, the asked fraction and a few characters for the
    // point, and is then cut to what to_chars wrote.
    const int asked = std::min(precision, kMaxExactDigits<T>);
    NumberText s = arena.text();
    s.resize(kMaxIntegerDigits<T> + static_cast<std::size_t>(asked) + 8);
    const auto r = std::to_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed, asked);
    s.resize(static_cast<std::size_t>(r.ptr - s.data()));
    s.append(static_cast<std::size_t>(precision - asked), '0');
    return s;
}

template <class T>
NumberText scientificDigits(NumberArena& arena, T v, int precision)
{
    const int asked = std::min(precision, kMaxExactDigits<T>);
    NumberText s = arena.text();
    // Room for the asked digits plus the leading digit, point, 'e', exponent sign and exponent
    // digits.
    s.resize(static_cast<std::size_t>(asked) + 16);
    const auto r = std::to_chars(s.data(), s.data() + s.size(), v, std::chars_format::scientific, asked);
    s.resize(static_cast<std::size_t>(r.ptr - s.data()));
    if (precision > asked)
        s.insert(s.find('e'), static_cast<std::size_t>(precision - asked), '0');
    return s;
}

// The exponent of a number in scientific form ("1.5e-07" gives -7).
int exponentOf(std::string_view sci)
{
    // Expects the text scientificDigits makes, where a sign always follows 'e'; the digit loop
    // starts past that sign.
    std::size_t i = sci.find('e') + 1;
    const bool negative = sci[i] == '-';
    int x = 0;
    for (++i; i < sci.size(); ++i)
        x = x * 10 + (sci[i] - '0');
    return negative ? -x : x;
}

// Removes the zeros at the end of the fraction, and the point when nothing is left after it.
void stripFractionZeros(NumberText& s)
{
    const std::size_t point = s.find('.');
    if (point == NumberText::npos)
        return;
    const std::size_t e = s.find_first_of("eEpP", point);
    const std::size_t end = e == NumberText::npos ? s.size() : e;
    std::size_t keep = end;
    // Example: "100.000" is cut to "100." and then loses the point, giving "100"; "1.2300e+05"
    // becomes "1.23e+05". Zeros in the integer part are never reached, because the loop stops
    // right after the point.
    while (keep > point + 1 && s[keep - 1] == '0')
        --keep;
    if (keep == point + 1)
        keep = point;
    s.erase(keep, end - keep);
}

// Adds a point when there is none ('#' flag), before any exponent.
void ensurePoint(NumberText& s)
{
    if (s.find('.') != NumberText::npos)
        return;
    const std::size_t e = s.find_first_of("eEpP");
    // Example: "3" becomes "3." and "1e+05" becomes "1.e+05".
    s.insert(e == NumberText::npos ? s.size() : e, 1, '.');
}

template <class Out, class Sink, class T>
void emitFloat(Sink& sink, const Spec& spec, T value)
{
    const char conv = spec.conversion;
    const bool upper = conv == 'F' || conv == 'E' || conv == 'G' || conv == 'A';
    std::string_view sign;
    // signbit rather than a comparison, so -0.0 and a negative NaN also print "-".
    if (std::signbit(value))
        sign = "-";
    else if (spec.plus)
        sign = "+";
    else if (spec.space)
        sign = " ";
    const T magnitude = std::fabs(value);

    // Infinity and NaN are padded with spaces only, because zeroPad is passed as false.
    if (!std::isfinite(magnitude)) {
        const std::string_view body = std::isnan(magnitude) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        emitPadded<Out>(sink, spec, sign, body, false);
        return;
    }

    NumberArena arena;
    NumberText prefix = arena.text(sign);
    NumberText body = arena.text();
    // OR-ing 0x20 folds an ASCII capital to lower case, so each branch serves both letters; the
    // case is restored near the end.
    const char lower = static_cast<char>(conv | 0x20);
    if (lower == 'f') {
        body = fixedDigits(arena, magnitude, spec.precision < 0 ? 6 : spec.precision);
    } else if (lower == 'e') {
        body = scientificDigits(arena, magnitude, spec.precision < 0 ? 6 : spec.precision);
    } else if (lower == 'g') {
        const int p = spec.precision < 0 ? 6 : (spec.precision == 0 ? 1 : spec.precision);
        // The exponent is read from the text rounded to p digits: 999999.7 with p 6 rounds to
        // "1.00000e+06", so x is 6 and the scientific form is kept. 123456.7 gives x 5 and the
        // fixed form with 0 decimals, "123457"; 0.0001 gives x -4 and 9 decimals, "0.000100000",
        // which is stripped to "0.0001".
        NumberText sci = scientificDigits(arena, magnitude, p - 1);
        const int x = exponentOf(sci);
        body = (p > x && x >= -4) ? fixedDigits(arena, magnitude, p - 1 - x) : std::move(sci);
        // '#' keeps the trailing zeros.
        if (!spec.alt)
            stripFractionZeros(body);
    } else {  // 'a'
        // With no precision, to_chars writes the shortest exact hexadecimal form. It writes no
        // "0x", so that goes into the prefix, which also puts any zero padding after it.
        NumberText s = arena.text();
        s.resize(kMaxIntegerDigits<T> + static_cast<std::size_t>(std::max(spec.precision, 0)) + 32);
        const auto r = spec.precision < 0
                           ? std::to_chars(s.data(), s.data() + s.size(), magnitude, std::chars_format::hex)
                           : std::to_chars(s.data(), s.data() + s.size(), magnitude, std::chars_format::hex,
                                           spec.precision);
        s.resize(static_cast<std::size_t>(r.ptr - s.data()));
        body = std::move(s);
        prefix += upper ? "0X" : "0x";
    }
    if (spec.alt)
        ensurePoint(body);
    // Upper-cases every letter of the body, including hex digits and the 'e' or 'p'; the prefix
    // "0X" is already upper case.
    if (upper)
        for (char& c : body)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 0x20);
    // Unlike integers, an explicit precision does not cancel the '0' flag here.
    emitPadded<Out>(sink, spec, prefix, body, spec.zero && !spec.left);
}

template <class Out, class Sink, class In>
void emitString(Sink& sink, const Spec& spec, const In* s)
{
    static constexpr char kNull[] = "(null)";
    // Example: %.3s of a null pointer prints "(nu".
    if (s == nullptr) {
        std::string_view text(kNull);
        if (spec.precision >= 0)
            text = text.substr(0, static_cast<std::size_t>(spec.precision));
        emitPadded<Out>(sink, spec, {}, text, false);
        return;
    }
    // With a precision, never read past it: the text need not be terminated.
    std::size_t n = 0;
    const std::size_t limit = spec.precision < 0 ? SIZE_MAX : static_cast<std::size_t>(spec.precision);
    while (n < limit && s[n] != In{})
        ++n;
    // Width counts input characters, each of which becomes one output character.
    const std::size_t pad = spec.width > n ? spec.width - n : 0;
    if (!spec.left)
        sink.fill(convert<Out>(' '), pad);
    for (std::size_t i = 0; i < n; ++i)
        sink.put(convert<Out>(s[i]));
    if (spec.left)
        sink.fill(convert<Out>(' '), pad);
}

template <class Out, class Sink>
void emitChar(Sink& sink, const Spec& spec, Out c)
{
    // The character arrives already converted to the output width by run.
    const std::size_t pad = spec.width > 1 ? spec.width - 1 : 0;
    if (!spec.left)
        sink.fill(convert<Out>(' '), pad);
    sink.put(c);
    if (spec.left)
        sink.fill(convert<Out>(' '), pad);
}

std::int64_t fetchSigned(Arguments& a, Size size)
{
    // Arguments narrower than int arrive promoted to int, so hh and h read an int and cut it: %hhd
    // of 200 gives -56. L on an integer conversion reads long long. Reading any type other than
    // the one passed puts every later argument out of place.
    switch (size) {
    case Size::hh: return static_cast<signed char>(va_arg(a.list, int));
    case Size::h: return static_cast<short>(va_arg(a.list, int));
    case Size::l: return va_arg(a.list, long);
    case Size::ll:
    case Size::L:
    case Size::bits64: return va_arg(a.list, long long);
    case Size::j: return va_arg(a.list, std::intmax_t);
    case Size::z:
    case Size::t:
    case Size::pointerSized: return va_arg(a.list, std::ptrdiff_t);
    case Size::bits32: return static_cast<std::int32_t>(va_arg(a.list, int));
    default: return va_arg(a.list, int);
    }
}

std::uint64_t fetchUnsigned(Arguments& a, Size size)
{
    switch (size) {
    // %hhu of 257 gives 1 after the cut to unsigned char.
    case Size::hh: return static_cast<unsigned char>(va_arg(a.list, unsigned));
    case Size::h: return static_cast<unsigned short>(va_arg(a.list, unsigned));
    case Size::l: return va_arg(a.list, unsigned long);
    case Size::ll:
    case Size::L:
    case Size::bits64: return va_arg(a.list, unsigned long long);
    case Size::j: return va_arg(a.list, std::uintmax_t);
    case Size::z:
    case Size::t:
    case Size::pointerSized: return va_arg(a.list, std::size_t);
    case Size::bits32: return static_cast<std::uint32_t>(va_arg(a.list, unsigned));
    default: return va_arg(a.list, unsigned);
    }
}

template <class F>
constexpr bool isDigit(F c)
{
    return c >= F('0') && c <= F('9');
}

template <class F>
std::size_t readNumber(const F*& p)
{
    // Saturates at kMaxField, so a width of 99999999999 becomes 16777216 without overflow. With no
    // digits, p stays where it is and 0 is returned.
    long v = 0;
    while (isDigit(*p)) {
        v = std::min(v * 10 + static_cast<long>(*p - F('0')), kMaxField);
        ++p;
    }
    return static_cast<std::size_t>(v);
}

// Formats fmt into sink. Out and the format's character type are the same.
template <class F, class Sink>
void run(const F* fmt, Arguments& args, Sink& sink)
{
    constexpr bool wideFormat = std::is_same_v<F, wchar_t>;
    if (fmt == nullptr)
        return;
    const F* p = fmt;
    while (*p != F{}) {
        if (*p != F('%')) {
            sink.put(*p++);
            continue;
        }
        // start keeps the '%' so that an unknown directive can be copied out as written.
        const F* start = p++;
        Spec spec;
        // Flags may come in any order and may repeat.
        for (;; ++p) {
            if (*p == F('-'))
                spec.left = true;
            else if (*p == F('+'))
                spec.plus = true;
            else if (*p == F(' '))
                spec.space = true;
            else if (*p == F('#'))
                spec.alt = true;
            else if (*p == F('0'))
                spec.zero = true;
            else
                break;
        }
        if (*p == F('*')) {
            ++p;
            // The width comes from an int argument read before the value's own. A negative width
            // means '-' with its absolute value, so -5 left-aligns in 5 places.
            const long w = va_arg(args.list, int);
            if (w < 0)
                spec.left = true;
            spec.width = static_cast<std::size_t>(std::min(w < 0 ? -w : w, kMaxField));
        } else {
            spec.width = readNumber(p);
        }
        // A point with no digits gives precision 0. A negative '*' precision counts as none given.
        if (*p == F('.')) {
            ++p;
            if (*p == F('*')) {
                ++p;
                const int v = va_arg(args.list, int);
                spec.precision = v < 0 ? -1 : static_cast<int>(std::min<long>(v, kMaxField));
            } else {
                spec.precision = static_cast<int>(readNumber(p));
            }
        }
        // Size.
        if (*p == F('h')) {
            ++p;
            spec.size = Size::h;
            if (*p == F('h')) {
                ++p;
                spec.size = Size::hh;
            }
        } else if (*p == F('l')) {
            ++p;
            spec.size = Size::l;
            if (*p == F('l')) {
                ++p;
                spec.size = Size::ll;
            }
        } else if (*p == F('q')) {
            ++p;
            spec.size = Size::ll;
        } else if (*p == F('j')) {
            ++p;
            spec.size = Size::j;
        } else if (*p == F('z')) {
            ++p;
            spec.size = Size::z;
        } else if (*p == F('t')) {
            ++p;
            spec.size = Size::t;
        } else if (*p == F('L')) {
            ++p;
            spec.size = Size::L;
        } else if (*p == F('w')) {
            ++p;
            spec.size = Size::wide;
        } else if (*p == F('I')) {
            ++p;
            if (p[0] == F('6') && p[1] == F('4')) {
                p += 2;
                spec.size = Size::bits64;
            } else if (p[0] == F('3') && p[1] == F('2')) {
                p += 2;
                spec.size = Size::bits32;
            } else {
                spec.size = Size::pointerSized;
            }
        }

        // A NUL or non-ASCII letter leaves conversion 0 and goes to the default branch; a NUL
        // there means the format has ended.
        const F c = *p;
        const auto code = static_cast<std::make_unsigned_t<F>>(c);
        const bool ascii = code > 0 && code < 0x80;
        spec.conversion = ascii ? static_cast<char>(c) : '\0';
        // Whether a %s / %c argument is wide: the size says so, else the case of the letter
        // against the width of the format (lower case = the format's own width).
        const bool wideArgument = spec.size == Size::l || spec.size == Size::wide ||
                                  (spec.size != Size::h && ((spec.conversion == 's' || spec.conversion == 'c')
                                                                ? wideFormat
                                                                : !wideFormat));
        // In a narrow format %s reads a char string and %S a wide one; in a wide format it is the
        // other way round, while h forces narrow and l or w force wide. Each case must take
        // exactly the arguments the directive was passed, or later arguments are read from the
        // wrong place.
        switch (spec.conversion) {
        case '%':
            // %% prints one '%' and takes no argument; flags and width are ignored.
            sink.put(F('%'));
            break;
        case 'd':
        case 'i': {
            const std::int64_t v = fetchSigned(args, spec.size);
            // Subtracting from 0 in the unsigned type gives the magnitude without signed overflow:
            // INT64_MIN becomes 2^63.
            const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            emitInteger<F>(sink, spec, magnitude, v < 0, true);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            emitInteger<F>(sink, spec, fetchUnsigned(args, spec.size), false, false);
            break;
        case 'p':
            emitInteger<F>(sink, spec, reinterpret_cast<std::uintptr_t>(va_arg(args.list, void*)), false, false);
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // Only L reads long double; float arguments arrive promoted to double.
            if (spec.size == Size::L)
                emitFloat<F>(sink, spec, va_arg(args.list, long double));
            else
                emitFloat<F>(sink, spec, va_arg(args.list, double));
            break;
        case 's':
        case 'S':
            if (wideArgument)
                emitString<F>(sink, spec, va_arg(args.list, const wchar_t*));
            else
                emitString<F>(sink, spec, va_arg(args.list, const char*));
            break;
        case 'c':
        case 'C':
            if (wideArgument)
                emitChar<F>(sink, spec, convert<F>(static_cast<wchar_t>(va_arg(args.list, std::wint_t))));
            else
                emitChar<F>(sink, spec, convert<F>(static_cast<char>(va_arg(args.list, int))));
            break;
        // %n still takes its pointer so that the following arguments stay in step.
        case 'n':
            (void)va_arg(args.list, void*);  // never written: a format must not write memory
            break;
        // Example: "%y" is copied as "%y". A format ending in "%5" copies "%5" and returns here,
        // because the ++p below would step past the terminator.
        default:
            // Unknown, or the format ended inside the directive: copied as written.
            for (const F* q = start; q != p; ++q)
                sink.put(*q);
            if (c == F{})
                return;
            sink.put(c);
            break;
        }
        // Steps past the conversion letter.
        ++p;
    }
}

template <class F>
std::basic_string<F> formatList(const F* fmt, va_list list)
{
    std::basic_string<F> out;
    StringSink<F> sink(out);
    Arguments args;
    // The copy is read instead of the caller's list, which is left unread; each va_copy is paired
    // with va_end.
    va_copy(args.list, list);
    run(fmt, args, sink);
    va_end(args.list);
    return out;
}

template <class F>
int formatListTo(F* buffer, std::size_t size, const F* fmt, va_list list)
{
    BufferSink<F> sink(buffer, size);
    Arguments args;
    va_copy(args.list, list);
    run(fmt, args, sink);
    va_end(args.list);
    const std::size_t n = sink.count();
    // Example with output "hello": size 10 writes "hello" and a terminator and returns 5; size 5
    // fills the buffer without a terminator and returns 5; size 3 keeps "hel", unterminated, and
    // returns -1. A count above INT_MAX also gives -1.
    if (n < size) {
        buffer[n] = F{};
        return n > static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<int>(n);
    }
    if (n == size && n <= static_cast<std::size_t>(INT_MAX))
        return static_cast<int>(n);  // full: no terminator
    return -1;
}

}  // namespace

std::string vformat(const char* fmt, va_list args) { return formatList(fmt, args); }
std::wstring vformat(const wchar_t* fmt, va_list args) { return formatList(fmt, args); }

int vformatTo(char* buffer, std::size_t size, const char* fmt, va_list args)
{
    return formatListTo(buffer, size, fmt, args);
}

int vformatTo(wchar_t* buffer, std::size_t size, const wchar_t* fmt, va_list args)
{
    return formatListTo(buffer, size, fmt, args);
}

namespace format_detail {

// Each variadic entry starts its own va_list, lets formatList copy and read it, and ends it before
// returning.
std::string formatVarargs(const char* fmt, ...)
{
    va_list list;
    va_start(list, fmt);
    std::string out = formatList(fmt, list);
    va_end(list);
    return out;
}

std::wstring formatVarargs(const wchar_t* fmt, ...)
{
    va_list list;
    va_start(list, fmt);
    std::wstring out = formatList(fmt, list);
    va_end(list);
    return out;
}

int formatToVarargs(char* buffer, std::size_t size, const char* fmt, ...)
{
    va_list list;
    va_start(list, fmt);
    const int n = formatListTo(buffer, size, fmt, list);
    va_end(list);
    return n;
}

int formatToVarargs(wchar_t* buffer, std::size_t size, const wchar_t* fmt, ...)
{
    va_list list;
    va_start(list, fmt);
    const int n = formatListTo(buffer, size, fmt, list);
    va_end(list);
    return n;
}

}  // namespace format_detail
}  // namespace host
