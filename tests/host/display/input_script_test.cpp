/*
 * Tests InputScript. parse turns text lines of the form "at MS COMMAND ..." into ScriptStep
 * records ordered by time, each keeping the number of the line it came from; load reads a file
 * under size and line-length limits. takeDue and nextDue hand each step out once as the caller's
 * clock passes it. A wait step stops everything after it until endWait, then moves those steps
 * later by the wait's length. keyLabelMatches compares a shown label with a script label, ignoring
 * case and spacing.
 */
#include "host/input_script.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using host::BezelControl;
using K = host::ScriptStep::Kind;

TEST(InputScript, ParsesEveryCommandIntoTimedSteps)
{
    // The text mixes comments, a blank line, upper- and mixed-case words, a leading tab, trailing
    // comments and the knob names left and right.
    const std::string text =
        "# start-up\n"
        "\n"
        "at 500 tap F1          # soft key 1\n"
        "AT 900 Turn Knob2 +3\n"
        "\tat 900 turn left -2\n"
        "at 1000 press key5\n"
        "at 1200 release KEY5\n"
        "at 2000 hold right 3500\n"
        "at 3000 both 400\n"
        "at 100 snapshot\n"
        "at 9000 close\n";
    host::InputScript s;
    std::string error;
    ASSERT_TRUE(s.parse(text, "demo.txt", error)) << error;
    // Steps are sorted by time, and equal times keep file order. The last field is the source
    // line, counted with the comment and blank lines. Hold at 2000 for 3500 becomes a press at
    // 2000 and a release at 5500. Both at 3000 for 400 presses Knob1 then Knob2 and releases them
    // in reverse order at 3400. Snapshot and close carry Key1 and zero as unused fields.
    const std::vector<host::ScriptStep> want = {
        {100, K::Snapshot, BezelControl::Key1, 0, 10},
        {500, K::Tap, BezelControl::Key1, 0, 3},
        {900, K::Turn, BezelControl::Knob2, 3, 4},
        {900, K::Turn, BezelControl::Knob1, -2, 5},
        {1000, K::Press, BezelControl::Key5, 0, 6},
        {1200, K::Release, BezelControl::Key5, 0, 7},
        {2000, K::Press, BezelControl::Knob2, 0, 8},
        {3000, K::Press, BezelControl::Knob1, 0, 9},
        {3000, K::Press, BezelControl::Knob2, 0, 9},
        {3400, K::Release, BezelControl::Knob2, 0, 9},
        {3400, K::Release, BezelControl::Knob1, 0, 9},
        {5500, K::Release, BezelControl::Knob2, 0, 8},
        {9000, K::Close, BezelControl::Key1, 0, 11},
    };
    EXPECT_EQ(s.steps(), want);
}

