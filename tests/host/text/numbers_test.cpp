#include "host/numbers.h"

#include "host/format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(Numbers, IntegersLikeTheUnitsRuntime)
{
    struct Case {
        const char* text;
        int base;
        std::int32_t value;
        std::size_t used;
        bool outOfRange;
    };
    // In "  \t-17xyz", used is 6: two spaces, a tab, the sign and two digits. An overflow clamps
    // to INT32_MAX or INT32_MIN but still counts every digit, 24 for the long negative. Base 0
    // reads "0x1A" as hex and "017" as octal 15. "0x" with no hex digit uses only the "0", and
    // base 1 or an 8 in base 8 reads nothing.
    const Case cases[] = {
        {"42", 10, 42, 2, false},           {"  \t-17xyz", 10, -17, 6, false},
        {"+8", 10, 8, 2, false},            {"", 10, 0, 0, false},
        {"-", 10, 0, 0, false},             {"abc", 10, 0, 0, false},
        {"2147483647", 10, INT32_MAX, 10, false},
        {"2147483648", 10, INT32_MAX, 10, true},
        {"-2147483648", 10, INT32_MIN, 11, false},
        {"-99999999999999999999999", 10, INT32_MIN, 24, true},
        {"0x1A", 0, 26, 4, false},          {"0x1A", 16, 26, 4, false},
        {"1A", 16, 26, 2, false},           {"017", 0, 15, 3, false},
        {"0x", 0, 0, 1, false},             {"0xg", 16, 0, 1, false},
        {"z", 36, 35, 1, false},            {"12", 1, 0, 0, false},
        {"9", 8, 0, 0, false},              {"-0x10", 16, -16, 5, false},
    };
    for (const Case& c : cases) {
        const auto r = host::parseInt32(c.text, c.base);
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.used, c.used) << c.text;
        EXPECT_EQ(r.outOfRange, c.outOfRange) << c.text;
    }
    EXPECT_EQ(host::toInt32("12=on"), 12);
    EXPECT_EQ(host::toInt32(L" 7"), 7);
    // A negative value is wrapped into the unsigned range, so "-1" gives 0xFFFFFFFF; a magnitude
    // past the range also gives 0xFFFFFFFF even with a minus sign.
    EXPECT_EQ(host::parseUInt32("-1").value, 0xFFFFFFFFu);
    EXPECT_EQ(host::parseUInt32("4294967295").value, 0xFFFFFFFFu);
    EXPECT_TRUE(host::parseUInt32("4294967296").outOfRange);
    EXPECT_EQ(host::parseUInt32("-4294967296").value, 0xFFFFFFFFu);
    EXPECT_EQ(host::parseUInt32("A0B1C2", 16).value, 0xA0B1C2u);
    EXPECT_EQ(host::parseInt64("-9223372036854775808").value, std::numeric_limits<std::int64_t>::min());
    EXPECT_TRUE(host::parseInt64("9223372036854775808").outOfRange);
    EXPECT_EQ(host::parseInt32(L"5\u0665").used, 1u);  // a digit outside Latin-1 ends the number
}

TEST(Numbers, DecimalsWithoutTheLocale)
{
    struct Case {
        const char* text;
        double value;
        std::size_t used;
    };
    // An exponent counts only with a digit after it, so "1e" and "1e+" use 1 character. A comma
    // ends the number. inf, nan and hex are not read: "0x10" uses only the "0". "-.e1" has no
    // digit on either side of the point and reads nothing.
    const Case cases[] = {{"1.5", 1.5, 3},          {" -0.25e2x", -25.0, 8},  {".5", 0.5, 2},
                          {"5.", 5.0, 2},           {"1e", 1.0, 1},           {"1e+", 1.0, 1},
                          {"+3", 3.0, 2},           {"1,5", 1.0, 1},          {"inf", 0.0, 0},
                          {"nan", 0.0, 0},          {".", 0.0, 0},            {"-.e1", 0.0, 0},
                          {"0x10", 0.0, 1},         {"47.123456789012345678", 47.123456789012345678, 21}};
    for (const Case& c : cases) {
        const auto r = host::parseDouble(c.text);
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.used, c.used) << c.text;
        EXPECT_FALSE(r.outOfRange) << c.text;
    }
    EXPECT_EQ(host::parseDouble("0.1").value, 0.1);  // correctly rounded
    // 4.9e-324 reads as the smallest subnormal rather than being flushed to zero.
    EXPECT_EQ(host::parseDouble("4.9e-324").value, std::numeric_limits<double>::denorm_min());
    // An overflow gives an infinity of the input's sign and a flag; an underflow gives 0.0 and a
    // flag.
    const auto big = host::parseDouble("-1e400");
    EXPECT_TRUE(big.outOfRange);
    EXPECT_EQ(big.value, -std::numeric_limits<double>::infinity());
    const auto tiny = host::parseDouble("0.000001e-400");
    EXPECT_TRUE(tiny.outOfRange);
    EXPECT_EQ(tiny.value, 0.0);
    EXPECT_EQ(host::toDouble(L"12.75"), 12.75);
}

// A locale with a decimal comma changes neither reading nor printing.
TEST(Numbers, CommaLocaleChangesNothing)
{
    // Installed locale names differ between systems, so several spellings are tried; if none
    // exists the locale was never changed and the test is skipped.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
    const char* set = nullptr;
    for (const char* n : names)
        if ((set = std::setlocale(LC_ALL, n)) != nullptr)
            break;
    if (set == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(host::parseDouble("2.5").value, 2.5);
    EXPECT_EQ(host::format("%.2f %g", 2.5, 0.5), "2.50 0.5");
    // C is restored even after a failed check, since EXPECT does not return, so later tests in the
    // process read and print numbers as usual.
    std::setlocale(LC_ALL, "C");
}

}  // namespace
