// test-label: threads
// unity: alone (its helpers share names with other tests of the folder)
// The ARINC module's firmware loader and loop test end to end: gArinc's reader and writer on
// "COM1:", an in-process line to the simulated module with its boot loader, ARINC.HEX and its
// checksum file on a temporary flash volume, and the manual clock driving every pause (the
// 3000 ms answer wait, the 3 s a state is shown, the 5000 ms wait for the boot loader, the loop
// test's 250 ms steps).
#include "io/arinc.h"
#include "io/arinc_firmware.h"
#include "io/internal_serial_port.h"
#include "sim/arinc_module_sim.h"
#include "sim/sim_link.h"

#include "common/checksum_file.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Polls a condition on the real clock; the limit only guards against a hang.
bool eventually(const std::function<bool()>& condition, int limitMs = 30000)
{
    for (int waited = 0; waited < limitMs; waited += 2) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

constexpr std::uint32_t kNever = 0xFFFFFFFFu;

// Moves the manual clock in steps until the condition holds, giving the threads a little real time
// after each step. Returns the milliseconds moved (kNever past the limit). A slow machine only
// makes it move further, so callers check lower bounds.
std::uint32_t advanceUntil(const std::function<bool()>& condition, std::uint32_t stepMs, std::uint32_t limitMs)
{
    std::uint32_t moved = 0;
    while (!eventually(condition, 20)) {
        if (moved >= limitMs) return kNever;
        host::clock::advance(stepMs);
        moved += stepMs;
    }
    return moved;
}

const std::string kImage =
    ":020000040000FA\r\n"
    "\r\n"
    ":10000000112233445566778899AABBCCDDEEFF0078\r\n"
    ":10001000FFEEDDCCBBAA99887766554433221100F8\r\n"
    ":00000001FF\r\n";
const std::vector<std::string> kRecords = {":020000040000FA", ":10000000112233445566778899AABBCCDDEEFF0078",
                                           ":10001000FFEEDDCCBBAA99887766554433221100F8", ":00000001FF"};

sim::ArincModuleSimConfig gModuleConfig;
std::atomic<sim::ArincModuleSim*> gModule{nullptr};

class ModuleDevice final : public host::SimulatedDevice {
public:
    explicit ModuleDevice(std::shared_ptr<host::SerialEndpoint> farEnd)
        : module_(sim::endpointLink(std::move(farEnd)), gModuleConfig)
    {
        gModule = &module_;
    }
    ~ModuleDevice() override { gModule = nullptr; }

private:
    sim::ArincModuleSim module_;
};

class ArincLoaderEndToEnd : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        host::clock::useManual();
        host::HostOptions o = host::options();
        o.com[0] = "sim:arinc-loader-e2e";
        o.com[1] = "none";
        o.com[2] = "none";
        host::setOptions(o);
        host::registerSimulatedDevice("arinc-loader-e2e", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
            return std::make_unique<ModuleDevice>(std::move(farEnd));
        });
        gArincFirmwareState = 0;
        gArincFirmwareProgress = 0.0f;
    }

    void TearDown() override
    {
        host::clock::useReal();  // every pause still running ends
        stopArincLoadWorker();
        destroyArinc();
        port_.reset();
        host::registerSimulatedDevice("arinc-loader-e2e", nullptr);
        gArincFirmwareState = 0;
        gModuleConfig = {};
        UnitRootFixture::TearDown();
    }

    // The module on "COM1:" with gArinc's reader and writer.
    void start(const sim::ArincModuleSimConfig& config)
    {
        gModuleConfig = config;
        createArinc();
        arinc_ = gArinc.load();
        port_ = std::make_unique<InternalSerialPort>(L"COM1:");
        port_->setBaud(115200);
        arinc_->attachReader(port_.get());
        arinc_->attachWriter(port_.get());
        ASSERT_TRUE(arinc_->isReaderBound());
        ASSERT_TRUE(arinc_->isWriterBound());
        ASSERT_NE(gModule.load(), nullptr);
    }

    sim::ArincModuleSim& module() { return *gModule.load(); }
    sim::ArincModuleSimLog log() { return module().log(); }

    // ARINC.HEX with its checksum file (whose sum is off by sumError).
    void putImage(const std::string& image, std::uint32_t sumError = 0)
    {
        put("ARINC.HEX", image);
        std::uint32_t sum = sumError;
        for (char c : image) sum += static_cast<unsigned char>(c);
        std::filesystem::create_directories(flash("CHECKSUM"));
        put("CHECKSUM/ARINC.HEX", formatChecksumFile(static_cast<std::uint32_t>(image.size()), sum, 0));
    }

    bool waitFor(const std::function<bool(const sim::ArincModuleSimLog&)>& pred) { return module().waitUntil(pred, 30000); }

    static bool stateIs(int state) { return gArincFirmwareState.load() == state; }

    ARINC* arinc_ = nullptr;
    std::unique_ptr<InternalSerialPort> port_;
};

