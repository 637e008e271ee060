#include "host/format.h"

#include "host/text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;

// The truncation rule at the exact buffer size, for both widths.
TEST(FormatTo, NulOnlyWhenThereIsRoomAndMinusOneOnOverflow)
{
    struct Case {
        const char* text;
        int returns;
        bool terminated;
    };
    const Case cases[] = {{"12345", 5, true}, {"123456789", 9, true}, {"1234567890", 10, false},
                          {"12345678901", -1, false}, {"", 0, true}};
    for (const Case& c : cases) {
        char buf[12];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(host::formatTo(buf, 10, "%s", c.text), c.returns) << c.text;
        const std::size_t len = std::min<std::size_t>(std::strlen(c.text), 10);
        EXPECT_EQ(std::string(buf, len), std::string(c.text, len));
        EXPECT_EQ(buf[len], c.terminated ? '\0' : '#') << c.text;
        EXPECT_EQ(buf[10], '#');  // never past the size

        wchar_t wbuf[12];
        std::wmemset(wbuf, L'#', 12);
        const std::wstring wide = host::widen(c.text);
        EXPECT_EQ(host::formatTo(wbuf, 10, L"%s", wide.c_str()), c.returns) << c.text;
        EXPECT_EQ(std::wstring(wbuf, len), wide.substr(0, len));
        EXPECT_EQ(wbuf[len], c.terminated ? L'\0' : L'#');
        EXPECT_EQ(wbuf[10], L'#');
    }
    EXPECT_EQ(host::formatTo(static_cast<char*>(nullptr), 0, "%d", 7), -1);
    EXPECT_EQ(host::formatTo(static_cast<char*>(nullptr), 0, ""), 0);
}

TEST(Format, StringAndCharConventionsOfBothWidths)
{
    const char* narrow = "n\xE9";       // 8-bit, with a Latin-1 letter
    const wchar_t* wide = L"w\u00E9\u0100";  // wide, with a character 8-bit text cannot hold
    // In a wide format %s is wide, %hs and %S 8-bit, %ls and %ws wide.
    EXPECT_EQ(host::format(L"%s|%hs|%S|%ls|%ws", wide, narrow, narrow, wide, wide),
              L"w\u00E9\u0100|n\u00E9|n\u00E9|w\u00E9\u0100|w\u00E9\u0100");
    // In an 8-bit format %s and %hs are 8-bit, %ls, %ws and %S wide (narrowed byte for byte).
    EXPECT_EQ(host::format("%s|%hs|%ls|%ws|%S", narrow, narrow, wide, wide, wide),
              "n\xE9|n\xE9|w\xE9?|w\xE9?|w\xE9?"s);
    EXPECT_EQ(host::format(L"%c%hc%lc%C", L'\u00E9', 'x', L'y', 'z'), L"\u00E9xyz");
    EXPECT_EQ(host::format("%c%hc%lc%C", 'a', 'b', L'\u00E9', L'\u0100'), "ab\xE9?"s);
    // Precision counts characters and never reads past them; width pads; null prints "(null)".
    const char unterminated[3] = {'A', 'B', 'C'};
    EXPECT_EQ(host::format("[%.2s][%5hs][%-5s][%.3s]", "xyz", "ab", "ab", unterminated), "[xy][   ab][ab   ][ABC]");
    EXPECT_EQ(host::format(L"K%.3ls|%.5hs", L"ABCDE", "1234567"), L"KABC|12345");
    EXPECT_EQ(host::format("%s|%ls", static_cast<const char*>(nullptr), static_cast<const wchar_t*>(nullptr)),
              "(null)|(null)");
    EXPECT_EQ(host::format("%5c|%-3c|", 'x', 'y'), "    x|y  |");
}

TEST(Format, MarksPointersAndOddDirectives)
{
    int target = 42;
    EXPECT_EQ(host::format("%d%%%n|", 5, &target), "5%|");
    EXPECT_EQ(target, 42);  // %n writes nothing
    EXPECT_EQ(host::format("%p", reinterpret_cast<void*>(0x403A10)), "00403A10");
    EXPECT_EQ(host::format("%p|%10p|%-10p|", nullptr, reinterpret_cast<void*>(0xAB), reinterpret_cast<void*>(0xAB)),
              "00000000|  000000AB|000000AB  |");
    EXPECT_EQ(host::format("%y %d %", 3), "%y 3 %");
    EXPECT_EQ(host::format("abc%-"), "abc%-");
    EXPECT_EQ(host::format(L"%I64d %I64u %I32d %Id", -5LL, 0xFFFFFFFFFFFFFFFFULL, -7, std::ptrdiff_t{-9}),
              L"-5 18446744073709551615 -7 -9");
    EXPECT_EQ(host::format("%*d|%-*d|%.*d|%*.*f", 4, 7, 4, 7, 3, 7, -6, 2, 1.5), "   7|7   |007|1.50  ");
    enum class Kind { a = 3 };
    EXPECT_EQ(host::format("%d", Kind::a), "3");
    EXPECT_EQ(host::format(static_cast<const char*>(nullptr)), "");
}

