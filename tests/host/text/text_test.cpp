/*
 * Checks the host text helpers: widen and narrow map bytes and wide units of equal value one to
 * one, with narrow writing '?' for units above 0xFF, while the no-case compare, equality and case
 * changes fold ASCII and Latin-1 letters to lower case.
 */
#include "host/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(Latin1, AllBytesRoundTripOneToOne)
{
    std::string bytes;
    // All 256 byte values in order, so bytes 0x80 to 0xFF show that widen gives units 128 to 255
    // and not negative, sign-extended values.
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    const std::wstring wide = host::widen(bytes);
    ASSERT_EQ(wide.size(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(static_cast<int>(wide[static_cast<std::size_t>(i)]), i);
    EXPECT_EQ(host::narrow(wide), bytes);
    // The literal is split so "\xFF" and "b" stay two characters; U+0100 and U+20AC become '?'
    // while U+00FF still fits in a byte.
    EXPECT_EQ(host::narrow(L"a\u0100\u20AC\u00FFb"), std::string("a??\xFF" "b"));
}

TEST(NoCase, FoldsToLowerSoUnderscoreSortsBeforeLetters)
{
    // Letters compare as lower case (0x61..0x7A), so '_' (0x5F) comes before them all; folding to
    // upper case (0x41..0x5A) would put it after.
    EXPECT_LT(host::compareNoCase(L"JOHN_HENRY", L"JOHNSTON"), 0);
    EXPECT_LT(host::compareNoCase(L"_zebra", L"A"), 0);
    EXPECT_LT(host::compareNoCase(std::string("_x"), std::string("a")), 0);
    std::vector<std::wstring> names = {L"_tmp", L"Zulu", L"alpha", L"[x]", L"Bravo", L"9"};
    std::sort(names.begin(), names.end(),
              [](const std::wstring& a, const std::wstring& b) { return host::compareNoCase(a, b) < 0; });
    const std::vector<std::wstring> want = {L"9", L"[x]", L"_tmp", L"alpha", L"Bravo", L"Zulu"};
    EXPECT_EQ(names, want);
}

TEST(NoCase, EqualityPrefixesAndLatin1Letters)
{
    EXPECT_EQ(host::compareNoCase(L"Hard Disk", L"hARD dISK"), 0);
    EXPECT_TRUE(host::equalNoCase(L"\u00C9T\u00C9", L"\u00E9t\u00E9"));
    EXPECT_TRUE(host::equalNoCase(std::string("\xC9T\xC9"), std::string("\xE9t\xE9")));
    // These two differ by 0x20 like a case pair but are not letters, so they must not fold
    // together.
    EXPECT_FALSE(host::equalNoCase(L"\u00D7", L"\u00F7"));  // multiplication and division signs
    EXPECT_LT(host::compareNoCase(L"abc", L"ABCD"), 0);
    EXPECT_GT(host::compareNoCase(L"abd", L"ABC"), 0);
    // Sharp s and y with diaeresis have no upper case inside Latin-1, so they are left as they
    // are.
    EXPECT_EQ(host::toUpper(std::wstring(L"caf\u00E9 \u00DF\u00FF")), std::wstring(L"CAF\u00C9 \u00DF\u00FF"));
    EXPECT_EQ(host::toLower(std::string("ABC_\xC0")), std::string("abc_\xE0"));
}

}  // namespace
