// test-label: threads
#include "base/watchdog/fault_capture.h"

#include "base/watchdog/watchdog.h"
#include "host/thread.h"
#include "support/unit_root_fixture.h"

#include <algorithm>
#include <atomic>
#include <sstream>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Our fault handlers must run instead of the sanitizer's, also when the test is started by hand.
extern "C" const char* __asan_default_options() { return "allow_user_segv_handler=1"; }
#endif

namespace {

class FaultCaptureTest : public UnitRootFixture {
protected:
    // Resetting the count gives each test its own limit on written faults.
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        gFaultCount = 0;
    }

    // Splits the log into its records ("<fault>...</fault>", "<watchdog>...</watchdog>"), failing
    // on anything that is not a whole, well-formed record.
    struct Parsed {
        int faults = 0;
        int watchdogs = 0;
        std::vector<std::string> ranges;
    };
    // First cuts the log into CR LF lines, stopping at an unterminated one, then reads records in
    // order. A fault record is a head, an optional .p= line, .r=, an optional .m=, .s= and
    // </fault>; a watchdog record is any lines containing " start " up to </watchdog>.
    static Parsed parse(const std::string& log)
    {
        Parsed p;
        std::vector<std::string> lines;
        std::size_t pos = 0;
        while (pos < log.size()) {
            const std::size_t end = log.find("\r\n", pos);
            EXPECT_NE(end, std::string::npos) << "line without CR LF";
            if (end == std::string::npos) return p;
            lines.push_back(log.substr(pos, end - pos));
            pos = end + 2;
        }
        for (std::size_t i = 0; i < lines.size();) {
            const std::string& head = lines[i];
            if (head.rfind("<fault>ver 36.00 code ", 0) == 0) {
                // The range text follows " range ", 7 characters long.
                p.ranges.push_back(head.substr(head.find(" range ") + 7));
                std::size_t k = i + 1;
                if (k < lines.size() && lines[k].rfind(".p=", 0) == 0) ++k;
                EXPECT_LT(k, lines.size());
                EXPECT_EQ(lines[k].rfind(".r=", 0), 0u) << lines[k];
                ++k;
                if (lines[k].rfind(".m=", 0) == 0) {
                    // ".m=" plus 256 hex digits, that is 128 bytes.
                    EXPECT_EQ(lines[k].size(), 259u);
                    ++k;
                }
                EXPECT_EQ(lines[k].rfind(".s=", 0), 0u) << lines[k];
                // ".s=" plus 256 hex digits, that is 32 words.
                EXPECT_EQ(lines[k].size(), 259u);
                EXPECT_EQ(lines[k + 1], "</fault>");
                ++p.faults;
                i = k + 2;
            } else if (head == "<watchdog>ver 36.00") {
                std::size_t k = i + 1;
                while (k < lines.size() && lines[k] != "</watchdog>") {
                    EXPECT_NE(lines[k].find(" start "), std::string::npos) << lines[k];
                    ++k;
                }
                EXPECT_LT(k, lines.size());
                ++p.watchdogs;
                i = k + 1;
            } else {
                ADD_FAILURE() << "not the start of a record: " << head;
                return p;
            }
        }
        return p;
    }
};

// Read at run time, so the compiler cannot see the null pointer.
volatile std::uintptr_t gZeroAddress = 0;

// The sanitizers must not see the faulting store (ThreadSanitizer would take two threads' stores
// to address 0 for a race).
__attribute__((noinline, no_sanitize("undefined", "address", "thread"))) void writeNull()
{
    *reinterpret_cast<volatile int*>(gZeroAddress) = 1;
}

// Provokes an access violation at address 0 in a guarded region numbered first-last.
void faultOnce(int first, int last, std::atomic<int>* recovered = nullptr)
{
    // The second callback runs after the fault in the first, once per fault.
    runGuardedRegion(
        first, last, [] { writeNull(); },
        [&] {
            if (recovered) ++*recovered;
        });
}

