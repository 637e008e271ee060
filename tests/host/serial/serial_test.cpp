// test-label: threads
#include "host/last_error.h"
#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

namespace {

using host::SerialDevice;
using host::SerialReadProfile;

std::span<const std::uint8_t> bytes(std::string_view s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class SerialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = (std::filesystem::temp_directory_path() / "rz-serial-XXXXXX").string();
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        root_ = t;
        std::filesystem::create_directories(root_ + "/host");
    }
    void TearDown() override
    {
        host::setOptions(host::HostOptions{});
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    void usePorts(std::string com1, std::string com2 = "none", std::string com3 = "none")
    {
        host::HostOptions o;
        o.unitRoot = root_;
        o.com[0] = std::move(com1);
        o.com[1] = std::move(com2);
        o.com[2] = std::move(com3);
        host::setOptions(o);
    }
    // Reads on the port until n bytes came or a read returned nothing.
    static std::string readSome(SerialDevice& port, std::size_t n)
    {
        std::string out;
        std::uint8_t buf[64];
        while (out.size() < n) {
            std::size_t got = 0;
            if (!port.read(buf, got) || got == 0) break;
            out.append(reinterpret_cast<const char*>(buf), got);
        }
        return out;
    }

    std::string root_;
};

// Runs a read on its own thread while the manual clock moves on in small steps; returns the
// bytes read and how far the clock had to move.
struct TimedRead {
    std::string data;
    std::uint32_t clockMoved = 0;
};
TimedRead readWhileClockRuns(SerialDevice& port, host::ManualClock& clock, std::uint32_t stepMs)
{
    const host::Tick start = clock.now();
    std::atomic<bool> done{false};
    TimedRead r;
    std::thread reader([&] {
        std::uint8_t buf[64];
        std::size_t got = 0;
        EXPECT_TRUE(port.read(buf, got));
        r.data.assign(reinterpret_cast<const char*>(buf), got);
        done = true;
    });
    while (!done) {
        clock.advance(stepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.join();
    r.clockMoved = host::ageMs(clock.now(), start);
    return r;
}

// The read time-out profiles, on a line whose far end the test writes: the in-process virtual
// line, and a real pseudo-terminal pair (COM1 on the pty, COM2 opening its other side as a tty).
struct ProfileCase {
    const char* name;
    bool pty;
};
// A case prints as its name (failure messages, --gtest_list_tests), not as its bytes.
void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class ProfileTest : public SerialTest, public ::testing::WithParamInterface<ProfileCase> {
protected:
    void SetUp() override
    {
        SerialTest::SetUp();
        if (GetParam().pty) {
            usePorts("pty");
            port_ = SerialDevice::open(L"COM1:");
            ASSERT_TRUE(port_);
            usePorts("pty", "tty:" + port_->peerPath());
            far_ = SerialDevice::open(L"com2");
            ASSERT_TRUE(far_) << host::lastError();
        } else {
            usePorts("virtual");
            port_ = SerialDevice::open(L"COM1:");
            ASSERT_TRUE(port_);
            end_ = host::serialFarEnd(L"COM1:");
        }
    }
    void sendFromFarEnd(std::string_view s)
    {
        std::size_t written = 0;
        if (far_) {
            ASSERT_TRUE(far_->write(bytes(s), written));
        } else {
            ASSERT_EQ(end_->write(s), s.size());
        }
    }
    std::string readAtFarEnd(std::size_t n)
    {
        if (end_) return end_->readExactly(n, 5000);
        far_->setReadProfile(SerialReadProfile::normal);
        return readSome(*far_, n);
    }

    std::unique_ptr<SerialDevice> port_;
    std::unique_ptr<SerialDevice> far_;
    std::shared_ptr<host::SerialEndpoint> end_;
};

TEST_P(ProfileTest, DrainReturnsAtOnceWithWhatIsThere)
{
    host::ManualClock clock(100);  // never advanced: a read that waited would hang
    port_->setReadProfile(SerialReadProfile::drain);
    std::uint8_t buf[16];
    std::size_t got = 99;
    ASSERT_TRUE(port_->read(buf, got));
    EXPECT_EQ(got, 0u);

    sendFromFarEnd("abc");
    if (GetParam().pty) {
        // The kernel hands the bytes over on its own schedule: drain until they are there.
        std::string seen;
        for (int i = 0; i < 5000 && seen.size() < 3; ++i) {
            ASSERT_TRUE(port_->read(buf, got));
            seen.append(reinterpret_cast<const char*>(buf), got);
            if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(seen, "abc");
    } else {
        ASSERT_TRUE(port_->read(std::span<std::uint8_t>(buf, 2), got));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf), got), "ab");
        ASSERT_TRUE(port_->read(buf, got));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf), got), "c");
    }
    EXPECT_EQ(clock.now(), 100u);
}

