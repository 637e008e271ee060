// The servo software upload: the upgrade file reader's checks, and the upload to the simulated
// servos' boot loader through a port that hands the display's bytes to the simulator and returns
// its answers (a read with nothing waiting passes its time-out on the manual clock), so every case
// runs on one thread. The watchdog client is checked before every write of the upload.

#include "base/serial_port.h"
#include "base/watchdog/watchdog.h"
#include "pfd/servo_link.h"
#include "pfd/servo_link_upgrade_file.h"
#include "settings/autopilot_servo_settings.h"
#include "sim/servo_sim.h"

#include "host/file.h"
#include "host/time.h"

#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace servo_upload_test {

using Bytes = std::vector<std::uint8_t>;

void putLe32(Bytes& out, std::uint32_t v)
{
    // Little-endian, low byte first. For example, 2048 becomes 00 08 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes deflateBytes(const Bytes& raw)
{
    // compressBound gives the largest zlib output this input can need. After compress, `size`
    // holds the real length, and the buffer is cut to it.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    out.resize(size);
    return out;
}

// The image bytes a record carries: a pattern that differs from block to block.
Bytes patternBytes(std::size_t count, std::uint8_t seed)
{
    Bytes b(count);
    // The (i >> 6) term adds one every 64 bytes, so no two 64-byte blocks repeat. For example,
    // with seed 3 the bytes are 3, 10, 17, …
    for (std::size_t i = 0; i < count; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 6));
    return b;
}

struct RecordSpec {
    // The defaults, kind 1 from 2048 to 4096, make up the record the file checks accept. The
    // fields are filled by position in the cases below.
    std::uint8_t kind = 1;
    std::uint8_t version = 12;
    std::uint32_t start = 2048;
    std::uint32_t end = 4096;
    int inflatedDelta = 0;       // bytes more (or fewer) in the stream than end - start
    std::int64_t storedDelta = 0;  // added to the stored compressed length
    std::uint8_t seed = 3;
};

