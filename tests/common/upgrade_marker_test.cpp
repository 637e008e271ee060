// The cut-install marker's reading: a marker names its package only when its own check line holds
// for the three lines before it; a marker of those three lines alone (as the programs before the
// check line wrote it) still names its package.
#include "common/upgrade_package.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <optional>
#include <string>

namespace {

std::string namedLines(const std::string& name, const std::string& length, const std::string& crc)
{
    return name + "\r\n" + length + "\r\n" + crc + "\r\n";
}

std::string markerText(const std::string& name, const std::string& length, const std::string& crc)
{
    const std::string named = namedLines(name, length, crc);
    return named + std::to_string(upgradeMarkerCheck(named)) + "\r\n";
}

const std::string kSound = markerText("VUpgrade.dat", "1048576", "3735928559");

class UpgradeMarkerTest : public UnitRootFixture {
protected:
    std::optional<UpgradeMarker> read(const std::string& text) const
    {
        put("VUpgrade.run", text);
        return readUpgradeMarker();
    }
};

struct MarkerCase {
    const char* name;
    std::function<std::string()> text;
    bool names;  // names VUpgrade.dat, 1048576 bytes, end CRC 3735928559
};

class UpgradeMarkerRead : public UpgradeMarkerTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(UpgradeMarkerRead, NamesItsPackageOnlyWhenWhole)
{
    const std::optional<UpgradeMarker> marker = read(GetParam().text());
    ASSERT_EQ(marker.has_value(), GetParam().names);
    if (!marker) return;
    EXPECT_EQ(marker->name, "VUpgrade.dat");
    EXPECT_EQ(marker->length, 1048576u);
    EXPECT_EQ(marker->endCrc, 3735928559u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeMarkerRead,
    ::testing::Values(
        MarkerCase{"Sound", [] { return kSound; }, true},
        // One digit to another digit: each line still reads as a number.
        MarkerCase{"LengthDigitChanged", [] { std::string t = kSound; t[14] ^= 0x02; return t; }, false},
        MarkerCase{"EndCrcDigitChanged", [] { std::string t = kSound; t[23] ^= 0x01; return t; }, false},
        MarkerCase{"NameLetterChanged", [] { std::string t = kSound; t[1] = 'u'; return t; }, false},
        MarkerCase{"CheckDigitChanged",
                   [] {
                       std::string t = kSound;
                       char& c = t[t.size() - 3];
                       c = c == '9' ? '8' : static_cast<char>(c + 1);
                       return t;
                   },
                   false},
        MarkerCase{"CheckNotANumber", [] { return namedLines("VUpgrade.dat", "1048576", "3735928559") + "x1\r\n"; }, false},
        MarkerCase{"CheckLineEmpty", [] { return namedLines("VUpgrade.dat", "1048576", "3735928559") + "\r\n"; }, false},
        MarkerCase{"FifthLine", [] { return kSound + "1\r\n"; }, false},
        MarkerCase{"LastLineEndMissing", [] { return kSound.substr(0, kSound.size() - 2); }, false},
        MarkerCase{"TwoLines", [] { return std::string("VUpgrade.dat\r\n1048576\r\n"); }, false},
        // The programs before the check line wrote these three lines alone.
        MarkerCase{"ThreeLinesOfTheEarlierForm", [] { return namedLines("VUpgrade.dat", "1048576", "3735928559"); }, true},
        MarkerCase{"ThreeLinesOfAnotherName", [] { return namedLines("Other.dat", "1048576", "3735928559"); }, false},
        // The first line end damaged: three lines, the first two as one name.
        MarkerCase{"FirstLineEndChanged", [] { std::string t = kSound; t[12] ^= 0x01; return t; }, false},
        MarkerCase{"ThreeLinesNotNumbers", [] { return namedLines("VUpgrade.dat", "10485x6", "3735928559"); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every single-bit flip of a marker makes it name no package: none names another one.
TEST_F(UpgradeMarkerTest, NoFlippedBitNamesAnotherPackage)
{
    ASSERT_TRUE(read(kSound).has_value());
    int named = 0;
    for (std::size_t at = 0; at < kSound.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string text = kSound;
            text[at] = static_cast<char>(text[at] ^ (1 << bit));
            if (read(text)) {
                ++named;
                ADD_FAILURE() << "byte " << at << " bit " << bit << " still names a package";
            }
        }
    }
    EXPECT_EQ(named, 0);
}

// The check line is the CRC-32 (zlib's) of the three lines before it, line ends included.
TEST(UpgradeMarkerCheck, IsTheCrc32OfTheThreeLines)
{
    const std::string named = namedLines("VUpgrade.dat", "1048576", "3735928559");
    const auto crc = static_cast<std::uint32_t>(
        crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(named.data()), static_cast<uInt>(named.size())));
    EXPECT_EQ(upgradeMarkerCheck(named), crc);
    EXPECT_EQ(kSound, named + std::to_string(crc) + "\r\n");
}

}  // namespace