TEST(InputScript, BadLinesRefuseTheWholeScriptNamingTheLine)
{
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"tap F1", "expected 'at MS COMMAND'"},
        {"at", "time in milliseconds"},
        {"at -5 tap F1", "time in milliseconds"},
        {"at 1e3 tap F1", "time in milliseconds"},
        {"at 99999999999999999999999 tap F1", "time in milliseconds"},
        {"at 1000000001 tap F1", "time in milliseconds"},
        {"at 10", "missing command"},
        {"at 10 jump F1", "unknown command 'jump'"},
        {"at 10 tap F6", "unknown control 'f6'"},
        {"at 10 tap", "usage: at MS tap CONTROL"},
        {"at 10 tap F1 F2", "usage"},
        {"at 10 turn F1 +1", "unknown knob 'f1'"},
        {"at 10 turn knob1 0", "bad detent count"},
        {"at 10 turn knob1 +1001", "bad detent count"},
        {"at 10 turn knob1 ++1", "bad detent count"},
        {"at 10 turn knob1 x3", "bad detent count"},
        {"at 10 hold F1", "usage"},
        {"at 10 hold F1 soon", "bad hold time"},
        {"at 10 both", "usage"},
        {"at 10 close now", "usage"},
        {"at 10 wait F5", "usage: at MS wait KEY LABEL"},
        {"at 10 wait knob1", "usage: at MS wait KEY LABEL"},
        {"at 10 wait F9 exit", "unknown control 'f9'"},
        {"at 10 tap F\xC3\xA9", "unexpected character"},
        {"at 10 tap F1\x01", "unexpected character"},
    };
    for (const auto& c : cases) {
        host::InputScript s;
        std::string error;
        // The script is first given a good step, so the test can show that a failed parse leaves
        // no steps, neither old ones nor the good lines around the bad one.
        ASSERT_TRUE(s.parse("at 0 tap F1\n", "x", error));
        const std::string text = std::string("# ok\nat 1 tap F2\n") + c.line + "\nat 5 tap F3\n";
        EXPECT_FALSE(s.parse(text, "bad.txt", error)) << c.line;
        EXPECT_NE(error.find("bad.txt line 3: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.line << " -> " << error;
        EXPECT_TRUE(s.steps().empty()) << c.line;
    }
}

TEST(InputScript, LoadRefusesMissingAndOversizedFiles)
{
    TempDir dir;
    host::InputScript s;
    std::string error;
    EXPECT_FALSE(s.load(dir / "none.txt", error));
    EXPECT_NE(error.find("none.txt"), std::string::npos);
    {
        std::ofstream big(dir / "big.txt");
        // 20000 lines of 63 bytes make about 1.26 MB, which is over the 1 MiB file limit.
        for (int i = 0; i < 20000; ++i) big << "# " << std::string(60, '-') << "\n";
    }
    EXPECT_FALSE(s.load(dir / "big.txt", error));
    EXPECT_NE(error.find("1 MiB"), std::string::npos) << error;
    // A single line padded to about 2000 bytes is refused, even though the command on it is good.
    std::ofstream(dir / "long.txt") << "at 1 tap F1 " << std::string(2000, ' ') << "\n";
    EXPECT_FALSE(s.load(dir / "long.txt", error));
    // Lines ending in CR LF load as two normal steps.
    std::ofstream(dir / "ok.txt") << "at 1 tap F1\r\nat 2 tap F2\r\n";  // CRLF lines
    ASSERT_TRUE(s.load(dir / "ok.txt", error)) << error;
    EXPECT_EQ(s.steps().size(), 2u);
}

TEST(InputScript, HandsOutStepsOnceWhenDue)
{
    host::InputScript s;
    std::string error;
    ASSERT_TRUE(s.parse("at 10 tap F1\nat 10 tap F2\nat 30 tap F3\n", "x", error));
    std::uint64_t next = 0;
    // nextDue gives the time of the earliest step not handed out yet.
    ASSERT_TRUE(s.nextDue(next));
    EXPECT_EQ(next, 10u);
    EXPECT_TRUE(s.takeDue(9).empty());
    // takeDue(now) returns every undelivered step due at or before now. At 25 that is both steps
    // at 10, and calling again with the same time returns none.
    EXPECT_EQ(s.takeDue(25).size(), 2u);
    EXPECT_TRUE(s.takeDue(25).empty());
    ASSERT_TRUE(s.nextDue(next));
    EXPECT_EQ(next, 30u);
    EXPECT_EQ(s.takeDue(1000).size(), 1u);
    EXPECT_TRUE(s.finished());
    // Once every step is handed out, finished is true and nextDue has nothing to report.
    EXPECT_FALSE(s.nextDue(next));
}

TEST(InputScript, AWaitHoldsTheStepsAfterItAndMovesThemLaterByItsLength)
{
    host::InputScript s;
    std::string error;
    // The wait's label is stored in lower case with runs of spaces reduced to one: "Exit  Unsaved"
    // becomes "exit unsaved".
    ASSERT_TRUE(s.parse("at 10 tap F1\nat 20 wait F5   Exit  Unsaved\nat 20 tap F5\nat 50 tap F2\n", "x", error))
        << error;
    ASSERT_EQ(s.steps().size(), 4u);
    EXPECT_EQ(s.steps()[1].kind, K::Wait);
    EXPECT_EQ(s.steps()[1].control, BezelControl::Key5);
    EXPECT_EQ(s.steps()[1].label, "exit unsaved");
    EXPECT_EQ(s.takeDue(15).size(), 1u);
    // waiting stays null until takeDue reaches the wait's time.
    EXPECT_EQ(s.waiting(), nullptr) << "not yet due";
    // Due at 20: nothing after it is handed out, however late, until the wait ends.
    EXPECT_TRUE(s.takeDue(20).empty());
    ASSERT_NE(s.waiting(), nullptr);
    EXPECT_EQ(s.waiting()->label, "exit unsaved");
    std::uint64_t next = 0;
    EXPECT_FALSE(s.nextDue(next)) << "nothing is due while the script waits";
    EXPECT_TRUE(s.takeDue(5000).empty());
    // How late it runs (what a headless run's end moves by): the wait's hold so far, then its length.
    EXPECT_EQ(s.lateMs(20), 0u);
    // While waiting, lateMs(now) is how long the wait has lasted: 700 - 20 = 680.
    EXPECT_EQ(s.lateMs(700), 680u);
    // Over at 1020, 1000 ms late: the tap written at 20 comes at once, the one at 50 at 1050.
    s.endWait(1020);
    EXPECT_EQ(s.lateMs(3000), 1000u);
    EXPECT_EQ(s.waiting(), nullptr);
    const std::vector<host::ScriptStep> due = s.takeDue(1020);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].control, BezelControl::Key5);
    ASSERT_TRUE(s.nextDue(next));
    EXPECT_EQ(next, 1050u);
    EXPECT_TRUE(s.takeDue(1049).empty());
    EXPECT_EQ(s.takeDue(1050).size(), 1u);
    EXPECT_TRUE(s.finished());
}