Bytes recordBytes(const RecordSpec& r)
{
    // A negative count, from a large negative inflatedDelta, is clamped to 0 on the next line.
    const std::int64_t rawCount = static_cast<std::int64_t>(r.end) - r.start + r.inflatedDelta;
    const Bytes stream = deflateBytes(patternBytes(static_cast<std::size_t>(std::max<std::int64_t>(rawCount, 0)), r.seed));
    // Record layout: kind, a fixed 1, version, then start, end and stored length as 32-bit
    // little-endian values, then the stream. storedDelta changes only the stored length, never the
    // stream.
    Bytes out = {r.kind, 1, r.version};
    putLe32(out, r.start);
    putLe32(out, r.end);
    putLe32(out, static_cast<std::uint32_t>(static_cast<std::int64_t>(stream.size()) + r.storedDelta));
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

Bytes servoFile(const std::vector<RecordSpec>& records, std::uint32_t version = 1, const char* magic = "ZUVSERVOUPGRADE")
{
    // Exactly 15 magic bytes with no terminator, followed by the file version.
    Bytes out(magic, magic + 15);
    putLe32(out, version);
    for (const RecordSpec& r : records) {
        const Bytes b = recordBytes(r);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

ServoFirmwareImage* parseOrNull(const Bytes& file)
{
    ServoFirmwareImage* head = nullptr;
    // false asks for a full parse with images. On failure the head must still be null.
    if (!parseServoUpgradeFile(file.data(), file.size(), &head, false)) {
        EXPECT_EQ(head, nullptr) << "nothing is added on failure";
        return nullptr;
    }
    return head;
}

// ---- file checks ---------------------------------------------------------------------------------

struct FileCase {
    const char* name;
    Bytes file;
    bool accepted;
};

std::vector<FileCase> fileCases()
{
    // oneShort loses the last stream byte. trailingHeader gains five bytes after a whole record,
    // fewer than the 15 bytes a record header takes.
    Bytes oneShort = servoFile({RecordSpec{}});
    oneShort.pop_back();
    Bytes headerOnly = servoFile({});
    Bytes trailingHeader = servoFile({RecordSpec{}});
    trailingHeader.insert(trailingHeader.end(), {1, 1, 2, 0, 8});
    return {
        {"OneKindOneRecord", servoFile({RecordSpec{}}), true},
        {"KindTwoAndKindZero", servoFile({RecordSpec{2, 5, 4096, 8192}, RecordSpec{0, 5, 2048, 3000}}), true},
        {"WrongMagic", servoFile({RecordSpec{}}, 1, "ZUVSERVOUPGRADX"), false},
        {"VersionTwo", servoFile({RecordSpec{}}, 2), false},
        {"NoRecord", headerOnly, false},
        {"StreamOneByteShort", servoFile({RecordSpec{1, 12, 2048, 4096, -1}}), false},
        {"StreamOneByteLong", servoFile({RecordSpec{1, 12, 2048, 3000, 1}}), false},
        {"StartNot2048ForKind1", servoFile({RecordSpec{1, 12, 4096, 4096}}), false},
        {"StartNot4096ForKind2", servoFile({RecordSpec{2, 12, 2048, 8192}}), false},
        {"EndPastTheImage", servoFile({RecordSpec{1, 12, 2048, 4097}}), false},
        {"StoredLengthZero", servoFile({RecordSpec{1, 12, 2048, 4096, 0, -1000000}}), false},
        {"StoredLengthPastTheFile", servoFile({RecordSpec{1, 12, 2048, 4096, 0, 1}}), false},
        {"StoredLengthAboveTheBound", servoFile({RecordSpec{1, 12, 2048, 4096, 0, 9000}}), false},
        {"FileCutInTheStream", oneShort, false},
        {"PartialRecordHeaderAtTheEnd", trailingHeader, false},
    };
}

class ServoUpgradeFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(ServoUpgradeFile, AcceptsOnlyWholeSoundFiles)
{
    // A case counts as accepted exactly when the parse returns a list.
    const FileCase& c = GetParam();
    ServoFirmwareImage* head = parseOrNull(c.file);
    EXPECT_EQ(head != nullptr, c.accepted);
    freeServoFirmwareImages(head);
}

INSTANTIATE_TEST_SUITE_P(Files, ServoUpgradeFile, ::testing::ValuesIn(fileCases()),
                         [](const ::testing::TestParamInfo<FileCase>& i) { return std::string(i.param.name); });

TEST(ServoUpgradeFileImage, ImageIsFilledWithFFAroundTheRecordAndTheHeaderFormReadsOnlyTheVersion)
{
    // The first record is kind 0, 2048 to 3000, with seed 9. The second is kind 2, 4096 to 8192.
    // The list keeps file order, with image sizes 4096 and 8192.
    const Bytes file = servoFile({RecordSpec{0, 7, 2048, 3000, 0, 0, 9}, RecordSpec{2, 8, 4096, 8192}});
    ServoFirmwareImage* head = parseOrNull(file);
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->next, nullptr);
    EXPECT_EQ(head->imageSize, 4096u);
    EXPECT_EQ(head->next->imageSize, 8192u);
    // 952 = 3000 - 2048, the bytes the first record carries.
    const Bytes pattern = patternBytes(952, 9);
    EXPECT_TRUE(std::all_of(head->image.get(), head->image.get() + 2048, [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), head->image.get() + 2048));
    EXPECT_TRUE(std::all_of(head->image.get() + 3000, head->image.get() + 4096, [](std::uint8_t b) { return b == 0xFF; }));
    freeServoFirmwareImages(head);

    ServoFirmwareImage* header = nullptr;
    // true asks for the header form: only the first record, with its version 7 and no image.
    ASSERT_TRUE(parseServoUpgradeFile(file.data(), file.size(), &header, true));
    EXPECT_EQ(header->version, 7);
    EXPECT_EQ(header->next, nullptr) << "the first record's header only";
    EXPECT_EQ(header->image, nullptr);
    freeServoFirmwareImages(header);
}

class ServoUpgradeFileOnDisk : public UnitRootFixture {};

TEST_F(ServoUpgradeFileOnDisk, ReadsAnOpenFileFromItsStart)
{
    const Bytes bytes = servoFile({RecordSpec{}});
    put("servo.dat", std::string(bytes.begin(), bytes.end()));
    host::File file = host::File::open(L"\\FlashFX Disk\\servo.dat", host::Access::read, host::Share::read,
                                       host::Disposition::openExisting);
    ASSERT_TRUE(file.isOpen());
    // The file is seeked to 7 first. The read still succeeds with kind 1, so the reader starts
    // from the file's start, and the header read after it does too.
    file.seek(7, host::SeekFrom::start);
    ServoFirmwareImage* head = nullptr;
    ASSERT_TRUE(readServoUpgradeFile(&head, file));
    EXPECT_EQ(head->kind, 1);
    freeServoFirmwareImages(head);
    ServoFirmwareImage* header = nullptr;
    ASSERT_TRUE(readServoUpgradeFileHeader(&header, file));
    EXPECT_EQ(header->version, 12);
    freeServoFirmwareImages(header);
}

TEST(ServoUploadStateTexts, EachState)
{
    const std::vector<std::pair<int, std::wstring>> table = {
        {0, L"(Change to start)"},        {1, L"Reading file..."},          {2, L"Preparing for update..."},
        {3, L"Requesting boot loader..."}, {5, L"Done"},                     {7, L"Not enough memory in DU"},
        {8, L"Bad upgrade file"},         {9, L"Boot loader not detected"}, {10, L"Update failed"},
        {11, L"Update not compatible"},
    };
    for (const auto& [state, text] : table) EXPECT_EQ(servoUploadStateText(state, 0), text) << state;
    // Progress is in tenths of a percent: 968 reads as 96.8%.
    EXPECT_EQ(servoUploadStateText(4, 968), L"Sending... 96.8%");
    EXPECT_EQ(servoUploadStateText(4, 0), L"Sending... 0.0%");
}

// ---- the upload ----------------------------------------------------------------------------------

// Both sides of the servo line for the upload: writes go to the simulated servos, their answers
// wait for the next read; a read with nothing waiting passes its time-out on the manual clock.
// Before every write it checks that the watchdog client was kicked since the write before, and it
// samples the upload's state and progress.
class ServoUploadPort : public SerialPort {
public:
    ServoUploadPort(sim::ServoSim& servos, host::ManualClock& clock, ServoLink& link, WatchdogClient& client)
        : servos_(servos), clock_(clock), link_(link), client_(client)
    {
    }
    bool startInput() override { return true; }
    bool stopInput() override { return true; }
    bool startOutput() override { return true; }
    bool stopOutput() override { return true; }
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override
    {
        // With nothing waiting, the read passes its whole time-out on the manual clock and returns
        // true with 0 bytes. This is how time passes for the upload on a single thread.
        count = 0;
        if (pending_.empty()) {
            clock_.advance(timeout_);
            return true;
        }
        while (count < maximum && !pending_.empty()) {
            buffer[count++] = pending_.front();
            pending_.pop_front();
        }
        return true;
    }
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override
    {
        // A write counts as unkicked when the heartbeat differs from gWatchdogClock. Moving the
        // clock by 1000 right after means the next write is counted unless the heartbeat matches
        // the new value before it.
        if (client_.heartbeat.load() != gWatchdogClock.load()) ++writesWithoutKick;
        gWatchdogClock.fetch_add(1000);
        ++writes;
        // Sampled before the simulator answers, so each entry shows the link's state at that
        // write.
        states.push_back(link_.uploadState(kServoPitch));
        progress.push_back(link_.uploadProgress(kServoPitch));
        const Bytes answer = servos_.respond(bytes, count);
        // Answers wait for later reads, never the same call.
        pending_.insert(pending_.end(), answer.begin(), answer.end());
        written = count;
        return true;
    }
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    // Any answers still waiting are dropped.
    void flush() override { pending_.clear(); }
    // Kept so that a read with nothing waiting advances the clock by exactly this much.
    void setReadTimeout(std::uint32_t ms) override { timeout_ = ms; }
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override { return timeout_; }

    int writes = 0;
    int writesWithoutKick = 0;
    std::vector<int> states;
    std::vector<int> progress;

private:
    sim::ServoSim& servos_;
    host::ManualClock& clock_;
    ServoLink& link_;
    WatchdogClient& client_;
    std::deque<std::uint8_t> pending_;
    std::uint32_t timeout_ = 0;
};

class ServoUpload : public ::testing::Test {
protected:
    // The pitch servo is the one uploaded, and its direction is set for each test.
    void SetUp() override { gServoDirection[kServoPitch] = 1; }
    void TearDown() override { gServoDirection[kServoPitch] = 0; }

    void load(const Bytes& file)
    {
        ServoFirmwareImage* head = parseOrNull(file);
        ASSERT_NE(head, nullptr);
        // The link takes the list. The tests then expect it freed after every upload, good or
        // failed.
        link.setFirmwareImages(kServoPitch, head);
    }
    // Runs the upload to the pitch servo of a simulator with this boot loader kind.
    void upload(sim::ServoSim& servos)
    {
        // A new port for each upload, so its counters and samples start empty. The one port serves
        // as both reader and writer.
        port = std::make_unique<ServoUploadPort>(servos, clock, link, client);
        link.uploadFirmware(kServoPitch, *port, *port, &client);
    }

    host::ManualClock clock;
    ServoLink link;
    WatchdogClient client{"Servo", host::ThreadId{}, host::ThreadHandle{}};
    std::unique_ptr<ServoUploadPort> port;
};

TEST_F(ServoUpload, KindOneRecordGoesOutInThirtyTwoAcknowledgedBlocks)
{
    // One 2048-byte record at 2048 gives 2048 / 64 = 32 blocks.
    load(servoFile({RecordSpec{}}));
    sim::ServoSim servos(nullptr);
    upload(servos);

    EXPECT_EQ(link.uploadState(kServoPitch), kServoUploadDone);
    EXPECT_EQ(servoUploadStateText(link.uploadState(kServoPitch), 0), L"Done");
    EXPECT_FALSE(link.hasFirmwareImages(kServoPitch)) << "the list is freed";
    EXPECT_EQ(servos.blocksReceived(kServoPitch), 32);
    EXPECT_EQ(servos.bootRequests(kServoPitch), 1);
    // Writes: the boot request, the software start, then one per block; the progress seen at each
    // block's write is that of the block before.
    ASSERT_EQ(port->writes, 34);
    // Index 3 is block 1's write. Block k's write sees (k - 1) × 64 × 1000 / 2048, the last of
    // them being 30 × 64000 / 2048 = 937.
    std::vector<int> seen(port->progress.begin() + 3, port->progress.end());
    std::vector<int> expected;
    for (int k = 0; k < 31; ++k) expected.push_back(k * 64 * 1000 / 2048);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(expected.back(), 937);
    // 31 × 64000 / 2048 = 968, so progress never reaches 1000.
    EXPECT_EQ(link.uploadProgress(kServoPitch), 968) << "the last block's progress";
    EXPECT_EQ(port->states.front(), kServoUploadRequestingBoot);
    EXPECT_EQ(port->states.back(), kServoUploadSending);

    // The servo receives the whole 4096-byte image, including the leading 2048 bytes of 0xFF.
    Bytes image(4096, 0xFF);
    const Bytes pattern = patternBytes(2048, 3);
    std::copy(pattern.begin(), pattern.end(), image.begin() + 2048);
    EXPECT_EQ(servos.receivedImage(kServoPitch), image);
    EXPECT_EQ(port->writesWithoutKick, 0) << "the watchdog client is kicked before every write";
    // Both go back to 0xFF, so the query pass learns them again.
    EXPECT_EQ(link.version(kServoPitch), 0xFF) << "the version is asked for again";
    EXPECT_EQ(link.acknowledgedTorque(kServoPitch), 0xFF);
}

TEST_F(ServoUpload, UploadStartClearsTheNeedsSoftwareCount)
{
    // Three such statuses bring the count to its maximum of 3, which the upload must then clear.
    const std::uint8_t bootLoaderStatus = static_cast<std::uint8_t>(0x80 + kServoPitch * 32 + 0x1F);
    for (int i = 0; i < 3; ++i) link.processReceived(&bootLoaderStatus, 1, clock.now());
    ASSERT_EQ(link.needsSoftwareCount(kServoPitch), 3);
    load(servoFile({RecordSpec{}}));
    sim::ServoSim servos(nullptr);
    upload(servos);
    EXPECT_EQ(link.uploadState(kServoPitch), kServoUploadDone);
    EXPECT_EQ(link.needsSoftwareCount(kServoPitch), 0) << "no \"Needs Software\" line after a good update";
}

TEST_F(ServoUpload, RecordEndingBeforeTheImageEndSendsFFUpToTheImageEnd)
{
    // A record ending at 2500 still gives 32 blocks, with 0xFF from 2500 up to 4096.
    load(servoFile({RecordSpec{0, 4, 2048, 2500}}));
    sim::ServoSim servos(nullptr);
    upload(servos);
    EXPECT_EQ(link.uploadState(kServoPitch), kServoUploadDone);
    EXPECT_EQ(servos.blocksReceived(kServoPitch), 32);
    const Bytes image = servos.receivedImage(kServoPitch);
    ASSERT_EQ(image.size(), 4096u);
    EXPECT_TRUE(std::all_of(image.begin() + 2500, image.end(), [](std::uint8_t b) { return b == 0xFF; }));
}

TEST_F(ServoUpload, KindTwoBootLoaderTakesTheKindTwoRecordOrNothing)
{
    sim::ServoSimConfig config;
    config.hardwareKind = 2;
    {
        // Neither record is kind 2, so nothing is sent and the list is still freed.
        load(servoFile({RecordSpec{0, 4, 2048, 4096}, RecordSpec{1, 4, 2048, 4096}}));
        sim::ServoSim servos(nullptr, config);
        upload(servos);
        EXPECT_EQ(link.uploadState(kServoPitch), kServoUploadNotCompatible);
        EXPECT_EQ(servoUploadStateText(link.uploadState(kServoPitch), 0), L"Update not compatible");
        EXPECT_EQ(servos.blocksReceived(kServoPitch), 0);
        EXPECT_FALSE(link.hasFirmwareImages(kServoPitch));
    }
    {
        load(servoFile({RecordSpec{1, 4, 2048, 4096}, RecordSpec{2, 6, 4096, 8192, 0, 0, 5}}));
        sim::ServoSim servos(nullptr, config);
        upload(servos);
        EXPECT_EQ(link.uploadState(kServoPitch), kServoUploadDone);
        // Kind 2 runs from 4096 to 8192: 4096 / 64 = 64 blocks, with the seed-5 pattern in the
        // upper half.
        EXPECT_EQ(servos.blocksReceived(kServoPitch), 64);
        const Bytes image = servos.receivedImage(kServoPitch);
        const Bytes pattern = patternBytes(4096, 5);
        ASSERT_EQ(image.size(), 8192u);
        EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), image.begin() + 4096));
        EXPECT_EQ(port->writesWithoutKick, 0);
    }
}