TEST_F(ArincLoaderEndToEnd, TheImageGoesLineByLineAndTheModuleComesBack)
{
    putImage(kImage);
    sim::ArincModuleSimConfig config;
    config.bootLoader.present = true;
    start(config);
    ASSERT_TRUE(waitFor([](const sim::ArincModuleSimLog& l) { return !l.rateCodes.empty(); }));
    const std::size_t ratesBefore = log().rateCodes.size();

    ASSERT_TRUE(startArincLoad());
    EXPECT_FALSE(startArincLoad()) << "a second start while the first runs";
    ASSERT_TRUE(waitFor([](const sim::ArincModuleSimLog& l) { return l.bootCompleted == 1; }));
    ASSERT_TRUE(eventually([] { return stateIs(5); }));

    const sim::ArincModuleSimLog l = log();
    EXPECT_EQ(l.loadCommands, 1u);
    EXPECT_EQ(l.bootStarts, 1u);
    EXPECT_EQ(l.bootLines, kRecords);
    // Each line with its terminators, the blank line with the one before it; the boot loader
    // restarts on the end record's last character, before its CR LF.
    EXPECT_EQ(l.bootBytes, kImage.substr(0, kImage.size() - 2));
    EXPECT_EQ(l.bootGiveUps, 0u);
    EXPECT_EQ(l.bootStrayBytes, 0u) << "after \"load\" only the loader's bytes reach the boot loader";
    EXPECT_FLOAT_EQ(gArincFirmwareProgress.load(), 1.0f);
    EXPECT_EQ(port_->dataTimeoutMs.load(), 0u) << "no data-loss alarm while the transfer is shown";
    EXPECT_TRUE(isArincFirmwareLoadRunning()) << "the outcome is shown with the module still quiet";

    // The outcome stays 3 s, then the module is idle again, its auxiliary rate and a version
    // request are sent and the link's data-loss alarm is back.
    EXPECT_GE(advanceUntil([] { return stateIs(0); }, 100, 20000), 3000u);
    EXPECT_TRUE(waitFor([&](const sim::ArincModuleSimLog& x) { return x.rateCodes.size() > ratesBefore; }));
    EXPECT_TRUE(eventually([&] { return port_->dataTimeoutMs.load() == 12000u; }));
    EXPECT_NE(advanceUntil([] { return !isArincLoadWorkerRunning(); }, 100, 20000), kNever);
    EXPECT_EQ(gArincFirmwareState.load(), 0);
}

TEST_F(ArincLoaderEndToEnd, AbortByteFromTheBootLoaderGivesLoadError)
{
    putImage(kImage);
    sim::ArincModuleSimConfig config;
    config.bootLoader.present = true;
    config.bootLoader.abortAtLine = 1;
    start(config);
    ASSERT_TRUE(startArincLoad());
    ASSERT_TRUE(eventually([] { return stateIs(9); }));
    EXPECT_EQ(log().bootLines, std::vector<std::string>(kRecords.begin(), kRecords.begin() + 2))
        << "nothing after the aborted line";
    EXPECT_GE(advanceUntil([] { return stateIs(0); }, 100, 20000), 3000u);
}

