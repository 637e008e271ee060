// test-label: threads
// The feedback report: FEEDBACK.DAT is the identity header followed by one zlib stream that
// inflates back to FAULT.LOG; every failure reports "USB SAVE FAILED" and leaves no file; a fault
// record written during a save is kept; leaving the page while waiting for the stick writes
// nothing; a second SAVE while one runs is refused; CLEAR and YES delete the log; the page's text.
#include "app/feedback_report.h"

#include "app/menus/run_time_menus.h"
#include "base/back_buffer.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "base/test_hooks.h"
#include "common/fault_log.h"
#include "host/draw_recorder.h"
#include "host/files.h"
#include "menus/menu_engine.h"
#include "support/inflate_whole.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The exact bytes feedbackReportHeader must return; inflateReport also requires every report to
// begin with them and inflates only what follows.
const std::string kHeader = "ZUVFEEDBACK[RERUVEZOVUZIVOR](36.00 2018-02-27):";

// Polls the condition every millisecond for up to 20 s and returns false on timeout. The caller's
// EXPECT or ASSERT then fails instead of the test hanging. It is needed because the save runs on
// its own thread, so its status changes only some time after the call.
template <class Condition>
bool eventually(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The stream after the header, inflated; empty when it is not one whole zlib stream that ends
// exactly at the end of the file.
std::optional<std::string> inflateReport(const std::string& file)
{
    // A file shorter than the header compares unequal here, so an empty or cut-off report gives
    // nullopt rather than reading past its end.
    if (file.compare(0, kHeader.size(), kHeader) != 0) return std::nullopt;
    return testsupport::inflateWhole(std::string_view(file).substr(kHeader.size()));
}

// Each test starts idle and on the feedback page, because leaving that page is what ends a save
// still waiting for the stick.
class FeedbackReportTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        gFeedbackStatus.store(kFeedbackIdle);
        setCurrentPage(PageId::FeedbackReport);
    }
    void TearDown() override
    {
        // The page is left first, so a waiting save can end. The fixture then waits for the thread
        // before resetting the hooks and the stick's write budget, so a save thread still running
        // never sees them change and the next test starts with none.
        setCurrentPage(PageId::Boot);  // ends a save still waiting for the stick
        EXPECT_TRUE(eventually([] { return !feedbackSaveRunning(); }));
        setCallTraceHook(nullptr);
        setThreadStartFilter(nullptr);
        host::setWriteBudget(host::Volume::usb, std::nullopt);
        UnitRootFixture::TearDown();
    }

    // The stick is the "Hard Disk" folder and is absent until insertStick creates it. A save
    // started before that waits for the drive.
    fs::path usb() const { return root / "fs" / "Hard Disk"; }
    fs::path report() const { return usb() / "FEEDBACK.DAT"; }
    void insertStick() const { fs::create_directories(usb()); }
    std::string read(const fs::path& p) const
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Presses SAVE and waits for the save to end; returns the status.
    int save()
    {
        // The status is read only after feedbackSaveRunning turns false, so it is the save's final
        // result and not an intermediate one such as waiting or saving.
        saveFeedbackReport();
        EXPECT_TRUE(eventually([] { return !feedbackSaveRunning(); }));
        return gFeedbackStatus.load();
    }
};

TEST_F(FeedbackReportTest, HeaderCarriesTheProgramsIdentityAndVersion)
{
    EXPECT_EQ(feedbackReportHeader(), kHeader);
}

struct LogCase {
    const char* name;
    std::string log;
};