TEST_F(ServoUpload, NoBootAnswerInTenAttempts)
{
    load(servoFile({RecordSpec{}}));
    sim::ServoSim servos(nullptr);
    servos.setBootSilent(kServoPitch, true);
    const host::Tick start = clock.now();
    upload(servos);
    EXPECT_EQ(link.uploadState(kServoPitch), kServoUploadNoBootLoader);
    EXPECT_EQ(servoUploadStateText(link.uploadState(kServoPitch), 0), L"Boot loader not detected");
    EXPECT_EQ(servos.bootRequests(kServoPitch), 10);
    // 10 attempts × (100 + 1000 ms) = 11000 ms on the manual clock.
    EXPECT_EQ(host::ageMs(clock.now(), start), 10u * 1100u) << "100 ms discarded and a 1000 ms read per attempt";
    EXPECT_FALSE(link.hasFirmwareImages(kServoPitch));
    EXPECT_EQ(port->writesWithoutKick, 0) << "kicked at every attempt, past the thread's 15000 ms";
}

TEST_F(ServoUpload, DroppedAcknowledgementFailsTheUpdate)
{
    load(servoFile({RecordSpec{}}));
    sim::ServoSim servos(nullptr);
    // Block index 5 gets no answer. Blocks 0 to 5, six in all, arrive, and sending stops there.
    servos.dropBlockAcknowledgement(kServoPitch, 5);
    upload(servos);
    EXPECT_EQ(link.uploadState(kServoPitch), kServoUploadFailed);
    EXPECT_EQ(servoUploadStateText(link.uploadState(kServoPitch), 0), L"Update failed");
    EXPECT_EQ(servos.blocksReceived(kServoPitch), 6) << "nothing is sent after the silent block";
    // Progress stays at block 4's value, 4 × 64000 / 2048 = 125, because block 5 is never
    // answered.
    EXPECT_EQ(link.uploadProgress(kServoPitch), 4 * 64 * 1000 / 2048);
    EXPECT_FALSE(link.hasFirmwareImages(kServoPitch));
    EXPECT_EQ(link.version(kServoPitch), 0xFF);
}

TEST_F(ServoUpload, EngagedServoIsDisengagedForTheBootLoad)
{
    load(servoFile({RecordSpec{}}));
    sim::ServoSim servos(nullptr);
    // Heard and engaged by a key.
    const std::uint8_t status = 0x80 | (kServoPitch << 5) | 0x01;
    link.processReceived(&status, 1, clock.now());
    link.engageServo(kServoPitch, 1);
    ASSERT_TRUE(link.isEngaged(kServoPitch));
    upload(servos);
    // The upload disengages the servo with reason kDisengageBootload and still completes.
    EXPECT_FALSE(link.isEngaged(kServoPitch));
    EXPECT_EQ(link.disengageReason(kServoPitch), kDisengageBootload);
    EXPECT_GE(servos.releasesReceived(kServoPitch), 1) << "the Release goes out before the boot request";
    EXPECT_EQ(link.uploadState(kServoPitch), kServoUploadDone);
}

}  // namespace servo_upload_test
