// test-label: threads
// The power unit's firmware loader (VPower::flashFirmware) against the simulated unit's boot
// loader and against scripted replies. The load runs on its own thread while the test moves the
// manual clock, so its 2 s, 4 s and 1 s pauses pass at once; the simulated unit answers on the
// loading thread as each command is written, so no answer depends on the machine's speed.
#include "io/vpower.h"

#include "base/serial_port.h"
#include "sim/vpower_sim.h"
#include "support/scripted_port.h"

#include "host/thread.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A VPower whose ports the test sets; it leaves them before the driver's own detach runs.
class LoaderUnderTest : public VPower {
public:
    ~LoaderUnderTest() override
    {
        readerPort_.store(nullptr);
        writerPort_.store(nullptr);
    }
    void setPorts(SerialPort* reader, SerialPort* writer)
    {
        readerPort_.store(reader);
        writerPort_.store(writer);
    }
    std::uint32_t identityStamp() const { return answerStamps_[1].load(); }
    void setIdentityStamp(std::uint32_t tick) { answerStamps_[1].store(tick); }
};

// What the loader had reported when it wrote a command.
struct SimPortWrite {
    host::Tick tick = 0;
    std::vector<std::uint8_t> bytes;
    std::uint32_t state = 0;
    std::uint32_t progress = 0;
};

// The display's side of the line to the simulated unit (without its own line: the simulator takes
// each write at once and its answer waits for the next read).
class SimPort : public SerialPort {
public:
    SimPort(sim::VPowerSim& sim, const VPower& power) : sim_(sim), power_(power) {}
    void setBaud(std::uint32_t rate) override
    {
        bauds.push_back(rate);
        baudTicks.push_back(host::tick());
        SerialPort::setBaud(rate);
    }
    bool startInput() override { return true; }
    bool stopInput() override { return true; }
    bool startOutput() override { return true; }
    bool stopOutput() override { return true; }
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override
    {
        count = static_cast<std::uint32_t>(sim_.takeSent(buffer, maximum));
        return true;
    }
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override
    {
        writes.push_back({host::tick(), {bytes, bytes + count}, power_.firmwareState(), power_.firmwareProgress()});
        sim_.received(bytes, count);
        written = count;
        return true;
    }
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    void flush() override
    {
        std::uint8_t drop[256];
        while (sim_.takeSent(drop, sizeof drop) > 0) {
        }
    }
    void setReadTimeout(std::uint32_t) override {}
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override { return 1000; }

    // The boot-loader command code of each write (0 for anything else, such as the boot request).
    std::vector<std::uint8_t> commandCodes() const
    {
        std::vector<std::uint8_t> codes;
        for (const SimPortWrite& w : writes)
            codes.push_back(w.bytes.size() >= 5 && w.bytes[0] == 0x69 && w.bytes[1] == 0x96 ? w.bytes[2] : 0);
        return codes;
    }

    std::vector<SimPortWrite> writes;
    std::vector<std::uint32_t> bauds;
    std::vector<host::Tick> baudTicks;

private:
    sim::VPowerSim& sim_;
    const VPower& power_;
};

std::unique_ptr<VPowerFirmwareJob> makeJob(std::uint32_t first, std::uint32_t length)
{
    auto job = std::make_unique<VPowerFirmwareJob>();
    job->first = first;
    job->end = first + length;
    job->image.resize(job->end);
    for (std::uint32_t i = 0; i < job->end; ++i) job->image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return job;
}

// Runs the load on a thread of its own, moving the manual clock until it has ended.
void runLoad(VPower& power)
{
    host::Thread loader;
    ASSERT_TRUE(loader.start("VPowerLoadTest", [&power] { power.flashFirmware(); }));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!loader.finished()) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the load did not end";
        host::clock::advance(50);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    loader.wait(host::kInfinite);
}

const std::vector<std::uint8_t> kExit{0x69, 0x96, 'X', 0, 0};

class VPowerFirmwareLoader : public ::testing::Test {
protected:
    host::ManualClock clock_{100000};
    sim::VPowerSim sim_{nullptr};
    LoaderUnderTest power_;
    SimPort port_{sim_, power_};

