// test-label: threads
// The co-processor firmware loader against the simulated co-processor's boot loader, on the
// multiplexer over an in-process "COM2:" line: the programmer's listening window, the program file
// and its checks on both volumes, and the raw download with one reply per record. Time runs on the
// manual clock; the test moves it only while nothing waits for the simulator.
#include "base/test_hooks.h"
#include "common/checksum_file.h"
#include "common/file_checksum.h"
#include "io/pic_programmer.h"
#include "io/serial_mux.h"
#include "io/serial_ports.h"
#include "support/coprocessor_link_support.h"
#include "support/intel_hex.h"

#include "host/files.h"
#include "host/options.h"
#include "host/time.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The loader's states as it sets them, and whether its listening window has begun.
std::mutex traceMutex;
// State numbers in the order the trace hook reported them. This vector is read and written only
// under traceMutex.
std::vector<int> traced;
// Set once the trace names PicProgrammer::listen; start() waits for it.
bool listening = false;

// Trace hook installed by SetUp. A call named "picFirmwareState 13" appends 13, any other name
// except the listen call is ignored, and std::stoi throws if no number follows the prefix.
void collect(std::string_view name)
{
    constexpr std::string_view prefix = "picFirmwareState ";
    std::lock_guard lock(traceMutex);
    if (name == "PicProgrammer::listen") listening = true;
    if (name.substr(0, prefix.size()) == prefix) traced.push_back(std::stoi(std::string(name.substr(prefix.size()))));
}

// Returns a copy, so callers can scan it without holding the lock.
std::vector<int> states()
{
    std::lock_guard lock(traceMutex);
    return traced;
}

bool sawState(int state)
{
    for (int s : states())
        if (s == state) return true;
    return false;
}

int lastState()
{
    const std::vector<int> s = states();
    // -1 stands for "nothing traced yet"; no expected state sequence in these tests contains -1.
    return s.empty() ? -1 : s.back();
}

