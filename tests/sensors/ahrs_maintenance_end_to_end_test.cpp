// test-label: threads
// unity: alone (its helpers share names with other tests of the folder)
// The AHRS maintenance functions against simulated units on in-process lines (real clock; every
// wait has a generous limit): calibration sharing between two units with one magnetometer, and the
// software upload through both boot loaders.

#include "io/internal_serial_port.h"
#include "sensors/ahrs_calibration_image.h"
#include "sensors/ahrs_software_upload.h"
#include "sensors/ahrs_units.h"
#include "sim/ahrs_sim.h"

#include "host/options.h"
#include "host/serial.h"
#include "support/ahrs_sim_lines.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace {

// Checks the condition every 5 ms and returns true as soon as it holds; after limitMs (40 s by
// default) it checks one last time, so a condition that comes true right at the limit still
// passes.
bool eventually(const std::function<bool()>& condition, int limitMs = 40000)
{
    for (int waited = 0; waited < limitMs; waited += 5) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Builds one heap-allocated upgrade record whose type is the given letter and whose size and
// capacity both equal the data length. The buffer gets one byte more than the data, and only the
// data bytes are copied. The tests never free the record themselves; they hand it to
// startSoftwareUpgrade.
AhrsUpgradeRecord* record(char type, const std::string& data)
{
    auto* r = new AhrsUpgradeRecord;
    r->type = static_cast<std::uint8_t>(type);
    r->size = static_cast<std::uint32_t>(data.size());
    r->capacity = r->size;
    r->data.reset(new std::uint8_t[data.size() + 1]);
    std::copy(data.begin(), data.end(), r->data.get());
    return r;
}

// Byte i is (i * 13 + 7) truncated to a char, so i = 0 gives 7 and i = 20 gives 267, which becomes
// 11. The multiplier is odd, so the 256 bytes of each span are all different, and a block landing
// at the wrong offset changes the compared image.
std::string binaryImage(std::size_t size)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 13 + 7);
    return s;
}

// Two data records and an end-of-file record in Intel HEX form, the last with no line ending; the
// simulator's boot record must equal this string exactly.
const std::string kHex = ":10010000214601360121470136007EFE09D2190140\r\n"
                         ":100110002146017E17C20001FF5F16002148011928\r\n"
                         ":00000001FF";

// The upload tests take their status and progress words from this fixture.
class AhrsMaintenanceEndToEnd : public AhrsSimLinesFixture {
protected:
    // Unit k on an in-process line to a simulator (COM1 for unit 0, COM3 for unit 1).
    sim::AhrsSim* start(int k, sim::AhrsSimConfig config) { return startAhrsSim(k, config); }

    // An upload's status and progress words outlive the units (the reader writes them until the
    // upload ends).
    std::atomic<std::int32_t> status_{0};
    std::atomic<float> progress_{0};
};

// A word below zero is not yet known. The tests wait for all four before any maintenance step, so
// the reader has already read the unit's words.
bool wordsKnown(const AhrsUnit& u)
{
    return u.unitIdentification.load() >= 0 && u.magnetometerIdentification.load() >= 0 &&
           u.calibrationValidByte.load() >= 0 && u.calibrationStamp.load() >= 0;
}