    void load(std::uint32_t first, std::uint32_t length)
    {
        job_ = makeJob(first, length);
        ASSERT_TRUE(power_.setFirmwareJob(makeJob(first, length)));
        power_.setPorts(&port_, &port_);
        runLoad(power_);
    }
    std::unique_ptr<VPowerFirmwareJob> job_;  // a copy of the job the loader was given
};

TEST_F(VPowerFirmwareLoader, ThreeHundredBytesGoAsPagesOf256And44AndVerify)
{
    power_.setIdentityStamp(12345);
    load(0x1000, 300);

    EXPECT_EQ(power_.firmwareState(), 10u);
    EXPECT_EQ(power_.firmwareProgress(), 1000u);
    EXPECT_EQ(sim_.bootRequests(), 1u);
    EXPECT_FALSE(sim_.inBootLoader());
    EXPECT_EQ(sim_.bootCommands(), (std::vector<std::uint8_t>{0x21, 'Q', 'S', 'E', 'P', 'P', 'R', 'R', 'X'}));
    const auto pages = sim_.bootPages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].wordAddress, 0x800);
    EXPECT_EQ(pages[0].countByte, 129);
    EXPECT_EQ(pages[0].data.size(), 256u);
    EXPECT_EQ(pages[1].wordAddress, 0x880);
    EXPECT_EQ(pages[1].countByte, 23);
    EXPECT_EQ(pages[1].data.size(), 44u);
    EXPECT_EQ(sim_.memory(0x1000, 300),
              std::vector<std::uint8_t>(job_->image.begin() + 0x1000, job_->image.begin() + 0x1000 + 300));
    // The identity is asked again once the unit runs its new firmware.
    EXPECT_EQ(power_.identityStamp(), 0u);

    // The boot request frame from source 0xFE, then 115200 baud until after the exit command.
    ASSERT_FALSE(port_.writes.empty());
    EXPECT_EQ(port_.writes[0].bytes,
              (std::vector<std::uint8_t>{0xE7, 0x7E, 0x10, 0x02, 0x00, 0x01, 0xFE, 0x00,
                                         static_cast<std::uint8_t>(~(0xE7 ^ 0x7E ^ 0x10 ^ 0x02 ^ 0x01 ^ 0xFE))}));
    EXPECT_EQ(port_.writes[0].state, 3u);
    EXPECT_EQ(port_.bauds, (std::vector<std::uint32_t>{115200, 57600}));
    EXPECT_GE(host::ageMs(port_.baudTicks[0], port_.writes[0].tick), 2000u);
    EXPECT_EQ(port_.writes.back().bytes, kExit);
    EXPECT_GE(host::ageMs(port_.baudTicks[1], port_.writes.back().tick), 1000u);
    // The erase pause lies between the erase command and the first page.
    const auto codes = port_.commandCodes();
    const std::size_t erase = std::find(codes.begin(), codes.end(), 'E') - codes.begin();
    ASSERT_LT(erase + 1, port_.writes.size());
    EXPECT_GE(host::ageMs(port_.writes[erase + 1].tick, port_.writes[erase].tick), 4000u);
}

TEST_F(VPowerFirmwareLoader, ProgressCountsPerMilleOfEachStep)
{
    load(0, 600);  // pages at 0, 256, 512
    ASSERT_EQ(power_.firmwareState(), 10u);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;  // (state, progress) at each page command
    for (const SimPortWrite& w : port_.writes)
        if (w.bytes.size() >= 3 && w.bytes[0] == 0x69 && (w.bytes[2] == 'P' || w.bytes[2] == 'R'))
            seen.emplace_back(w.state, w.progress);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{{8, 0}, {8, 426}, {8, 853},
                                                                          {9, 0}, {9, 426}, {9, 853}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(power_.firmwareProgress(), 1000u);
}

TEST_F(VPowerFirmwareLoader, AnOddLengthIsOnePagePaddedWithFF)
{
    load(0x2000, 255);
    EXPECT_EQ(power_.firmwareState(), 10u);
    const auto pages = sim_.bootPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].countByte, 129);
    ASSERT_EQ(pages[0].data.size(), 256u);
    EXPECT_EQ(pages[0].data.back(), 0xFF);
    EXPECT_EQ(std::vector<std::uint8_t>(pages[0].data.begin(), pages[0].data.end() - 1),
              std::vector<std::uint8_t>(job_->image.begin() + 0x2000, job_->image.end()));
    // The program command as written: header, count 129, the address word, data, pad.
    const auto codes = port_.commandCodes();
    const std::size_t program = std::find(codes.begin(), codes.end(), 'P') - codes.begin();
    ASSERT_LT(program, port_.writes.size());
    const auto& bytes = port_.writes[program].bytes;
    ASSERT_EQ(bytes.size(), 5u + 2 + 256);
    EXPECT_EQ(bytes[3], 129);
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(bytes[5], 0x00);  // word address 0x1000, low byte first
    EXPECT_EQ(bytes[6], 0x10);
}

