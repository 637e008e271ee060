// test-label: threads
// The simulated devices a port option "sim:NAME" opens fly the scripted flight from the host
// option sim-start on: a GPS opened 219.5 s into the script reports 12:03:39, the script's start
// being 12:00:00.

#include "sim/simulated_devices.h"

#include "io/internal_serial_port.h"
#include "io/mux_channel_port.h"
#include "io/serial_mux.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// "sim:model-ahrs" and "sim:model-servos" opened in one process fly one aircraft: a roll Move
// sent to the servos' line shows as bank in the AHRS's attitude packets.
TEST(SimulatedDevices, ModelDevicesShareOneAircraft)
{
    const host::HostOptions saved = host::options();
    sim::registerSimulatedDevices();
    host::HostOptions o = saved;
    o.com[0] = "sim:model-ahrs";
    o.com[1] = "sim:model-servos";
    host::setOptions(o);
    {
        auto ahrs = host::SerialDevice::open(L"COM1:");
        auto servos = host::SerialDevice::open(L"COM2:");
        ASSERT_TRUE(ahrs);
        ASSERT_TRUE(servos);
        // The roll of the latest attitude packet read (degrees), scanning the stream as it comes.
        std::vector<std::uint8_t> held;
        auto latestRoll = [&](double& roll) {
            std::uint8_t buffer[256];
            std::size_t n = 0;
            if (!ahrs->read(buffer, n)) return false;
            held.insert(held.end(), buffer, buffer + n);
            bool found = false;
            for (std::size_t i = 0; i + 6 <= held.size(); ++i) {
                if (held[i] == 0x7F && held[i + 1] == 0xFF && held[i + 2] == 254) {
                    roll = static_cast<std::int16_t>((held[i + 4] << 8) | held[i + 5]) * 180.0 / 32768.0;
                    found = true;
                }
            }
            if (held.size() > 64) held.erase(held.begin(), held.end() - 32);
            return found;
        };
        double roll = 99.0;
        for (int reads = 0; reads < 200 && roll == 99.0; ++reads) latestRoll(roll);
        EXPECT_NEAR(roll, 0.0, 0.5) << "level cruise";
        // Three Moves of +20 steps to the roll servo (address 3): the aircraft rolls right.
        const std::uint8_t move = 0x80 | (3 << 5) | 0x0E;
        const std::uint8_t steps = 20;
        const std::uint8_t command[] = {move, steps, static_cast<std::uint8_t>((move + steps) & 0x7F), 0};
        for (int i = 0; i < 3; ++i) {
            std::size_t written = 0;
            ASSERT_TRUE(servos->write(command, written));
        }
        for (int reads = 0; reads < 2000 && roll < 10.0; ++reads) latestRoll(roll);
        EXPECT_GE(roll, 10.0);
    }
    host::setOptions(saved);
}

// "sim:traffic-coprocessor-devices", the traffic sample's co-processor: the GDL 90 receiver's
// heartbeat on channel 1 ("Serial Port 3"), the GPS's sentences on channel 2 and the GTX 330's
// message 140 on channel 3, through the display's multiplexer.
TEST(SimulatedDevices, TrafficCoprocessorCarriesTheReceiverTheGpsAndTheTransponder)
{
    const host::HostOptions saved = host::options();
    sim::registerSimulatedDevices();
    host::HostOptions o = saved;
    o.com[1] = "sim:traffic-coprocessor-devices";
    host::setOptions(o);
    {
        InternalSerialPort com2(L"COM2:");
        SerialMux mux(8);
        gSerialMux = &mux;
        mux.attachReader(&com2);
        mux.attachWriter(&com2);
        struct ChannelCase {
            std::uint32_t channel;
            std::string start;
            const char* device;
        };
        const ChannelCase cases[] = {{1, std::string("\x7E\x00", 2), "GDL 90 heartbeat"},
                                     {2, "$GPRMC,", "NMEA GPS"},
                                     {3, std::string("\x10\x8C", 2), "GTX 330 message 140"}};
        for (const ChannelCase& c : cases) ASSERT_TRUE(mux.channelPort(c.channel)->startInput()) << c.device;
        for (const ChannelCase& c : cases) {
            std::string text;
            const std::uint32_t start = host::tick();
            while (text.find(c.start) == std::string::npos && host::tick() - start < 10000) {
                std::uint8_t buffer[256];
                std::uint32_t n = 0;
                if (!mux.channelPort(c.channel)->read(buffer, sizeof buffer, n) || n == 0) {
                    host::sleep(20);
                    continue;
                }
                text.append(reinterpret_cast<const char*>(buffer), n);
            }
            EXPECT_NE(text.find(c.start), std::string::npos) << c.device << " on channel " << c.channel;
        }
        for (const ChannelCase& c : cases) mux.channelPort(c.channel)->stopInput();
        gSerialMux = nullptr;
    }
    host::setOptions(saved);
}

}  // namespace
