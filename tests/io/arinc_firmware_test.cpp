// The ARINC module's firmware transfer without threads: the image's lines as the boot loader gets
// them, the answers to each line on the manual clock (a scripted link whose silent reads move the
// clock by their time-out), the states in which a start is refused, and the page texts.
#include "io/arinc.h"
#include "io/arinc_firmware.h"

#include "host/time.h"

#include "support/recording_port.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// The boot loader's side of the link for the transfer: its answers are queued; a read with none
// left lets the read time-out pass on the manual clock, as the silent boot loader would.
class ScriptedLink : public RecordingPort {
public:
    // Each byte of the answer string is queued in order and handed out one per read, so "\x06\x06"
    // answers exactly two reads.
    explicit ScriptedLink(std::string answers) : answers_(answers.begin(), answers.end()) {}
    // A read returns true even when nothing arrives, so the code under test sees a silent link as
    // an empty read rather than a failure; count tells the two apart.
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override
    {
        count = 0;
        // A zero-length read uses up no answer and does not move the clock.
        if (maximum == 0) return true;
        if (answers_.empty()) {
            // This is the only place the manual clock moves in these tests, so the time checked
            // against a case's waited value is spent only on reads with no answer left.
            host::clock::advance(timeout_);
            return true;
        }
        buffer[0] = answers_.front();
        answers_.pop_front();
        count = 1;
        return true;
    }
    // The time-out is stored so the transfer can change it for its own waits and the test can
    // check afterwards that it was put back.
    void setReadTimeout(std::uint32_t ms) override { timeout_ = ms; }
    std::uint32_t readTimeout() const override { return timeout_; }

    std::string sent() const
    {
        // RecordingPort keeps every byte written; as a string they compare directly with the image
        // text.
        const std::vector<std::uint8_t> b = sentBytes();
        return {b.begin(), b.end()};
    }

private:
    std::deque<std::uint8_t> answers_;
    std::uint32_t timeout_ = 1000;
};

struct LineCase {
    const char* name;
    std::string image;
    std::vector<std::string> lines;  // each line as sent: content and its CR/LF bytes
};

class ArincFirmwareLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ArincFirmwareLines, SplitAtLineEndsWithTheirTerminators)
{
    const LineCase& c = GetParam();
    const auto* image = reinterpret_cast<const std::uint8_t*>(c.image.data());
    const auto length = static_cast<std::uint32_t>(c.image.size());
    std::vector<std::string> lines;
    for (std::uint32_t pos = 0; pos < length;) {
        const ArincFirmwareLine line = nextArincFirmwareLine(image, length, pos);
        // Without progress the loop would never end, so a stalled position fails at once.
        ASSERT_GT(line.end, pos) << "every line moves on";
        std::string sent = c.image.substr(pos, line.contentLength);
        for (std::uint32_t i = pos + line.contentLength; i < line.end; ++i)
            if (c.image[i] != '\0') sent += c.image[i];
        // OnlyNuls depends on this: three NULs give nothing to send and an empty list.
        if (!sent.empty()) lines.push_back(sent);
        pos = line.end;
    }
    EXPECT_EQ(lines, c.lines);
}

