// test-label: threads
// The "UART Loopback Test" line over the router's loopback test on the host layer's loopback
// port: 256 on the looped port, a second start while one runs does nothing, "Done" for 5 s.
#include "io/internal_serial_port.h"
#include "io/serial_device_drivers.h"
#include "io/serial_ports.h"
#include "settings/port_settings.h"
#include "setup_pages/serial_port_items.h"

#include "host/options.h"
#include "support/looped_ports.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

class SilentDrivers : public SerialDeviceDrivers {
public:
    void attachInput(SerialDeviceCode, SerialPort*) override {}
    void detachInput(SerialDeviceCode) override {}
    void attachOutput(SerialDeviceCode, SerialPort*) override {}
    void detachOutput(SerialDeviceCode) override {}
    SerialPort* replayPort(SerialDeviceCode) override { return nullptr; }
};

class UartLoopbackItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ports.open(drivers);
        for (int i = 0; i < kPortCount; ++i) {
            gPortInputSetting[i] = 0;
            gPortOutputSetting[i] = 0;
            gUartTestResults[i] = -1;
        }
        gArincModulePort = 0;
        bindSerialDrivers();  // this thread binds, as the UI thread does
    }
    void TearDown() override
    {
        ports.close();
    }

    SilentDrivers drivers;
    LoopedPorts ports;
};

TEST_F(UartLoopbackItemTest, RunsOnceAndShowsDoneForFiveSeconds)
{
    UartLoopbackTestItem item(L"UART Loopback Test");
    UartTestResultItem port1(L"UART Test Results: Port 1", 0);
    EXPECT_EQ(item.valueString(), L"(Change to activate)");
    item.decrement();
    EXPECT_FALSE(item.busy()) << "knob down does nothing";

    item.increment();
    // The test waits for this thread to detach the drivers, so it is still running here.
    ASSERT_TRUE(item.busy());
    EXPECT_EQ(item.valueString(), L"Test in progress...");
    item.increment();  // a second start while one runs
    item.execute();
    while (item.busy()) {
        if (gSerialRebindRequest.load()) bindSerialDrivers();
        std::this_thread::yield();
    }
    item.join();
    if (gSerialRebindRequest.load()) bindSerialDrivers();
    EXPECT_EQ(gUartTestResults[0].load(), 256);
    EXPECT_EQ(gUartTestResults[2].load(), 0);
    EXPECT_FALSE(item.busy()) << "no second test was queued";

    // "Done" stays until a drawing finds 5000 ms since the end; a start meanwhile does nothing.
    host::ManualClock clock(host::tick());
    EXPECT_EQ(item.valueString(), L"Done");
    item.increment();
    EXPECT_FALSE(item.busy());
    clock.advance(UartLoopbackTestItem::kDoneShownMs + 100);
    EXPECT_EQ(item.valueString(), L"Done") << "the drawing that clears it still shows it";
    EXPECT_EQ(item.valueString(), L"(Change to activate)");
}

}  // namespace
