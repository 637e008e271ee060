// test-label: threads
#include "io/internal_serial_port.h"

#include "base/byte_fifo.h"
#include "base/test_hooks.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

class InternalPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = host::options();
        host::HostOptions o = saved_;
        o.com[0] = "virtual";
        o.com[2] = "none";
        host::setOptions(o);
        farEnd_ = host::serialFarEnd(L"COM1:");
        ASSERT_TRUE(farEnd_);
    }
    void TearDown() override { host::setOptions(saved_); }

    std::string readSome(SerialPort& port, std::size_t want)
    {
        std::string got;
        for (int i = 0; i < 50 && got.size() < want; ++i) {
            std::uint8_t b[256];
            std::uint32_t n = 0;
            EXPECT_TRUE(port.read(b, sizeof b, n));
            got.append(reinterpret_cast<char*>(b), n);
        }
        return got;
    }

    host::HostOptions saved_;
    std::shared_ptr<host::SerialEndpoint> farEnd_;
};

}  // namespace

TEST(InternalSerialPortRates, WriteMultiplier)
{
    EXPECT_EQ(writeTotalMultiplier(19200), 1u);
    EXPECT_EQ(writeTotalMultiplier(1200), 9u);
}

TEST_F(InternalPortTest, RegistrationsOpenAndCloseTheDevice)
{
    InternalSerialPort port(L"COM1:");
    EXPECT_FALSE(port.isOpen());
    ASSERT_TRUE(port.startInput());
    EXPECT_FALSE(port.startInput());  // one reader
    ASSERT_TRUE(port.startOutput());
    EXPECT_FALSE(port.startOutput());
    EXPECT_TRUE(farEnd_->systemOpen());
    port.dataTimeoutMs = 5000;
    port.lastDataTick = 77;
    EXPECT_TRUE(port.stopInput());
    EXPECT_EQ(port.dataTimeoutMs.load(), 0u);
    EXPECT_EQ(port.lastDataTick.load(), 0u);
    EXPECT_TRUE(port.isOpen());  // the writer keeps it open
    EXPECT_TRUE(port.stopOutput());
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(port.stopInput());  // nothing registered: still true
}

TEST_F(InternalPortTest, ReceivesWritesAndFlushes)
{
    InternalSerialPort port(L"COM1:");
    farEnd_->write("stale");  // held before the open: drained
    ASSERT_TRUE(port.startInput());
    ASSERT_TRUE(port.startOutput());
    farEnd_->write("hello");
    EXPECT_EQ(readSome(port, 5), "hello");
    EXPECT_EQ(port.receivedCount(), 5u);

    std::uint32_t written = 0;
    const std::uint8_t out[3] = {'a', 'b', 'c'};
    ASSERT_TRUE(port.write(out, 3, written));
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(farEnd_->readExactly(3, 2000), "abc");

    // A ringful: the receive thread stops reading the device while the ring is full, so more
    // would stay in the device, out of the flush's reach. Once all of it is in the ring the flush
    // reads one full block and then an empty one.
    farEnd_->write(std::string(ByteFifo::kSize, 'x'));
    const std::uint32_t expected = 5 + ByteFifo::kSize;
    for (int i = 0; i < 10000 && port.receivedCount() < expected; ++i) host::sleep(1);
    ASSERT_EQ(port.receivedCount(), expected);
    port.setReadTimeout(300);
    port.flush();
    EXPECT_EQ(port.readTimeout(), 300u);
    std::uint8_t b[8];
    std::uint32_t n = 0;
    port.setReadTimeout(0);
    EXPECT_TRUE(port.read(b, sizeof b, n));
    EXPECT_EQ(n, 0u);
    port.stopInput();
    port.stopOutput();
}

TEST_F(InternalPortTest, AReceiveThreadThatCannotStartLeavesThePortClosed)
{
    InternalSerialPort port(L"COM1:");
    setThreadStartFilter([](std::string_view name) { return name != "InternalSerialPort(COM1:)"; });
    const bool refusedStart = port.startInput();
    setThreadStartFilter(nullptr);
    EXPECT_FALSE(refusedStart);
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(farEnd_->systemOpen());
    ASSERT_TRUE(port.startInput());  // a later start opens it afresh, with its thread
    EXPECT_TRUE(port.receiving());
    port.stopInput();
}

TEST_F(InternalPortTest, AMissingDeviceFailsTheStart)
{
    InternalSerialPort port(L"COM3:");
    EXPECT_FALSE(port.startInput());
    EXPECT_FALSE(port.startOutput());
    EXPECT_FALSE(port.isOpen());
}
