// AHRSUp.dat and the Intel-HEX record ends.

#include "sensors/ahrs_software_upload.h"
#include "sensors/ahrs_upgrade_file.h"
#include "support/unit_root_fixture.h"

#include "host/file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Tests an upgrade-file parser on files assembled in memory, plus an Intel-HEX record-end finder
// and the upload status texts. upgradeFile writes a 14-byte magic and a little-endian version,
// then one entry per Record: a type byte, version bytes 1 and 2, the stated size, the stored size
// and the zlib-deflated data. parses runs the parser, checks that a list comes back exactly when
// parsing succeeds, and frees that list. Each reject case must fail both the full parse and the
// headers-only parse. The file-based test writes the bytes under the fixture root and reads the
// same open handle twice.
void le32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes deflate(const std::string& data)
{
    // compressBound is zlib's worst-case output length; compress then lowers n to the bytes it
    // actually wrote, and the resize trims the buffer to that.
    uLongf n = compressBound(data.size());
    Bytes out(n);
    compress(out.data(), &n, reinterpret_cast<const Bytef*>(data.data()), data.size());
    out.resize(n);
    return out;
}

// One record to emit, with knobs that corrupt its size fields.
struct Record {
    char type;
    std::string data;
    // For example, "hello world" (11 bytes) with sizeDelta -1 states 10.
    std::int64_t sizeDelta = 0;  // added to the stated size
    // A negative value writes the real compressed length; zero or more replaces it.
    std::int64_t storedOverride = -1;
};

Bytes upgradeFile(const std::vector<Record>& records, std::uint32_t version = 1)
{
    Bytes f{'Z', 'U', 'V', 'A', 'H', 'R', 'S', 'U', 'P', 'G', 'R', 'A', 'D', 'E'};
    le32(f, version);
    for (const Record& r : records) {
        const Bytes z = deflate(r.data);
        f.push_back(static_cast<std::uint8_t>(r.type));
        f.push_back(1);
        f.push_back(2);
        // The 64-bit sum lets a negative delta shrink the stated size before it is cut to 32 bits.
        le32(f, static_cast<std::uint32_t>(static_cast<std::int64_t>(r.data.size()) + r.sizeDelta));
        le32(f, r.storedOverride >= 0 ? static_cast<std::uint32_t>(r.storedOverride) : static_cast<std::uint32_t>(z.size()));
        f.insert(f.end(), z.begin(), z.end());
    }
    return f;
}

bool parses(const Bytes& f, bool headersOnly = false)
{
    AhrsUpgradeRecord* list = nullptr;
    const bool ok = parseAhrsUpgradeFile(f.data(), f.size(), &list, headersOnly);
    // A failed parse must not hand back a list, and a successful one must.
    EXPECT_EQ(ok, list != nullptr);
    freeAhrsUpgradeRecords(list);
    return ok;
}

TEST(AhrsUpgradeFile, ReadsRecordsInOrder)
{
    // The 'B' record carries an Intel-HEX end-of-file line, and 'M' is long enough to need more
    // than a trivial deflate.
    const Bytes f = upgradeFile({{'B', ":00000001FF\r\n"}, {'M', std::string(130, 'x')}, {'C', "c"}});
    AhrsUpgradeRecord* list = nullptr;
    ASSERT_TRUE(parseAhrsUpgradeFile(f.data(), f.size(), &list, false));
    const AhrsUpgradeRecord* m = findAhrsUpgradeRecord(list, 'M');
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->size, 130u);
    EXPECT_EQ(m->versionMajor, 1);
    EXPECT_EQ(m->versionMinor, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->data.get()), m->size), std::string(130, 'x'));
    EXPECT_EQ(list->type, 'B');
    // Records are chained through next in file order, so the third one is 'C'.
    EXPECT_EQ(list->next->next->type, 'C');
    EXPECT_EQ(findAhrsUpgradeRecord(list, 'Q'), nullptr);
    freeAhrsUpgradeRecords(list);

    // Headers only: sizes without data.
    list = nullptr;
    ASSERT_TRUE(parseAhrsUpgradeFile(f.data(), f.size(), &list, true));
    EXPECT_EQ(findAhrsUpgradeRecord(list, 'M')->size, 130u);
    // Headers-only mode keeps the stated size but inflates nothing, so data stays null.
    EXPECT_EQ(findAhrsUpgradeRecord(list, 'M')->data, nullptr);
    freeAhrsUpgradeRecords(list);
}

struct RejectCase {
    const char* name;
    Bytes file;
};

class AhrsUpgradeFileRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(AhrsUpgradeFileRejects, WholeFileFails)
{
    // Every defect below lies in the headers or the framing, so it is caught even without
    // inflating.
    EXPECT_FALSE(parses(GetParam().file));
    EXPECT_FALSE(parses(GetParam().file, true)) << "headers only";
}