TEST(InputScript, AWaitOnAKnobReadsWhatItsColumnFrames)
{
    host::InputScript s;
    std::string error;
    // A wait may name a knob (here also by the name right), and "-" is a label of its own.
    ASSERT_TRUE(s.parse("at 10 wait knob1 RNG\nat 20 wait right -\n", "x", error)) << error;
    ASSERT_EQ(s.steps().size(), 2u);
    EXPECT_EQ(s.steps()[0].kind, K::Wait);
    EXPECT_EQ(s.steps()[0].control, BezelControl::Knob1);
    EXPECT_EQ(s.steps()[0].label, "rng");
    EXPECT_EQ(s.steps()[1].control, BezelControl::Knob2);
    EXPECT_EQ(s.steps()[1].label, "-");
    EXPECT_EQ(host::controlName(BezelControl::Knob1), "knob1");
    EXPECT_EQ(host::controlName(BezelControl::Knob2), "knob2");
    // Keys are named F1 to F5 and knobs knob1 and knob2, matching the spelling parse accepts.
    EXPECT_EQ(host::controlName(BezelControl::Key4), "F4");
}

TEST(InputScript, KeyLabelsMatchWithoutRegardToCaseAndSpacing)
{
    EXPECT_TRUE(host::keyLabelMatches(L"Exit", "exit"));
    // Leading, trailing and inner whitespace, newlines included, collapse before comparing.
    EXPECT_TRUE(host::keyLabelMatches(L"  CHECK\nLIST ", "check list"));
    EXPECT_TRUE(host::keyLabelMatches(L"HDG ALT", "hdg alt"));
    // The whole shown label must match; a label that only starts with the wanted words fails.
    EXPECT_FALSE(host::keyLabelMatches(L"Exit Unsaved", "exit"));
    EXPECT_FALSE(host::keyLabelMatches(L"", "exit"));
    // A shown non-ASCII character is not dropped, so the label does not match its ASCII-only
    // spelling.
    EXPECT_FALSE(host::keyLabelMatches(L"180\u00b0 ALT HLD", "180 alt hld"));
    // "-": nothing shown there.
    EXPECT_TRUE(host::keyLabelMatches(L"", "-"));
    EXPECT_TRUE(host::keyLabelMatches(L" \n", "-"));
    // "-" matches only when nothing but whitespace is shown.
    EXPECT_FALSE(host::keyLabelMatches(L"DIM", "-"));
}

}  // namespace
