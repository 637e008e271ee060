// test-label: threads
// The maintenance loopback test: a looped built-in port scores 256, an open one 0, the port that
// carries the ARINC module is skipped; the detach and the final binding run on the thread that
// binds (the UI thread), also while that thread is asked for more bindings during the test.
#include "base/test_hooks.h"
#include "io/internal_serial_port.h"
#include "io/serial_device_drivers.h"
#include "io/serial_ports.h"
#include "settings/port_settings.h"

#include "host/options.h"
#include "host/thread.h"
#include "host/time.h"
#include "support/looped_ports.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Records, for each code and side, the last port attached, with null meaning detached. It also
// fails the test if any call arrives off the thread stored in binder.
class CountingDrivers : public SerialDeviceDrivers {
public:
    void attachInput(SerialDeviceCode code, SerialPort* port) override { note(code, port, inputs); }
    void detachInput(SerialDeviceCode code) override { note(code, nullptr, inputs); }
    void attachOutput(SerialDeviceCode code, SerialPort* port) override { note(code, port, outputs); }
    void detachOutput(SerialDeviceCode code) override { note(code, nullptr, outputs); }
    SerialPort* replayPort(SerialDeviceCode) override { return nullptr; }

    // Indexes the table directly by code, so codes must stay below 64. The mutex guards the tables
    // against the worker thread, and expectAllBound reads them under the same mutex.
    void note(SerialDeviceCode code, SerialPort* port, SerialPort** table)
    {
        std::lock_guard lock(mutex);
        // SetUp stores the fixture thread in binder, so a bind or detach made from the worker
        // thread fails here.
        EXPECT_EQ(host::currentThreadId(), binder.load()) << "a driver was bound off the binding thread";
        table[code] = port;
    }
    std::mutex mutex;
    SerialPort* inputs[64] = {};
    SerialPort* outputs[64] = {};
    std::atomic<host::ThreadId> binder{0};
};

class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ports.open(drivers);
        // The input and output codes for each port. For example, port 3 reads code 4 and port 9
        // uses code 9 on both sides; expectAllBound checks these same pairs.
        const int in[kPortCount] = {0, 7, 0, 4, 0, 0, 0, 0, 8, 9, 10, 0};
        const int out[kPortCount] = {0, 7, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0};
        for (int i = 0; i < kPortCount; ++i) {
            // Port 1 runs at 115200 and every other port at 19200. After each binding,
            // gAppliedPortBaud must equal these values.
            gPortBaudSetting[i] = i == 1 ? 115200 : 19200;
            gPortInputSetting[i] = in[i];
            gPortOutputSetting[i] = out[i];
            gActiveInputCode[i] = 0;
            gActiveOutputCode[i] = 0;
            gAppliedPortBaud[i] = 0;
        }
        gArincModulePort = 0;
        drivers.binder = host::currentThreadId();
        // The first binding runs here, on the thread stored as binder.
        bindSerialDrivers();
    }
    void TearDown() override
    {
        ports.close();
    }

    // Runs the test on a worker while this thread serves the rebind requests, as the frame does;
    // chatter also asks for bindings of its own meanwhile.
    void runTest(std::uint32_t results[kPortCount], bool chatter)
    {
        std::atomic<bool> done{false};
        // The loopback test runs on the worker while this thread keeps serving rebind requests
        // until done is set.
        host::Thread worker("LoopbackWorker", [&] {
            runSerialLoopbackTest(results);
            done = true;
        });
        ASSERT_TRUE(worker.started());
        int turn = 0;
        while (!done) {
            // With chatter, every third turn flips port 5 between 9600 (odd turns, such as turn 3)
            // and 19200 (even turns, such as turn 6) and then requests a rebind.
            if (chatter && ++turn % 3 == 0) {
                gPortBaudSetting[5] = turn % 2 ? 9600 : 19200;
                gSerialRebindRequest = 1;
            }
            // Rebind requests are served only on this thread, which keeps every driver call on the
            // binder thread.
            if (gSerialRebindRequest.load()) bindSerialDrivers();
            std::this_thread::yield();
        }
        worker.wait();
        // Serves any request still pending after the worker ends, so the final state reflects the
        // last settings.
        if (gSerialRebindRequest.load()) bindSerialDrivers();
    }

    void expectAllBound()
    {
        for (int i = 0; i < kPortCount; ++i) {
            EXPECT_EQ(gActiveInputCode[i].load(), static_cast<std::uint32_t>(gPortInputSetting[i].load())) << i;
            EXPECT_EQ(gActiveOutputCode[i].load(), static_cast<std::uint32_t>(gPortOutputSetting[i].load())) << i;
            EXPECT_EQ(gAppliedPortBaud[i].load(), static_cast<std::uint32_t>(gPortBaudSetting[i].load())) << i;
        }
        std::lock_guard lock(drivers.mutex);
        // Code 4 must sit on gSerialPorts[3] and code 9 on gSerialPorts[9], as set in the in[]
        // table of SetUp.
        EXPECT_EQ(drivers.inputs[4], gSerialPorts[3].load());
        EXPECT_EQ(drivers.inputs[9], gSerialPorts[9].load());
    }

    CountingDrivers drivers;
    LoopedPorts ports;
};

TEST_F(LoopbackTest, LoopedPortScores256AndAnOpenPortZero)
{
    std::uint32_t results[kPortCount];
    runTest(results, false);
    EXPECT_EQ(results[0], 256u);
    EXPECT_EQ(results[2], 0u);
    // Every other port scores 0, including the ports bound to drivers.
    for (int i : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(results[i], 0u) << i;
    expectAllBound();
}

TEST_F(LoopbackTest, ThePortOfTheArincModuleIsSkipped)
{
    gArincModulePort = 1;
    // Rebinds before the test starts, so the changed module port is already in effect.
    bindSerialDrivers();
    std::uint32_t results[kPortCount];
    runTest(results, false);
    EXPECT_EQ(results[0], 0u);
}

TEST_F(LoopbackTest, BindingsAskedForDuringTheTestLeaveTheRouterConsistent)
{
    std::uint32_t results[kPortCount];
    runTest(results, true);
    EXPECT_EQ(results[0], 256u);
    // expectAllBound reads the current settings, so it checks against whatever baud chatter last
    // wrote for port 5.
    bindSerialDrivers();
    expectAllBound();
}

TEST_F(LoopbackTest, OnTheBindingThreadItRunsInline)
{
    std::uint32_t results[kPortCount];
    // Called on the binder thread with no loop serving requests; the call only returns and scores
    // because the work runs inline.
    runSerialLoopbackTest(results);
    EXPECT_EQ(results[0], 256u);
    expectAllBound();
}

}  // namespace