struct FailureCase {
    const char* name;
    sim::VpxBootFault fault;
    bool silent;
    std::uint32_t state;
    std::vector<std::uint8_t> commands;  // what the unit's boot loader took
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class VPowerFirmwareFailure : public VPowerFirmwareLoader, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(VPowerFirmwareFailure, EndsInItsStateWithExitSentAnd57600Restored)
{
    const FailureCase& c = GetParam();
    sim_.setBootFault(c.fault, 0x1000 + 299);  // a changed byte in the last page
    sim_.setSilent(c.silent);
    load(0x1000, 300);
    EXPECT_EQ(power_.firmwareState(), c.state);
    EXPECT_EQ(sim_.bootCommands(), c.commands);
    ASSERT_FALSE(port_.writes.empty());
    EXPECT_EQ(port_.writes.back().bytes, kExit);
    EXPECT_EQ(port_.bauds, (std::vector<std::uint32_t>{115200, 57600}));
    EXPECT_FALSE(sim_.inBootLoader());
}

TEST_F(VPowerFirmwareLoader, AVerifyDifferenceInTheLastPageComesAfterProgrammingSucceeded)
{
    sim_.setBootFault(sim::VpxBootFault::corruptRead, 0x1000 + 299);
    load(0x1000, 300);
    EXPECT_EQ(power_.firmwareState(), 20u);
    EXPECT_EQ(sim_.bootPages().size(), 2u);
    // Both reads were asked, the second in the verify step after programming reached 1000.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;
    for (const SimPortWrite& w : port_.writes)
        if (w.bytes.size() >= 3 && w.bytes[0] == 0x69 && w.bytes[2] == 'R') reads.emplace_back(w.state, w.progress);
    EXPECT_EQ(reads, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{9, 0}, {9, 853}}));
}

const std::vector<std::uint8_t> kToErase{0x21, 'Q', 'S', 'E'};

