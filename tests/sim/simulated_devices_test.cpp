// test-label: threads
// The simulated devices a port option "sim:NAME" opens fly the scripted flight from the host
// option sim-start on: a GPS opened 219.5 s into the script reports 12:03:39, the script's start
// being 12:00:00.

#include "sim/simulated_devices.h"

#include "host/options.h"
#include "host/serial.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The time field of the first RMC sentence the port delivers ("" when none comes).
std::string firstFixTime(host::SerialDevice& port)
{
    std::string text;
    for (int reads = 0; reads < 50; ++reads) {
        std::uint8_t buffer[256];
        std::size_t n = 0;
        if (!port.read(buffer, n)) break;
        text.append(reinterpret_cast<const char*>(buffer), n);
        const auto rmc = text.find("$GPRMC,");
        if (rmc != std::string::npos && text.find(',', rmc + 7) != std::string::npos)
            return text.substr(rmc + 7, 6);
    }
    return {};
}

TEST(SimulatedDevices, StartTheFlightAtTheSimStartOption)
{
    const host::HostOptions saved = host::options();
    sim::registerSimulatedDevices();
    struct Case {
        double startSeconds;
        const char* time;
    };
    for (const Case& c : {Case{0.0, "120000"}, Case{219.5, "120339"}}) {
        host::HostOptions o = saved;
        o.com[0] = "sim:gps";
        o.simStartSeconds = c.startSeconds;
        host::setOptions(o);
        auto port = host::SerialDevice::open(L"COM1:");
        ASSERT_TRUE(port);
        EXPECT_EQ(firstFixTime(*port), c.time) << "sim-start " << c.startSeconds;
    }
    host::setOptions(saved);
}

// "sim:arinc": the module's navigator puts received-word messages on the line (channel 2 for the
// first receiver, 3 for the second).
TEST(SimulatedDevices, ArincModuleSendsTheNavigatorsWords)
{
    const host::HostOptions saved = host::options();
    sim::registerSimulatedDevices();
    host::HostOptions o = saved;
    o.com[0] = "sim:arinc";
    host::setOptions(o);
    {
        auto port = host::SerialDevice::open(L"COM1:");
        ASSERT_TRUE(port);
        bool first = false, second = false;
        for (int reads = 0; reads < 100 && !(first && second); ++reads) {
            std::uint8_t buffer[256];
            std::size_t n = 0;
            if (!port->read(buffer, n)) break;
            for (std::size_t i = 0; i < n; ++i) {
                first = first || (buffer[i] & 0xE0) == 0x40;
                second = second || (buffer[i] & 0xE0) == 0x60;
            }
        }
        EXPECT_TRUE(first);
        EXPECT_TRUE(second);
    }
    host::setOptions(saved);
}

}  // namespace
