// The co-processor program file's line reader and record check.
#include "io/pic_hex_image.h"

#include "support/intel_hex.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

// Views the string's bytes, embedded NULs included, as the unsigned span that the reader and the
// checker take. The span borrows s, so the string must outlive every use of it.
std::span<const std::uint8_t> bytesOf(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The lines as the download sends them.
std::vector<std::string> sentLines(const std::string& image)
{
    std::vector<std::string> lines;
    PicHexLine line;
    std::size_t pos = 0;
    // Each call fills line with the start and length of the text to send and the position just
    // after it. The loop ends when the call finds no further line.
    while (nextPicHexLine(bytesOf(image), pos, line)) {
        lines.push_back(image.substr(line.start, line.length));
        // Each call must move forward, or the loop would never end.
        EXPECT_GT(line.next, pos);
        pos = line.next;
    }
    // Once any line was found, the lines and the NULs skipped between them must cover the whole
    // image. An image that yields no lines is exempt from this check.
    if (!lines.empty()) {
        EXPECT_EQ(pos, image.size());
    }
    return lines;
}

using Lines = std::vector<std::string>;

TEST(PicHexLines, TerminatorsTravelWithTheirLineAndNulBytesAreSkipped)
{
    EXPECT_EQ(sentLines(":A\r\n:B\r\n"), (Lines{":A\r\n", ":B\r\n"}));
    EXPECT_EQ(sentLines(":A\n:B"), (Lines{":A\n", ":B"}));
    // A lone CR ends a line, and a run of CR and LF bytes stays with the line before it. So
    // ":B\r\r\n\n" goes out as one line.
    EXPECT_EQ(sentLines(":A\r:B\r\r\n\n:C"), (Lines{":A\r", ":B\r\r\n\n", ":C"}));
    // The NUL ends ":A" but is dropped rather than sent.
    EXPECT_EQ(sentLines(std::string(":A\0:B\r\n", 7)), (Lines{":A", ":B\r\n"}));
    EXPECT_EQ(sentLines(std::string(":A\r\n\0\0:B\0", 10)), (Lines{":A\r\n", ":B"}));
    EXPECT_EQ(sentLines(std::string("\0\0", 2)), Lines{});
    EXPECT_EQ(sentLines(""), Lines{});
    // A leading terminator with no record before it still forms a line of its own.
    EXPECT_EQ(sentLines("\r\n:A"), (Lines{"\r\n", ":A"}));
}

TEST(PicHexLines, EndOfFileRecordIsRecognisedAtTheStartOfItsLine)
{
    const std::string image = ":00000001FF\r\n";
    PicHexLine line;
    ASSERT_TRUE(nextPicHexLine(bytesOf(image), 0, line));
    EXPECT_TRUE(beginsWithEndOfFile(bytesOf(image), line));
    // One digit short of the end-of-file record, so the line does not begin with it.
    const std::string other = ":00000001F";
    ASSERT_TRUE(nextPicHexLine(bytesOf(other), 0, line));
    EXPECT_FALSE(beginsWithEndOfFile(bytesOf(other), line));
}

// One table row: the gtest name, the image bytes, the expected status, and the 1-based line
// blamed. In these rows that line is 0 when the status is ok and 1 for an empty image.
struct CheckCase {
    const char* name;
    std::string image;
    PicHexCheck status;
    std::size_t failedLine;
};

// Lets gtest print a failing row by its name instead of its raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class PicHexCheckTable : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PicHexCheckTable, GivesTheStatusAndLine)
{
    const PicHexCheckResult r = checkPicHexImage(bytesOf(GetParam().image));
    // On failure the message names the status actually returned.
    EXPECT_EQ(r.status, GetParam().status) << picHexCheckName(r.status);
    EXPECT_EQ(r.failedLine, GetParam().failedLine);
}

const std::string kData = test_hex::record(0x0100, 0, {0x01, 0x02, 0x03});  // ":03010000010203F6"

// Takes s by value, so kData stays intact; at must be inside the string.
std::string withChar(std::string s, std::size_t at, char c)
{
    s[at] = c;
    return s;
}

// With kData's layout (colon, two count digits, four address digits, two type digits, data, two
// checksum digits), index 2 turns the count 03 into 43, more data than the line holds. Index 9 is
// the first data digit. Index 4 turns address 0100 into 0200, so the checksum no longer matches.
// The last index turns checksum F6 into F7.
INSTANTIATE_TEST_SUITE_P(
    Images, PicHexCheckTable,
    ::testing::Values(
        CheckCase{"Program", test_hex::program(3), PicHexCheck::ok, 0},
        CheckCase{"LastLineUnterminated", test_hex::program(2, "\n", false), PicHexCheck::ok, 0},
        CheckCase{"NulBetweenRecords", kData + std::string("\0", 1) + ":00000001FF", PicHexCheck::ok, 0},
        CheckCase{"Empty", "", PicHexCheck::empty, 1},
        CheckCase{"OnlyNul", std::string("\0\0\0", 3), PicHexCheck::empty, 1},
        CheckCase{"NoColon", "00000001FF\r\n", PicHexCheck::notARecord, 1},
        CheckCase{"TooShort", ":000000\r\n", PicHexCheck::notARecord, 1},
        CheckCase{"BlankFirstLine", "\r\n:00000001FF", PicHexCheck::notARecord, 1},
        CheckCase{"OddDigits", kData + "0\r\n:00000001FF", PicHexCheck::badDigits, 1},
        CheckCase{"NotHex", withChar(kData, 9, 'G') + "\r\n:00000001FF", PicHexCheck::badDigits, 1},
        CheckCase{"CountTooLarge", withChar(kData, 2, '4') + "\r\n:00000001FF", PicHexCheck::badLength, 1},
        CheckCase{"BadType", test_hex::record(0, 6, {}) + "\r\n:00000001FF", PicHexCheck::badType, 1},
        CheckCase{"BadChecksum", withChar(kData, kData.size() - 1, '7') + "\r\n:00000001FF",
                  PicHexCheck::badChecksum, 1},
        CheckCase{"BadChecksumOnSecondLine", kData + "\r\n" + withChar(kData, 4, '2') + "\r\n:00000001FF",
                  PicHexCheck::badChecksum, 2},
        CheckCase{"NoEndOfFile", kData + "\r\n", PicHexCheck::noEndOfFile, 1},
        CheckCase{"RecordAfterEndOfFile", ":00000001FF\r\n" + kData, PicHexCheck::noEndOfFile, 2},
        CheckCase{"LowerCaseEndOfFile", kData + "\r\n:00000001ff", PicHexCheck::noEndOfFile, 2}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(PicHexCheck, AcceptsLowerCaseDigitsInDataRecords)
{
    std::string data = kData;
    for (char& c : data)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    EXPECT_EQ(checkPicHexImage(bytesOf(data + "\r\n:00000001FF")).status, PicHexCheck::ok);
}

}  // namespace