// Two units reporting the same magnetometer: a calibration on A is copied into B, and only B's
// differing bytes are written.
TEST_F(AhrsMaintenanceEndToEnd, CalibrationEndingOnOneUnitReachesTheTwin)
{
    sim::AhrsSimConfig a = baseConfig();
    sim::AhrsSimConfig b = baseConfig();
    b.unitIdentification = 0x2A18;  // same magnetometer, same block so far
    sim::AhrsSim* simA = start(0, a);
    sim::AhrsSim* simB = start(1, b);
    ASSERT_NE(simA, nullptr);
    ASSERT_NE(simB, nullptr);
    AhrsUnit& unitA = *gAhrsUnits[0];
    AhrsUnit& unitB = *gAhrsUnits[1];
    ASSERT_TRUE(eventually([&] { return wordsKnown(unitA) && wordsKnown(unitB); }));

    // The calibration command (as the calibration page gives it): the unit calibrates, its stamp
    // and part of its block change; 5 s later the block is read and written into the twin.
    const std::uint16_t oldStamp = static_cast<std::uint16_t>(unitA.calibrationStamp.load());
    // Storing 1 asks the unit to calibrate; the simulator counts each calibration it runs.
    unitA.magCalCommand.store(1);
    ASSERT_TRUE(eventually([&] { return simA->magCalRuns() == 1; }));
    ASSERT_TRUE(eventually([&] { return unitA.calibrationCount.load() == 1 && wordsKnown(unitA); }));
    // Each calibration raises the stamp by one, and the next checks show the twin taking the same
    // value.
    EXPECT_EQ(unitA.calibrationStamp.load(), oldStamp + 1);
    const auto ended = std::chrono::steady_clock::now();
    // The limit is 60 s because the copy first waits 5 s and then reads and writes the block over
    // the line.
    ASSERT_TRUE(eventually([&] { return unitB.copyProgress() == 100 && !unitB.copyThreadRunning(); }, 60000));
    // Here 4900 rather than 5000 leaves a margin for the 5 ms poll that noticed the end of the
    // calibration.
    EXPECT_GE(std::chrono::steady_clock::now() - ended, std::chrono::milliseconds(4900));
    EXPECT_EQ(unitA.copyProgress(), 100);

    // Only the differing bytes were written, and 363 with them.
    const std::vector<std::uint16_t> written = simB->writtenAddresses();
    // The changed block bytes lie 71 apart, starting at 3. Comparing the set and then the size
    // (next lines) shows that each address was written exactly once.
    const std::set<std::uint16_t> expected = {3, 3 + 71, 3 + 142, 3 + 213, 3 + 284, 363};
    EXPECT_EQ(std::set<std::uint16_t>(written.begin(), written.end()), expected);
    EXPECT_EQ(written.size(), expected.size());
    // Every address from 3 to 364 must match after the copy; a mismatch reports its address.
    for (std::uint16_t address = 3; address <= 364; ++address) EXPECT_EQ(simB->memory(address), simA->memory(address)) << address;
    // The twin's words follow the image.
    EXPECT_EQ(unitB.calibrationStamp.load(), oldStamp + 1);
    EXPECT_EQ(unitB.calibrationCount.load(), 1u);

    // Both summaries agree now.
    EXPECT_EQ(getMagCalSyncState(0), kMagCalValid);
    EXPECT_EQ(getMagCalSyncState(1), kMagCalValid);
}

TEST_F(AhrsMaintenanceEndToEnd, FailedReadEndsWithProgressMinusOne)
{
    sim::AhrsSim* simA = start(0, baseConfig());
    AhrsUnit& unit = *gAhrsUnits[0];
    ASSERT_TRUE(eventually([&] { return wordsKnown(unit); }));
    // Replies with another count for every attempt of the first read.
    simA->setWrongCountReplies(1000);
    unit.startParameterRead();
    ASSERT_TRUE(eventually([&] { return unit.copyProgress() == -1 && !unit.copyThreadRunning(); }, 60000));
    simA->setWrongCountReplies(0);
}

// blocks is the number of 64-byte boot blocks the loader should receive. For example, 128 bytes
// make 2 full blocks, while 200 bytes make 3 full blocks plus an 8-byte remainder, so 4.
struct BinaryCase {
    const char* name;
    std::size_t size;
    std::uint32_t blocks;
};

class AhrsBinaryUpload : public AhrsMaintenanceEndToEnd, public ::testing::WithParamInterface<BinaryCase> {};