TEST_F(FaultCaptureTest, RecordTextLineByLine)
{
    FaultCapture c;
    c.code = 0xC0000005u;
    c.address = 0x10;  // nothing readable around it
    c.registers.lr = 0x00401234;
    c.registers.sp = 0x0012FF00;
    for (std::size_t i = 0; i < 13; ++i) c.registers.r[i] = i;
    // Only the first word is non-zero.
    for (std::size_t i = 0; i < c.stackWords.size(); ++i) c.stackWords[i] = 0x04030201u * (i == 0);
    FaultRecordText text = formatFaultRecord(c, 2982, 2995);
    // The address appears as pc.
    EXPECT_EQ(text.head(),
              "<fault>ver 36.00 code C0000005 pc 00000010 lr 00401234 sp 0012FF00 range 2982-2995\r\n"
              ".r=00000000 00000001 00000002 00000003 00000004 00000005 00000006 00000007 00000008 00000009 "
              "0000000A 0000000B 0000000C\r\n");
    EXPECT_TRUE(text.memory().empty());
    // The word 0x04030201 is written byte by byte, so it reads 01020304, then 31 zero words fill
    // 256 digits.
    EXPECT_EQ(text.stack(), ".s=01020304" + std::string(248, '0') + "\r\n");
    EXPECT_EQ(FaultRecordText::tail(), "</fault>\r\n");

    c.parameterCount = 2;
    c.parameters[0] = 1;
    c.parameters[1] = 0xDEAD;
    text = formatFaultRecord(c, 1, 2);
    // The parameters line sits between the head and the registers.
    EXPECT_NE(text.head().find("range 1-2\r\n.p=00000001 0000DEAD\r\n.r="), std::string_view::npos) << text.head();

    // Readable memory around the address: 128 bytes from address - 64.
    unsigned char code[192];
    for (std::size_t i = 0; i < sizeof code; ++i) code[i] = static_cast<unsigned char>(i);
    // The dump starts 64 bytes before the address, at code[0], so it runs from 00 up to byte 127,
    // 7F; 3 + 256 + 2 = 261 characters.
    c.address = reinterpret_cast<std::uintptr_t>(code + 64);
    text = formatFaultRecord(c, 1, 2);
    ASSERT_EQ(text.memory().size(), 261u);
    EXPECT_EQ(text.memory().substr(0, 9), ".m=000102");
    EXPECT_EQ(text.memory().substr(255), "7E7F\r\n");
}

TEST_F(FaultCaptureTest, AFaultInAGuardedRegionIsWrittenAndTheCodeGoesOn)
{
    std::atomic<int> recovered{0};
    faultOnce(1337, 1398, &recovered);
    EXPECT_EQ(recovered.load(), 1);
    EXPECT_EQ(gFaultCount.load(), 1);
    const std::string log = get("FAULT.LOG");
    EXPECT_EQ(log.rfind("<fault>ver 36.00 code C0000005 pc ", 0), 0u) << log;
    EXPECT_NE(log.find("range 1337-1398\r\n.p=00000001 00000000\r\n.r="), std::string::npos) << log;
    const Parsed p = parse(log);
    EXPECT_EQ(p.faults, 1);
    EXPECT_EQ(currentFaultCapture().code, 0xC0000005u);
}

TEST_F(FaultCaptureTest, TheSixthFaultOfARunWritesNothing)
{
    // Regions 0 to 5: only the first five are written, the last being "4-4", and the count stops
    // at 5.
    for (int i = 0; i < 6; ++i) faultOnce(i, i);
    const Parsed p = parse(get("FAULT.LOG"));
    EXPECT_EQ(p.faults, 5);
    EXPECT_EQ(p.ranges.back(), "4-4");
    EXPECT_EQ(gFaultCount.load(), 5);
}

TEST_F(FaultCaptureTest, TwoThreadsFaultingAtOnceLeaveTwoWholeRecords)
{
    std::atomic<int> ready{0};
    std::atomic<int> recovered{0};
    host::Thread a, b;
    // Both threads spin until both are ready, so their faults overlap.
    auto body = [&](int region) {
        ++ready;
        while (ready.load() < 2) {
        }
        faultOnce(region, region, &recovered);
        faultOnce(region + 1, region + 1, &recovered);
    };
    ASSERT_TRUE(a.start("A", [&] { body(100); }));
    ASSERT_TRUE(b.start("B", [&] { body(200); }));
    a.wait();
    b.wait();
    EXPECT_EQ(recovered.load(), 4);
    const Parsed p = parse(get("FAULT.LOG"));
    EXPECT_EQ(p.faults, 4);
    std::vector<std::string> ranges = p.ranges;
    // The threads' order in the log varies, so ranges are sorted before comparing.
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges, (std::vector<std::string>{"100-100", "101-101", "200-200", "201-201"}));
}