// Waits in real time (generously) for a condition that needs no clock.
bool waitReal(const std::function<bool()>& pred, int limitMs = 30000)
{
    // Polls every 2 ms, so the default limit is about 30 s of real sleep. The check after the loop
    // catches a condition that became true during the last sleep.
    for (int t = 0; t < limitMs; t += 2) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

enum class Volume { flash, usb };

class PicLoaderTest : public ::testing::Test {
public:
    // Writes PICPROG.HEX into the volume's folder under the unit root. When asked, it also writes
    // a checksum file whose size and byte sum match those bytes. The sum adds each byte as
    // unsigned and wraps at 2^32.
    void put(Volume v, const std::string& bytes, bool withChecksum)
    {
        fs::create_directories(folder(v));
        std::ofstream(folder(v) / "PICPROG.HEX", std::ios::binary) << bytes;
        if (!withChecksum) return;
        fs::create_directories(folder(v) / "CHECKSUM");
        std::uint32_t sum = 0;
        for (unsigned char c : bytes) sum += c;
        const std::wstring path = v == Volume::flash ? L"\\FlashFX Disk\\CHECKSUM\\PICPROG.HEX"
                                                     : L"\\Hard Disk\\CHECKSUM\\PICPROG.HEX";
        // A failed ASSERT inside this void helper only returns from put; the calling test carries
        // on.
        ASSERT_TRUE(writeChecksumFile(path, static_cast<std::uint32_t>(bytes.size()), sum, 0));
    }

protected:
    void SetUp() override
    {
        // The per-test folder combines the process id, the suite name and the test name.
        // Parameterised names contain '/', which is replaced so the name stays a single path
        // component.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        root = fs::temp_directory_path() / (std::string("rz-pic-").append(std::to_string(::getpid())) + "-" + name);
        // Clears leftovers from an earlier run with the same name, then creates only the flash
        // volume folder. The USB folder exists only once put writes to it.
        fs::remove_all(root);
        fs::create_directories(root / "fs" / "FlashFX Disk");
        // Saved so that TearDown can restore the host options for the next test.
        saved = host::options();
        host::HostOptions o = saved;
        o.unitRoot = root.string();
        host::setOptions(o);
        {
            // The trace and flag are cleared before the hook goes in. The globals below are zeroed
            // too, so values from a previous test cannot satisfy this test's waits.
            std::lock_guard lock(traceMutex);
            traced.clear();
            listening = false;
        }
        setCallTraceHook(collect);
        gSerialRebindRequest.store(0);
        gPicFirmwareState.store(0);
        gPicFirmwareProgress.store(0.0f);
    }

    void TearDown() override
    {
        clock.reset();  // real time again: every wait and sleep ends
        // The programmer reads a channel owned by the link. So it is detached and destroyed before
        // the link is.
        if (programmer) programmer->detachReader();
        programmer.reset();
        link.reset();
        // The hook is removed before the options are restored and the files deleted.
        setCallTraceHook(nullptr);
        host::setOptions(saved);
        fs::remove_all(root);
    }

    fs::path folder(Volume v) const { return root / "fs" / (v == Volume::flash ? "FlashFX Disk" : "Hard Disk"); }

    // The link with the co-processor in its boot loader, the manual clock, the programmer listening.
    void start(sim::CoprocessorConfig config = {})
    {
        // Forced on, so every test starts with the co-processor in its boot loader, whatever
        // config the caller passes.
        config.bootLoader = true;
        link = std::make_unique<CoprocessorLink>(config);
        // The manual clock is set to the current tick before the programmer is created.
        clock.emplace(host::tick());
        programmer = std::make_unique<PicProgrammer>();
        programmer->attachReader(&link->channel(7));
        ASSERT_TRUE(programmer->running());
        // Returns only once the listening window has begun, so later steps do not race the
        // programmer's start.
        ASSERT_TRUE(waitReal([] {
            std::lock_guard lock(traceMutex);
            return listening;
        }));
    }

    sim::CoprocessorSim& coprocessor() { return *link->coprocessor; }
    sim::CoprocessorRecord record() { return link->coprocessor->record(); }

    // Moves the clock in steps until the condition holds.
    bool pumpUntil(const std::function<bool()>& pred, std::uint32_t stepMs = 100)
    {
        // Each step moves the manual clock by stepMs and then sleeps 1 ms of real time. With the
        // default step, 20000 steps cover 2000 s of manual time.
        for (int i = 0; i < 20000; ++i) {
            if (pred()) return true;
            clock->advance(stepMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }

    // Every test here expects exactly one completed run.
    bool finished() { return programmer->completedRuns() == 1; }

    // Lets the download take both locks: the demultiplexer gives the input lock back when its read
    // of the link times out on the clock.
    void letDownloadStart()
    {
        // State 10 must appear first. After that, the clock moves 1000 ms at a time, with 20 ms of
        // real sleep, until the last state is neither 10 nor 11.
        ASSERT_TRUE(waitReal([] { return sawState(10); }));
        while (lastState() == 10 || lastState() == 11) {
            clock->advance(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Announce, download, wait (real time) until the simulator has taken what it should, then let
    // the clock run out the waits and the final 3000 ms.
    void download(const std::function<bool(const sim::CoprocessorRecord&)>& simulatorDone)
    {
        // The announcement must come first: without it the loader never looks for the file or
        // reaches state 10.
        coprocessor().announceBootLoader();
        letDownloadStart();
        // The clock stands still while the simulator takes the records. It is pumped only after
        // the simulator is done, to run out the remaining waits.
        ASSERT_TRUE(coprocessor().waitUntil(simulatorDone, 30000));
        ASSERT_TRUE(pumpUntil([this] { return finished(); }));
    }

    fs::path root;
    host::HostOptions saved;
    std::unique_ptr<CoprocessorLink> link;
    std::optional<host::ManualClock> clock;
    std::unique_ptr<PicProgrammer> programmer;
};

// Splits on CR, LF and NUL and drops empty pieces, giving the records as the boot loader should
// see them, without terminators. For example, ":A\r\n\0:B" gives ":A" and ":B".
std::vector<std::string> recordsOf(const std::string& image)
{
    std::vector<std::string> out;
    std::string current;
    for (char c : image) {
        if (c == '\r' || c == '\n' || c == '\0') {
            if (!current.empty()) out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

// The bytes the boot loader should receive when NULs are skipped but terminators are sent.
std::string withoutNul(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != '\0') out += c;
    return out;
}

TEST_F(PicLoaderTest, DownloadsTheInternalProgramWithOneAcknowledgementPerRecord)
{
    const std::string image = test_hex::program(5);
    put(Volume::flash, image, true);
    start();
    download([](const sim::CoprocessorRecord& r) { return r.programLoaded; });

    const sim::CoprocessorRecord r = record();
    EXPECT_EQ(r.bootRequests, 1);
    EXPECT_EQ(r.bootRecords, recordsOf(image));
    EXPECT_EQ(std::string(r.bootBytes.begin(), r.bootBytes.end()), image);  // CR LF with every record
    EXPECT_EQ(r.bootAborts, 0);
    EXPECT_EQ(r.bootGiveUps, 0);
    // 'L' (1), the file (13, then 1 again), the ready byte 0x06 (10, 11), sending (3), success (5),
    // back to 0 after 3 s, and 0 when the window ends.
    EXPECT_EQ(states(), (std::vector<int>{1, 13, 1, 10, 11, 3, 5, 0, 0}));
    // Progress reaches exactly 1 after the last record.
    EXPECT_FLOAT_EQ(gPicFirmwareProgress.load(), 1.0f);
    // The multiplexer no longer holds the image once the run ends.
    EXPECT_FALSE(link->mux->hasPicImage());
    // The end of the window asks for one serial rebind.
    EXPECT_EQ(gSerialRebindRequest.load(), 1u);
}

TEST_F(PicLoaderTest, UsbCopyWithItsChecksumFileIsSentWhenTheInternalOneIsMissing)
{
    const std::string image = test_hex::program(2, "\n", false);
    put(Volume::usb, image, true);
    start();
    coprocessor().announceBootLoader();
    // The internal copy is missing: its text stays 3 s, then the USB drive is read.
    ASSERT_TRUE(waitReal([] { return sawState(7); }));
    ASSERT_TRUE(pumpUntil([] {
        const std::vector<int> s = states();
        return std::count(s.begin(), s.end(), 13) == 2;
    }));
    letDownloadStart();
    ASSERT_TRUE(coprocessor().waitUntil([](const sim::CoprocessorRecord& r) { return r.programLoaded; }, 30000));
    ASSERT_TRUE(pumpUntil([this] { return finished(); }));
    const sim::CoprocessorRecord r = record();
    EXPECT_EQ(std::string(r.bootBytes.begin(), r.bootBytes.end()), image);  // the last line bare
    EXPECT_EQ(states(), (std::vector<int>{1, 13, 7, 13, 7, 10, 11, 3, 5, 0, 0}));
}

TEST_F(PicLoaderTest, NulBytesEndTheirLineAndAreNotSent)
{
    // A NUL separates the first two records, two NULs follow the second record's CR LF, and the
    // end-of-file record has no terminator.
    const std::string image = test_hex::record(0, 0, {1, 2, 3, 4}) + std::string("\0", 1) +
                              test_hex::record(4, 0, {5, 6}) + "\r\n" + std::string("\0\0", 2) + ":00000001FF";
    put(Volume::flash, image, true);
    start();
    download([](const sim::CoprocessorRecord& r) { return r.programLoaded; });
    const sim::CoprocessorRecord r = record();
    // Two data records plus the end-of-file record.
    EXPECT_EQ(r.bootRecords.size(), 3u);
    EXPECT_EQ(std::string(r.bootBytes.begin(), r.bootBytes.end()), withoutNul(image));
    EXPECT_EQ(lastState(), 0);
    EXPECT_TRUE(sawState(5));
}

// How a download ends, by what the co-processor's boot loader does.
struct EndingCase {
    const char* name;
    sim::CoprocessorConfig config;
    int finalState;        // the state before the return to 0
    std::size_t records;   // records the boot loader takes
    int giveUps;           // 0x15 bytes the display sends
};

// Builds a default config and applies one change, so each table row states only what it alters.
sim::CoprocessorConfig with(const std::function<void(sim::CoprocessorConfig&)>& change)
{
    sim::CoprocessorConfig c;
    change(c);
    return c;
}

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class PicLoaderEnding : public PicLoaderTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(PicLoaderEnding, EndsInItsStateAndFreesTheImage)
{
    const EndingCase& c = GetParam();
    put(Volume::flash, test_hex::program(4), true);
    start(c.config);
    // The run ends once the boot loader has taken at least the row's record count.
    download([&c](const sim::CoprocessorRecord& r) { return r.bootRecords.size() >= c.records; });
    // Give-up bytes are awaited separately, after the run has finished.
    ASSERT_TRUE(
        coprocessor().waitUntil([&c](const sim::CoprocessorRecord& r) { return r.bootGiveUps >= c.giveUps; }, 30000));
    const sim::CoprocessorRecord r = record();
    EXPECT_EQ(r.bootRecords.size(), c.records);
    EXPECT_EQ(r.bootGiveUps, c.giveUps);
    const std::vector<int> s = states();
    ASSERT_GE(s.size(), 3u);
    // The last three states are the row's ending state, the return to 0 after the delay, and the 0
    // at the end of the window, as in the first download test.
    EXPECT_EQ(s[s.size() - 3], c.finalState);
    EXPECT_EQ(s[s.size() - 2], 0);
    EXPECT_EQ(s[s.size() - 1], 0);
    EXPECT_FALSE(link->mux->hasPicImage());
}

// abortAtRecord is a 0-based record index: 1 stops after two records are taken. program(4) yields
// five records, the fifth being end-of-file, so index 4 aborts on that record with five taken. A
// boot loader silent from record 2 takes three records and sees three give-up bytes.
INSTANTIATE_TEST_SUITE_P(
    BootLoader, PicLoaderEnding,
    ::testing::Values(
        EndingCase{"EndOfFileUnacknowledgedStillSucceeds",
                   with([](sim::CoprocessorConfig& c) { c.silentAtEndOfFile = true; }), 5, 5, 0},
        EndingCase{"AbortAfterTheSecondRecord", with([](sim::CoprocessorConfig& c) { c.abortAtRecord = 1; }), 9, 2, 0},
        EndingCase{"AbortOnTheEndOfFileRecord", with([](sim::CoprocessorConfig& c) { c.abortAtRecord = 4; }), 9, 5, 0},
        EndingCase{"NoReplyToARecordGivesUp", with([](sim::CoprocessorConfig& c) { c.silentFromRecord = 2; }), 4, 3, 3},
        EndingCase{"GarbageBeforeEveryAcknowledgementIsSkipped",
                   with([](sim::CoprocessorConfig& c) { c.replyNoise = {0x00, 0x15, 0x42, 0x4C, 0xF0, 0xFF}; }), 5, 5,
                   0}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// Files that are not sent: the boot request (0x16) never goes out.
struct RefusalCase {
    const char* name;
    // Writes the row's files through the fixture before the programmer starts.
    std::function<void(PicLoaderTest&)> files;
    // The full state sequence expected from the announcement to the end of the window.
    std::vector<int> states;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class PicLoaderRefuses : public PicLoaderTest, public ::testing::WithParamInterface<RefusalCase> {};

std::string badRecordChecksum()
{
    std::string image = test_hex::program(3);
    // The first CR ends the first record, so the byte before it is that record's last checksum
    // digit. XOR with 1 flips its low bit; for example, '6' becomes '7'.
    image[image.find('\r') - 1] ^= 0x01;  // the first record's last checksum digit
    return image;
}

struct Put {
    Volume volume;
    std::string bytes;
    bool checksum;
};

std::function<void(PicLoaderTest&)> files(std::vector<Put> puts)
{
    // Captures puts by value, so the vector outlives the call that built the closure.
    return [puts](PicLoaderTest& test) {
        for (const Put& p : puts) test.put(p.volume, p.bytes, p.checksum);
    };
}

// Each row looks at the internal copy first and the USB copy second. In these rows, 7 follows a
// volume with no file, and 8 follows a file that is present but fails its checksum file or a
// record check.
INSTANTIATE_TEST_SUITE_P(
    Files, PicLoaderRefuses,
    ::testing::Values(
        RefusalCase{"NoFileOnEitherVolume", files({}), {1, 13, 7, 13, 7, 0}},
        RefusalCase{"UsbCopyWithoutChecksumFile", files({{Volume::usb, test_hex::program(3), false}}),
                    {1, 13, 7, 13, 8, 0}},
        RefusalCase{"UsbCopyWithBadRecordChecksum", files({{Volume::usb, badRecordChecksum(), true}}),
                    {1, 13, 7, 13, 8, 0}},
        RefusalCase{"UsbCopyWithoutEndOfFileRecord",
                    files({{Volume::usb, test_hex::record(0, 0, {1, 2}) + "\r\n", true}}), {1, 13, 7, 13, 8, 0}},
        RefusalCase{"InternalCopyWithBadRecordChecksum", files({{Volume::flash, badRecordChecksum(), true}}),
                    {1, 13, 8, 13, 7, 0}},
        RefusalCase{"InternalCopyFailingItsChecksumFileAndUsbCopyWithout",
                    files({{Volume::flash, test_hex::program(3), false}, {Volume::usb, test_hex::program(3), false}}),
                    {1, 13, 8, 13, 8, 0}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_P(PicLoaderRefuses, SendsNoBootRequest)
{
    // Files must exist before start(), because the search begins on the announcement.
    GetParam().files(*this);
    start();
    coprocessor().announceBootLoader();
    // The first state shows that the announcement was taken; pumping then lets the 3 s texts and
    // the window run out.
    ASSERT_TRUE(waitReal([] { return sawState(1); }));
    ASSERT_TRUE(pumpUntil([this] { return finished(); }));
    EXPECT_EQ(states(), GetParam().states);
    EXPECT_EQ(record().bootRequests, 0);
    EXPECT_FALSE(link->mux->hasPicImage());
    EXPECT_EQ(gSerialRebindRequest.load(), 1u);
}

TEST_F(PicLoaderTest, WithoutAnnouncementTheWindowEndsAfterOneSecond)
{
    start();
    // Taken from the manual clock after the window has begun.
    const host::Tick begun = host::tick();
    // 50 ms steps keep the measured window within one step of its end.
    ASSERT_TRUE(pumpUntil([this] { return finished(); }, 50));
    EXPECT_GE(host::ageMs(host::tick(), begun), 1000u);
    // With no announcement, the only state change is the end of the window.
    EXPECT_EQ(states(), std::vector<int>{0});
    EXPECT_EQ(gSerialRebindRequest.load(), 1u);
    EXPECT_EQ(record().bootRequests, 0);
}

TEST_F(PicLoaderTest, UnansweredBootRequestShowsNoResponse)
{
    put(Volume::flash, test_hex::program(2), true);
    // The boot request goes out but gets no ready byte back.
    start(with([](sim::CoprocessorConfig& c) { c.answerBootRequest = false; }));
    coprocessor().announceBootLoader();
    ASSERT_TRUE(coprocessor().waitUntil([](const sim::CoprocessorRecord& r) { return r.bootRequests == 1; }, 30000));
    // Only the high half of the ready byte 0x06 on channel 7: nothing arrives.
    const std::uint8_t truncated[] = {0xF0};
    // Only half a data byte reaches channel 7, so the loader receives nothing it can decode and
    // must time out.
    coprocessor().sendRaw(truncated);
    ASSERT_TRUE(pumpUntil([this] { return finished(); }));
    // The sequence ends in 2 instead of 10, and no record is sent.
    EXPECT_EQ(states(), (std::vector<int>{1, 13, 1, 2, 0}));
    EXPECT_TRUE(record().bootRecords.empty());
}

// Channel-7 data bytes as the link carries them.
std::vector<std::uint8_t> onChannel(int channel, std::initializer_list<std::uint8_t> bytes)
{
    std::vector<std::uint8_t> wire;
    for (std::uint8_t b : bytes) {
        // The high nibble goes first, marked by bit 0x10, then the low nibble, each under the
        // channel in the top three bits. For example, channel 7 and 'B' (0x42) give 0xF4 and then
        // 0xE2. The channel must fit in three bits.
        wire.push_back(static_cast<std::uint8_t>((channel << 5) | 0x10 | (b >> 4)));
        wire.push_back(static_cast<std::uint8_t>((channel << 5) | (b & 0x0F)));
    }
    return wire;
}

std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    // Concatenates the parts in order.
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct StreamCase {
    const char* name;
    std::vector<std::uint8_t> before;  // raw link bytes ahead of a good announcement
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class PicLoaderStream : public PicLoaderTest, public ::testing::WithParamInterface<StreamCase> {};

// Whatever came before, one good 'B' 'L' gives exactly one look for the file.
TEST_P(PicLoaderStream, OnlyAGoodAnnouncementStartsALoad)
{
    start();
    // Sent before the announcement, so any state the raw bytes trigger would show up ahead of the
    // expected sequence.
    coprocessor().sendRaw(GetParam().before);
    coprocessor().announceBootLoader();
    ASSERT_TRUE(waitReal([] { return sawState(1); }));
    ASSERT_TRUE(pumpUntil([this] { return finished(); }));
    // With no files put, this is the search of both volumes and nothing else.
    EXPECT_EQ(states(), (std::vector<int>{1, 13, 7, 13, 7, 0}));
    EXPECT_EQ(record().bootRequests, 0);
}

// The rows feed partial or wrong announcements on channel 7, the announcement on other channels,
// and bytes with no valid pairing. None of them may start a load or a second search.
INSTANTIATE_TEST_SUITE_P(
    Replies, PicLoaderStream,
    ::testing::Values(StreamCase{"BFollowedByOther", onChannel(7, {'B', 'X'})},
                      StreamCase{"BThenBThenL", onChannel(7, {'B', 'B', 'L'})},
                      StreamCase{"LAlone", onChannel(7, {'L', 'L'})},
                      StreamCase{"ReadyWithoutAnImage", onChannel(7, {0x06, 0x06})},
                      StreamCase{"TruncatedAnnouncement", join({{0xF4, 0xE2, 0xF4}, onChannel(7, {'X'})})},
                      StreamCase{"StrayLowNibbles", {0xE2, 0xEC, 0xE6}},
                      StreamCase{"AnnouncementOnOtherChannels",
                                 join({onChannel(6, {'B', 'L'}), onChannel(1, {'B', 'L'}), {0x02, 0x0C}})},
                      StreamCase{"Garbage", {0xFF, 0x00, 0x16, 0x06, 0x18, 0x7A, 0xF4}}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });


}  // namespace