INSTANTIATE_TEST_SUITE_P(
    Faults, VPowerFirmwareFailure,
    ::testing::Values(FailureCase{"NoEntryAnswer", sim::VpxBootFault::noEntryAnswer, false, 15, {0x21, 'X'}},
                      FailureCase{"SilentUnit", sim::VpxBootFault::none, true, 15, {}},
                      FailureCase{"WrongIdentification", sim::VpxBootFault::wrongIdentity, false, 16, {0x21, 'Q', 'X'}},
                      FailureCase{"WrongSignature", sim::VpxBootFault::wrongSignature, false, 17, {0x21, 'Q', 'S', 'X'}},
                      FailureCase{"EraseUnanswered", sim::VpxBootFault::noEraseAnswer, false, 18, {0x21, 'Q', 'S', 'E', 'X'}},
                      FailureCase{"PageRefused", sim::VpxBootFault::pageRefused, false, 19, {0x21, 'Q', 'S', 'E', 'P', 'X'}},
                      FailureCase{"LastPageReadsBackChanged", sim::VpxBootFault::corruptRead, false, 20,
                                  {0x21, 'Q', 'S', 'E', 'P', 'P', 'R', 'R', 'X'}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(VPowerFirmwareLoader, ASeparateWriterPortChangesRateToo)
{
    SimPort writer(sim_, power_);
    ASSERT_TRUE(power_.setFirmwareJob(makeJob(0, 40)));
    power_.setPorts(&port_, &writer);
    runLoad(power_);
    EXPECT_EQ(power_.firmwareState(), 10u);
    EXPECT_TRUE(port_.writes.empty());
    ASSERT_FALSE(writer.writes.empty());
    EXPECT_EQ(writer.writes.back().bytes, kExit);
    EXPECT_EQ(port_.bauds, (std::vector<std::uint32_t>{115200, 57600}));
    EXPECT_EQ(writer.bauds, (std::vector<std::uint32_t>{115200, 57600}));
}

TEST_F(VPowerFirmwareLoader, WithoutAJobNothingHappens)
{
    power_.setPorts(&port_, &port_);
    runLoad(power_);
    EXPECT_EQ(power_.firmwareState(), 0u);
    EXPECT_TRUE(port_.writes.empty());
    EXPECT_TRUE(port_.bauds.empty());
}

struct BadJob {
    const char* name;
    std::uint32_t first, end, imageSize;
};

void PrintTo(const BadJob& b, std::ostream* os) { *os << b.name; }

class VPowerFirmwareBadJob : public VPowerFirmwareLoader, public ::testing::WithParamInterface<BadJob> {};

// A job the loader cannot carry out whole is refused before the unit is disturbed.
TEST_P(VPowerFirmwareBadJob, IsRefusedWithoutTouchingTheUnit)
{
    const BadJob& b = GetParam();
    auto job = std::make_unique<VPowerFirmwareJob>();
    job->first = b.first;
    job->end = b.end;
    job->image.assign(b.imageSize, 0x55);
    ASSERT_TRUE(power_.setFirmwareJob(std::move(job)));
    power_.setPorts(&port_, &port_);
    runLoad(power_);
    EXPECT_EQ(power_.firmwareState(), 19u);
    EXPECT_TRUE(port_.writes.empty());
    EXPECT_TRUE(port_.bauds.empty());
    EXPECT_EQ(sim_.bootRequests(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Jobs, VPowerFirmwareBadJob,
                         ::testing::Values(BadJob{"EndBeyondTheImage", 0, 300, 299}, BadJob{"EmptyRange", 256, 256, 512},
                                           BadJob{"FirstAfterEnd", 512, 256, 512}, BadJob{"OddFirstAddress", 1, 100, 100},
                                           BadJob{"BeyondTheWordAddresses", 0x1FF00, 0x20100, 0x20100}),
                         [](const ::testing::TestParamInfo<BadJob>& info) { return std::string(info.param.name); });

// ---- End to end: the writer thread runs a job set while both threads run ----

// The line to the simulated unit for the driver's two threads: writes are taken one at a time;
// a read that finds nothing waits 20 ms on the layer clock and looks once more (closed: at once).
class UnitLinePort : public SerialPort {
public:
    explicit UnitLinePort(sim::VPowerSim& sim) : sim_(sim) {}
    void setBaud(std::uint32_t rate) override
    {
        {
            std::lock_guard lock(mutex_);
            bauds_.push_back(rate);
        }
        SerialPort::setBaud(rate);
    }
    bool startInput() override { return true; }
    bool stopInput() override { return true; }
    bool startOutput() override { return true; }
    bool stopOutput() override { return true; }
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override
    {
        count = static_cast<std::uint32_t>(sim_.takeSent(buffer, maximum));
        if (count == 0) {
            const host::Tick start = host::tick();
            while (!closed_.load() && host::ageMs(host::tick(), start) < 20)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            count = static_cast<std::uint32_t>(sim_.takeSent(buffer, maximum));
        }
        return true;
    }
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override
    {
        std::lock_guard lock(mutex_);
        writes_.emplace_back(bytes, bytes + count);
        sim_.received(bytes, count);
        written = count;
        return true;
    }
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    void flush() override
    {
        std::uint8_t drop[256];
        while (sim_.takeSent(drop, sizeof drop) > 0) {
        }
    }
    void setReadTimeout(std::uint32_t) override {}
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override { return 20; }

    std::vector<std::vector<std::uint8_t>> writes() const
    {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    // Reads stop waiting, so that the driver's threads end without the clock moving.
    void close() { closed_.store(true); }
    std::vector<std::uint32_t> bauds() const
    {
        std::lock_guard lock(mutex_);
        return bauds_;
    }

private:
    sim::VPowerSim& sim_;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> writes_;
    std::vector<std::uint32_t> bauds_;
    std::atomic<bool> closed_{false};
};

// Moves the manual clock until pred holds; false after two minutes of real time or once the clock
// has moved limitMs.
template <class Pred>
bool pumpUntil(Pred pred, std::uint32_t limitMs = host::kInfinite)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    const host::Tick start = host::tick();
    while (!pred()) {
        if (std::chrono::steady_clock::now() > giveUp || host::ageMs(host::tick(), start) >= limitMs) return false;
        host::clock::advance(10);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

std::size_t countFrames(const sim::VPowerSim& sim, std::uint8_t cls, std::uint8_t id)
{
    std::size_t n = 0;
    for (const sim::VpxSimFrame& f : sim.frames().records()) n += f.cls == cls && f.id == id;
    return n;
}

TEST(VPowerFirmwareEndToEnd, TheWriterThreadLoadsAJobWhileTheReaderWaitsThenBothCarryOn)
{
    host::ManualClock clock(100000);
    sim::VPowerSim unit(nullptr);
    UnitLinePort line(unit);
    {
        VPower power;
        // Declared after the driver: closes the line before the driver's destructor detaches.
        struct CloseFirst {
            UnitLinePort& line;
            ~CloseFirst() { line.close(); }
        } closeFirst{line};
        power.setVariant(1);
        power.attachReader(&line);
        power.attachWriter(&line);
        // The download has run to its last step (the name of channel 28) and air data goes out.
        const auto lastNameAsked = [&] {
            for (const sim::VpxSimFrame& f : unit.frames().records())
                if (f.cls == 0x11 && f.id == 0x08 && !f.payload.empty() && f.payload[0] == 28) return true;
            return false;
        };
        ASSERT_TRUE(pumpUntil([&] { return lastNameAsked() && unit.airData().size() >= 2; }));
        pumpUntil([] { return false; }, 3000);  // its answers are in
        const std::size_t identities = countFrames(unit, 0x10, 0x01);

        auto job = makeJob(0x1000, 300);
        const std::vector<std::uint8_t> image(job->image.begin() + 0x1000, job->image.end());
        ASSERT_TRUE(power.setFirmwareJob(std::move(job)));
        ASSERT_TRUE(pumpUntil([&] { return !power.hasFirmwareJob(); }));
        EXPECT_EQ(power.firmwareState(), 10u);
        EXPECT_EQ(power.firmwareProgress(), 1000u);
        EXPECT_EQ(unit.bootPages().size(), 2u);
        EXPECT_EQ(unit.memory(0x1000, 300), image);
        EXPECT_EQ(line.bauds(), (std::vector<std::uint32_t>{115200, 57600}));

        // Between the boot request and the exit command only boot-loader commands went out: the
        // writer's air data and the reader's requests waited for the load.
        const auto writes = line.writes();
        const auto request = std::find_if(writes.begin(), writes.end(), [](const auto& w) {
            return w.size() >= 7 && w[0] == 0xE7 && w[2] == 0x10 && w[3] == 0x02 && w[6] == 0xFE;
        });
        ASSERT_NE(request, writes.end());
        const auto exit = std::find(request, writes.end(), kExit);
        ASSERT_NE(exit, writes.end());
        for (auto w = request + 1; w != exit; ++w) EXPECT_TRUE(w->size() >= 5 && (*w)[0] == 0x69 && (*w)[1] == 0x96);

        // Afterwards the download asks for the identity again (it had all its answers before the
        // load) and the air data goes on.
        const std::size_t airData = unit.airData().size();
        EXPECT_TRUE(pumpUntil([&] { return countFrames(unit, 0x10, 0x01) > identities; }));
        EXPECT_TRUE(pumpUntil([&] { return unit.airData().size() > airData; }));
    }
}

// ---- Scripted replies: truncated, split and garbage answers ----

struct ScriptCase {
    const char* name;
    // Replies to: boot request, entry, identify, signature, erase, program, read, exit.
    std::vector<std::vector<std::string>> replies;
    std::uint32_t state;
};

const std::string kData(4, '\0');  // the 4-byte job below is all zeros

std::vector<std::vector<std::string>> script(std::vector<std::string> entry, std::vector<std::string> identify,
                                             std::vector<std::string> signature, std::vector<std::string> erase,
                                             std::vector<std::string> program, std::vector<std::string> read)
{
    return {{}, entry, identify, signature, erase, program, read, {}};
}

const std::vector<std::string> kEntryOk{"\x21\x21\x21"};
const std::vector<std::string> kIdentityOk{"RI_ZUDEREV"};
const std::vector<std::string> kSignatureOk{std::string("\x01\x98\x1E", 3)};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class VPowerFirmwareScripted : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(VPowerFirmwareScripted, EndsInItsStateWithExitSent)
{
    const ScriptCase& c = GetParam();
    host::ManualClock clock(100000);
    ScriptedPort port(c.replies);
    LoaderUnderTest power;
    auto job = std::make_unique<VPowerFirmwareJob>();
    job->first = 0;
    job->end = 4;
    job->image.assign(4, 0);
    ASSERT_TRUE(power.setFirmwareJob(std::move(job)));
    power.setPorts(&port, &port);
    runLoad(power);
    EXPECT_EQ(power.firmwareState(), c.state);
    ASSERT_FALSE(port.writes.empty());
    EXPECT_EQ(port.writes.back().bytes, std::string("\x69\x96X\0\0", 5));
    ASSERT_EQ(port.bauds.size(), 2u);
    EXPECT_EQ(port.bauds.back().baud, 57600u);
    EXPECT_EQ(port.flushes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, VPowerFirmwareScripted,
    ::testing::Values(
        ScriptCase{"AllInPieces",
                   script({"\x21", "\x21\x21"}, {"RI_", "ZUD", "EREV"}, {"\x01", std::string("\x98\x1E", 2)}, {"e"},
                          {"p"}, {std::string(2, '\0'), std::string(2, '\0')}),
                   10},
        ScriptCase{"EntryGarbage", script({"?\x21\x21"}, kIdentityOk, kSignatureOk, {"e"}, {"p"}, {kData}), 15},
        ScriptCase{"EntryTruncated", script({"\x21\x21"}, kIdentityOk, kSignatureOk, {"e"}, {"p"}, {kData}), 15},
        ScriptCase{"IdentityTruncated", script(kEntryOk, {"RI_ZUDERE"}, kSignatureOk, {"e"}, {"p"}, {kData}), 16},
        ScriptCase{"IdentityLowerCase", script(kEntryOk, {"ri_zuderev"}, kSignatureOk, {"e"}, {"p"}, {kData}), 16},
        ScriptCase{"SignatureGarbage", script(kEntryOk, kIdentityOk, {"\xFF\xFF\xFF"}, {"e"}, {"p"}, {kData}), 17},
        ScriptCase{"SignatureTruncated",
                   script(kEntryOk, kIdentityOk, {std::string("\x01\x98", 2)}, {"e"}, {"p"}, {kData}), 17},
        ScriptCase{"EraseAnsweredWrongly", script(kEntryOk, kIdentityOk, kSignatureOk, {"E"}, {"p"}, {kData}), 18},
        ScriptCase{"EraseUnanswered", script(kEntryOk, kIdentityOk, kSignatureOk, {}, {"p"}, {kData}), 18},
        ScriptCase{"PageUnanswered", script(kEntryOk, kIdentityOk, kSignatureOk, {"e"}, {}, {kData}), 19},
        ScriptCase{"PageAnsweredWrongly", script(kEntryOk, kIdentityOk, kSignatureOk, {"e"}, {"P"}, {kData}), 19},
        ScriptCase{"ReadShort", script(kEntryOk, kIdentityOk, kSignatureOk, {"e"}, {"p"}, {std::string(3, '\0')}), 20},
        ScriptCase{"ReadDiffers",
                   script(kEntryOk, kIdentityOk, kSignatureOk, {"e"}, {"p"}, {std::string("\0\0\1\0", 4)}), 20}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

}  // namespace