TEST_F(FaultCaptureTest, AFaultDuringWatchdogReportsLosesNothing)
{
    Watchdog watchdog(WatchdogThreads::none);
    // A client past its critical time-out is reported at every check, without a limit.
    WatchdogClient client("Stuck", 7, host::kCurrentThreadPseudoHandle);
    watchdog.registerClient(&client);
    // 100000 since the heartbeat exceeds the critical 60000, so every check reports critically.
    gWatchdogClock = 200000;
    client.heartbeat = 100000;
    client.timeout = 15000;
    client.critical = 60000;
    std::atomic<bool> faultsDone{false};
    int reports = 0;
    host::Thread faulter;
    ASSERT_TRUE(faulter.start("faulter", [&] {
        for (int i = 0; i < 5; ++i) faultOnce(10 + i, 10 + i);
        faultsDone = true;
    }));
    // Checks go on until all faults are done and there are at least three reports, so reports and
    // faults write to the log together.
    while (!faultsDone.load() || reports < 3) {
        ASSERT_EQ(watchdog.checkClients(), Watchdog::CheckOutcome::critical);
        ++reports;
    }
    faulter.wait();
    watchdog.unregisterClient(&client);
    const Parsed p = parse(get("FAULT.LOG"));
    EXPECT_EQ(p.faults, 5);
    // Every report made a whole record alongside all five faults.
    EXPECT_EQ(p.watchdogs, reports);
}

TEST_F(FaultCaptureTest, AFaultInsideAReportFreesTheLogAndTheWatchdog)
{
    // A client whose name points nowhere makes the report fault half-way through its lines.
    Watchdog watchdog(WatchdogThreads::none);
    // A name at address 16 makes the report fault while writing its lines.
    WatchdogClient broken(reinterpret_cast<const char*>(gZeroAddress + 16), 1, host::kCurrentThreadPseudoHandle);
    watchdog.registerClient(&broken);
    gWatchdogClock = 100000;
    broken.heartbeat = 1000;
    broken.timeout = 15000;
    std::atomic<int> recovered{0};
    host::Thread checker;
    ASSERT_TRUE(checker.start("checker", [&] {
        // The check runs in guarded region 50-60 on its own thread, so the fault is recovered
        // there.
        runGuardedRegion(
            50, 60, [&] { watchdog.checkClients(); }, [&] { ++recovered; });
    }));
    checker.wait();
    EXPECT_EQ(recovered.load(), 1);
    watchdog.unregisterClient(&broken);

    // The record of the fault follows the cut report; both locks are free again.
    WatchdogClient fine("Fine", 2, host::kCurrentThreadPseudoHandle);
    watchdog.registerClient(&fine);
    fine.heartbeat = 1000;
    fine.timeout = 15000;
    // This check returns only if the faulting report left the log and the watchdog free.
    EXPECT_EQ(watchdog.checkClients(), Watchdog::CheckOutcome::reported);
    watchdog.unregisterClient(&fine);
    const std::string log = get("FAULT.LOG");
    // The cut report's first line is followed at once by the fault record.
    ASSERT_EQ(log.rfind("<watchdog>ver 36.00\r\n<fault>ver 36.00 code C0000005 ", 0), 0u) << log;
    const std::size_t next = log.find("<watchdog>", 10);
    ASSERT_NE(next, std::string::npos);
    // Parsing starts at the fault, since the cut report has no end line; the later report is the
    // one whole watchdog record.
    const Parsed p = parse(log.substr(log.find("<fault>")));
    EXPECT_EQ(p.faults, 1);
    EXPECT_EQ(p.watchdogs, 1);
    EXPECT_EQ(p.ranges, (std::vector<std::string>{"50-60"}));
}

}  // namespace