// A variadic function of the system hands its arguments on, as a log writer does.
int appendTo(char* buffer, std::size_t room, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const int n = host::vformatTo(buffer, room, fmt, args);
    va_end(args);
    return n;
}

std::wstring wideText(const wchar_t* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::wstring s = host::vformat(fmt, args);
    va_end(args);
    return s;
}

TEST(Format, ArgumentListsHandedOn)
{
    char buf[8];
    EXPECT_EQ(appendTo(buf, sizeof buf, "%hs=%u", "ab", 12345u), 8);  // fills exactly: no NUL
    EXPECT_EQ(std::string(buf, 8), "ab=12345");
    EXPECT_EQ(appendTo(buf, 4, "%d", 123456), -1);
    EXPECT_EQ(std::string(buf, 4), "1234");
    EXPECT_EQ(wideText(L"%hs %d %.1f", "x", -3, 0.25), L"x -3 0.2");
}

// Integers and floats must come out exactly as the C library prints them.
template <class... A>
void expectSameAsC(const char* fmt, A... args)
{
    char want[4096];
    std::snprintf(want, sizeof want, fmt, args...);
    EXPECT_EQ(host::format(fmt, args...), std::string(want)) << fmt;
    // The wide formatter prints numbers identically.
    EXPECT_EQ(host::format(host::widen(fmt).c_str(), args...), host::widen(want)) << fmt;
}

TEST(Format, IntegersMatchTheCLibrary)
{
    const char* formats[] = {"%d", "%i", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%.0d", "%8.3d",
                             "%-+8.3d|", "%x", "%X", "%#x", "%#X", "%o", "%#o", "%#.0o", "%u", "%08X", "%#08x",
                             "%+05d", "% 05d", "%-05d|", "%hd", "%hhd", "%hu", "%hhx"};
    const int values[] = {0, 1, -1, 42, -42, 255, 65535, 65536, 123456, INT_MAX, INT_MIN};
    for (const char* f : formats)
        for (int v : values)
            expectSameAsC(f, v);
    const long long big[] = {0, -1, LLONG_MIN, LLONG_MAX, 1234567890123LL};
    for (const char* f : {"%lld", "%llx", "%llu", "%+20lld", "%-20lld|", "%020lld", "%ld", "%zu", "%jd", "%td"})
        for (long long v : big)
            expectSameAsC(f, v);
}

TEST(Format, FloatsMatchTheCLibrary)
{
    const char* formats[] = {"%f", "%.0f", "%.1f", "%.2f", "%.3f", "%10.3f", "%-10.3f|", "%+f", "% f", "%010.2f",
                             "%#.0f", "%F", "%e", "%.0e", "%#.0e", "%.3e", "%E", "%12.4e", "%g", "%.0g", "%.1g",
                             "%.3g", "%#g", "%#.3g", "%G", "%.10g", "%.17g", "%-12g|", "%012g", "%+.2e",
                             "%.40f", "%.30e", "%a", "%.3a", "%A", "%lf"};
    std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, 2.25, 0.125, 0.05, 0.35, 1e-5, 1e-4, 9.9999e-5,
                                  123456.0, 1234567.0, 123456789.0, 99999.95, 999999.5, 1e15, 1e16, 1e300,
                                  -1e-300, DBL_MIN, DBL_MIN / 3, DBL_MAX, 3.141592653589793, -2.71828,
                                  INFINITY, -INFINITY, NAN};
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> expo(-30, 30);
    for (int i = 0; i < 40; ++i)
        values.push_back((rng() % 2 ? -1 : 1) * std::pow(10.0, expo(rng)));
    for (const char* f : formats)
        for (double v : values)
            if (!(std::strcmp(f, "%#g") == 0 && v == 999999.5))
                expectSameAsC(f, v);
    // '#' keeps the trailing zeros of %g even when rounding carries into a new digit (the C library
    // here drops them in that one case).
    EXPECT_EQ(host::format("%#g", 999999.5), "1.00000e+06");
    // Far more digits than a double carries: the rest are zeros.
    for (const char* f : {"%.1100f", "%.1200f", "%.900e", "%.1150g"})
        for (double v : {DBL_MIN / 3, 1e-300, 0.1, 1e300})
            expectSameAsC(f, v);
    for (const char* f : {"%Lf", "%.3Le", "%Lg", "%.20Lf"})
        for (long double v : {0.1L, 1e4000L, -2.5L, 1.0L / 3})
            expectSameAsC(f, v);
}

}  // namespace