TEST_F(ArincLoaderEndToEnd, AnUnansweredLineGivesUpAfterThreeSecondsAndAStartMeanwhileDoesNothing)
{
    putImage(kImage);
    sim::ArincModuleSimConfig config;
    config.bootLoader.present = true;
    config.bootLoader.silentFromLine = 1;
    start(config);
    ASSERT_TRUE(startArincLoad());
    ASSERT_TRUE(waitFor([](const sim::ArincModuleSimLog& l) { return l.bootLines.size() == 2; }));
    ASSERT_TRUE(eventually([] { return stateIs(3); }));
    EXPECT_FALSE(startArincLoad()) << "state 3: a start does nothing";
    EXPECT_EQ(gArincFirmwareState.load(), 3);

    EXPECT_GE(advanceUntil([] { return stateIs(4); }, 100, 20000), 3000u);
    EXPECT_TRUE(waitFor([](const sim::ArincModuleSimLog& l) { return l.bootGiveUps == 1; }))
        << "three 0x15 tell the boot loader to give up";
    const sim::ArincModuleSimLog l = log();
    EXPECT_EQ(l.loadCommands, 1u);
    EXPECT_EQ(l.bootLines.size(), 2u);
    EXPECT_GE(advanceUntil([] { return stateIs(0); }, 100, 20000), 3000u);
}

TEST_F(ArincLoaderEndToEnd, TheHandshakeStartsOverOnB)
{
    putImage(kImage);
    sim::ArincModuleSimConfig config;
    config.bootLoader.present = true;
    config.bootLoader.answerStart = false;
    start(config);
    module().startBootLoader(false);
    module().sendBootText("BxL");  // "B" and then anything but "L": back to the start
    module().sendBootText("BL");   // the announcement: the image is read and the start byte sent
    ASSERT_TRUE(waitFor([](const sim::ArincModuleSimLog& l) { return l.bootStarts == 1; }));
    module().sendBootText("BL");  // "B" after the start byte restarts the handshake
    ASSERT_TRUE(waitFor([](const sim::ArincModuleSimLog& l) { return l.bootStarts == 2; }));
    module().acknowledgeStart();
    ASSERT_TRUE(waitFor([](const sim::ArincModuleSimLog& l) { return l.bootCompleted == 1; }));
    ASSERT_TRUE(eventually([] { return stateIs(5); }));
    const sim::ArincModuleSimLog l = log();
    EXPECT_EQ(l.bootStarts, 2u) << "\"BxL\" sent no start byte";
    EXPECT_EQ(l.loadCommands, 0u) << "the module announced itself: no command was needed";
    EXPECT_EQ(l.bootLines, kRecords);
    EXPECT_GE(advanceUntil([] { return stateIs(0); }, 100, 20000), 3000u);
}

TEST_F(ArincLoaderEndToEnd, LoopTestCountsEveryWordOnBothReceivers)
{
    sim::ArincModuleSimConfig config;
    config.loopBack = true;
    start(config);
    std::atomic<bool> done{false};
    std::thread runner([&] {
        arinc_->runOutputTest();
        done = true;
    });
    struct Join {
        std::thread& t;
        ~Join()
        {
            host::clock::useReal();  // on a failed assertion the pauses end at once
            t.join();
        }
    } join{runner};

    for (std::uint32_t n = 1; n <= 31; ++n) {
        ASSERT_TRUE(eventually([&] {
            return gArincLoopTestSent.load() == n && gArincLoopTestMatches[0].load() == n &&
                   gArincLoopTestMatches[1].load() == n;
        })) << "word " << n << ": sent " << gArincLoopTestSent.load() << ", matches " << gArincLoopTestMatches[0].load()
            << " and " << gArincLoopTestMatches[1].load();
        ASSERT_NE(advanceUntil([&] { return gArincLoopTestSent.load() > n || done.load(); }, 250, 5000), kNever);
    }
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    char text[32];
    formatArincLoopTest(text, sizeof text);
    EXPECT_STREQ(text, "T:31 Ch1:31 Ch2:31");
}