// The explicit lengths keep the embedded NULs that the const char* constructor would stop at;
// BlankLine shows that a following CR LF joins the previous line's terminators instead of forming
// a line of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, ArincFirmwareLines,
    ::testing::Values(
        LineCase{"CrLfLines", ":020000040000FA\r\n:00000001FF\r\n", {":020000040000FA\r\n", ":00000001FF\r\n"}},
        LineCase{"BlankLineGoesWithThePrecedingTerminators",
                 ":020000040000FA\r\n\r\n:00000001FF\r\n",
                 {":020000040000FA\r\n\r\n", ":00000001FF\r\n"}},
        LineCase{"LfOnly", ":020000040000FA\n:00000001FF\n", {":020000040000FA\n", ":00000001FF\n"}},
        LineCase{"LastLineWithoutTerminator", ":020000040000FA\r\n:00000001FF", {":020000040000FA\r\n", ":00000001FF"}},
        LineCase{"NulEndsItsLineAndIsDropped", std::string(":020000040000FA\0:00000001FF\r\n", 30),
                 {":020000040000FA", ":00000001FF\r\n"}},
        LineCase{"NulAmongTerminators", std::string(":020000040000FA\r\0\n:00000001FF", 29),
                 {":020000040000FA\r\n", ":00000001FF"}},
        LineCase{"OnlyNuls", std::string("\0\0\0", 3), {}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The outcome codes the cases use are 5 when every line went through, 4 when an answer never came
// and the transfer gave up, and 9 after an abort byte.
struct AnswerCase {
    const char* name;
    std::string answers;   // the boot loader's bytes, in order
    int state;             // the transfer's outcome
    std::string sent;      // every byte the display sent
    std::uint32_t waited;  // manual-clock milliseconds spent waiting for silent answers
};

// kFirstTwo is kImage up to the end of its second line, the bytes sent when the transfer stops
// there.
const std::string kImage = ":020000040000FA\r\n:10000000112233445566778899AABBCCDDEEFF0078\r\n:00000001FF\r\n";
const std::string kFirstTwo = ":020000040000FA\r\n:10000000112233445566778899AABBCCDDEEFF0078\r\n";

class ArincFirmwareAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ArincFirmwareAnswers, EachLineWaitsForItsAnswer)
{
    const AnswerCase& c = GetParam();
    host::ManualClock clock;
    ScriptedLink link(c.answers);
    link.setReadTimeout(1000);
    const host::Tick start = clock.now();
    const int state = sendArincFirmwareLines(&link, link, reinterpret_cast<const std::uint8_t*>(kImage.data()),
                                             static_cast<std::uint32_t>(kImage.size()));
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(link.sent(), c.sent);
    // Only ScriptedLink::read moves the clock, so this is the total time spent on reads with no
    // answer queued.
    EXPECT_EQ(host::ageMs(clock.now(), start), c.waited);
    // The transfer changes the time-out while it waits and must leave the port as it found it.
    EXPECT_EQ(link.readTimeout(), 1000u) << "the link's own time-out is put back";
    // Progress is pinned to 1.0 only where the whole image went through; the other outcomes leave
    // it unchecked.
    if (state == 5) {
        EXPECT_FLOAT_EQ(gArincFirmwareProgress.load(), 1.0f);
    }
}

// In these cases 0x06 acknowledges a line, and 'x', 0x15 and 0x19 before it are passed over. An
// unanswered end record still gives 5 after 3000 ms. An unanswered second line gives 4, with three
// 0x15 bytes sent. 0x18 on the second line gives 9 with nothing more sent, so the last 0x06 is
// never read.
INSTANTIATE_TEST_SUITE_P(
    Table, ArincFirmwareAnswers,
    ::testing::Values(AnswerCase{"EveryLineAcknowledged", "\x06\x06\x06", 5, kImage, 0},
                      AnswerCase{"OtherBytesAreIgnored", "x\x06\x15\x06\x19\x06", 5, kImage, 0},
                      AnswerCase{"EndRecordUnansweredStillSucceeds", "\x06\x06", 5, kImage, 3000},
                      AnswerCase{"SecondLineUnansweredGivesUp", "\x06", 4, kFirstTwo + "\x15\x15\x15", 3000},
                      AnswerCase{"AbortOnTheSecondLine", "\x06\x18\x06", 9, kFirstTwo, 0}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// A zero length with a valid pointer means no line, no read and success.
TEST(ArincFirmwareTransfer, AnEmptyImageSucceedsWithNothingSent)
{
    host::ManualClock clock;
    ScriptedLink link("");
    const std::uint8_t none = 0;
    EXPECT_EQ(sendArincFirmwareLines(&link, link, &none, 0), 5);
    EXPECT_TRUE(link.sent().empty());
}

TEST(ArincFirmwareTransfer, ALineOfNulsIsSkippedWithoutWaiting)
{
    host::ManualClock clock;
    // The length 14 keeps the three trailing NULs; they form a line that is neither sent nor
    // waited for, so the single 0x06 answers the end record and the clock stays put.
    const std::string image(":00000001FF\0\0\0", 14);
    ScriptedLink link("\x06");
    const host::Tick start = clock.now();
    EXPECT_EQ(sendArincFirmwareLines(&link, link, reinterpret_cast<const std::uint8_t*>(image.data()),
                                     static_cast<std::uint32_t>(image.size())),
              5);
    EXPECT_EQ(link.sent(), ":00000001FF");
    EXPECT_EQ(host::ageMs(clock.now(), start), 0u);
    EXPECT_FLOAT_EQ(gArincFirmwareProgress.load(), 1.0f);
}

TEST(ArincFirmwareStart, RefusedWhileALoadIsUnderWay)
{
    // The states left out, 0, 2, 6, 7, 8 and 15, are the ones the next test counts as at rest.
    for (int state : {1, 3, 4, 5, 9, 10, 11, 12, 13, 14}) {
        SCOPED_TRACE(std::string("state ").append(std::to_string(state)));
        // gArincFirmwareState is a global, so it is set directly and put back to 0 at the end for
        // the other tests.
        gArincFirmwareState = state;
        EXPECT_FALSE(startArincLoad());
        EXPECT_EQ(gArincFirmwareState.load(), state) << "nothing changes";
        // A refused start must not leave a worker thread behind.
        EXPECT_FALSE(isArincLoadWorkerRunning());
    }
    gArincFirmwareState = 0;
}

TEST(ArincFirmwareStates, OnlyALoadUnderWaySilencesTheModule)
{
    for (int state = 0; state <= 15; ++state) {
        SCOPED_TRACE(std::string("state ").append(std::to_string(state)));
        // Only these six of the states 0 to 15 count as at rest; every other state keeps the
        // module busy.
        const bool atRest = state == 0 || state == 2 || state == 6 || state == 7 || state == 8 || state == 15;
        EXPECT_EQ(isArincFirmwareLoadStateBusy(state), !atRest);
    }
}

TEST(ArincFirmwareStates, PageTexts)
{
    char text[64];
    gArincFirmwareState = 3;
    gArincFirmwareProgress = 0.425f;
    // In state 3's text, 0.425 shows with one decimal as 42.5%.
    formatArincFirmwareState(text, sizeof text);
    EXPECT_STREQ(text, "Sending ARINC program... 42.5%");
    gArincFirmwareState = 15;
    formatArincFirmwareState(text, sizeof text);
    EXPECT_STREQ(text, "Unable to send PIC reload command.");
    gArincFirmwareState = 0;
    formatArincFirmwareState(text, sizeof text);
    EXPECT_STREQ(text, "(Change to start)");
    EXPECT_STREQ(arincFirmwareStateText(8), "ARINC program file failed integrity check.");
    // A state past the known ones gives an empty text rather than a null pointer.
    EXPECT_STREQ(arincFirmwareStateText(16), "");

    gArincLoopTestSent = 31;
    gArincLoopTestMatches[0] = 31;
    gArincLoopTestMatches[1] = 30;
    // The loop-test line puts the sent count after T and each receiver's match count after Ch1 and
    // Ch2; the globals are cleared afterwards for the other tests.
    formatArincLoopTest(text, sizeof text);
    EXPECT_STREQ(text, "T:31 Ch1:31 Ch2:30");
    gArincLoopTestSent = 0;
    gArincLoopTestMatches[0] = 0;
    gArincLoopTestMatches[1] = 0;
}

}  // namespace