// Fills the string with xorshift32 output from a fixed seed, so every run gets the same bytes and
// deflate can barely shrink them. For example, 70000 bytes stay about 70000 compressed, spanning
// five 16384-byte chunks and several output buffers.
std::string incompressible(std::size_t n)
{
    std::string s(n, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

class FeedbackLogs : public FeedbackReportTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(FeedbackLogs, ReportInflatesBackToTheLog)
{
    put("FAULT.LOG", GetParam().log);
    insertStick();
    EXPECT_EQ(save(), kFeedbackSaved);
    const std::optional<std::string> inflated = inflateReport(read(report()));
    ASSERT_TRUE(inflated.has_value());
    EXPECT_EQ(*inflated, GetParam().log);
    EXPECT_EQ(get("FAULT.LOG"), GetParam().log);  // the log stays
}

INSTANTIATE_TEST_SUITE_P(
    Logs, FeedbackLogs,
    ::testing::Values(LogCase{"Empty", ""},
                      LogCase{"OneRecord", "<fault>ver 36.00 code C0000005 pc 00401000 lr 0 sp 0 range 1-2\r\n"
                                           "</fault>\r\n"},
                      LogCase{"Exactly16384", std::string(16384, 'r')},
                      // Chunks and output buffers of 16384 bytes, more than one each.
                      LogCase{"IncompressibleSeveralChunks", incompressible(70000)}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    bool log;
    // nullopt is the value TearDown restores; a number caps how many more bytes writes to the
    // stick may take.
    std::optional<std::uint64_t> usbBudget;  // bytes the stick still takes
};

class FeedbackFailures : public FeedbackReportTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FeedbackFailures, FailedSaveReportsFailureAndLeavesNoFile)
{
    // 40000 incompressible bytes make the stream itself about 40000 bytes, so a budget of 20000
    // runs out inside the stream, not the header.
    if (GetParam().log) put("FAULT.LOG", incompressible(40000));
    insertStick();
    host::setWriteBudget(host::Volume::usb, GetParam().usbBudget);
    EXPECT_EQ(save(), kFeedbackFailed);
    EXPECT_FALSE(fs::exists(report()));
    // A failed save must leave the log as it was; the size check covers a log truncated or cleared
    // by the attempt.
    if (GetParam().log) {
        EXPECT_EQ(get("FAULT.LOG").size(), 40000u);
    }
}

// Each case fails at a different point: with no log at all, with the stick full at once (budget
// 0), part-way through the header (20 is shorter than kHeader), or inside the compressed stream
// (20000).
INSTANTIATE_TEST_SUITE_P(
    Failures, FeedbackFailures,
    ::testing::Values(FailureCase{"NoLog", false, std::nullopt},
                      FailureCase{"StickFullBeforeTheHeader", true, 0},
                      FailureCase{"StickFullInTheHeader", true, 20},
                      FailureCase{"StickFullInTheStream", true, 20000}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The hook runs on the save thread once both files are open.
std::atomic<int> gRecordWritten{-1};
// Called by the call-trace hook with each trace name; only the save thread's "files open" point
// appends a record. It keeps appendFaultLogRecord's result so the test can check it.
void writeRecordDuringSave(std::string_view name)
{
    if (name == "feedbackSaveThread:filesOpen") gRecordWritten.store(appendFaultLogRecord("<watchdog>late</watchdog>\r\n"));
}
void faultDuringSave(std::string_view name)
{
    // An exception thrown from inside the save thread once both files are open; the save must end
    // as failed, remove the report and leave the log untouched.
    if (name == "feedbackSaveThread:filesOpen") throw std::runtime_error("fault in the save");
}

TEST_F(FeedbackReportTest, FaultRecordWrittenDuringASaveIsKept)
{
    put("FAULT.LOG", "<fault>first</fault>\r\n");
    insertStick();
    gRecordWritten.store(-1);
    setCallTraceHook(&writeRecordDuringSave);
    EXPECT_EQ(save(), kFeedbackSaved);
    // The record appended while the save had the log open is still in FAULT.LOG afterwards, after
    // the first record, so the save neither truncates nor rewrites the log from its earlier copy.
    EXPECT_EQ(gRecordWritten.load(), 1);
    EXPECT_EQ(get("FAULT.LOG"), "<fault>first</fault>\r\n<watchdog>late</watchdog>\r\n");
}

TEST_F(FeedbackReportTest, FaultInTheSaveThreadReportsFailureAndLeavesNoFile)
{
    put("FAULT.LOG", "<fault>first</fault>\r\n");
    insertStick();
    setCallTraceHook(&faultDuringSave);
    EXPECT_EQ(save(), kFeedbackFailed);
    EXPECT_FALSE(fs::exists(report()));
    EXPECT_EQ(get("FAULT.LOG"), "<fault>first</fault>\r\n");  // captured, not logged
}

std::atomic<int> gSaveStarts{0};
// Returns true so every thread still starts; it only counts the starts named "FeedbackSave".
bool countSaveStarts(std::string_view name)
{
    if (name == "FeedbackSave") ++gSaveStarts;
    return true;
}

TEST_F(FeedbackReportTest, LeavingThePageWhileWaitingEndsWithNothingWritten)
{
    put("FAULT.LOG", "<fault>first</fault>\r\n");
    gSaveStarts.store(0);
    setThreadStartFilter(&countSaveStarts);
    saveFeedbackReport();
    // No stick is inserted, so the save stops in the waiting state and stays there.
    ASSERT_TRUE(eventually([] { return gFeedbackStatus.load() == kFeedbackWaitingForDrive; }));
    // Still one start after the second press: a SAVE while a save runs starts no new thread.
    saveFeedbackReport();  // refused while the first one runs
    EXPECT_EQ(gSaveStarts.load(), 1);
    // Leaving the page ends the waiting save and returns the status to idle. The stick inserted
    // afterwards stays empty, so the ended save never writes late.
    setCurrentPage(PageId::Status);
    ASSERT_TRUE(eventually([] { return !feedbackSaveRunning(); }));
    EXPECT_EQ(gFeedbackStatus.load(), kFeedbackIdle);
    insertStick();
    EXPECT_TRUE(fs::is_empty(usb()));

    // Once it has ended, SAVE starts a new one.
    setCurrentPage(PageId::FeedbackReport);
    EXPECT_EQ(save(), kFeedbackSaved);
    EXPECT_EQ(gSaveStarts.load(), 2);
}

TEST_F(FeedbackReportTest, TheMenuKeysSaveAndDelete)
{
    resetMenuEngine();
    put("FAULT.LOG", "<fault>first</fault>\r\n");
    insertStick();
    showFeedbackPage();
    ASSERT_EQ(std::wstring(gMenuEngine.softKeyMenu[0].label), L"SAVE");
    // Calls the first soft key's handler directly, as pressing SAVE would; the label check before
    // it makes sure index 0 is SAVE.
    gMenuEngine.softKeyMenu[0].handler(0);
    ASSERT_TRUE(eventually([] { return !feedbackSaveRunning(); }));
    EXPECT_EQ(gFeedbackStatus.load(), kFeedbackSaved);
    EXPECT_TRUE(fs::exists(report()));

    showFeedbackClearPrompt();
    ASSERT_EQ(std::wstring(gMenuEngine.softKeyMenu[1].label), L"YES");
    // YES is the prompt's second key; after it the log is gone, the page stays the feedback page
    // and the prompt is closed.
    gMenuEngine.softKeyMenu[1].handler(0);
    EXPECT_FALSE(fs::exists(flash("FAULT.LOG")));
    EXPECT_EQ(gFeedbackStatus.load(), kFeedbackDeleted);
    EXPECT_EQ(currentPage(), PageId::FeedbackReport);
    EXPECT_FALSE(isFeedbackClearPrompt());
    // A missing log is "deleted" all the same.
    deleteFeedbackReport();
    EXPECT_EQ(gFeedbackStatus.load(), kFeedbackDeleted);
}

TEST_F(FeedbackReportTest, ALogThatStaysAfterTheDeleteIsNotReportedDeleted)
{
    put("FAULT.LOG", "<fault>kept</fault>\r\n");
    // The read-only flag makes the delete fail, so the status must say the delete failed while the
    // file stays. Clearing the flag lets the next delete succeed.
    ASSERT_TRUE(host::setReadOnly(L"\\FlashFX Disk\\FAULT.LOG", true));
    deleteFeedbackReport();
    EXPECT_TRUE(fs::exists(flash("FAULT.LOG")));
    EXPECT_EQ(gFeedbackStatus.load(), kFeedbackDeleteFailed);
    ASSERT_TRUE(host::setReadOnly(L"\\FlashFX Disk\\FAULT.LOG", false));
    deleteFeedbackReport();
    EXPECT_EQ(gFeedbackStatus.load(), kFeedbackDeleted);
}

class FeedbackPageTest : public FeedbackReportTest {
protected:
    void SetUp() override
    {
        FeedbackReportTest::SetUp();
        // Drawing needs a back buffer and GDI resources; TearDown frees them in the reverse order
        // before the base fixture's own teardown.
        ASSERT_TRUE(createBackBuffer(nullptr, 400, 240));
        createGdiResources(*gBackBuffer.dc);
        resetMenuEngine();
        showFeedbackPage();
    }
    void TearDown() override
    {
        deleteGdiResources();
        destroyBackBuffer();
        FeedbackReportTest::TearDown();
    }
    // The lines drawn, in order.
    std::vector<std::wstring> lines()
    {
        // Records every draw call of one page draw, then detaches the recorder so later draws are
        // not captured.
        auto recorder = std::make_shared<host::DrawRecorder>();
        gBackBuffer.dc->attachRecorder(recorder);
        drawFeedbackPage(*gBackBuffer.dc, 0, 0, 399, 239);
        gBackBuffer.dc->attachRecorder(nullptr);
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : recorder->calls()) {
            // drawTextInRect with kCalcRect in its last argument only measures text, so those
            // calls are skipped; otherwise each measured line would appear twice.
            const bool measuring = c.name == "drawTextInRect" && (c.args.back() & host::dt::kCalcRect);
            if (!c.text.empty() && !measuring) out.push_back(c.text);
        }
        return out;
    }
};

// The words of the lines, spaces collapsed.
std::wstring feedbackWords(const std::vector<std::wstring>& lines)
{
    // Runs of spaces collapse to one and each line ends with one space. For example {"a  b", "c"}
    // gives "a b c ", so two pages compare equal whatever their line breaks.
    std::wstring words;
    for (const std::wstring& line : lines) {
        for (wchar_t c : line) {
            if (c == L' ' && (words.empty() || words.back() == L' ')) continue;
            words += c;
        }
        if (!words.empty() && words.back() != L' ') words += L' ';
    }
    return words;
}

TEST_F(FeedbackPageTest, PageTextAndTheStatusLine)
{
    const std::vector<std::wstring> fixed = {
        L"Quality Feedback Report",
        L"The EFIS detected an internal condition that may need improvement",
        L"and recorded information about it.  You can save this report to a",
        L"USB memory stick and e-mail the report to ZUV for analysis.  If you",
        L"do not wish to save the report, you can clear it from memory.",
        L"-",
        L"Push SAVE to write the report to a USB memory stick.",
        L"Push CLEAR to delete the report from internal memory.",
        L"Push Exit to go to your default page.",
        L"-",
    };
    // Every line fits the 400-pixel screen: the paragraph is broken where it must be.
    auto fitsTheScreen = [](const std::vector<std::wstring>& drawn) {
        // Measures with font 0 and restores the previous font, so the check leaves the device
        // context as it found it.
        const host::FontRef old = gBackBuffer.dc->selectFont(gGdi.fonts[0]);
        bool all = true;
        for (const std::wstring& line : drawn) all = all && gBackBuffer.dc->textExtent(line).cx <= 400;
        gBackBuffer.dc->selectFont(old);
        return all;
    };
    const std::vector<std::wstring> page = lines();
    // The page must hold the same words as the fixed text, while its line breaks may differ. The
    // next check requires each drawn line to be no wider than 400 pixels.
    EXPECT_EQ(feedbackWords(page), feedbackWords(fixed));
    EXPECT_TRUE(fitsTheScreen(page));
    EXPECT_EQ(page.front(), fixed.front());
    EXPECT_EQ(page.back(), L"-");
    // Index 0 is never used: the loop covers statuses 1 to 5, each of which adds exactly one line
    // after the fixed page text.
    const wchar_t* statusLines[] = {nullptr,
                                    L"Waiting for USB memory stick...",
                                    L"Saving...",
                                    L"Save complete.  Send FEEDBACK.DAT to ZUV.",
                                    L"USB SAVE FAILED",
                                    L"Feedback report deleted from internal memory."};
    for (int status = 1; status <= 5; ++status) {
        gFeedbackStatus.store(status);
        std::vector<std::wstring> expected = page;
        expected.push_back(statusLines[status]);
        EXPECT_EQ(lines(), expected) << status;
    }
    // The clear prompt replaces the status line with its question as the last line drawn.
    showFeedbackClearPrompt();
    const std::vector<std::wstring> prompt = lines();
    ASSERT_FALSE(prompt.empty());
    EXPECT_EQ(prompt.back(), L"CLEAR -- Are You Sure?");
}

}  // namespace