// A failed attempt shows its state until the next start and leaves the module in service: the
// writer's labels and port-11 writes go on.
struct FailureCase {
    const char* name;
    enum class File { missing, damaged, good } file;
    int state;
};

class ArincLoaderFailure : public ArincLoaderEndToEnd, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ArincLoaderFailure, ShowsItsStateAndTheModuleStaysInService)
{
    const FailureCase& c = GetParam();
    if (c.file != FailureCase::File::missing) putImage(kImage, c.file == FailureCase::File::damaged ? 1 : 0);
    start({});  // a module without a boot loader: "load" goes unanswered

    ASSERT_TRUE(startArincLoad());
    if (c.file == FailureCase::File::good) {
        ASSERT_TRUE(waitFor([](const sim::ArincModuleSimLog& l) { return l.loadCommands == 1; }));
        for (int second = 1; second <= 4; ++second) {
            host::clock::advance(1000);
            EXPECT_EQ(gArincFirmwareState.load(), 14) << "still waiting after " << second << " s";
        }
        host::clock::advance(1000);
        // Given up at 5000 ms; a worker that looked at its time just before this move of the clock
        // and began its next 1000 ms poll after it gives up that poll later.
        EXPECT_LE(advanceUntil([] { return stateIs(15); }, 100, 2000), 1000u) << "no boot loader within 5000 ms";
        EXPECT_TRUE(arinc_->hasFirmwareImage()) << "kept for the next attempt";
    } else {
        ASSERT_TRUE(eventually([&] { return stateIs(c.state); }));
        EXPECT_TRUE(isArincLoadWorkerRunning()) << "the state is shown 3 s";
        EXPECT_GE(advanceUntil([] { return !isArincLoadWorkerRunning(); }, 100, 20000), 3000u);
        EXPECT_EQ(log().loadCommands, 0u) << "the module is not told to load";
        EXPECT_FALSE(arinc_->hasFirmwareImage());
    }
    EXPECT_NE(advanceUntil([] { return !isArincLoadWorkerRunning(); }, 100, 20000), kNever);
    EXPECT_EQ(gArincFirmwareState.load(), c.state);
    EXPECT_FALSE(isArincFirmwareLoadRunning());

    const std::size_t words = log().transmittedWords.size();
    const std::uint8_t data[2] = {0x55, 0xAA};
    std::uint32_t written = 0;
    EXPECT_TRUE(arinc_->write(data, 2, written));
    EXPECT_EQ(written, 2u);
    EXPECT_TRUE(waitFor([](const sim::ArincModuleSimLog& l) {
        return l.auxiliaryBytes.size() >= 2 && l.auxiliaryBytes[l.auxiliaryBytes.size() - 2] == 0x55 &&
               l.auxiliaryBytes.back() == 0xAA;
    })) << "port-11 writes reach the module";
    EXPECT_NE(advanceUntil([&] { return log().transmittedWords.size() > words; }, 100, 20000), kNever)
        << "the labels go out again";
    EXPECT_EQ(gArincFirmwareState.load(), c.state) << "shown until the next start";
}

INSTANTIATE_TEST_SUITE_P(Table, ArincLoaderFailure,
                         ::testing::Values(FailureCase{"FileMissing", FailureCase::File::missing, 7},
                                           FailureCase{"ChecksumMismatch", FailureCase::File::damaged, 8},
                                           FailureCase{"NoBootLoader", FailureCase::File::good, 15}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