TEST_P(AhrsBinaryUpload, ImageArrivesWhole)
{
    sim::AhrsSimConfig c = baseConfig();
    c.bootLoader = sim::AhrsSimConfig::BootLoader::binary;
    sim::AhrsSim* s = start(0, c);
    AhrsUnit& unit = *gAhrsUnits[0];
    ASSERT_TRUE(eventually([&] { return wordsKnown(unit); }));
    const std::string image = binaryImage(GetParam().size);
    std::atomic<std::int32_t>& status = status_;
    std::atomic<float>& progress = progress_;
    // The upload is queued at once and runs in the background, so the request is already pending
    // on the next line, and status moves on while the test polls it.
    unit.startSoftwareUpgrade(record('M', image), &status, &progress);
    EXPECT_TRUE(unit.isSoftwareUpgradePending());
    ASSERT_TRUE(eventually([&] { return status.load() == kAhrsUploadComplete; })) << status.load();
    EXPECT_FALSE(unit.isSoftwareUpgradePending());
    const sim::AhrsSimBootRecord r = s->bootRecord();
    EXPECT_EQ(std::string(r.image.begin(), r.image.end()), image);
    EXPECT_EQ(r.blocks, GetParam().blocks);  // no empty block after an exact multiple of 64
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(progress.load(), 100.0f);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AhrsBinaryUpload,
                         ::testing::Values(BinaryCase{"ExactMultipleOf64", 128, 2}, BinaryCase{"Remainder", 200, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// variant is the binary loader's reported variant, and wrongAck and checksum make the simulator
// answer wrongly. hexOnly sends a 'B' hex record instead of an 'M' image, and status is the final
// status the case must reach.
struct BinaryFault {
    const char* name;
    std::uint8_t variant;
    bool wrongAck;
    bool hexOnly;
    bool checksum;
    int status;
};

class AhrsBinaryUploadFault : public AhrsMaintenanceEndToEnd, public ::testing::WithParamInterface<BinaryFault> {};

TEST_P(AhrsBinaryUploadFault, EndsWithItsStatus)
{
    const BinaryFault& f = GetParam();
    sim::AhrsSimConfig c = baseConfig();
    c.bootLoader = sim::AhrsSimConfig::BootLoader::binary;
    c.bootVariant = f.variant;
    sim::AhrsSim* s = start(0, c);
    s->setBootWrongAck(f.wrongAck);
    s->setBootChecksumFails(f.checksum);
    AhrsUnit& unit = *gAhrsUnits[0];
    ASSERT_TRUE(eventually([&] { return wordsKnown(unit); }));
    std::atomic<std::int32_t>& status = status_;
    std::atomic<float>& progress = progress_;
    // A 300-byte image is four full blocks plus a 44-byte remainder.
    unit.startSoftwareUpgrade(f.hexOnly ? record('B', kHex) : record('M', binaryImage(300)), &status, &progress);
    ASSERT_TRUE(eventually([&] { return status.load() == f.status; })) << status.load();
}

INSTANTIATE_TEST_SUITE_P(Faults, AhrsBinaryUploadFault,
                         ::testing::Values(BinaryFault{"UnexpectedAckOffset", 0, true, false, false, kAhrsUploadTransferError},
                                           BinaryFault{"VariantOtherThan0", 1, false, false, false, kAhrsUploadIncompatible},
                                           BinaryFault{"HexRecordsOnly", 0, false, true, false, kAhrsUploadIncompatible},
                                           BinaryFault{"ChecksumFailure", 0, false, false, true, kAhrsUploadChecksumFailure}),
                         [](const auto& info) { return std::string(info.param.name); });

// wrongEchoAt is 0 in the cases that want correct echoes and 5 in the WrongEcho case. noPrompt
// makes the letter loader stay silent, which must end as not activated.
struct HexCase {
    const char* name;
    bool noPrompt;
    std::uint32_t wrongEchoAt;
    bool checksum;
    int status;
};

class AhrsIntelHexUpload : public AhrsMaintenanceEndToEnd, public ::testing::WithParamInterface<HexCase> {};

TEST_P(AhrsIntelHexUpload, LetterBootLoader)
{
    const HexCase& h = GetParam();
    sim::AhrsSimConfig c = baseConfig();
    c.bootLoader = sim::AhrsSimConfig::BootLoader::letter;
    sim::AhrsSim* s = start(0, c);
    s->setBootNoPrompt(h.noPrompt);
    s->setBootWrongEchoAt(h.wrongEchoAt);
    s->setBootChecksumFails(h.checksum);
    AhrsUnit& unit = *gAhrsUnits[0];
    ASSERT_TRUE(eventually([&] { return wordsKnown(unit); }));
    std::atomic<std::int32_t>& status = status_;
    std::atomic<float>& progress = progress_;
    AhrsUpgradeRecord* list = record('B', kHex);
    // A second record of type 'C' is chained after the hex record; the success case checks that
    // the loader received only kHex.
    list->next = record('C', "not this one");
    unit.startSoftwareUpgrade(list, &status, &progress);
    // The statuses it passes through, as seen by polling (the short ones may be missed).
    std::vector<int> seen;
    ASSERT_TRUE(eventually([&] {
        const int now = status.load();
        // Only changes of status are recorded, so a status held for many polls appears once.
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        // Both conditions are needed: the final status is accepted only once the upgrade has
        // stopped being pending.
        return !unit.isSoftwareUpgradePending() && now == h.status;
    }));
    if (h.status == kAhrsUploadComplete) {
        const sim::AhrsSimBootRecord r = s->bootRecord();
        EXPECT_EQ(std::string(r.image.begin(), r.image.end()), kHex);
        EXPECT_EQ(progress.load(), 100.0f);
        // In order: queued/initiating, then the loader's steps.
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << ::testing::PrintToString(seen);
    }
}

// Each case's name field becomes its test name.
INSTANTIATE_TEST_SUITE_P(Cases, AhrsIntelHexUpload,
                         ::testing::Values(HexCase{"Success", false, 0, false, kAhrsUploadComplete},
                                           HexCase{"ChecksumFailure", false, 0, true, kAhrsUploadChecksumFailure},
                                           HexCase{"NoW", true, 0, false, kAhrsUploadNotActivated},
                                           HexCase{"WrongEcho", false, 5, false, kAhrsUploadTransferError}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