Bytes truncated(Bytes f, std::size_t less)
{
    f.resize(f.size() - less);
    return f;
}
Bytes badMagic()
{
    Bytes f = upgradeFile({{'B', "x"}});
    // Index 3 lies inside the magic.
    f[3] = 'X';
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Files, AhrsUpgradeFileRejects,
    ::testing::Values(RejectCase{"Version2", upgradeFile({{'B', "x"}}, 2)},
                      RejectCase{"HeaderOnly", upgradeFile({})},
                      RejectCase{"BadMagic", badMagic()},
                      RejectCase{"ShortHeader", truncated(upgradeFile({}), 1)},
                      RejectCase{"StoredSizeZero", upgradeFile({{'B', "x"}, {'C', "y", 0, 0}})},
                      RejectCase{"StoredPastTheFile", upgradeFile({{'M', "abc", 0, 1000}})},
                      RejectCase{"StoredPastTheBound", upgradeFile({{'M', "abc", 0, kAhrsUpgradeMaxRecordBytes + 1}})},
                      RejectCase{"SizePastTheBound", upgradeFile({{'M', "abc", kAhrsUpgradeMaxRecordBytes}})},
                      RejectCase{"RecordHeaderCut", truncated(upgradeFile({{'B', "hello"}}), 1)},
                      RejectCase{"RecordTruncatedAfterGoodOne", [] {
                                     Bytes f = upgradeFile({{'B', "hello"}});
                                     f.push_back('C');
                                     return f;
                                 }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AhrsUpgradeFile, InflatedLengthMustEqualSize)
{
    // Stated one short: the data inflate to more (rejected whole, headers alone pass).
    const Bytes shortSize = upgradeFile({{'B', "good"}, {'M', "hello world", -1}});
    EXPECT_FALSE(parses(shortSize));
    // Headers-only never inflates, so the size mismatch cannot be seen there.
    EXPECT_TRUE(parses(shortSize, true));
    EXPECT_FALSE(parses(upgradeFile({{'M', "hello world", +1}})));
}

class AhrsUpgradeFileRead : public UnitRootFixture {};

TEST_F(AhrsUpgradeFileRead, ReadsFromAnOpenFile)
{
    const Bytes f = upgradeFile({{'M', std::string(64, 'm')}});
    // The fixture places the bytes where the flash path below resolves.
    put("AHRSUp.dat", std::string(f.begin(), f.end()));
    host::File file = host::File::open(L"\\FlashFX Disk\\AHRSUp.dat", host::Access::read, host::Share::read,
                                       host::Disposition::openExisting);
    ASSERT_TRUE(file);
    AhrsUpgradeRecord* list = nullptr;
    ASSERT_TRUE(readAhrsUpgradeFileHeaders(&list, file));
    freeAhrsUpgradeRecords(list);
    list = nullptr;
    // A full read still succeeds on the handle that the header read has already consumed.
    ASSERT_TRUE(readAhrsUpgradeFile(&list, file));
    EXPECT_EQ(list->size, 64u);
    freeAhrsUpgradeRecords(list);
}

struct EndCase {
    const char* name;
    std::string image;
    std::size_t from;
    std::size_t end;
};

class IntelHexRecordEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(IntelHexRecordEnd, Finds)
{
    const EndCase& c = GetParam();
    // The result is an index into the image, starting the search at from.
    EXPECT_EQ(findIntelHexRecordEnd(reinterpret_cast<const std::uint8_t*>(c.image.data()), c.image.size(), c.from), c.end);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntelHexRecordEnd,
    ::testing::Values(EndCase{"FirstRecord", ":0300300002337A1E\r\n", 0, 15},  // 0 + 2*3 + 9
                      EndCase{"EndOfFile", ":00000001FF", 0, 9},
                      EndCase{"SecondRecordFromInside", ":00000001FF\r\n:0100000041BE", 9, 13 + 2 + 9},
                      EndCase{"NoColon", "0123456789", 0, 9},
                      EndCase{"ColonTooNearTheEnd", "abc:01", 0, 5},
                      EndCase{"HexLength1F", ":1F", 0, 2},
                      EndCase{"LengthFF", ":FF00", 0, 0 + 2 * 255 + 9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AhrsUploadStatusTexts, Table)
{
    EXPECT_STREQ(ahrsUploadStatusText(kAhrsUploadQueued), L"Preparing...");
    EXPECT_STREQ(ahrsUploadStatusText(kAhrsUploadSending), L"Sending data... %.1f%%");
    EXPECT_STREQ(ahrsUploadStatusText(kAhrsUploadComplete), L"Load complete.");
    EXPECT_STREQ(ahrsUploadStatusText(kAhrsUploadIncompatible), L"Incompatible upgrade file.");
    EXPECT_STREQ(ahrsUploadStatusText(0), L"");
    // Codes outside the table, such as 0 and 16, give an empty string.
    EXPECT_STREQ(ahrsUploadStatusText(16), L"");
}

}  // namespace
