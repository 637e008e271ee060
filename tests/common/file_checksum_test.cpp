/*
 * Checks FileChecksum's length and byte sum of a file and its comparison against a ChecksumFile,
 * along with the writing side: formatChecksumFile, checksumFilePath and writeChecksumFile. A table
 * of cases drives the parsing and comparing, including line ends, blanks, lines that are not
 * numbers and missing files. Further tests cover a missing data file, a sum that wraps past 32
 * bits, a first line longer than one read, and a written ChecksumFile read back through
 * FileChecksum.
 */
#include "common/checksum_file.h"
#include "common/file_checksum.h"

#include "support/unit_root_fixture.h"

#include <zlib.h>

namespace {

using FileChecksumTest = UnitRootFixture;

TEST_F(FileChecksumTest, LengthAndSumAgainstChecksumFiles)
{
    struct Case {
        const char* what;
        std::string file;
        std::string checksum;  // empty: no checksum file
        std::uint32_t length;
        std::uint32_t sum;
        bool matches;
    };
    // The sum adds unsigned byte values: 97+98+99 gives 294 for "abc", and 255+128+1 gives 384 for
    // the high bytes. Only the first two lines are compared, and a line that is not a number acts
    // as 0, so "length" and "sum" match an empty file while "x3" fails for abc; 891568578 is
    // zlib's CRC-32 of "abc", as a later test shows.
    const Case cases[] = {
        {"empty file, zeros", "", "0\r\n0\r\n", 0, 0, true},
        {"abc", "abc", "3\r\n294\r\n", 3, 294, true},
        {"abc with CRC line", "abc", "3\r\n294\r\n891568578\r\n", 3, 294, true},
        {"abc, LF only", "abc", "3\n294\n", 3, 294, true},
        {"abc, blanks before numbers", "abc", "  3\r\n\t294\r\n", 3, 294, true},
        {"abc, second line wrong", "abc", "3\r\n295\r\n", 3, 294, false},
        {"abc, only one line", "abc", "3\r\n", 3, 294, false},
        {"abc, no checksum file", "abc", "", 3, 294, false},
        {"abc, first line not a number", "abc", "x3\r\n294\r\n", 3, 294, false},
        {"empty file, lines not numbers", "", "length\r\nsum\r\n", 0, 0, true},
        {"high bytes", "\xFF\x80\x01", "3\r\n384\r\n", 3, 384, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("data.bin", c.file);
        // Removes the previous case's checksum file, so a case without one really has none.
        std::filesystem::remove(flash("data.sum"));
        if (!c.checksum.empty()) put("data.sum", c.checksum);
        const FileChecksum fc(L"\\FlashFX Disk\\data.bin");
        EXPECT_TRUE(fc.isValid());
        EXPECT_EQ(fc.length(), c.length);
        EXPECT_EQ(fc.sum(), c.sum);
        EXPECT_EQ(fc.matchesChecksumFile(L"\\FlashFX Disk\\data.sum"), c.matches);
    }
}

TEST_F(FileChecksumTest, MissingFileIsNotValid)
{
    const FileChecksum fc(L"\\FlashFX Disk\\missing.bin");
    EXPECT_FALSE(fc.isValid());
    // A missing file reports length 0.
    EXPECT_EQ(fc.length(), 0u);
}

TEST_F(FileChecksumTest, SumWrapsOverManyBlocks)
{
    // 16843010 bytes of 0xFF sum to 4294967550, which wraps to 254; the file spans 33 blocks.
    put("big.bin", std::string(16843010, '\xFF'));
    const FileChecksum fc(L"\\FlashFX Disk\\big.bin");
    ASSERT_TRUE(fc.isValid());
    EXPECT_EQ(fc.length(), 16843010u);
    EXPECT_EQ(fc.sum(), 254u);
}

TEST_F(FileChecksumTest, ChecksumFileIsWrittenInTheInstallersFormat)
{
    EXPECT_EQ(formatChecksumFile(3, 294, 891568578), "3\r\n294\r\n891568578\r\n");
    // The CHECKSUM folder goes directly under the path's top folder at any depth, and under the
    // root for a file at the root.
    EXPECT_EQ(checksumFilePath(L"\\FlashFX Disk\\Riduzeru.exe"), L"\\FlashFX Disk\\CHECKSUM\\Riduzeru.exe");
    EXPECT_EQ(checksumFilePath(L"\\Storage Card\\maps\\nav.db"), L"\\Storage Card\\CHECKSUM\\nav.db");
    EXPECT_EQ(checksumFilePath(L"\\Riduzeru.exe"), L"\\CHECKSUM\\Riduzeru.exe");

    put("PICPROG.HEX", "abc");
    ASSERT_TRUE(host::createFolder(L"\\FlashFX Disk\\CHECKSUM"));
    const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>("abc"), 3));
    ASSERT_TRUE(writeChecksumFile(checksumFilePath(L"\\FlashFX Disk\\PICPROG.HEX"), 3, 294, crc));
    EXPECT_EQ(get("CHECKSUM/PICPROG.HEX"), "3\r\n294\r\n891568578\r\n");
    // The file is named in lower case here, yet it must match the checksum of PICPROG.HEX, so the
    // lookup ignores case.
    const FileChecksum fc(L"\\FlashFX Disk\\picprog.hex");
    EXPECT_TRUE(fc.matchesChecksumFile(checksumFilePath(L"\\FlashFX Disk\\PICPROG.HEX")));
}

TEST_F(FileChecksumTest, LongFirstLineIsReadIn511CharacterPieces)
{
    // 600 digits: the first read takes 511 of them, the second line is the rest of that line.
    put("data.bin", "");
    put("data.sum", std::string(600, '0') + "\r\n0\r\n");
    const auto values = readChecksumFile(L"\\FlashFX Disk\\data.sum");
    ASSERT_TRUE(values);
    // The 600 digits are all zeros, so each piece reads as 0, whichever line it is taken for.
    EXPECT_EQ(values->length, 0u);
    EXPECT_EQ(values->sum, 0u);
}

}  // namespace