TEST_P(ProfileTest, NormalWaitsTheFirstByteWaitOnSilence)
{
    host::ManualClock clock(0xFFFFFF00u);  // across the wrap of the tick
    port_->setReadProfile(SerialReadProfile::normal);
    const TimedRead r = readWhileClockRuns(*port_, clock, 5);
    EXPECT_EQ(r.data, "");
    EXPECT_GE(r.clockMoved, host::kSerialFirstByteWaitMs);
}

TEST_P(ProfileTest, NormalReturnsWhenTheFirstBytesCome)
{
    host::ManualClock clock(0);  // never advanced: only the bytes can end the read
    port_->setReadProfile(SerialReadProfile::normal);
    auto reading = std::async(std::launch::async, [&] {
        std::uint8_t buf[8];
        std::size_t got = 0;
        EXPECT_TRUE(port_->read(buf, got));
        return std::string(reinterpret_cast<const char*>(buf), got);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sendFromFarEnd("K");
    EXPECT_EQ(reading.get(), "K");

    // Bytes already there: returned at once.
    sendFromFarEnd("xy");
    EXPECT_EQ(readSome(*port_, 2), "xy");
}

TEST_P(ProfileTest, WritesReachTheFarEndAndPurgeDiscards)
{
    std::size_t written = 0;
    ASSERT_TRUE(port_->setBaud(9600));
    ASSERT_TRUE(port_->write(bytes("hello"), written));
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(readAtFarEnd(5), "hello");
    if (!end_) return;  // a pseudo-terminal hands bytes over on the kernel's schedule: purge below is exact only in-process
    EXPECT_EQ(end_->baud(), 9600u);

    sendFromFarEnd("stale");
    port_->purge();
    port_->setReadProfile(SerialReadProfile::drain);
    std::uint8_t buf[16];
    std::size_t got = 99;
    ASSERT_TRUE(port_->read(buf, got));
    EXPECT_EQ(got, 0u);
}

TEST_P(ProfileTest, CancelReadEndsAWaitingReadWithNothing)
{
    host::ManualClock clock(0);  // never advanced: only the cancel can end the read
    port_->setReadProfile(SerialReadProfile::normal);
    auto reading = std::async(std::launch::async, [&] {
        std::uint8_t buf[8];
        std::size_t got = 99;
        EXPECT_TRUE(port_->read(buf, got));
        return got;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    port_->cancelRead();
    EXPECT_EQ(reading.get(), 0u);

    // A cancel that finds no read waiting ends the next read at once; bytes are then read as usual.
    port_->cancelRead();
    std::uint8_t buf[8];
    std::size_t got = 99;
    ASSERT_TRUE(port_->read(buf, got));
    EXPECT_EQ(got, 0u);
    sendFromFarEnd("z");
    EXPECT_EQ(readSome(*port_, 1), "z");
    EXPECT_EQ(clock.now(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, ProfileTest,
                         ::testing::Values(ProfileCase{"virtual", false}, ProfileCase{"pty", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialTest, PtyPathIsPublished)
{
    usePorts("none", "none", "pty");
    auto port = SerialDevice::open(L"COM3:");
    ASSERT_TRUE(port);
    ASSERT_FALSE(port->peerPath().empty());
    std::ifstream in(root_ + "/host/COM3.pty");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, port->peerPath());
}

TEST_F(SerialTest, PtyNobodyReadsNeverBlocksWrites)
{
    usePorts("pty");
    auto port = SerialDevice::open(L"COM1:");
    ASSERT_TRUE(port);
    host::ManualClock clock;  // never advanced: a write waiting for room would hang
    const std::string big(100000, 'x');
    std::size_t written = 0;
    EXPECT_TRUE(port->write(bytes(big), written));
    EXPECT_EQ(written, big.size());
}

TEST_F(SerialTest, OpenFailures)
{
    usePorts("loopback", "none", "sim:no-such-device");
    auto first = SerialDevice::open(L"COM1:");
    ASSERT_TRUE(first);

    struct Case {
        const wchar_t* name;
        std::uint32_t error;
    };
    for (const Case c : {Case{L"COM1:", host::err::accessDenied}, Case{L"com1", host::err::accessDenied},
                         Case{L"COM2:", host::err::fileNotFound}, Case{L"COM3:", host::err::fileNotFound},
                         Case{L"COM4:", host::err::fileNotFound}, Case{L"COM", host::err::fileNotFound},
                         Case{L"", host::err::fileNotFound}}) {
        EXPECT_EQ(SerialDevice::open(c.name), nullptr) << static_cast<int>(c.name[0]);
        EXPECT_EQ(host::lastError(), c.error);
    }
    first.reset();
    EXPECT_TRUE(SerialDevice::open(L"COM1:"));  // closed: free again

    usePorts("tty:/dev/no-such-tty");
    EXPECT_EQ(SerialDevice::open(L"COM1:"), nullptr);
    EXPECT_EQ(host::lastError(), host::err::fileNotFound);
}

TEST_F(SerialTest, SecondOpenOfATtyFails)
{
    usePorts("pty");
    auto pty = SerialDevice::open(L"COM1:");
    ASSERT_TRUE(pty);
    usePorts("pty", "tty:" + pty->peerPath(), "tty:" + pty->peerPath());
    auto tty = SerialDevice::open(L"COM2:");
    ASSERT_TRUE(tty);
    EXPECT_EQ(SerialDevice::open(L"COM3:"), nullptr);  // the same line held by another port
    EXPECT_EQ(host::lastError(), host::err::accessDenied);
    EXPECT_FALSE(tty->setBaud(14400));  // a real line takes the standard rates only
    EXPECT_FALSE(tty->setBaud(300));
    EXPECT_TRUE(tty->setBaud(4800));
    EXPECT_EQ(tty->baud(), 4800u);
}

TEST_F(SerialTest, LoopbackEchoes)
{
    usePorts("none", "loopback");
    auto port = SerialDevice::open(L"COM2:");
    ASSERT_TRUE(port);
    std::size_t written = 0;
    ASSERT_TRUE(port->write(bytes(std::string_view("ping\x00\xff", 6)), written));
    EXPECT_EQ(readSome(*port, 6), std::string("ping\x00\xff", 6));
}

TEST_F(SerialTest, ShortWriteIsAnErrorAfterTheWriteTimeout)
{
    EXPECT_EQ(host::serialWriteTimeoutMs(19200, 10), 1u * 10 + 1000);
    EXPECT_EQ(host::serialWriteTimeoutMs(1200, 10), 9u * 10 + 1000);
    EXPECT_EQ(host::serialWriteTimeoutMs(115200, 0), 1000u);

    usePorts("virtual");
    auto port = SerialDevice::open(L"COM1:");
    ASSERT_TRUE(port);
    host::ManualClock clock;
    const host::Tick start = clock.now();
    // Nobody reads the far end: the line takes 64 KiB, then the write runs out of time.
    const std::string big(70000, 'x');
    std::atomic<bool> done{false};
    bool ok = true;
    std::size_t written = 0;
    std::thread writer([&] {
        ok = port->write(bytes(big), written);
        done = true;
    });
    while (!done) {
        clock.advance(500);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writer.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(host::lastError(), 0u);  // the error belongs to the writer's thread
    EXPECT_EQ(written, 64u * 1024);
    EXPECT_GE(host::ageMs(clock.now(), start), host::serialWriteTimeoutMs(115200, big.size()));
    EXPECT_EQ(host::serialFarEnd(L"COM1:")->readExactly(written, 0).size(), written);  // leave the line empty
}

// A simulated device that answers every byte with its upper-case form.
class UpperCaser : public host::SimulatedDevice {
public:
    UpperCaser(std::shared_ptr<host::SerialEndpoint> end, std::atomic<int>& alive) : end_(std::move(end)), alive_(alive)
    {
        ++alive_;
        thread_ = std::thread([this] {
            std::uint8_t buf[32];
            while (!end_->stopped()) {
                const std::size_t n = end_->read(buf, host::kInfinite);
                for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<std::uint8_t>(std::toupper(buf[i]));
                end_->write(std::span<const std::uint8_t>(buf, n));
            }
        });
    }
    ~UpperCaser() override
    {
        thread_.join();
        --alive_;
    }

private:
    std::shared_ptr<host::SerialEndpoint> end_;
    std::atomic<int>& alive_;
    std::thread thread_;
};

TEST_F(SerialTest, SimulatedDeviceGetsBytesAndAnswers)
{
    std::atomic<int> alive{0};
    host::registerSimulatedDevice("upper", [&](std::shared_ptr<host::SerialEndpoint> end) {
        return std::make_unique<UpperCaser>(std::move(end), alive);
    });
    EXPECT_TRUE(host::simulatedDeviceRegistered("upper"));
    usePorts("none", "sim:upper");
    auto port = SerialDevice::open(L"COM2:");
    ASSERT_TRUE(port);
    EXPECT_EQ(alive, 1);
    std::size_t written = 0;
    ASSERT_TRUE(port->write(bytes("gps ok"), written));
    EXPECT_EQ(readSome(*port, 6), "GPS OK");
    port.reset();  // closing stops and destroys the device
    EXPECT_EQ(alive, 0);

    host::registerSimulatedDevice("upper", nullptr);
    EXPECT_FALSE(host::simulatedDeviceRegistered("upper"));
    EXPECT_EQ(SerialDevice::open(L"COM2:"), nullptr);
    EXPECT_EQ(host::lastError(), host::err::fileNotFound);
}

}  // namespace
